// Frames of "rabbithill" at 1280 x 720 from the chase camera behind the
// leading rider, with 1, 10 and 20 of the game's robot riders on the
// track riding the racing lines the build recorded, drawn and presented as
// the game does: 256 frames, two race ticks apart, from 4 s after the gates
// dropped (the field strung out toward the first corner) to 8 s (closing
// up in it). The riders in the first and the last frame (by the scene's own
// view test), the nearest and farthest of them and the riders standing
// upright are counted. Frames a second are timed on frames drawn exactly so. Each of them
// is preceded by an untimed frame with every pass finished with glFinish,
// from which each pass's share is taken, so the software renderer's work is
// counted where it was asked for; those finishes stall the rasteriser's
// threads, so they are kept out of the frame rate. Run under xvfb-run with
// LIBGL_ALWAYS_SOFTWARE=1.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/config.h"
#include "app/frame_draw.h"
#include "app/main_loop.h"
#include "app/options.h"
#include "app/setup.h"
#include "app/startup.h"
#include "bench/common/bench_field.h"
#include "platform/velk_window.h"
#include "race/gates.h"
#include "race/line_store.h"
#include "race/lineup.h"
#include "race/race_install.h"
#include "race/race_net.h"
#include "race/race_reset.h"
#include "race/race_services.h"
#include "race/race_state.h"
#include "race/race_tick.h"
#include "render/render_bike.h"
#include "render/render_install.h"
#include "render/scene.h"
#include "render/screen.h"
#include "render/view.h"
#include "sim/bike.h"
#include "sim/physics_world.h"
#include "sim/rider.h"
#include "sim/sim_install.h"
#include "world/track.h"
#include "world/track_load.h"
#include "world/world_services.h"

namespace {

constexpr int32_t W = 1280, H = 720;
velk_window *window;
app_options options;

bool ready() {
  static int state = -1;
  if (state >= 0) return state == 1;
  setenv("KV_HOME", KV_BENCH_DATA_DIR, 1);
  window = velk_gl_window_open("Kestrova bench", W, H, 24, 0, 16, 0, 0);
  if (!window) {
    fprintf(stderr, "no display: run the benchmark under xvfb-run\n");
    return (state = 0) == 1;
  }
  // The robots the race installs ride the field (no controller of our own).
  state = bench_field_open(nullptr, [] {
            render_install();
            config_reset();
            setup_reset();
            // The default settings as the game's start-up hands them on:
            // terrain and texture detail, shader programs when the driver
            // has them.
            startup_run_settings_from_config(config, &options.run);
            startup_apply_run_settings(options);
            options.run.shaders_in_use =
                render_gl_start(strcmp(config_values_choice_text(config.use_shader), "Yes") == 0);
            options.run.terrain_shaders = 0;  // the default "Software" terrain method
            bike_normal_maps = options.run.shaders_in_use;
            screen_setup(0);
            race_settings.chosen_track = "rabbithill";
            main_loop.options = &options;
            main_loop.window = window;
            main_loop.menu_screen = -1;
          }) && lines_section_count() > 0
              ? 1
              : 0;
  return state == 1;
}

void start(int32_t riders) {
  race_lineup l = bench_field_robots(riders);
  race_state.tick = 0;  // the start's random draws are seeded with the tick the race starts at
  race_reset(&l, 0, 0, 0, 3, 0);
  while (race_state.tick < race_state.drop_tick + 4 * 128) race_tick();
  race_state.watched_slot = race_state.running_count > 0 ? race_state.running_order[0].slot : 0;
  main_loop.view_mode = VIEW_CHASE;
}

// One frame as the main loop draws and presents it; its wall time in seconds.
double draw_frame() {
  const auto t0 = std::chrono::steady_clock::now();
  if (!velk_frame_begin(window)) {
    // No frame to draw into: a figure timed without drawing would be false.
    fprintf(stderr, "cannot begin a frame on the benchmark's window\n");
    exit(1);
  }
  frame_draw_settle_view();
  frame_draw_view(W, H);
  screen_finish();
  velk_frame_end(window);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The riders of the frame last drawn: in view (and so drawn), the nearest
// and farthest of those from the camera, and the riders standing upright
// (the frame's up axis within 45 degrees of the world's).
struct frame_riders {
  int32_t in_view = 0, upright = 0;
  float nearest = 0.0f, farthest = 0.0f;
};
frame_riders count_riders() {
  frame_riders out;
  for (int32_t s = 0; s < RACE_SLOTS; ++s) {
    rider *r = race_slots[s];
    if (!r) continue;
    if (dBodyGetRotation(r->bodies[body_frame])[5] > 0.7071) ++out.upright;
    float c[3], radius;
    render_bike_bound(r, RENDER_BIKE_NORMAL, c, &radius);
    if (!scene_sphere_in_view(c, radius)) continue;
    const float *P = render_viewer.position;
    const float d = std::hypot(c[0] - P[0], c[1] - P[1], c[2] - P[2]);
    out.nearest = out.in_view == 0 || d < out.nearest ? d : out.nearest;
    out.farthest = d > out.farthest ? d : out.farthest;
    ++out.in_view;
  }
  return out;
}

void BM_SceneFrame(benchmark::State &state) {
  if (!ready()) {
    state.SkipWithError("no display, no track or no racing lines");
    return;
  }
  const int32_t riders = (int32_t)state.range(0);
  start(riders);
  for (double &t : scene_pass_seconds) t = 0.0;
  double frame_seconds = 0.0, passes_frame_seconds = 0.0;
  int64_t frames = 0;
  frame_riders first;
  for (auto _ : state) {
    // A race tick before each frame, so the timed frames are two ticks
    // apart, as at 64 frames a second; only the plain frame is timed.
    state.PauseTiming();
    race_tick();
    scene_settings.time_passes = 1;
    passes_frame_seconds += draw_frame();
    if (frames == 0) first = count_riders();
    scene_settings.time_passes = 0;
    race_tick();
    state.ResumeTiming();
    frame_seconds += draw_frame();
    ++frames;
  }
  static const char *const names[SCENE_PASSES] = {"setup+sky", "ground", "riders", "statues",
                                                   "billboards", "fading", "flares"};
  double passes = 0.0;
  for (double t : scene_pass_seconds) passes += t;
  printf("%d riders: %.1f frames per second (%.1f with every pass finished); pass shares:", riders,
         frames / frame_seconds, frames / passes_frame_seconds);
  for (int32_t k = 0; k < SCENE_PASSES; ++k)
    printf(" %s %.1f%%", names[k], 100.0 * scene_pass_seconds[k] / passes_frame_seconds);
  printf(" hud+present %.1f%%\n", 100.0 * (passes_frame_seconds - passes) / passes_frame_seconds);
  state.counters["fps"] = frames / frame_seconds;
  state.counters["billboards"] = render_stats.billboards;
  state.counters["polygons"] = render_stats.model_polygons;
  // The riders' pass in ms a frame, and the program changes of the last frame.
  state.counters["riders_ms"] = frames ? 1000.0 * scene_pass_seconds[SCENE_PASS_RIDERS] / frames : 0.0;
  state.counters["shader_changes"] = render_stats.shader_changes;
  state.counters["in_view_4s"] = first.in_view;
  state.counters["nearest_ft_4s"] = first.nearest;
  state.counters["farthest_ft_4s"] = first.farthest;
  state.counters["upright_4s"] = first.upright;
  const frame_riders last = count_riders();
  state.counters["in_view_8s"] = last.in_view;
  state.counters["nearest_ft_8s"] = last.nearest;
  state.counters["farthest_ft_8s"] = last.farthest;
  state.counters["upright_8s"] = last.upright;
}

// Every row draws the same frames, 4 to 8 s after the drop (two ticks
// apart): a row timed for a minimum time would run on into the first
// corner's pile-up by a stretch that depends on its own speed.
constexpr int64_t FRAMES = 256;
BENCHMARK(BM_SceneFrame)->Arg(1)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(FRAMES);

}  // namespace

BENCHMARK_MAIN();
