// Drawing a field of bikes with their riders from the default models, per
// frame, as the scene renderer will: 20 and 160 riders standing in rows
// in front of the camera, every part through render_bike (fixed-function
// lighting, the riders skinned on the CPU), finished with glFinish so the
// time includes the rasterising; at the default model detail and at full
// detail. Needs a display (run it under xvfb-run).
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/velk_window.h"
#include "render/model_draw.h"
#include "render/render_bike.h"
#include "render/render_install.h"
#include "sim/bike.h"
#include "sim/physics_world.h"
#include "sim/rider.h"

namespace {

const int W = 640, H = 480;
velk_window *window;
std::vector<rider *> riders;
const float camera[3] = {0, 30, 70};

void prepare(size_t count) {
  if (!window) {
    setenv("KV_HOME", KV_BENCH_DATA_DIR, 1);
    window = velk_gl_window_open("Kestrova bench", W, H, 24, 0, 16, 0, 0);
    if (!window) {
      fprintf(stderr, "no display: run the benchmark under xvfb-run\n");
      exit(1);
    }
    render_install();
    render_gl_start(0);
    physics_world_open();
  }
  static const char *const models[5] = {"crf450(2013)", "kx250f(2013)", "yz250(2012)", "125sx", "rmz450(2013)"};
  while (riders.size() < count) {
    const int k = static_cast<int>(riders.size());
    rider *r = rider_create(models[k % 5], k, "7", nullptr, nullptr, nullptr, nullptr);
    if (!r || !r->frame_model) {
      fprintf(stderr, "no stock models in %s\n", KV_BENCH_DATA_DIR);
      exit(1);
    }
    // Rows of 16, 4 ft apart, 9 ft between rows.
    rider_translate(r, (k % 16 - 7.5f) * 4, 0, -(k / 16) * 9.0f);
    riders.push_back(r);
  }
}

void frame(size_t count) {
  glViewport(0, 0, W, H);
  glClearColor(0.6f, 0.75f, 0.9f, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-0.6, 0.6, -0.45, 0.45, 1, 400);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glRotatef(20, 1, 0, 0);
  glTranslatef(-camera[0], -camera[1], -camera[2]);
  const float sun[4] = {0.5f, 0.8f, 0.3f, 0}, white[4] = {0.8f, 0.8f, 0.8f, 1};
  glLightfv(GL_LIGHT0, GL_POSITION, sun);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
  glEnable(GL_LIGHT0);
  for (int k = 0; k < 3; ++k) model_draw_settings.viewer[k] = camera[k];
  for (size_t k = 0; k < count; ++k) render_bike(riders[k], RENDER_BIKE_NORMAL, camera);
  glFinish();
}

// Arguments: the number of bikes, and 1 to draw every bike at full detail
// (model detail 100) instead of the default (50: the coarser variants from
// 64 ft on, which the whole field stands beyond here).
void BM_DrawBikes(benchmark::State &state) {
  const size_t count = static_cast<size_t>(state.range(0));
  prepare(count);
  model_lod_from_detail(state.range(1) ? 100 : 50, &model_draw_settings.lod_scale, &model_draw_settings.lod_bias);
  frame(count);  // warm: textures resident, display lists built
  const int64_t before = model_draw_settings.polygons;
  int64_t frames = 0;
  for (auto _ : state) {
    frame(count);
    ++frames;
  }
  state.counters["bikes"] = static_cast<double>(count);
  state.counters["triangles_per_frame"] =
      frames ? static_cast<double>(model_draw_settings.polygons - before) / static_cast<double>(frames) : 0;
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DrawBikes)
    ->Args({20, 0})
    ->Args({160, 0})
    ->Args({20, 1})
    ->Args({160, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
