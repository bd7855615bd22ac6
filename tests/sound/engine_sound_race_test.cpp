// A real run: a rider races on the default track while its engine voice is
// synthesised every step and the readback driver mixes the game's sound
// into memory at the recording rate; the recording's spectrum follows the
// engine speed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/velk_audio.h"
#include "race/rabbithill_fixture.h"
#include "sound/engine_sound.h"
#include "sound/sound_install.h"
#include "sound/sound_state.h"

using namespace rabbithill_fixture;

namespace {

const int32_t kRate = 88320, kFrames = 690;  // one block per 1/128 s step

double power_at(const std::vector<float> &x, size_t from, size_t n, double hz) {
  const double c = 2.0 * std::cos(2.0 * M_PI * hz / kRate);
  double s1 = 0, s2 = 0;
  for (size_t i = from; i < from + n; i++) {
    double s0 = x[i] + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// Energy at the first harmonics of f against halfway between them.
double harmonic_ratio(const std::vector<float> &x, size_t from, size_t n, double f) {
  double on = 0, off = 0;
  for (int h = 1; h <= 3; h++) {
    on += power_at(x, from, n, h * f);
    off += power_at(x, from, n, (h - 0.5) * f);
  }
  return on / (off > 0 ? off : 1e-30);
}

}  // namespace

TEST(EngineSoundRace, RecordedEngineFollowsTheEngineSpeed) {
  race_on_rabbithill scope;
  sound_install();
  void *audio = velk_audio_open_readback(nullptr, kRate, kFrames);
  ASSERT_NE(audio, nullptr);
  sound_state_set_audio(audio);
  race_lineup l = lineup_of({1});
  race_reset(&l, 0, 0, 0, 1, 0);
  rider *r = race_slots[0];
  ASSERT_NE(r, nullptr);
  engine_voice *v = static_cast<engine_voice *>(race_slot_voice[0]);
  ASSERT_NE(v, nullptr);
  ASSERT_NE(v->sound, nullptr);
  controller_setup(r);

  std::vector<float> left;
  std::vector<float> rpm;
  const int32_t start = race_state.drop_tick;
  const int32_t steps = 128 * 24;
  while (race_state.tick < start + steps) {
    follow_gates(r);
    race_tick();
    // Heard from just above the bike, moving with it.
    dBodyID frame = rider_get_frame_body(r);
    const dReal *p = dBodyGetPosition(frame), *vel = dBodyGetLinearVel(frame);
    const float at[3] = {(float)p[0], (float)p[1] + 3, (float)p[2]};
    const float with[3] = {(float)vel[0], (float)vel[1], (float)vel[2]};
    const float still[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    sound_state_set_listener(at, still, with);
    engine_sound_update_slots(1.0f);
    const uint8_t *block = velk_audio_read_block(audio);
    ASSERT_NE(block, nullptr);
    if (race_state.tick <= start) continue;
    for (int32_t i = 0; i < kFrames; i++) left.push_back(((float)block[2 * i] - 128.0f) / 128.0f);
    rpm.push_back(rider_engine_rpm(r));
  }
  ASSERT_EQ(left.size(), (size_t)steps * kFrames);

  // Quarter-second windows in which the engine speed holds within 4%; the
  // sound lags the simulation by what is buffered ahead (4410 samples of
  // 44100, 0.1 s), so each window is compared with the speed 0.1 s before.
  const int32_t window = 32, lag = 13;
  int32_t steady = 0, follows = 0, wrong_pitch_follows = 0;
  float slowest = 1e9f, fastest = 0;
  for (int32_t w0 = 128 + lag; w0 + window <= steps; w0 += window) {
    auto first = rpm.begin() + (w0 - lag), last = first + window;
    const float lo = *std::min_element(first, last), hi = *std::max_element(first, last);
    if (!(lo > 1500.0f) || hi > lo * 1.04f) continue;
    steady++;
    const double mean = (lo + hi) / 2;
    slowest = std::min(slowest, (float)mean);
    fastest = std::max(fastest, (float)mean);
    const double f = mean * v->params.cycles_per_revolution / 60.0;
    const size_t from = (size_t)w0 * kFrames, n = (size_t)window * kFrames;
    follows += harmonic_ratio(left, from, n, f) > 4.0;
    wrong_pitch_follows += harmonic_ratio(left, from, n, f * 1.3) > 4.0;
  }
  EXPECT_GE(steady, 10);
  EXPECT_GT(fastest - slowest, 1500.0f) << slowest << " .. " << fastest;
  EXPECT_GE(follows, steady * 8 / 10) << follows << " of " << steady;
  EXPECT_LE(wrong_pitch_follows, steady / 5) << wrong_pitch_follows << " of " << steady;
  printf("steady windows %d, at the engine's pitch %d, at 1.3 times it %d, %.0f .. %.0f rpm\n", steady, follows,
         wrong_pitch_follows, slowest, fastest);

  race_shutdown();  // frees the voices while the driver is open
  sound_reset();
  velk_audio_close(audio);
}
