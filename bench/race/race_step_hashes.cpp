// Digests of a headless race, for proving that a change leaves the physics
// bit-identical: 40 robots behind a simple gate follower leave the start
// grid on "rabbithill" 64 ticks before the gates drop and ride 1536 ticks
// (into the pile-up at the first corner); every 128 ticks the program
// prints a RIPEMD-160 over every body's position, rotation and velocities
// and every rider's inputs and gate count. Run it before and after a change
// and compare the lines. KV_STEP_THREADS=n steps the world on n threads
// (the digests must not change); KV_EVERY_THREAD=1 uses every one of them
// on every step, whatever the riders per thread.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "bench/common/bench_field.h"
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
  race_install_headless();
  race_services.autopilot_tick = bench_field_follow_gates;
  race_services.autopilot_tick_part = race_services_own_rider_tick;
  physics_world_open();
  if (const char *t = getenv("KV_STEP_THREADS")) physics_world_set_threads(atoi(t));
  // KV_EVERY_THREAD=1: every thread on every step, whatever the share.
  if (const char *e = getenv("KV_EVERY_THREAD")) physics_world_set_islands_per_thread(atoi(e) ? 0 : PHYSICS_ISLANDS_PER_THREAD);
  race_lineup l{};
  for (int32_t s = 0; s < 40; s++) l.entries[s] = LINEUP_ROBOT;
  race_reset(&l, 0, 0, 0, 3, 0);
  if (!track_is_loaded()) {
    fprintf(stderr, "rabbithill could not be loaded\n");
    return 1;
  }
  // The race tick benchmark's bunched start, so the digested ticks ride.
  bench_field_bunched_start(40);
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
