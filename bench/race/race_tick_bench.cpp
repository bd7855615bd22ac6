// One race tick (every pair of riders collided, fastest first, the world
// step, the rider steps, gate passes and the starting gates) with 1, 40 and
// 160 robots on "rabbithill" behind a simple gate follower, leaving the
// start grid together or spread round the lap. Prints how many times faster
// than real time (1/128 s per tick) a tick runs, the share of the tick spent
// in our contact generation, in ODE's world step and in the rest (timed by
// the tick's own phase clock), the rider pairs per tick and how many of them
// were close enough to be tested part by part.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "race/gates.h"
#include "race/line_store.h"
#include "race/lineup.h"
#include "race/race_net.h"
#include "race/race_services.h"
#include "race/race_reset.h"
#include "race/race_state.h"
#include "race/race_tick.h"
#include "sim/bike.h"
#include "sim/dynamics.h"
#include "sim/physics_world.h"
#include "sim/rider.h"
#include "sim/sim_step.h"
#include "race/race_install.h"
#include "sim/sim_install.h"
#include "world/track.h"
#include "world/track_load.h"
#include "world/world_services.h"

namespace {

// Rides toward the next gate at up to 30 ft/s.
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

bool track_ready() {
  static int state = -1;
  if (state < 0) {
    setenv("KV_HOME", KV_BENCH_DATA_DIR, 1);
    world_services_reset();
    sim_install();
    race_services_reset();
    race_install();
    race_net_reset();
    race_services.autopilot_tick = follow_gates;
    physics_world_open();
    race_lineup none{};
    race_reset(&none, 0, 0, 0, 3, 0);
    state = track_is_loaded() ? 1 : 0;
  }
  return state == 1;
}

// A new race of n robots, run on until just after the gates dropped; a
// spread field is then put round the lap, a few riders before every gate.
void start(int32_t n, bool spread) {
  race_lineup l{};
  for (int32_t s = 0; s < n; s++) l.entries[s] = LINEUP_ROBOT;
  race_reset(&l, 0, 0, 0, 3, 0);
  for (int32_t s = 0; s < n; s++) {
    rider_set_direct_steering(race_slots[s], 0.5f);
    rider_set_auto_shift(race_slots[s], 1);
    rider_set_auto_dab(race_slots[s], 1);
  }
  // The generated gate panels stand in their rest pose: out of the way.
  for (int32_t i = 0; i < track.slots.count; i++) {
    track_statue *s = static_cast<track_statue *>(growable_array_at(&track.statues, track.slots.gate_statue[i]));
    if (s) s->y -= 100;
  }
  race_state.tick = race_state.drop_tick - 64;
  if (spread && track.checkpoint_count > 0)
    for (int32_t s = 0; s < n; s++) {
      const track_checkpoint &c = track.checkpoints[s % track.checkpoint_count];
      float back = 20.0f + 12.0f * (float)(s / track.checkpoint_count);
      race_place_rider(race_slots[s], c.centre[0] - back * c.direction[0], c.centre[2] - back * c.direction[2],
                       std::atan2(-c.direction[0], -c.direction[2]));
      rider_set_direct_steering(race_slots[s], 0.5f);
      rider_set_auto_shift(race_slots[s], 1);
      rider_set_auto_dab(race_slots[s], 1);
    }
  for (int k = 0; k < 192; k++) race_tick();
}

void race_tick_field(benchmark::State &state) {
  if (!track_ready()) {
    state.SkipWithError("rabbithill could not be loaded");
    return;
  }
  const int32_t n = (int32_t)state.range(0);
  const bool spread = state.range(1) != 0;
  physics_world_set_threads((int)state.range(2));
  // The game's own share of riders per thread, or every thread on every step.
  physics_world_set_islands_per_thread(state.range(3) ? 0 : PHYSICS_ISLANDS_PER_THREAD);
  start(n, spread);
  int64_t ticks = 0, pairs = 0, tested = 0;
  double paused = 0;
  race_tick_phase_seconds phases{};
  auto add_phases = [&phases]() {
    race_tick_phase_seconds p = race_tick_phase_times();
    phases.contacts += p.contacts;
    phases.world += p.world;
    phases.total += p.total;
    phases.ticks += p.ticks;
  };
  race_tick_time_phases(true);
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    race_tick();
    int64_t c = race_tick_collision_count();
    pairs += c * (c - 1) / 2;
    tested += race_tick_pairs_tested();
    if (++ticks % 1024 == 0) {
      auto p0 = std::chrono::steady_clock::now();
      state.PauseTiming();
      add_phases();
      race_tick_time_phases(false);
      start(n, spread);
      race_tick_time_phases(true);
      state.ResumeTiming();
      paused += std::chrono::duration<double>(std::chrono::steady_clock::now() - p0).count();
    }
  }
  double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() - paused;
  add_phases();
  race_tick_time_phases(false);
  if (phases.total > 0) {
    state.counters["contacts_pc"] = 100.0 * phases.contacts / phases.total;
    state.counters["ode_step_pc"] = 100.0 * phases.world / phases.total;
    state.counters["rest_pc"] = 100.0 * (phases.total - phases.contacts - phases.world) / phases.total;
  }
  state.counters["realtime_x"] = SIM_DT / (total / (double)ticks);
  state.counters["pairs_per_tick"] = (double)pairs / (double)ticks;
  state.counters["pairs_near_per_tick"] = (double)tested / (double)ticks;
}

}  // namespace

// (riders, 0 = leaving the start grid together / 1 = spread round the lap,
// threads, 0 = the game's share of riders per thread / 1 = every thread on
// every step)
BENCHMARK(race_tick_field)
    ->ArgNames({"riders", "spread", "threads", "every_thread"})
    ->Args({1, 0, 1, 0})
    ->Args({1, 0, 2, 0})
    ->Args({1, 0, 4, 0})
    ->Args({1, 0, 8, 0})
    ->Args({40, 0, 1, 0})
    ->Args({40, 0, 2, 0})
    ->Args({40, 0, 4, 0})
    ->Args({40, 0, 8, 0})
    ->Args({160, 0, 1, 0})
    ->Args({160, 0, 2, 0})
    ->Args({160, 0, 4, 0})
    ->Args({160, 0, 8, 0})
    ->Args({1, 1, 1, 0})
    ->Args({1, 1, 2, 0})
    ->Args({1, 1, 4, 0})
    ->Args({1, 1, 8, 0})
    ->Args({40, 1, 1, 0})
    ->Args({40, 1, 2, 0})
    ->Args({40, 1, 4, 0})
    ->Args({40, 1, 8, 0})
    ->Args({160, 1, 1, 0})
    ->Args({160, 1, 2, 0})
    ->Args({160, 1, 4, 0})
    ->Args({160, 1, 8, 0})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// Where more threads start to pay: small bunched fields on every thread.
BENCHMARK(race_tick_field)
    ->Name("race_tick_break_even")
    ->ArgNames({"riders", "spread", "threads", "every_thread"})
    ->ArgsProduct({{8, 16, 24, 32, 48}, {0}, {1, 2, 4}, {1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

BENCHMARK_MAIN();
