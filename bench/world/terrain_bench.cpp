// Terrain height queries over random points, and a whole terrain load of
// the default track (generated into the build's data folder).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/mt19937.h"
#include "world/terrain.h"

static const char *rabbithill() { return KV_BENCH_DATA_DIR "/rabbithill"; }

// range(0): the side of the square the points fall in, in feet (0 for the
// whole field and a margin beyond it). Small squares stay in cache, so the
// difference to the whole field is the memory cost.
static void BM_TerrainHeightAt(benchmark::State &state) {
  terrain_state &t = world_terrain;
  if (!terrain_load(&t, rabbithill(), 1)) {
    state.SkipWithError("the default track is not generated");
    return;
  }
  // Points over the field and a margin beyond it, drawn once.
  std::vector<float> points(2 * 4096);
  mt_seed(12345);
  float span = state.range(0) > 0 ? (float)state.range(0) : t.field_size * 1.1f;
  float origin = state.range(0) > 0 ? t.field_size * 0.5f : -t.field_size * 0.05f;
  for (float &p : points) p = (float)(mt_next() >> 8) / 16777216.0f * span + origin;
  size_t k = 0;
  float sum = 0;
  for (auto _ : state) {
    sum += terrain_height_at(&t, points[k], points[k + 1]);
    k = (k + 2) & (points.size() - 1);
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
  terrain_free(&t);
}
BENCHMARK(BM_TerrainHeightAt)->Arg(0)->Arg(64);

static void BM_TerrainLoadRabbithill(benchmark::State &state) {
  terrain_state &t = world_terrain;
  for (auto _ : state) {
    if (!terrain_load(&t, rabbithill(), 1)) {
      state.SkipWithError("the default track is not generated");
      break;
    }
    state.PauseTiming();
    terrain_free(&t);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TerrainLoadRabbithill)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
