// Track load of "rabbithill" from the build's data folder (headless: no GL
// textures are made), with the time spent in each load step printed as a
// share of the whole.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "sim/sim_install.h"
#include "world/track.h"
#include "world/track_load.h"
#include "world/world_services.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Indexed by the step number passed to on_step. Entry 0 is blank because print_load_profile starts
// at 1. Steps 6 and 9 share a name, so only the number tells them apart.
const char *const step_names[23] = {
    "",           "display name",  "digest start", "empty lists",      "loading screen", "digest ground files",
    "debug log",  "lighting",      "terrain",      "debug log",        "timing gates",   "particle billboards",
    "flaggers",   "first indexes", "billboards",   "statues",          "map texture",    "statue grid",
    "editor",     "statue shapes", "digest end",   "cameras",          "digest stored"};

// Running totals over every load. The one instance has static storage, so all of it starts at
// zero.
struct load_profile {
  clock_type::time_point last;
  double seconds[23];
  long loads;
};
load_profile profile;

void on_step(int32_t step) {
  clock_type::time_point now = clock_type::now();
  // The time since the previous mark is charged to the step that just ended. A number outside 1 to
  // 22 is not recorded, but the mark still moves, so its time goes to no step.
  if (step >= 1 && step <= 22) profile.seconds[step] += std::chrono::duration<double>(now - profile.last).count();
  profile.last = now;
}

// The benchmark library may call the benchmark function several times while it settles the
// iteration count; the flag keeps the set-up to the first call. The hook goes in last, after the
// calls that fill the services.
void prepare_services() {
  static bool done = false;
  if (done) return;
  done = true;
  setenv("KV_HOME", KV_BENCH_DATA_DIR, 1);
  world_services_reset();
  sim_install();
  world_services.step_done = on_step;
}

void BM_TrackLoadRabbithill(benchmark::State &state) {
  prepare_services();
  for (auto _ : state) {
    // Restarting the mark keeps the untimed unload of the previous round out of step 1.
    profile.last = clock_type::now();
    if (!track_load("rabbithill")) {
      state.SkipWithError("rabbithill did not load (build the data first)");
      break;
    }
    ++profile.loads;
    state.PauseTiming();
    track_unload();
    state.ResumeTiming();
  }
}

// The share of each step over every load the benchmark made.
void print_load_profile() {
  double total = 0;
  for (double s : profile.seconds) total += s;
  // Nothing loaded, for instance when a filter left the benchmark out, means no table and no
  // division by zero.
  if (profile.loads == 0 || total <= 0) return;
  std::printf("\nrabbithill load, %ld loads, %.2f ms each; share of each step:\n", profile.loads,
              1000.0 * total / profile.loads);
  for (int step = 1; step <= 22; ++step)
    std::printf("  %2d %-20s %6.2f %%  %8.3f ms\n", step, step_names[step], 100.0 * profile.seconds[step] / total,
                1000.0 * profile.seconds[step] / profile.loads);
}
BENCHMARK(BM_TrackLoadRabbithill)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  print_load_profile();
  return 0;
}
