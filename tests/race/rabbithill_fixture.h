// The generated default track loaded through race_reset, with the world's
// and the simulation's services, and a test controller that rides a bike
// toward the next gate of its sequence.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "race/gate_follow.h"
#include "race/gates.h"
#include "race/race_net.h"
#include "race/race_services.h"
#include "race/race_reset.h"
#include "race/race_state.h"
#include "race/race_tick.h"
#include "race/line_store.h"
#include "race/lineup.h"
#include "sim/dynamics.h"
#include "sim/bike.h"
#include "sim/physics_world.h"
#include "sim/pose.h"
#include "sim/rider.h"
#include "sim/sim_install.h"
#include "sim/sim_services.h"
#include "race/race_install.h"
#include "support/kv_test.h"
#include "world/track.h"
#include "world/track_load.h"
#include "world/world_services.h"

namespace rabbithill_fixture {

inline int32_t track_loads = 0;
inline int counting_track_load(const char *folder) {
  track_loads++;
  return track_load(folder);
}

inline void controller_reset();

struct race_on_rabbithill {
  race_on_rabbithill() {
    controller_reset();
    EXPECT_FALSE(kv_test_data_dir().empty());
    setenv("KV_HOME", kv_test_data_dir().c_str(), 1);
    race_install_headless();
    race_services.track_load = counting_track_load;
    race_settings.chosen_track = "rabbithill";
    physics_world_open();
    track_loads = 0;
  }
  ~race_on_rabbithill() {
    race_shutdown();
    for (int32_t s = 0; s < RACE_SLOTS; s++) EXPECT_EQ(race_slots[s], nullptr);
    if (track_is_loaded()) track_unload();
    lines_tables_free();
    dJointGroupEmpty(physics_contact_group);
    physics_world_close();
  }
};

inline race_lineup lineup_of(std::initializer_list<int32_t> entries) {
  race_lineup l{};
  int32_t i = 0;
  for (int32_t e : entries) l.entries[i++] = e;
  return l;
}

// The test controller: each rider rides its own line through the gates (a
// lane across the gate by its slot), with more throttle on the straights,
// and one that has made no progress toward its gate for four seconds of
// riding (crashes aside) is put back on its wheels on its lane before the gate, where no
// other bike stands.

inline void controller_setup(rider *r) { gate_follow_setup(r); }

// Progress of one rider toward its next gate.
struct gate_progress {
  int32_t gates = -1;     // gates_passed when this gate became the target
  float best = 0;         // closest it has come to its aim point
  int32_t last_tick = 0;  // tick of its last foot of progress
};
inline gate_progress progress[RACE_SLOTS];
inline int32_t rescues = 0;
inline int32_t rescues_of[RACE_SLOTS];
// Ticks after the drop that each slot waits before it rides off.
inline int32_t release_delay[RACE_SLOTS];

// Forgets every rider's progress and the rescue counts (a new race).
inline void controller_reset() {
  for (auto &p : progress) p = gate_progress{};
  for (auto &n : rescues_of) n = 0;
  for (auto &n : release_delay) n = 0;
  rescues = 0;
}

// Sideways offset of a slot's line from the gate's centre (feet, right
// positive): lanes 6, 3, 0, -3, -6 ft, well inside the gate, in the order
// the slots stand on the grid (higher slots further left), so lines do not
// cross at the start.
inline float lane_of(const rider *r) {
  static const float lanes[5] = {6, 3, 0, -3, -6};
  return lanes[(r->slot % 5 + 5) % 5];
}

// The point of rider r's lane `ahead` feet past the centre of gate c.
inline void lane_point(const rider *r, const track_checkpoint &c, float ahead, float *x, float *z) {
  float lane = lane_of(r);
  *x = c.centre[0] + ahead * c.direction[0] - lane * c.direction[2];
  *z = c.centre[2] + ahead * c.direction[2] + lane * c.direction[0];
}

inline float frame_distance_to(const rider *r, float x, float z) {
  const dReal *p = dBodyGetPosition(r->bodies[body_frame]);
  return std::hypot((float)p[0] - x, (float)p[2] - z);
}

// A spot on r's lane before gate c that no other bike is within 10 ft of.
inline void clear_spot(const rider *r, const track_checkpoint &c, float *x, float *z) {
  for (float back = 15; back < 75; back += 12) {
    lane_point(r, c, -back, x, z);
    bool clear = true;
    for (int32_t s = 0; s < RACE_SLOTS; s++)
      if (race_slots[s] && race_slots[s] != r && frame_distance_to(race_slots[s], *x, *z) < 10) clear = false;
    if (clear) return;
  }
}

inline void rescue_if_stuck(rider *r, const track_checkpoint &c, float aim_x, float aim_z) {
  gate_progress &g = progress[r->slot];
  float d = frame_distance_to(r, aim_x, aim_z);
  // A new gate and the wait before the drop count as progress; the time a
  // crash takes (the crash puts the rider back itself) does not count.
  if (g.gates != r->gates_passed || race_state.tick <= race_state.drop_tick + release_delay[r->slot] ||
      d < g.best - 1) {
    g.gates = r->gates_passed;
    g.best = d;
    g.last_tick = race_state.tick;
    return;
  }
  if (r->crash_timer > 0) g.last_tick++;
  if (race_state.tick - g.last_tick < 4 * 128) return;
  rescues++;
  rescues_of[r->slot]++;
  // Placing keeps the rider's race so far; the robot state is kept aside.
  std::vector<int32_t> ticks;
  for (int32_t i = 0; i < r->gate_ticks.count; i++) ticks.push_back(gate_time(r, i));
  int32_t passed = r->gates_passed, personality = r->personality;
  float x, z;
  clear_spot(r, c, &x, &z);
  race_place_rider(r, x, z, std::atan2(-c.direction[0], -c.direction[2]));
  for (size_t i = 0; i < ticks.size(); i++) gate_set_time(r, (int32_t)i, ticks[i]);
  r->gates_passed = passed;
  r->personality = personality;
  controller_setup(r);
  g.best = frame_distance_to(r, aim_x, aim_z);
  g.last_tick = race_state.tick;
}

inline void follow_gates(rider *r) {
  int32_t e = gate_sequence_entry(r->gates_passed);
  if (e >= TRACK_UNTIMED_GATE) e -= TRACK_UNTIMED_GATE;
  if (e < 0 || e >= track.checkpoint_count) return;
  const track_checkpoint &c = track.checkpoints[e];
  if (r->finished) {
    rider_set_throttle(r, 0);
    rider_set_rear_brake(r, 1);
    return;
  }
  float aim_x, aim_z;
  lane_point(r, c, 12, &aim_x, &aim_z);
  rescue_if_stuck(r, c, aim_x, aim_z);
  // Held until its release; a bike lying over is picked up first: off the
  // throttle, the dab aids right it.
  const bool hold = race_state.tick < race_state.drop_tick + release_delay[r->slot] ||
                    (std::fabs(pose_lean_angle(r->bodies[body_frame])) > 0.9f && rider_frame_speed(r) < 12.0f);
  gate_follow_ride(r, aim_x, aim_z, hold);
}

// 1 when follow_gates would rescue rider r this tick (the tests of
// rescue_if_stuck, read only): a rescue places the rider and looks at the
// others, so that tick's control waits for the rider's turn.
inline bool rescue_due(const rider *r) {
  int32_t e = gate_sequence_entry(r->gates_passed);
  if (e >= TRACK_UNTIMED_GATE) e -= TRACK_UNTIMED_GATE;
  if (e < 0 || e >= track.checkpoint_count || r->finished) return false;
  const track_checkpoint &c = track.checkpoints[e];
  float aim_x, aim_z;
  lane_point(r, c, 12, &aim_x, &aim_z);
  const gate_progress &g = progress[r->slot];
  float d = frame_distance_to(r, aim_x, aim_z);
  if (g.gates != r->gates_passed || race_state.tick <= race_state.drop_tick + release_delay[r->slot] ||
      d < g.best - 1)
    return false;
  const int32_t last = g.last_tick + (r->crash_timer > 0 ? 1 : 0);
  return race_state.tick - last >= 4 * 128;
}

// follow_gates as race_services.autopilot_tick_part: it touches only its own
// rider but for a rescue.
inline int32_t follow_gates_part(rider *r, int32_t stage, int defer) {
  if (defer && rescue_due(r)) return stage;
  follow_gates(r);
  return 0;
}

}  // namespace rabbithill_fixture
