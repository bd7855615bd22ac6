// Robot riders racing on the default track with the racing lines the build
// recorded: every robot leaves the gate, completes its laps and finishes,
// the results file is written, and two races give the same results.
#include <gtest/gtest.h>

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

TEST(RobotRace, TwentyRobotsRaceThreeLapsTheSameWayTwice) {
  robot_race a = run_robot_race(20, 3, 12);
  EXPECT_EQ(a.left_gate, 20);
  for (int32_t s = 0; s < 20; s++) EXPECT_EQ(a.completed_laps[s], 3) << "slot " << s;
  ASSERT_TRUE(a.finished) << "ticks " << a.ticks;
  ASSERT_FALSE(a.results.empty());
  EXPECT_EQ(a.results.rfind("Time=0.00|Laps=3|Track=rabbithill\r\n", 0), 0u);
  // Twenty riders classified, each with its 36 gate times.
  size_t n = 0;
  for (size_t at = a.results.find("\r\n\r\n36\r\n"); at != std::string::npos; at = a.results.find("\r\n\r\n36\r\n", at + 1)) n++;
  EXPECT_EQ(n, 20u);
  robot_race b = run_robot_race(20, 3, 12);
  EXPECT_EQ(a.results, b.results);
  EXPECT_EQ(a.ticks, b.ticks);
}

TEST(RobotRace, FortyRobotsFinishALap) {
  robot_race a = run_robot_race(40, 1, 8);
  EXPECT_EQ(a.left_gate, 40);
  for (int32_t s = 0; s < 40; s++) EXPECT_EQ(a.completed_laps[s], 1) << "slot " << s;
  EXPECT_TRUE(a.finished) << "ticks " << a.ticks;
}
