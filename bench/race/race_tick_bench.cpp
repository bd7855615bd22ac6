// One race tick (every pair of riders collided, fastest first, the world
// step, the rider steps, gate passes and the starting gates) with 1, 40 and
// 160 robots on "rabbithill" behind a simple gate follower (with auto dab:
// they stand at the gate and ride off at the drop), leaving the start grid
// together 64 ticks before the drop or spread round the lap; a bunched
// field ends the timed stretch mostly down in the first corner's pile-up,
// as a field of the game's own robots does. Prints how many times faster
// than real time (1/128 s per tick) a tick runs, the share of the tick spent
// in our contact generation (and, of that, rider against rider: pairs_pc,
// and against the ground and statues: ground_pc),
// in ODE's world step and in the rest (of which the riders' own steps:
// steps_pc; timed by the tick's own phase clock),
// the rider pairs per tick and how many of them were close enough to be
// tested part by part, and per 1000 ticks how many times ODE's LCP solver
// reported "s <= 0" (and any other ODE message). On more than one thread
// it also prints the mean per tick of the islands' constraint solves (the
// thread time of ODE's LCP, all islands: solves_us) and of the longest single
// island's solve (longest_solve_us, and its share of the tick:
// longest_solve_pc). One island's solve runs on one thread, so the longest
// is a floor under the world step, and so under the tick, on any number of
// threads.
// Every row times the same ticks: twice the 1024 ticks after the gates
// drop, of the same roster (every race is reset at tick 0). A tick costs
// 2-3 times as much at the end of that stretch as at its start (the field
// closes up into the first corners), so a row timed
// for a minimum time would cover a stretch that depends on its own speed,
// and rows of different thread counts would not compare.
// race_tick_paced runs the same ticks 1/128 s apart or in 60 frames a
// second, as the game does, so that the step threads park between them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdarg>
#include <cstring>
#include <cmath>
#include <thread>

#include "bench/common/bench_field.h"
#include "race/lineup.h"
#include "race/race_reset.h"
#include "race/race_state.h"
#include "race/race_tick.h"
#include "sim/physics_world.h"
#include "sim/rider.h"
#include "sim/sim_step.h"
#include "sim/step_threads.h"
#include "world/track.h"

namespace {

// ODE's messages during the timed ticks: how many are the LCP solver's
// "s <= 0" (they are counted, not printed).
int64_t lcp_s_messages = 0, other_messages = 0;

// ODE 0.16's dense stepper solves an island's constraints in one call of
// this name (the counters read 0 under an ODE that names it otherwise).
constexpr const char *ISLAND_SOLVE_CALL = "StepIsland Stage3";

// Ticks timed from each start before the race starts again.
constexpr int64_t TICKS_PER_START = 1024;
void count_message(int, const char *format, va_list) {
  if (std::strstr(format, "s <= 0"))
    lcp_s_messages++;
  else
    other_messages++;
}

// A new race of n robots, run on until just after the gates dropped; a
// spread field is then put round the lap, a few riders before every gate.
void start(int32_t n, bool spread) {
  race_lineup l = bench_field_robots(n);
  race_state.tick = 0;  // the same roster and start whatever ran before
  race_reset(&l, 0, 0, 0, 3, 0);
  bench_field_bunched_start(n);
  if (spread && track.checkpoint_count > 0)
    for (int32_t s = 0; s < n; s++) {
      const track_checkpoint &c = track.checkpoints[s % track.checkpoint_count];
      float back = 20.0f + 12.0f * (float)(s / track.checkpoint_count);
      race_place_rider(race_slots[s], c.centre[0] - back * c.direction[0], c.centre[2] - back * c.direction[2],
                       std::atan2(-c.direction[0], -c.direction[2]));
      bench_field_follower_aids(race_slots[s]);
    }
  for (int k = 0; k < 192; k++) race_tick();
}

void race_tick_field(benchmark::State &state) {
  if (!bench_field_open(bench_field_follow_gates)) {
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
    phases.pairs += p.pairs;
    phases.ground += p.ground;
    phases.steps += p.steps;
    phases.world += p.world;
    phases.total += p.total;
    phases.ticks += p.ticks;
  };
  step_threads_call_times solves{};
  auto add_solves = [&solves]() {
    const step_threads_call_times t = step_threads_timed_calls();
    solves.sum += t.sum;
    solves.longest += t.longest;
    solves.marks += t.marks;
    step_threads_time_calls(nullptr);
  };
  lcp_s_messages = other_messages = 0;
  dSetMessageHandler(count_message);
  race_tick_time_phases(true);
  step_threads_time_calls(ISLAND_SOLVE_CALL);
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    race_tick();
    int64_t c = race_tick_collision_count();
    pairs += c * (c - 1) / 2;
    tested += race_tick_pairs_tested();
    if (++ticks % TICKS_PER_START == 0) {
      auto p0 = std::chrono::steady_clock::now();
      state.PauseTiming();
      add_phases();
      race_tick_time_phases(false);
      add_solves();
      const int64_t lcp_kept = lcp_s_messages, other_kept = other_messages;
      start(n, spread);
      lcp_s_messages = lcp_kept;
      other_messages = other_kept;
      race_tick_time_phases(true);
      step_threads_time_calls(ISLAND_SOLVE_CALL);
      state.ResumeTiming();
      paused += std::chrono::duration<double>(std::chrono::steady_clock::now() - p0).count();
    }
  }
  double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() - paused;
  add_phases();
  race_tick_time_phases(false);
  add_solves();
  if (solves.marks > 0 && solves.sum > 0) {
    state.counters["solves_us"] = 1e6 * solves.sum / (double)solves.marks;
    state.counters["longest_solve_us"] = 1e6 * solves.longest / (double)solves.marks;
    if (phases.total > 0) state.counters["longest_solve_pc"] = 100.0 * solves.longest / phases.total;
  }
  if (phases.total > 0) {
    state.counters["contacts_pc"] = 100.0 * phases.contacts / phases.total;
    state.counters["ode_step_pc"] = 100.0 * phases.world / phases.total;
    state.counters["pairs_pc"] = 100.0 * phases.pairs / phases.total;
    state.counters["ground_pc"] = 100.0 * phases.ground / phases.total;
    state.counters["steps_pc"] = 100.0 * phases.steps / phases.total;
    state.counters["rest_pc"] = 100.0 * (phases.total - phases.contacts - phases.world) / phases.total;
  }
  state.counters["realtime_x"] = SIM_DT / (total / (double)ticks);
  state.counters["pairs_per_tick"] = (double)pairs / (double)ticks;
  state.counters["pairs_near_per_tick"] = (double)tested / (double)ticks;
  dSetMessageHandler(nullptr);
  state.counters["lcp_s_per_ktick"] = 1000.0 * (double)lcp_s_messages / (double)ticks;
  state.counters["ode_msgs_per_ktick"] = 1000.0 * (double)other_messages / (double)ticks;
}

// The same ticks run as the game runs them, so that the step threads park
// between them: `pace` 1 starts tick k at k/128 s after the start (sleeping
// until then when ahead), 2 runs them at 60 frames a second, each frame the
// ticks due by then back to back, as the game's frame pacing does (2 or 3 a
// frame; the drawing between frames is left out). Only the ticks are timed.
// Prints, besides the mean, the mean tick that follows a sleep (first_ms)
// and the mean of the others (next_ms: a frame's second and third ticks).
void race_tick_paced(benchmark::State &state) {
  if (!bench_field_open(bench_field_follow_gates)) {
    state.SkipWithError("rabbithill could not be loaded");
    return;
  }
  const int32_t n = (int32_t)state.range(0);
  physics_world_set_threads((int)state.range(1));
  physics_world_set_islands_per_thread(PHYSICS_ISLANDS_PER_THREAD);
  const int pace = (int)state.range(2);
  using clock = std::chrono::steady_clock;
  const clock::duration tick_gap = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(SIM_DT));
  const clock::duration frame_gap = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / 60));
  start(n, false);
  int64_t ticks = 0, since_start = 0, frames = 0, first_count = 0;
  double total = 0, first_total = 0;
  clock::time_point t0 = clock::now();
  bool after_sleep = false;  // the start's own ticks ran just before
  for (auto _ : state) {
    // Wait for this tick's turn: its own slot, or the frame it is due in.
    clock::time_point due = t0 + tick_gap * since_start;
    if (pace == 2) {
      while (t0 + frame_gap * frames < due) frames++;
      due = t0 + frame_gap * frames;
    }
    if (clock::now() < due) {
      std::this_thread::sleep_until(due);
      after_sleep = true;
    }
    const clock::time_point a = clock::now();
    race_tick();
    const double seconds = std::chrono::duration<double>(clock::now() - a).count();
    state.SetIterationTime(seconds);
    total += seconds;
    if (after_sleep) {
      first_total += seconds;
      first_count++;
    }
    after_sleep = false;
    since_start++;
    if (++ticks % TICKS_PER_START == 0) {
      start(n, false);
      t0 = clock::now();
      since_start = frames = 0;
      after_sleep = false;
    }
  }
  state.counters["realtime_x"] = SIM_DT / (total / (double)ticks);
  state.counters["first_ms"] = first_count > 0 ? 1e3 * first_total / (double)first_count : 0;
  state.counters["next_ms"] = ticks > first_count ? 1e3 * (total - first_total) / (double)(ticks - first_count) : 0;
  state.counters["after_sleep_pc"] = 100.0 * (double)first_count / (double)ticks;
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
    ->Iterations(2 * TICKS_PER_START);

// Where more threads start to pay: small bunched fields on every thread.
BENCHMARK(race_tick_field)
    ->Name("race_tick_break_even")
    ->ArgNames({"riders", "spread", "threads", "every_thread"})
    ->ArgsProduct({{8, 16, 24, 32, 48}, {0}, {1, 2, 4}, {1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2 * TICKS_PER_START);

// (riders, threads, 1 = a tick every 1/128 s / 2 = 60 frames a second):
// bunched fields, about 16 s a row.
BENCHMARK(race_tick_paced)
    ->ArgNames({"riders", "threads", "pace"})
    ->ArgsProduct({{40, 160}, {1, 2, 4, 8}, {1, 2}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2 * TICKS_PER_START);

BENCHMARK_MAIN();
