// Robot riders racing on the default track with the racing lines the build
// recorded: every robot leaves the gate, completes its laps and finishes,
// the results file is written, and two races run the same way.
// KV_LONG_TEST: whole races take minutes in the sanitizer build.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "race/autopilot.h"
#include "race/results.h"
#include "rabbithill_fixture.h"

using namespace rabbithill_fixture;

namespace {

struct robot_race {
  bool finished = false;
  int32_t ticks = 0;
  std::string results;  // results.txt without its date
  int32_t left_gate = 0;
  int32_t completed_laps[RACE_SLOTS] = {};
};

std::string without_date(const std::string &text) {
  size_t d = text.find("|Date=");
  if (d == std::string::npos) return text;
  size_t e = text.find("\r\n", d);
  return text.substr(0, d) + (e == std::string::npos ? "" : text.substr(e));
}

robot_race run_robot_race(int32_t robots, int32_t laps, int32_t minutes) {
  robot_race out;
  race_on_rabbithill scope;
  autopilot_install();
  race_lineup l{};
  for (int32_t s = 0; s < robots; s++) l.entries[s] = LINEUP_ROBOT;
  race_state.tick = 0;  // the random draws of a race are seeded with the tick it starts at
  race_reset(&l, 0, 0, 0, laps, 0);
  EXPECT_GT(lines_section_count(), 0);
  float start[RACE_SLOTS][3];
  for (int32_t s = 0; s < robots; s++) {
    EXPECT_TRUE(race_slots[s]) << s;
    if (!race_slots[s]) return out;
    const dReal *p = dBodyGetPosition(race_slots[s]->bodies[body_frame]);
    for (int k = 0; k < 3; k++) start[s][k] = (float)p[k];
  }
  const int32_t limit = race_state.drop_tick + 128 * 60 * minutes;
  bool left[RACE_SLOTS] = {};
  while (race_state.tick < limit && !race_state.results_final) {
    race_tick();
    for (int32_t s = 0; s < robots; s++) {
      const dReal *p = dBodyGetPosition(race_slots[s]->bodies[body_frame]);
      float dx = (float)p[0] - start[s][0], dz = (float)p[2] - start[s][2];
      if (dx * dx + dz * dz > 30 * 30) left[s] = true;
    }
  }
  out.finished = race_state.results_final != 0;
  out.ticks = race_state.tick;
  for (int32_t s = 0; s < robots; s++) {
    out.left_gate += left[s];
    out.completed_laps[s] = lap_and_gate(race_slots[s]);
  }
  bool ok = false;
  out.results = without_date(kv_test_read_file(kv_test_home() + "/Kestrova/results.txt", &ok));
  if (!ok) out.results.clear();
  return out;
}

}  // namespace

// Rows of the results table (between its header and the first blank line).
int32_t table_rows(const std::string &results) {
  int32_t rows = 0, line = 0;
  size_t at = 0;
  while (at < results.size()) {
    size_t e = results.find("\r\n", at);
    if (e == std::string::npos) break;
    if (e == at) break;  // the blank line after the table
    if (line++ >= 2) rows++;
    at = e + 2;
  }
  return rows;
}

TEST(RobotRace, TwentyRobotsRaceThreeLaps) {
  robot_race a = run_robot_race(20, 3, 12);
  EXPECT_EQ(a.left_gate, 20);
  ASSERT_TRUE(a.finished) << "ticks " << a.ticks;
  ASSERT_FALSE(a.results.empty());
  EXPECT_EQ(a.results.rfind("Time=0.00|Laps=3|Track=rabbithill\r\n", 0), 0u);
  EXPECT_EQ(table_rows(a.results), 20);
  // Every robot rides the whole distance: none is lapped.
  for (int32_t s = 0; s < 20; s++) EXPECT_EQ(a.completed_laps[s], 3) << "slot " << s;
}

// Every robot's gate times and frame position, bit for bit, after the
// race has run for a while.
std::string race_record(int32_t robots, int32_t seconds_after_drop) {
  race_on_rabbithill scope;
  race_lineup l{};
  for (int32_t s = 0; s < robots; s++) l.entries[s] = LINEUP_ROBOT;
  race_state.tick = 0;
  race_reset(&l, 0, 0, 0, 1, 0);
  while (race_state.tick < race_state.drop_tick + 128 * seconds_after_drop) race_tick();
  std::string out;
  char line[200];
  for (int32_t s = 0; s < robots; s++) {
    const rider *r = race_slots[s];
    const dReal *p = dBodyGetPosition(r->bodies[body_frame]);
    snprintf(line, sizeof line, "%d %s %a %a %a:", s, rider_get_number(r), p[0], p[1], p[2]);
    out += line;
    for (int32_t g = 0; g < r->gates_passed; g++) out += " " + std::to_string(gate_time(r, g));
    out += "\n";
  }
  return out;
}

TEST(RobotRace, TwoRacesRunTheSameWay) {
  std::string a = race_record(20, 60);
  std::string b = race_record(20, 60);
  EXPECT_EQ(a, b);
  EXPECT_NE(a.find(": "), std::string::npos);  // gates were passed
}

TEST(RobotRace, FortyRobotsRaceALap) {
  robot_race a = run_robot_race(40, 1, 8);
  EXPECT_EQ(a.left_gate, 40);
  // The pile-ups of a big field at the first turns hold nobody for ever:
  // every robot completes the lap, the race ends and all are classified.
  for (int32_t s = 0; s < 40; s++) EXPECT_EQ(a.completed_laps[s], 1) << "slot " << s;
  ASSERT_TRUE(a.finished) << "ticks " << a.ticks;
  EXPECT_EQ(table_rows(a.results), 40);
}
