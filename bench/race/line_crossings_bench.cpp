// The crossing counts of a full section (45 lines) at race start: the
// pairwise test of every segment against every other, and the grid. Lines
// run side by side without crossing, the worst case for the pairwise test.
// Prints the grid's speed-up over the pairwise test at the same size.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "race/line_store.h"

namespace {

struct section {
  lines_slot slots[LINES_SLOTS] = {};
  explicit section(int samples) {
    for (int i = 0; i < LINES_SLOTS; i++) {
      lines_slot &s = slots[i];
      s.count = samples;
      s.samples = static_cast<lines_sample *>(malloc(sizeof(lines_sample) * samples));
      for (int k = 0; k < samples; k++) {
        // A winding course 10 ft a sample, the lines 1.5 ft apart.
        float t = k * 0.01f;
        s.samples[k] = {k * 10.0f, 0, 40 * std::sin(t) + i * 1.5f, 40, 0};
      }
    }
  }
  ~section() {
    for (lines_slot &s : slots) free(s.samples);
  }
};

void pairwise(const section &s, int32_t counts[LINES_SLOTS]) {
  for (int i = 0; i < LINES_SLOTS; i++) counts[i] = lines_crossings(s.slots, i);
}

void BM_Pairwise(benchmark::State &state) {
  section s(static_cast<int>(state.range(0)));
  int32_t counts[LINES_SLOTS];
  for (auto _ : state) {
    pairwise(s, counts);
    benchmark::DoNotOptimize(counts);
  }
}

void BM_Grid(benchmark::State &state) {
  section s(static_cast<int>(state.range(0)));
  int32_t counts[LINES_SLOTS];
  for (auto _ : state) {
    lines_crossing_counts(s.slots, counts);
    benchmark::DoNotOptimize(counts);
  }
}

BENCHMARK(BM_Pairwise)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grid)->Arg(250)->Arg(1000)->Arg(2000)->Arg(65536)->Unit(benchmark::kMillisecond);

double seconds(void (*run)(const section &, int32_t *), const section &s, int repeats) {
  int32_t counts[LINES_SLOTS];
  auto t0 = std::chrono::steady_clock::now();
  for (int r = 0; r < repeats; r++) run(s, counts);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / repeats;
}

void grid(const section &s, int32_t counts[LINES_SLOTS]) { lines_crossing_counts(s.slots, counts); }

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  section s(1000);
  double a = seconds(pairwise, s, 1), b = seconds(grid, s, 5);
  printf("45 lines of 1000 samples: pairwise %.3f s, grid %.4f s, grid %.0f times faster\n", a, b, a / b);
  return 0;
}
