// The engine voices made on several threads: the same bytes as on one.
#include <gtest/gtest.h>

#include <vector>

#include "sound/sound_workers.h"
#include "sound_fixture.h"

using namespace sound_fixture;

namespace {

// Forty voices of every class, each engine sweeping at its own pace, played
// on by a varying amount each step; returns every sound's bytes at the end.
std::vector<std::vector<uint8_t>> ride(int32_t threads) {
  recording_audio audio;
  const int32_t n = 40;
  rider_field f(n);
  for (int32_t i = 0; i < n; i++) f.volumes[(size_t)i] = 0.5f + 0.01f * (float)i;
  sound_state.synthesis_threads = threads;
  for (int32_t step = 0; step < 60; step++) {
    f.sweep(step);
    for (int32_t i = 0; i < n; i++) {
      fake_sound *s = f.sound(i);
      s->position = (s->position + 300 + 37 * ((step + i) % 5)) % ENGINE_RING;
    }
    f.update();
  }
  std::vector<std::vector<uint8_t>> out;
  for (int32_t i = 0; i < n; i++) out.push_back(f.sound(i)->bytes);
  return out;
}

}  // namespace

TEST(EngineSoundThreads, EveryThreadCountMakesTheSameBytes) {
  const std::vector<std::vector<uint8_t>> one = ride(1);
  ASSERT_EQ(one.size(), 40u);
  // The voices really sound (not a page of silence compared with itself).
  int32_t varied = 0;
  for (const auto &b : one) varied += b.size() == (size_t)ENGINE_RING && b[100] != b[5000];
  EXPECT_GT(varied, 30);
  for (int32_t threads : {2, 3, 8}) EXPECT_TRUE(ride(threads) == one) << threads << " threads";
}

TEST(EngineSoundThreads, RunsEveryItemOnceWhateverTheThreadCount) {
  for (int32_t threads : {1, 2, 5, 8, 20}) {
    for (int32_t count : {1, 7, 160}) {
      std::vector<int32_t> hits((size_t)count, 0);
      sound_workers_run(count, threads, [](void *c, int32_t i) { (*static_cast<std::vector<int32_t> *>(c))[(size_t)i]++; },
                        &hits);
      for (int32_t i = 0; i < count; i++) ASSERT_EQ(hits[(size_t)i], 1) << threads << " threads, item " << i;
    }
  }
  sound_workers_stop();
}
