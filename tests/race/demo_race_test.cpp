// Demos of whole races on the default track: a recording's size and bytes
// (the same race twice gives the same file), playback that poses every
// rider as recorded, and the time trial's last and fastest lap with the
// ghost.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "race/demo.h"
#include "race/frame.h"
#include "race/lineup.h"
#include "race/snapshot.h"
#include "rabbithill_fixture.h"
#include "support/kv_test.h"

using namespace rabbithill_fixture;

namespace {

void robot_controller(rider *r) { follow_gates(r); }

std::string default_demo() { return kv_test_home() + "/Kestrova/demos/default.kvdemo"; }
std::string user_track_file(const char *name) { return kv_test_home() + "/Kestrova/rabbithill/" + name; }

// Header bytes: up to and including the last roster line.
size_t header_size(const std::string &demo, int32_t riders) {
  size_t at = 0;
  for (int32_t line = 0; line < 2 + 2 * riders; line++) at = demo.find('\n', at) + 1;
  return at;
}

// Records a race of three robots for the given number of ticks past the
// drop; the demo's bytes.
std::string record_race(int32_t ticks_after_drop, int32_t *last_tick) {
  controller_reset();
  race_state.tick = 0;  // the seed of the next race
  race_lineup l = lineup_of({2, 2, 2});
  race_reset(&l, 0, 1, 0, 1, 0);
  EXPECT_NE(race_state.record_file, nullptr);
  for (int s = 0; s < 3; s++) controller_setup(race_slots[s]);
  const int32_t end = race_state.drop_tick + ticks_after_drop;
  while (race_state.tick < end) race_tick();
  *last_tick = race_state.tick;
  demo_record_stop();
  bool ok = false;
  std::string bytes = kv_test_read_file(default_demo(), &ok);
  EXPECT_TRUE(ok);
  return bytes;
}

uint64_t field(const uint8_t *p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; i++) v |= (uint64_t)p[i] << (8 * i);
  return v;
}

// Fields of a re-packed frame against the recorded one, to one unit of
// their last place (bit 1 for the suspension bytes; the controls exact).
int worst_difference(const uint8_t *a, const uint8_t *b) {
  static const struct {
    int at, bytes, unit;
  } fields[] = {{0, 3, 1},  {3, 3, 1},  {6, 3, 1},  {9, 2, 1},  {11, 2, 1}, {13, 2, 1}, {15, 2, 1},
                {17, 1, 1}, {18, 1, 2}, {19, 1, 2}, {20, 2, 1}, {22, 2, 1}, {24, 2, 1}, {26, 2, 1},
                {28, 2, 1}, {30, 2, 1}, {32, 2, 1}, {34, 1, 1}, {35, 1, 1}, {37, 2, 1}};
  int worst = 0;
  for (const auto &f : fields) {
    int64_t d = std::llabs((int64_t)field(a + f.at, f.bytes) - (int64_t)field(b + f.at, f.bytes));
    // Quaternion signs: q and -q are one orientation; a re-packed one
    // keeps ODE's sign, so compare component sizes only where it flipped.
    if (d > f.unit) worst = std::max(worst, (int)(d / f.unit));
  }
  return worst;
}

// Plays the demo file (its bytes given too) and checks every rider of every
// row re-packs to the recorded frame within one unit.
void expect_playback_matches(const std::string &path, const std::string &demo, int32_t riders) {
  const size_t head = header_size(demo, riders);
  const int32_t ticks = (int32_t)((demo.size() - head) / ((size_t)riders * 39)) - 1;
  race_state.playback_path = path.c_str();
  race_lineup none{};
  race_reset(&none, 1, 0, 0, 10, 0);
  race_state.playback_path = nullptr;
  ASSERT_NE(race_state.play_file, nullptr);
  ASSERT_EQ(race_state.play_riders, riders);
  for (int s = 0; s < riders; s++) {
    ASSERT_TRUE(race_slots[s]) << s;
    EXPECT_EQ(race_slot_kind[s], RACE_KIND_FRAMES);
  }
  EXPECT_EQ(race_state.tick, 0);
  int worst = 0;
  int32_t checked = 0;
  while (race_state.tick <= ticks) {
    const size_t row = head + (size_t)race_state.tick * riders * 39;
    for (int s = 0; s < riders; s++) {
      uint8_t f[BIKE_FRAME_BYTES];
      frame_pack(race_slots[s], f);
      worst = std::max(worst, worst_difference(f, reinterpret_cast<const uint8_t *>(demo.data() + row + s * 39)));
      EXPECT_EQ(f[36], (uint8_t)demo[row + s * 39 + 36]) << "tick " << race_state.tick;
      checked++;
    }
    if (race_state.tick == ticks) break;
    race_tick();
  }
  EXPECT_EQ(checked, (ticks + 1) * riders);
  EXPECT_LE(worst, 1) << "a re-packed field differs by more than one unit";
}

}  // namespace

TEST(DemoRace, TheSameRaceTwiceGivesTheSameBytesOfTheRightSize) {
  race_on_rabbithill scope;
  race_services.autopilot_tick = robot_controller;
  int32_t ticks_a = 0, ticks_b = 0;
  const std::string a = record_race(200, &ticks_a);
  const std::string b = record_race(200, &ticks_b);
  ASSERT_EQ(ticks_a, ticks_b);
  ASSERT_EQ(a.rfind("KV05 3 0 1 ", 0), 0u);
  const size_t head = header_size(a, 3);
  EXPECT_EQ(a.size(), head + (size_t)(ticks_a + 1) * 3 * 39);
  EXPECT_NE(a.find("\nrabbithill\n"), std::string::npos);
  EXPECT_TRUE(a == b) << "the two recordings differ";
  // The riders moved: the first and last rows differ.
  EXPECT_NE(a.substr(head, 39), a.substr(a.size() - 3 * 39, 39));
  // No temporary file is left behind.
  EXPECT_FALSE(kv_test_file_exists(default_demo() + ".new"));
}

TEST(DemoRace, PlaybackPosesEveryRiderAsRecorded) {
  race_on_rabbithill scope;
  race_services.autopilot_tick = robot_controller;
  int32_t ticks = 0;
  const std::string demo = record_race(150, &ticks);
  expect_playback_matches(default_demo(), demo, 3);
  // Past the end the riders keep their last pose.
  uint8_t before[BIKE_FRAME_BYTES], after[BIKE_FRAME_BYTES];
  frame_pack(race_slots[0], before);
  race_tick();
  race_tick();
  frame_pack(race_slots[0], after);
  EXPECT_EQ(field(before, 3), field(after, 3));
}

// KV_DEMO_EXCHANGE names a folder shared by two builds (Release and the
// sanitizer build; scripts/demo-cross-check runs both): each writes the demo
// of the same race there under its build's name and plays the other build's
// demo when it finds one.
TEST(DemoRace, PlaysTheDemoOfTheOtherBuild) {
  const char *dir = getenv("KV_DEMO_EXCHANGE");
  if (!dir || !dir[0]) GTEST_SKIP() << "KV_DEMO_EXCHANGE is not set (scripts/demo-cross-check sets it)";
  race_on_rabbithill scope;
  race_services.autopilot_tick = robot_controller;
  int32_t ticks = 0;
  const std::string mine = record_race(150, &ticks);
  const std::string kind = KV_BUILD_KIND;
  const std::string other_kind = kind == "sanitize" ? "Release" : "sanitize";
  ASSERT_TRUE(kv_test_write_file(std::string(dir) + "/demo-" + kind + ".kvdemo", mine));
  const std::string other_path = std::string(dir) + "/demo-" + other_kind + ".kvdemo";
  bool found = false;
  const std::string other = kv_test_read_file(other_path, &found);
  if (!found) GTEST_SKIP() << "no demo from the " << other_kind << " build yet; wrote this build's";
  // The two recordings agree frame by frame to one unit of the last place
  // (the builds' physics may differ in the last bits of a position).
  ASSERT_EQ(other.size(), mine.size());
  const size_t head = header_size(mine, 3);
  ASSERT_EQ(other.substr(0, head), mine.substr(0, head));
  int worst = 0;
  for (size_t at = head; at + 39 <= mine.size(); at += 39)
    worst = std::max(worst, worst_difference(reinterpret_cast<const uint8_t *>(mine.data() + at),
                                             reinterpret_cast<const uint8_t *>(other.data() + at)));
  EXPECT_LE(worst, 1);
  if (other != mine) printf("the %s build's demo differs from this one's within one unit\n", other_kind.c_str());
  expect_playback_matches(other_path, other, 3);
}

TEST(DemoRace, TimeTrialRecordsEachLapAndTheGhostRidesTheFastOne) {
  race_on_rabbithill scope;
  race_reset(nullptr, 0, 0, 0, 1000, 0);
  rider *player = race_slots[0];
  ASSERT_TRUE(player);
  controller_setup(player);
  const int32_t F = track.first_lap_count;
  remove(user_track_file("fastlap.kvdemo").c_str());
  remove(user_track_file("lastlap.kvdemo").c_str());
  // Ride until the player has crossed the line once (the run-up): nothing
  // is recorded before that.
  int32_t guard = 0;
  while (player->gates_passed < F && guard++ < 128 * 120) {
    follow_gates(player);
    race_tick();
    if (player->gates_passed < F - 1) {
      EXPECT_EQ(race_state.record_file, nullptr);
    }
  }
  ASSERT_EQ(player->gates_passed, F) << "the run-up took too long";
  ASSERT_NE(race_state.record_file, nullptr);  // the first timed lap is being recorded
  EXPECT_EQ(race_slots[1], nullptr);           // no fast lap yet: no ghost
  // Ride 300 ticks into the lap, then end the lap by hand: back to the
  // line (the passes of the lap are forced complete).
  const int32_t lap_start = race_state.tick;
  for (int i = 0; i < 300; i++) {
    follow_gates(player);
    race_tick();
  }
  const int32_t recorded_ticks = race_state.tick - lap_start;
  for (int32_t g = player->gates_passed; g < 2 * F - 1; g++) gate_set_time(player, g, race_state.tick - (2 * F - g));
  player->gates_passed = 2 * F - 1;
  const int32_t e = gate_sequence_entry(2 * F - 1);
  const track_checkpoint &c = track.checkpoints[e];
  const dReal *p = dBodyGetPosition(player->bodies[body_front_wheel]);
  rider_translate(player, c.centre[0] + c.direction[0] - (float)p[0], 0, c.centre[2] + c.direction[2] - (float)p[2]);
  race_tick();
  // The lap demo: one row per tick of the lap, the player alone.
  bool ok = false;
  const std::string fast = kv_test_read_file(user_track_file("fastlap.kvdemo"), &ok);
  ASSERT_TRUE(ok) << "the first lap became the fast lap";
  ASSERT_EQ(fast.rfind("KV05 1 ", 0), 0u);
  const size_t head = header_size(fast, 1);
  EXPECT_EQ(fast.size(), head + (size_t)(recorded_ticks + 1) * 39);
  EXPECT_EQ(kv_test_read_file(user_track_file("lastlap.kvdemo")), fast);
  // The ghost rides it in slot 1, driven by frames, from its first row.
  rider *ghost = race_slots[1];
  ASSERT_TRUE(ghost);
  EXPECT_EQ(race_slot_kind[1], RACE_KIND_FRAMES);
  EXPECT_NE(race_state.record_file, nullptr);  // the next lap is recorded
  for (int k = 0; k < 20; k++) {
    race_tick();
    uint8_t f[BIKE_FRAME_BYTES];
    frame_pack(ghost, f);
    const size_t row = head + (size_t)k * 39;
    EXPECT_LE(worst_difference(f, reinterpret_cast<const uint8_t *>(fast.data() + row)), 1) << k;
  }
}

TEST(DemoRace, RingsSurviveARaceRestartAndTheTrackListKnowsTheTrack) {
  race_on_rabbithill scope;
  snapshot_clear_all();
  uint8_t f[BIKE_FRAME_BYTES] = {};
  snapshot_push(5, 40, f);
  race_lineup l = lineup_of({2});
  race_reset(&l, 0, 0, 0, 1, 0);
  EXPECT_EQ(snapshot_newest_tick(5), 40);  // only the race client empties the rings
  // The headless track list: folders of the file index with a terrain.
  EXPECT_GE(race_services.track_list_find("rabbithill"), 0);
  EXPECT_EQ(race_services.track_list_find("rabbit"), -1);
  EXPECT_EQ(race_services.track_list_find("nosuchtrack"), -1);
  EXPECT_EQ(race_services.track_list_find(""), -1);
}
