// The race step's own rules: the tick and the starting gates with no rider,
// a gate that a bike touches pauses its drop, and the network collision
// filter that leaves out riders not heard from for a second.
#include <gtest/gtest.h>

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
