// The robot riders on "rabbithill" with the racing lines the build
// recorded: the robot tick of 40 robots in the tick where all of them pick
// their first line, the same in mid-race, and a whole race tick of 40
// robots in mid-race, each as a share of the 1/128 s step ("of_step").
// RobotRace/160 runs a one-lap race of 160 robots once, for at most 20
// minutes after the drop (it takes tens of minutes of wall time), and
// reports how many completed the lap and whether the results were final.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "bench/common/bench_field.h"
#include "race/autopilot.h"
#include "race/gates.h"
#include "race/line_store.h"
#include "race/race_install.h"
#include "race/race_net.h"
#include "race/race_reset.h"
#include "race/race_services.h"
#include "race/race_state.h"
#include "race/race_tick.h"
#include "sim/physics_world.h"
#include "sim/rider.h"
#include "sim/sim_install.h"
#include "world/track.h"
#include "world/track_load.h"
#include "world/world_services.h"

namespace {

bool ready() {
  static const bool ok = bench_field_open() && lines_section_count() > 0;
  return ok;
}

void start(int32_t n, int32_t laps) {
  race_lineup l = bench_field_robots(n);
  race_state.tick = 0;
  race_reset(&l, 0, 0, 0, laps, 0);
}

void set_of_step(benchmark::State &state, double seconds, int64_t count) {
  if (count > 0) state.counters["of_step"] = seconds / (double)count * 128.0;
}

// Every robot picks its first line in the first tick of the race.
void robot_tick_first_pick(benchmark::State &state) {
  if (!ready()) {
    state.SkipWithError("rabbithill or its lines could not be loaded");
    return;
  }
  const int32_t n = (int32_t)state.range(0);
  start(n, 3);
  double seconds = 0;
  int64_t count = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int32_t s = 0; s < n; s++) {
      rider *r = race_slots[s];
      r->robot_path.count = r->robot_path_index = r->robot_section = 0;
    }
    lines_reset_picks();
    state.ResumeTiming();
    auto t0 = std::chrono::steady_clock::now();
    for (int32_t s = 0; s < n; s++) race_services.autopilot_tick(race_slots[s]);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    count++;
  }
  set_of_step(state, seconds, count);
}

// The robots' part of a tick 40 s into the race.
void robot_tick_mid_race(benchmark::State &state) {
  if (!ready()) {
    state.SkipWithError("rabbithill or its lines could not be loaded");
    return;
  }
  const int32_t n = (int32_t)state.range(0);
  start(n, 3);
  while (race_state.tick < race_state.drop_tick + 128 * 40) race_tick();
  double seconds = 0;
  int64_t count = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    for (int32_t s = 0; s < n; s++) race_services.autopilot_tick(race_slots[s]);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    count++;
    state.PauseTiming();
    race_tick();  // the race goes on between measured ticks
    state.ResumeTiming();
  }
  set_of_step(state, seconds, count);
}

// A whole race tick (physics, robots, gates) 40 s into the race.
void race_tick_mid_race(benchmark::State &state) {
  if (!ready()) {
    state.SkipWithError("rabbithill or its lines could not be loaded");
    return;
  }
  const int32_t n = (int32_t)state.range(0);
  start(n, 3);
  while (race_state.tick < race_state.drop_tick + 128 * 40) race_tick();
  double seconds = 0;
  int64_t count = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    race_tick();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    count++;
  }
  set_of_step(state, seconds, count);
}

// One lap with n robots, once (20 minutes of race at most).
void robot_race(benchmark::State &state) {
  if (!ready()) {
    state.SkipWithError("rabbithill or its lines could not be loaded");
    return;
  }
  const int32_t n = (int32_t)state.range(0);
  for (auto _ : state) {
    start(n, 1);
    while (race_state.tick < race_state.drop_tick + 128 * 60 * 20 && !race_state.results_final) race_tick();
  }
  int32_t laps_done = 0;
  for (int32_t s = 0; s < n; s++) laps_done += lap_and_gate(race_slots[s]) >= 1;
  state.counters["finished_lap"] = laps_done;
  state.counters["race_seconds"] = (double)race_state.tick / 128.0;
  state.counters["results_final"] = race_state.results_final;
}

}  // namespace

BENCHMARK(robot_tick_first_pick)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(robot_tick_mid_race)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(race_tick_mid_race)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(robot_race)->Name("RobotRace")->Arg(160)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
