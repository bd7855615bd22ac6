// The race step's own rules: the tick and the starting gates with no rider,
// a gate that a bike touches pauses its drop, and the network collision
// filter that leaves out riders not heard from for a second, and the order
// riders are collided in.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/heap_sort.h"
#include "race/lineup.h"
#include "sim/object_grid.h"
#include "sim/sim_step.h"
#include "rabbithill_fixture.h"
#include "race/race_net.h"

using namespace rabbithill_fixture;

namespace {
track_statue *gate_statue(int32_t i) {
  return static_cast<track_statue *>(growable_array_at(&track.statues, track.slots.gate_statue[i]));
}
}  // namespace

TEST(RaceTick, GatesDropWithNoRiderAndPauseWhenTouched) {
  race_on_rabbithill scope;
  race_lineup l = lineup_of({1});
  race_reset(&l, 0, 0, 0, 3, 0);
  lineup_clear_slot(0);
  ASSERT_GT(track.slots.count, 1);
  ASSERT_TRUE(gate_statue(0));
  const int32_t drop = race_state.drop_tick;
  race_state.tick = drop - 2;
  race_tick();
  EXPECT_EQ(race_state.tick, drop - 1);
  EXPECT_EQ(track.slots.gate_drop[0], 1.0f);
  // Closed: tilted by 3 pi / 16 from the standing orientation.
  float O[3][3];
  object_orient_on_terrain(O, gate_statue(0)->x, gate_statue(0)->z, gate_statue(0)->angle);
  float up_closed = gate_statue(0)->orientation[1][1];
  EXPECT_NEAR(up_closed, O[1][1] * std::cos(3 * SIM_PI / 16) + O[1][2] * -std::sin(3 * SIM_PI / 16), 1e-5f);
  race_tick();
  race_tick();  // the step at the drop tick itself leaves it closed
  EXPECT_EQ(track.slots.gate_drop[0], 1.0f);
  race_tick();  // the step after it: falling
  EXPECT_FLOAT_EQ(track.slots.gate_drop[0], 1.0f - 1.0f / 16);
  // A bike touching gate 1 in this very step holds it for the step.
  gate_statue(1)->last_contact_tick = race_state.tick;
  race_tick();
  EXPECT_FLOAT_EQ(track.slots.gate_drop[0], 1.0f - 2.0f / 16);
  EXPECT_FLOAT_EQ(track.slots.gate_drop[1], 1.0f - 1.0f / 16);
  for (int k = 0; k < 40; k++) race_tick();
  EXPECT_EQ(track.slots.gate_drop[0], 0.0f);
  EXPECT_EQ(track.slots.gate_drop[1], 0.0f);
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) EXPECT_NEAR(gate_statue(0)->orientation[r][c], O[r][c], 1e-5f);
}

TEST(RaceTick, NetworkFilterLeavesOutSilentRiders) {
  race_on_rabbithill scope;
  race_lineup l = lineup_of({1, 5, 5, 5});
  race_reset(&l, 0, 0, 0, 3, 0);
  for (int s = 1; s < 4; s++) ASSERT_EQ(race_slot_kind[s], RACE_KIND_FRAMES);
  race_net.socket = 3;
  race_net.own_slot = 0;
  race_net.own_start_gate = 0;
  race_state.tick = 1000;
  race_net.last_rx_tick[1] = 1000;
  race_net.last_rx_tick[2] = 1000 - 127;
  race_net.last_rx_tick[3] = 1000 - 128;  // silent for a second
  race_tick();
  EXPECT_EQ(race_tick_collision_count(), 2);
  // Long after the drop with several riders: the local rider has passed no
  // gate, so it collides with every fresh rider.
  race_state.tick = race_state.drop_tick + 20 * 128;
  for (int s = 1; s < 4; s++) race_net.last_rx_tick[s] = race_state.tick;
  EXPECT_GT(race_state.running_count, 1);
  race_tick();
  EXPECT_EQ(race_tick_collision_count(), 3);
  // A start gate out of the server's range counts as watching.
  race_net.own_start_gate = 5000;
  EXPECT_TRUE(race_spectating());
  race_net.own_start_gate = -1;
  EXPECT_TRUE(race_spectating());
}

namespace {
// Puts the rider's front wheel just past the checkpoint of pass g.
void through_pass(rider *r, int32_t g) {
  int32_t e = gate_sequence_entry(g);
  const track_checkpoint &c = track.checkpoints[e];
  const dReal *p = dBodyGetPosition(r->bodies[body_front_wheel]);
  rider_translate(r, c.centre[0] + c.direction[0] - (float)p[0], 0, c.centre[2] + c.direction[2] - (float)p[2]);
}
std::string user_track_file(const char *name) { return kv_test_home() + "/Kestrova/rabbithill/" + name; }
}  // namespace

TEST(RaceTick, TimeTrialLapCopiesTheLastLapDemo) {
  race_on_rabbithill scope;
  // The recording stands aside: this test writes the last lap by hand.
  race_services.demo_record_start = [] {};
  race_services.demo_record_stop = [] {};
  race_reset(nullptr, 0, 0, 0, 1000, 0);
  rider *r = race_slots[0];
  ASSERT_TRUE(r);
  const int32_t F = track.first_lap_count;
  ASSERT_EQ(r->gates_passed, F - 2);
  kv_test_write_file(user_track_file("lastlap.kvdemo"), std::string(3000, 'a'));
  // The run-up: through the gate before the line, then the line itself.
  through_pass(r, F - 2);
  race_tick();
  EXPECT_EQ(r->gates_passed, F - 1);
  through_pass(r, F - 1);
  race_tick();
  // No fast lap yet: the last lap is copied whatever its time; the player
  // goes back to the line's pass, which is taken again at once and starts
  // the timed lap.
  EXPECT_EQ(kv_test_read_file(user_track_file("fastlap.kvdemo")), std::string(3000, 'a'));
  EXPECT_EQ(r->gates_passed, F);
  EXPECT_GT(gate_time(r, F - 1), 0);
  EXPECT_EQ(race_state.last_lap_ticks, 0);
  // A lap with missing passes does not replace the fast lap.
  kv_test_write_file(user_track_file("lastlap.kvdemo"), "b");
  gate_truncate_times(r, 2 * F - 1);
  through_pass(r, 2 * F - 1);
  race_tick();
  EXPECT_EQ(r->gates_passed, F);
  EXPECT_EQ(race_state.last_lap_ticks, 0);
  EXPECT_EQ(kv_test_read_file(user_track_file("fastlap.kvdemo")), std::string(3000, 'a'));
  // A complete lap replaces it (there is no ghost to beat) and is the best.
  gate_truncate_times(r, 2 * F - 1);
  for (int32_t g = F; g < 2 * F - 1; g++) gate_set_time(r, g, gate_time(r, F - 1) + 100 * g);
  through_pass(r, 2 * F - 1);
  race_state.tick += 3000;  // the lap took its time
  race_tick();
  EXPECT_EQ(r->gates_passed, F);
  EXPECT_EQ(race_state.last_lap_ticks, 3000);
  EXPECT_EQ(race_state.best_lap_ticks, race_state.last_lap_ticks);
  EXPECT_EQ(kv_test_read_file(user_track_file("fastlap.kvdemo")), "b");
}

namespace {

// The collision order as the race tick took it before: heap_sort with the
// speed comparison (faster first, equal speeds and NaN compare equal).
struct keyed_speed {
  float speed;
  int32_t place;
};
int32_t heap_faster_first(const void *a, const void *b) {
  const float sa = static_cast<const keyed_speed *>(a)->speed, sb = static_cast<const keyed_speed *>(b)->speed;
  if (sa < sb) return 1;
  if (sa > sb) return -1;
  return 0;
}

}  // namespace

TEST(RaceTick, SpeedOrderIsTheHeapSortsOrderWhateverTheTiesAndNaNs) {
  // The tick sorts a field with distinct speeds by a quicker sort and falls
  // back to heap_sort on a tie or a NaN: either way the order must be the
  // one heap_sort gives, or the riders collide in another order.
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return (float)(seed >> 8) / 16777216.0f;
  };
  const struct {
    const char *name;
    int32_t n;
    int ties;  // 0: distinct, 1: speeds in whole ft/s (many ties), 2: all equal
    int nans;  // NaNs put in
    bool zeros;  // +0 and -0 (equal speeds) among them
  } cases[] = {{"none", 0, 0, 0, false},        {"one", 1, 0, 0, false},          {"two", 2, 0, 0, false},
               {"160 distinct", 160, 0, 0, false}, {"40 distinct", 40, 0, 0, false}, {"160 with ties", 160, 1, 0, false},
               {"all equal", 160, 2, 0, false},   {"one NaN", 160, 0, 1, false},   {"NaNs and ties", 40, 1, 5, false},
               {"plus and minus zero", 160, 0, 0, true}, {"one NaN of two", 2, 0, 1, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    for (int round = 0; round < 20; round++) {
      std::vector<float> speeds((size_t)c.n);
      for (float &v : speeds) {
        v = 60.0f * next() - 5.0f;
        if (c.ties == 1) v = std::floor(v);
        if (c.ties == 2) v = 7.0f;
      }
      for (int k = 0; k < c.nans && c.n > 0; k++) speeds[(size_t)(next() * (float)c.n) % (size_t)c.n] = NAN;
      if (c.zeros && c.n >= 2) {
        speeds[(size_t)(next() * (float)c.n) % (size_t)c.n] = 0.0f;
        speeds[(size_t)(next() * (float)c.n) % (size_t)c.n] = -0.0f;
      }
      std::vector<keyed_speed> keys((size_t)c.n);
      for (int32_t i = 0; i < c.n; i++) keys[(size_t)i] = keyed_speed{speeds[(size_t)i], i};
      heap_sort(keys.data(), c.n, sizeof(keyed_speed), heap_faster_first);
      std::vector<int32_t> order((size_t)c.n, -1);
      race_tick_speed_order(speeds.data(), c.n, order.data());
      for (int32_t i = 0; i < c.n; i++) ASSERT_EQ(order[(size_t)i], keys[(size_t)i].place) << "place " << i << ", round " << round;
    }
  }
}
