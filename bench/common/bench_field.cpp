/*
 * Sets up one race world per process and steers its riders with a small gate-seeking controller.
 * The open step has to come first, since it fills the service tables and loads the track that the
 * follower and the bunched start read. After a race reset, the bunched start readies the riders in
 * race_slots and moves the clock, and the follower then compares that same clock with the drop
 * tick to decide when to open the throttle.
 */
#include "bench/common/bench_field.h"

#include <cmath>
#include <cstdlib>

#include "race/gates.h"
#include "race/race_install.h"
#include "race/race_reset.h"
#include "race/race_services.h"
#include "race/race_state.h"
#include "sim/bike.h"
#include "sim/dynamics.h"
#include "sim/physics_world.h"
#include "sim/rider.h"
#include "world/track.h"
#include "world/track_load.h"

bool bench_field_open(void (*autopilot)(rider *r), void (*before_world)()) {
  static int state = -1;
  // Arguments count on the first call only. An autopilot given here is stored after before_world
  // has run, so it replaces one set there.
  if (state < 0) {
    setenv("KV_HOME", KV_BENCH_DATA_DIR, 1);
    race_install_headless();
    if (before_world) before_world();
    if (autopilot) {
      // The benches' controllers touch only their own rider.
      race_services.autopilot_tick = autopilot;
      race_services.autopilot_tick_part = race_services_own_rider_tick;
    }
    physics_world_open();
    race_lineup none{};
    race_reset(&none, 0, 0, 0, 3, 0);
    state = track_is_loaded() ? 1 : 0;
  }
  return state == 1;
}

race_lineup bench_field_robots(int32_t robots) {
  race_lineup l{};
  for (int32_t s = 0; s < robots && s < RACE_SLOTS; s++) l.entries[s] = LINEUP_ROBOT;
  return l;
}

void bench_field_follow_gates(rider *r) {
  int32_t e = gate_sequence_entry(r->gates_passed);
  if (e >= TRACK_UNTIMED_GATE) e -= TRACK_UNTIMED_GATE;
  // With no usable gate the rider keeps the inputs it already had.
  if (e < 0 || e >= track.checkpoint_count) return;
  const track_checkpoint &c = track.checkpoints[e];
  const dReal *p = dBodyGetPosition(r->bodies[body_frame]);
  const dReal *R = dBodyGetRotation(r->bodies[body_frame]);
  // The aim point lies beyond the gate centre, so it is still ahead while the bike crosses.
  float tx = c.centre[0] + 12 * c.direction[0] - (float)p[0];
  float tz = c.centre[2] + 12 * c.direction[2] - (float)p[2];
  float fx = -(float)R[2], fz = -(float)R[10];
  // Signed angle from heading to target: facing -z with the target towards +x gives +pi/2.
  float angle = std::atan2(-tx * fz + tz * fx, tx * fx + tz * fz);
  float speed = rider_frame_speed(r);
  float steer = speed < 12.0f ? 0.0f : angle * 0.6f;
  rider_set_steer(r, steer > 0.35f ? 0.35f : (steer < -0.35f ? -0.35f : steer));
  // Heading straight at 26 ft/s gives (30 - 26) * 0.08 = 0.32; below 23.75 ft/s the 0.5 cap
  // applies.
  float throttle = ((std::fabs(angle) > 0.35f ? 18.0f : 30.0f) - speed) * 0.08f;
  throttle = throttle < 0 ? 0 : (throttle > 0.5f ? 0.5f : throttle);
  rider_set_throttle(r, race_state.tick < race_state.drop_tick ? 0.0f : throttle);
  rider_set_clutch(r, 1);
}

void bench_field_follower_aids(rider *r) {
  rider_set_direct_steering(r, 0.5f);
  rider_set_auto_shift(r, 1);
  rider_set_auto_dab(r, 1);
}

void bench_field_bunched_start(int32_t riders) {
  for (int32_t s = 0; s < riders && s < RACE_SLOTS; s++)
    if (race_slots[s]) bench_field_follower_aids(race_slots[s]);
  for (int32_t i = 0; i < track.slots.count; i++) {
    track_statue *s = static_cast<track_statue *>(growable_array_at(&track.statues, track.slots.gate_statue[i]));
    if (s) s->y -= 100;
  }
  race_state.tick = race_state.drop_tick - 64;
}
