// Mixing one 1/64-second block with 16, 40 and 160 engine-like voices at the
// game's output rates. The "realtime_ratio" counter is the block's length of
// sound divided by the time taken to mix it: how many times faster than real
// time the mixer runs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/velk_mixer.h"

namespace {

// Args: output rate, voices, voice budget (0: every side audible), pitch
// shifted (1) or played at the output rate (0).
void BM_MixBlock(benchmark::State &state) {
  const int32_t rate = int32_t(state.range(0));
  const int voices = int(state.range(1));
  const int32_t budget = state.range(2) ? int32_t(state.range(2)) : 2 * voices;
  const bool shifted = state.range(3) != 0;
  const int32_t frames = rate / 64;

  std::vector<uint8_t> output(size_t(frames) * 2);
  std::vector<int32_t> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
  velk_mixer mixer;
  velk_mixer_init(&mixer, 1, rate, frames, budget, output.data(), left.data(), right.data());

  // Streamed 32768-sample rings of a rough engine note, as the game keeps.
  std::vector<uint8_t> ring(0x8000);
  uint32_t noise = 12345;
  for (size_t i = 0; i < ring.size(); ++i) {
    noise = noise * 1664525u + 1013904223u;
    int tone = (i % 97) < 48 ? 40 : -40;
    ring[i] = uint8_t(128 + tone + int(noise >> 28) - 8);
  }
  std::vector<velk_sound *> sounds;
  for (int v = 0; v < voices; ++v) {
    velk_sound *s = velk_mixer_sound_create(&mixer, int32_t(ring.size()), ring.data(), 0);
    velk_mixer_set_loop(s, 1);
    velk_mixer_set_volume(s, 0x2000 + (v * 0x1237) % 0x6000);
    velk_mixer_set_pan(s, -0x6000 + (v * 0x2345) % 0xC000);
    if (shifted) velk_mixer_set_frequency(s, rate / 2 + (v * 1777) % rate);
    velk_mixer_sound_play(s);
    sounds.push_back(s);
  }
  velk_mixer_mix(&mixer);  // past the start-up fades

  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    velk_mixer_mix(&mixer);
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double sound = double(state.iterations()) * double(frames) / double(rate);
  state.counters["realtime_ratio"] = spent > 0 ? sound / spent : 0;
  for (velk_sound *s : sounds) velk_mixer_sound_free(s);
}

void mix_cases(benchmark::internal::Benchmark *b) {
  b->ArgNames({"rate", "voices", "budget", "shifted"});
  for (int64_t rate : {22050, 44100, 88320})
    for (int64_t voices : {16, 40, 160}) {
      b->Args({rate, voices, 16, 1});  // the default budget of 16 sides
      b->Args({rate, voices, 0, 1});   // every side audible
    }
  for (int64_t voices : {16, 40, 160}) b->Args({22050, voices, 0, 0});  // plain copies
}

BENCHMARK(BM_MixBlock)->Apply(mix_cases);

}  // namespace

BENCHMARK_MAIN();
