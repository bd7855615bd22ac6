// Digests of a headless race, for proving that a change leaves the physics
// bit-identical: 40 robots behind a simple gate follower leave the start
// grid on "rabbithill" and ride 1536 ticks; every 128 ticks the program
// prints a RIPEMD-160 over every body's position, rotation and velocities
// and every rider's inputs and gate count. Run it before and after a change
// and compare the lines.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/ripemd160.h"
#include "race/gates.h"
#include "race/lineup.h"
#include "race/race_net.h"
#include "race/race_services.h"
#include "race/race_reset.h"
#include "race/race_state.h"
#include "race/race_tick.h"
#include "sim/dynamics.h"
#include "sim/physics_world.h"
#include "sim/rider.h"
#include "race/race_install.h"
#include "sim/sim_install.h"
#include "world/track.h"
#include "world/track_load.h"
#include "world/world_services.h"

namespace {

void follow_gates(rider *r) {
  int32_t e = gate_sequence_entry(r->gates_passed);
  if (e >= TRACK_UNTIMED_GATE) e -= TRACK_UNTIMED_GATE;
  if (e < 0 || e >= track.checkpoint_count) return;
  const track_checkpoint &c = track.checkpoints[e];
  const dReal *p = dBodyGetPosition(r->bodies[body_frame]);
  const dReal *R = dBodyGetRotation(r->bodies[body_frame]);
  float tx = c.centre[0] + 12 * c.direction[0] - (float)p[0];
  float tz = c.centre[2] + 12 * c.direction[2] - (float)p[2];
  float fx = -(float)R[2], fz = -(float)R[10];
  float angle = std::atan2(-tx * fz + tz * fx, tx * fx + tz * fz);
  float speed = rider_frame_speed(r);
  float steer = speed < 12.0f ? 0.0f : angle * 0.6f;
  rider_set_steer(r, steer > 0.35f ? 0.35f : (steer < -0.35f ? -0.35f : steer));
  float throttle = ((std::fabs(angle) > 0.35f ? 18.0f : 30.0f) - speed) * 0.08f;
  throttle = throttle < 0 ? 0 : (throttle > 0.5f ? 0.5f : throttle);
  rider_set_throttle(r, race_state.tick < race_state.drop_tick ? 0.0f : throttle);
  rider_set_clutch(r, 1);
}

void feed_rider(ripemd160_context *d, const rider *r) {
  for (int b = 0; b < RIDER_BODIES; b++) {
    ripemd160_update(d, dBodyGetPosition(r->bodies[b]), 3 * sizeof(dReal));
    ripemd160_update(d, dBodyGetRotation(r->bodies[b]), 12 * sizeof(dReal));
    ripemd160_update(d, dBodyGetLinearVel(r->bodies[b]), 3 * sizeof(dReal));
    ripemd160_update(d, dBodyGetAngularVel(r->bodies[b]), 3 * sizeof(dReal));
  }
  ripemd160_update(d, &r->gates_passed, sizeof r->gates_passed);
  ripemd160_update(d, &r->engine_speed, sizeof r->engine_speed);
}

}  // namespace

int main() {
  setenv("KV_HOME", KV_BENCH_DATA_DIR, 1);
  world_services_reset();
  sim_install();
  race_services_reset();
  race_install();
  race_net_reset();
  race_services.autopilot_tick = follow_gates;
  physics_world_open();
  race_lineup l{};
  for (int32_t s = 0; s < 40; s++) l.entries[s] = LINEUP_ROBOT;
  race_reset(&l, 0, 0, 0, 3, 0);
  if (!track_is_loaded()) {
    fprintf(stderr, "rabbithill could not be loaded\n");
    return 1;
  }
  for (int32_t s = 0; s < 40; s++) {
    rider_set_direct_steering(race_slots[s], 0.5f);
    rider_set_auto_shift(race_slots[s], 1);
    rider_set_auto_dab(race_slots[s], 1);
  }
  for (int k = 1; k <= 1536; k++) {
    race_tick();
    if (k % 128) continue;
    ripemd160_context d;
    ripemd160_init(&d);
    for (int32_t s = 0; s < RACE_SLOTS; s++)
      if (race_slots[s]) feed_rider(&d, race_slots[s]);
    ripemd160_final(&d);
    char hex[41];
    ripemd160_to_hex(d.digest, hex);
    printf("tick %5d %s\n", (int)race_state.tick, hex);
  }
  race_shutdown();
  track_unload();
  physics_world_close();
  return 0;
}
