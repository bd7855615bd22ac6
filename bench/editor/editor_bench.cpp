// One height-brush application at the largest radius (128 pixels over 480
// lines at Zoom 1) with the widest smoothing (Strength 5: a disc of radius
// 32 grid steps), on the default track, and the reshade it causes alone.
// "frame_share" is the CPU time of one application as a share of a 60 Hz
// frame (CPU time: the machine the figures come from is shared).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "app/main_loop.h"
#include "editor/editor.h"
#include "editor/editor_install.h"
#include "world/ground_shade.h"
#include "world/terrain.h"
#include "world/track.h"

namespace {

bool open_default_track() {
  if (!terrain_load(&world_terrain, KV_BENCH_DATA_DIR "/rabbithill", 1)) return false;
  snprintf(track.folder_name, sizeof track.folder_name, "rabbithill");
  track.lighting = track_lighting{};
  track.lighting.sun_vector[1] = 1;
  for (int c = 0; c < 3; ++c) track.lighting.sun_colour[c] = track.lighting.ambient[c] = 0.5f;
  main_loop.drawable_width = 640;
  main_loop.drawable_height = 480;
  editor_install();
  editor_open(nullptr, &world_terrain);
  editor_state.current_tool = EDITOR_SMOOTH;
  editor_panel.radius.value = editor_panel.radius.max;
  editor_panel.strength.value = editor_panel.strength.max;
  editor_panel.zoom.value = 1;
  return true;
}

void close_default_track() {
  editor_close();
  terrain_free(&world_terrain);
}

void frame_share(benchmark::State &state) {
  state.counters["frame_share"] = benchmark::Counter(static_cast<double>(state.iterations()) / 60.0,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_EditorSmoothLargestBrush(benchmark::State &state) {
  if (!open_default_track()) {
    state.SkipWithError("the default track is not generated");
    return;
  }
  const float centre = world_terrain.field_size / 2;
  int64_t points = 0;
  for (auto _ : state) {
    editor_state.locked_point[0] = -1;  // a single point, not a capsule
    editor_brush_apply(centre, centre);
    state.PauseTiming();
    // Back to the reference heights, so every application writes again.
    for (int64_t k = 0; k < (int64_t)world_terrain.grid_size * world_terrain.grid_size; ++k)
      world_terrain.heights[k] = editor_state.reference_heights[k];
    state.ResumeTiming();
  }
  const float r = static_cast<float>(editor_panel.radius.value) * editor_view_pixel_size();
  points = static_cast<int64_t>(2 * r / world_terrain.cell_spacing + 1);
  state.counters["box_side"] = static_cast<double>(points);
  state.counters["grid_side"] = world_terrain.grid_size;
  frame_share(state);
  close_default_track();
}
BENCHMARK(BM_EditorSmoothLargestBrush)->Unit(benchmark::kMillisecond);

void BM_EditorReshadeOfTheLargestBrush(benchmark::State &state) {
  if (!open_default_track()) {
    state.SkipWithError("the default track is not generated");
    return;
  }
  const float r = static_cast<float>(editor_panel.radius.value) * editor_view_pixel_size();
  const float c = world_terrain.cell_spacing, centre = world_terrain.field_size / 2;
  const int x0 = static_cast<int>((centre - r) / c), x1 = static_cast<int>((centre + r) / c) + 1;
  for (auto _ : state) ground_reshade(&world_terrain, &track.lighting, x0, x0, x1, x1);
  state.counters["box_side"] = x1 - x0 + 1;
  frame_share(state);
  close_default_track();
}
BENCHMARK(BM_EditorReshadeOfTheLargestBrush)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
