// The generated default track loaded through race_reset, with the world's
// and the simulation's services, and a test controller that rides a bike
// toward the next gate of its sequence.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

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

struct race_on_rabbithill {
  race_on_rabbithill() {
    EXPECT_FALSE(kv_test_data_dir().empty());
    setenv("KV_HOME", kv_test_data_dir().c_str(), 1);
    world_services_reset();
    sim_services_reset();
    sim_install();
    race_services_reset();
    race_install();
    race_net_reset();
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

// Steers toward a point a little past the centre of the rider's next gate,
// with more throttle on the straights.
// Handling the controller rides with.
inline void controller_setup(rider *r) {
  rider_set_direct_steering(r, 0.5f);
  rider_set_auto_shift(r, 1);
  rider_set_auto_dab(r, 1);
}

inline int32_t stuck_ticks[RACE_SLOTS];
inline int32_t rescues = 0;

// A bike that has stood still for 3 s after the drop is put back on its
// wheels 15 ft before its next gate, facing through it.
inline void rescue_if_stuck(rider *r, const track_checkpoint &c) {
  int32_t &stuck = stuck_ticks[r->slot];
  stuck = (race_state.tick > race_state.drop_tick && rider_frame_speed(r) < 3.0f) ? stuck + 1 : 0;
  if (stuck < 3 * 128) return;
  stuck = 0;
  rescues++;
  // Placing resets the rider: its passes and robot state are kept aside.
  std::vector<int32_t> ticks;
  for (int32_t i = 0; i < r->gate_ticks.count; i++) ticks.push_back(gate_time(r, i));
  int32_t passed = r->gates_passed, personality = r->personality;
  race_place_rider(r, c.centre[0] - 15 * c.direction[0], c.centre[2] - 15 * c.direction[2],
                   std::atan2(-c.direction[0], -c.direction[2]));
  for (size_t i = 0; i < ticks.size(); i++) gate_set_time(r, (int32_t)i, ticks[i]);
  r->gates_passed = passed;
  r->personality = personality;
  controller_setup(r);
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
  rescue_if_stuck(r, c);
  const dReal *p = dBodyGetPosition(r->bodies[body_frame]);
  const dReal *R = dBodyGetRotation(r->bodies[body_frame]);
  float tx = c.centre[0] + 12 * c.direction[0] - (float)p[0];
  float tz = c.centre[2] + 12 * c.direction[2] - (float)p[2];
  float fx = -(float)R[2], fz = -(float)R[10];
  float ahead = tx * fx + tz * fz, right = -tx * fz + tz * fx;
  float angle = std::atan2(right, ahead);
  float speed = rider_frame_speed(r);
  float steer = speed < 12.0f ? 0.0f : angle * 0.6f;
  rider_set_steer(r, steer > 0.35f ? 0.35f : (steer < -0.35f ? -0.35f : steer));
  float wanted = std::fabs(angle) > 0.35f ? 18.0f : 30.0f;
  float throttle = (wanted - speed) * 0.08f;
  throttle = throttle < 0 ? 0 : (throttle > 0.5f ? 0.5f : throttle);
  if (race_state.tick < race_state.drop_tick) throttle = 0;
  rider_set_throttle(r, throttle);
  rider_set_rear_brake(r, speed > wanted + 6 ? 0.6f : 0.0f);
  rider_set_front_brake(r, speed > wanted + 6 ? 0.3f : 0.0f);
  rider_set_clutch(r, 1);
}

}  // namespace rabbithill_fixture
