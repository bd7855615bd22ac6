// Demo costs with a full field of 160 riders on "rabbithill": writing one
// row (160 packed frames and a flush) and reading one row into 160
// frame-driven riders, each also as a share of one race tick of 160 robots
// (step_share: 0.01 is 1% of the step); and seeking to random ticks across
// a 20-minute demo of 160 riders (a sparse file of 958 MB).
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/common/bench_field.h"
#include "race/demo.h"
#include "race/lineup.h"
#include "race/race_install.h"
#include "race/race_net.h"
#include "race/race_reset.h"
#include "race/race_services.h"
#include "race/race_state.h"
#include "race/race_tick.h"
#include "sim/physics_world.h"
#include "sim/sim_install.h"
#include "sim/sim_step.h"
#include "world/track_load.h"
#include "world/world_services.h"

namespace {

// The header text in demo_seek_20_minutes spells this number out as 160, so the two have to change
// together.
constexpr int32_t FIELD = 160;

std::string home;

// Both home variables are set before bench_field_open, so the game code it starts already sees the
// temporary folder. If mkdtemp fails, /tmp itself serves as home. The result is kept, so later
// benchmarks share one folder and one loaded track.
bool track_ready() {
  static int state = -1;
  if (state < 0) {
    char folder[] = "/tmp/kv_demo_bench_XXXXXX";
    home = mkdtemp(folder) ? folder : "/tmp";
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    state = bench_field_open() ? 1 : 0;
  }
  return state == 1;
}

// With record 1 the reset also starts a demo recording, which demo_write_row then appends to; with
// 0 the race just runs.
void robots(int record) {
  race_lineup l = bench_field_robots(FIELD);
  race_reset(&l, 0, record, 0, 3, 0);
}

// Seconds of one race tick of 160 robots, measured once.
double step_seconds() {
  // This resets and runs a race of its own, so callers take the figure before they set up the race
  // they measure. The first 16 ticks are left untimed, and the mean is taken over the next 128,
  // one second of race time.
  static double seconds = 0;
  if (seconds == 0) {
    robots(0);
    for (int k = 0; k < 16; k++) race_tick();
    const int ticks = 128;
    auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < ticks; k++) race_tick();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / ticks;
  }
  return seconds;
}

void demo_write_row_160(benchmark::State &state) {
  if (!track_ready()) return state.SkipWithError("rabbithill could not be loaded");
  const double step = step_seconds();
  robots(1);
  int64_t rows = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    demo_write_row();
    // At the 39 bytes a frame that demo_seek_20_minutes uses, a row is 160 * 39 = 6240 bytes, so
    // 20000 rows come to about 125 MB before the recording starts over.
    if (++rows % 20000 == 0) {  // keep the file from growing without end
      state.PauseTiming();
      robots(1);
      state.ResumeTiming();
    }
  }
  const double each = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / (double)rows;
  state.counters["step_ms"] = step * 1e3;
  state.counters["step_share"] = each / step;
  demo_record_stop();
}

void demo_read_row_160(benchmark::State &state) {
  if (!track_ready()) return state.SkipWithError("rabbithill could not be loaded");
  const double step = step_seconds();
  robots(1);
  // No race tick runs between these rows. The 256 rows leave room beyond the 200 reads made
  // between rewinds, so the reader does not run off the end.
  for (int k = 0; k < 256; k++) demo_write_row();
  demo_record_stop();
  race_lineup none{};
  // The lineup is empty because the riders come from the demo being played.
  race_reset(&none, 1, 0, 0, 10, 0);
  if (!race_state.play_file || race_state.play_riders != FIELD) return state.SkipWithError("the demo did not open");
  int64_t rows = 0;
  double paused = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    demo_read_row();
    if (++rows % 200 == 0) {
      // The hand-kept clock runs on through PauseTiming, so the rewind is measured here and
      // subtracted at the end. Reading p0 before the pause puts the cost of pausing and resuming
      // into that subtraction too.
      auto p0 = std::chrono::steady_clock::now();
      state.PauseTiming();
      // demo_seek moves by seconds relative to the current tick: one second back from tick 2 is
      // tick -126, ahead of the first row.
      race_state.tick = 2;
      demo_seek(-1.0);  // back to the start of the file
      state.ResumeTiming();
      paused += std::chrono::duration<double>(std::chrono::steady_clock::now() - p0).count();
    }
  }
  const double each =
      (std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() - paused) / (double)rows;
  state.counters["step_ms"] = step * 1e3;
  state.counters["step_share"] = each / step;
}

void demo_seek_20_minutes(benchmark::State &state) {
  if (!track_ready()) return state.SkipWithError("rabbithill could not be loaded");
  const int64_t rows = 20 * 60 * 128 + 1;
  std::string head = "KV05 160 0 3 1792\nrabbithill\n";
  for (int32_t i = 0; i < FIELD; i++) head += "crf450(2013)||||\n" + std::to_string(i + 1) + "\n";
  const std::string path = home + "/Kestrova/demos/long.kvdemo";
  // The mkdir results go unchecked because a folder that already exists is fine; a real failure
  // shows up as a null from fopen.
  std::string folder = home + "/Kestrova";
  mkdir(folder.c_str(), 0755);
  mkdir((folder + "/demos").c_str(), 0755);
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return state.SkipWithError("can't write the demo");
  fwrite(head.data(), 1, head.size(), f);
  fclose(f);
  // Extending the file adds zero bytes without writing them, so the rows are all zeros: 153601 *
  // 6240 bytes after the header.
  if (truncate(path.c_str(), (off_t)head.size() + (off_t)(rows * FIELD * 39)) != 0)
    return state.SkipWithError("can't size the demo");
  race_state.playback_path = path.c_str();
  race_lineup none{};
  race_reset(&none, 1, 0, 0, 10, 0);
  // The pointer refers to the local path string, so it is cleared once the reset has used it.
  race_state.playback_path = nullptr;
  if (!race_state.play_file) return state.SkipWithError("the demo did not open");
  uint32_t seed = 12345;
  for (auto _ : state) {
    // A fixed starting seed gives the same chain of targets on every run. The low bits of such a
    // generator repeat quickly, so they are shifted out, and the remainder keeps targets within 0
    // to 153596, short of the file's end.
    seed = seed * 1664525u + 1013904223u;
    const int64_t target = (int64_t)(seed >> 8) % (rows - 4);
    // The distance is turned into seconds: from tick 1000 to tick 1128 is 128 ticks, or 1.0.
    demo_seek((double)(target - race_state.tick) * SIM_DT);
  }
  state.counters["demo_minutes"] = 20;
  // Playback lets go of the file before it is deleted.
  demo_play_close();
  remove(path.c_str());
}

}  // namespace

BENCHMARK(demo_write_row_160)->Unit(benchmark::kMicrosecond);
BENCHMARK(demo_read_row_160)->Unit(benchmark::kMicrosecond);
BENCHMARK(demo_seek_20_minutes)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
