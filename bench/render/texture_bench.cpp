// Loading every texture of "rabbithill" through the texture manager: cold
// (decoded and uploaded) and again from the cache, with the ratio of the
// two. Needs a display (run it under xvfb-run).
#include <benchmark/benchmark.h>

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "world/world_services.h"
#include "platform/velk_window.h"
#include "render/gl_caps.h"
#include "render/render_install.h"
#include "render/texture.h"

namespace {

velk_window *window;
std::vector<std::string> names;
double cold_seconds, cached_seconds;

// Every picture file of the track folder, as the track's files name them;
// the height map and the baked shading are terrain data, not textures.
void prepare() {
  if (window) return;
  setenv("KV_HOME", KV_BENCH_DATA_DIR, 1);
  window = velk_gl_window_open("Kestrova bench", 64, 64, 24, 0, 16, 0, 0);
  if (!window) {
    fprintf(stderr, "no display: run the benchmark under xvfb-run\n");
    exit(1);
  }
  render_install();
  render_gl_start(0);
  const std::string folder = std::string(KV_BENCH_DATA_DIR) + "/rabbithill";
  DIR *dir = opendir(folder.c_str());
  if (!dir) {
    fprintf(stderr, "no rabbithill in %s\n", KV_BENCH_DATA_DIR);
    exit(1);
  }
  while (dirent *e = readdir(dir)) {
    const std::string name = e->d_name;
    auto ends = [&](const char *suffix) {
      return name.size() > strlen(suffix) && name.compare(name.size() - strlen(suffix), strlen(suffix), suffix) == 0;
    };
    if (name == "terrain.png" || name.rfind("shading", 0) == 0) continue;
    if (ends(".png") || ends(".ppm") || ends(".j6") || ends(".j7") || ends(".seq"))
      names.push_back("@rabbithill/" + name);
  }
  closedir(dir);
}

void load_all(benchmark::State &state) {
  for (const std::string &name : names)
    if (!texture_load(name.c_str())) state.SkipWithError(("cannot load " + name).c_str());
}

void BM_TexturesCold(benchmark::State &state) {
  prepare();
  for (auto _ : state) {
    state.PauseTiming();
    texture_reset();
    state.ResumeTiming();
    load_all(state);
  }
  state.counters["textures"] = static_cast<double>(names.size());
  state.counters["MB"] = static_cast<double>(texture_memory_bytes) / (1 << 20);
}
BENCHMARK(BM_TexturesCold)->Unit(benchmark::kMillisecond);

void BM_TexturesCached(benchmark::State &state) {
  prepare();
  texture_reset();
  load_all(state);
  for (auto _ : state) load_all(state);
  state.counters["textures"] = static_cast<double>(names.size());
}
BENCHMARK(BM_TexturesCached)->Unit(benchmark::kMicrosecond);

// Prints cold / cached per pass from the two runs above.
class ratio_reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs) {
      const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      if (run.benchmark_name().find("Cold") != std::string::npos) cold_seconds = seconds;
      if (run.benchmark_name().find("Cached") != std::string::npos) cached_seconds = seconds;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (cold_seconds > 0 && cached_seconds > 0)
    printf("cold / cached: %.0f times\n", cold_seconds / cached_seconds);
  render_reset();
  if (window) velk_gl_window_close(window);
  benchmark::Shutdown();
  return 0;
}
