// Voices the mixer would not hear are not synthesised: what the mixer plays
// stays the same, a voice that comes back into hearing starts afresh at its
// play position, and the heard voices' bytes are the ones made before.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/velk_mixer.h"
#include "sound_fixture.h"

using namespace sound_fixture;

namespace {

// Forty bikes at 5..400 ft in all directions, mixed by the readback driver
// (16 sides) for 150 steps; the mixed bytes of every step. `moving` turns
// the field about the listener so that voices leave and enter the budget.
// After every block, each voice one of whose sides the mixer played audibly
// and that the update did not make counts in `played_unmade`.
std::vector<uint8_t> mixed(bool every_voice, bool moving, int32_t *fewest_made, int32_t *played_unmade) {
  const int32_t kRate = 88320, kFrames = 690;
  physics_world_open();
  void *audio = velk_audio_open_readback(nullptr, kRate, kFrames);
  EXPECT_NE(audio, nullptr);
  sound_state_set_audio(audio);
  EXPECT_EQ(sound_state.mixer_sides, 16);
  if (every_voice) sound_state.mixer_sides = -1;
  std::vector<uint8_t> out;
  *fewest_made = 1000;
  *played_unmade = 0;
  {
    rider_field f(40);
    for (int32_t step = 0; step < 150; step++) {
      for (int32_t i = 0; i < 40; i++) {
        const double d = 5.0 + 10.0 * i, a = 0.9 * i + (moving ? 0.03 * step : 0.0);
        f.place(i, d * std::cos(a), d * std::sin(a));
      }
      f.sweep(step);
      f.update();
      if (sound_state.voices_made < *fewest_made) *fewest_made = sound_state.voices_made;
      const uint8_t *block = velk_audio_read_block(audio);
      out.insert(out.end(), block, block + 2 * kFrames);
      for (engine_voice *v : f.voices) {
        const velk_sound *s = reinterpret_cast<const velk_sound *>(v->sound);
        *played_unmade += (s->sides[0].current_level > 0 || s->sides[1].current_level > 0) && v->unheard;
      }
    }
  }
  sound_reset();
  velk_audio_close(audio);
  return out;
}

// 64-bit FNV-1a.
uint64_t digest(const std::vector<uint8_t> &bytes, uint64_t h = 1469598103934665603ull) {
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

}  // namespace

TEST(EngineSoundHeard, SkippingUnheardVoicesLeavesTheMixUnchanged) {
  int32_t made_all = 0, made = 0, unmade = 0;
  const std::vector<uint8_t> all = mixed(true, false, &made_all, &unmade);
  const std::vector<uint8_t> some = mixed(false, false, &made, &unmade);
  EXPECT_EQ(unmade, 0);
  EXPECT_EQ(made_all, 40);
  // 16 sides and 8 to spare: at most 24 voices, far fewer than 40.
  EXPECT_LE(made, 24);
  EXPECT_GE(made, 8);
  ASSERT_EQ(all.size(), some.size());
  EXPECT_TRUE(all == some) << "the mix changed";
  // Not a mix of silence compared with itself.
  int32_t varied = 0;
  for (size_t i = 1; i < all.size(); i++) varied += all[i] != all[i - 1];
  EXPECT_GT(varied, (int32_t)all.size() / 4);
}

TEST(EngineSoundHeard, EveryVoiceTheMixerPlaysWasMadeWhileTheFieldTurns) {
  int32_t made = 0, unmade = 0;
  mixed(false, true, &made, &unmade);
  EXPECT_LE(made, 24);
  EXPECT_EQ(unmade, 0) << "the mixer played a voice that was not made";
}

TEST(EngineSoundHeard, AVoiceHeardAgainStartsAfreshAtItsPlayPosition) {
  recording_audio audio;
  // Two sides and the eight to spare: five centred voices fill them.
  sound_state.mixer_sides = 2;
  rider_field f(6);
  for (int32_t i = 0; i < 5; i++) f.place(i, 0, 3);  // in front of the listener: loud on both sides
  f.place(5, 0, 200);                                 // far ahead: quieter on both sides
  engine_voice *far = f.voices[5];
  fake_sound *far_sound = as_fake(far->sound);
  auto run = [&](int32_t steps, float near_volume) {
    for (int32_t i = 0; i < 5; i++) f.volumes[(size_t)i] = near_volume;
    for (int32_t step = 0; step < steps; step++) {
      for (engine_voice *v : f.voices) as_fake(v->sound)->position = (as_fake(v->sound)->position + 735) % ENGINE_RING;
      f.sweep(step);
      f.update();
    }
  };
  // The near engines muted (a paused game, a menu): volume 0 is never
  // heard, and the far engine is made.
  run(40, 0.0f);
  EXPECT_EQ(f.voices[0]->unheard, 1);
  EXPECT_TRUE(as_fake(f.voices[0]->sound)->writes.empty());
  EXPECT_EQ(far->unheard, 0);
  EXPECT_EQ(far_sound->writes.size(), 40u);
  EXPECT_NE(far->ring[20000 - 100], 0.0f);

  // The near engines take the budget: the far one is left alone but still
  // placed, so the mixer keeps its level.
  run(40, 1.0f);
  EXPECT_EQ(far->unheard, 1);
  EXPECT_EQ(far_sound->writes.size(), 40u) << "an unheard voice was made";
  EXPECT_EQ(as_fake(f.voices[0]->sound)->writes.size(), 40u);
  EXPECT_GT(far_sound->volume, 0);

  // Heard again: its fill starts at its play position, 4410 samples.
  for (int32_t i = 0; i < 5; i++) f.volumes[(size_t)i] = 0.0f;
  far_sound->position = 20000;
  f.update();
  EXPECT_EQ(far->unheard, 0);
  ASSERT_EQ(far_sound->writes.size(), 41u);
  EXPECT_EQ(far_sound->writes.back().offset, 20000);
  EXPECT_EQ(far_sound->writes.back().count, ENGINE_FILL_AHEAD);
  // What it plays from there is an engine, not silence.
  int32_t varied = 0;
  for (int32_t i = 20001; i < 20000 + ENGINE_FILL_AHEAD; i++)
    varied += far_sound->bytes[(size_t)i] != far_sound->bytes[(size_t)i - 1];
  EXPECT_GT(varied, 1000);
  // Its echoes start from a cleared history: the samples behind the new
  // fill are zero as far back as its taps reach (386 samples on a 450f).
  for (int32_t k = 1; k <= 380; k++) ASSERT_EQ(far->ring[20000 - k], 0.0f) << k;
}

// The bytes of voices that are made are those the synthesis made before it
// learned to skip unheard voices and to read its cursors and taps faster:
// 25 voices of every class through a recording driver, engines sweeping,
// played on by a varying amount, every byte and every write's place; the
// same with the AVX-512 loops and with the portable ones.
TEST(EngineSoundHeard, HeardVoicesMakeTheBytesTheyAlwaysMade) {
  for (bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "wide loops where the processor has them" : "portable loops");
    const bool was = engine_sound_update_wide(wide);
    recording_audio audio;
    rider_field f(25);
    for (int32_t i = 0; i < 25; i++) f.place(i, 3.0 * i, 10.0);
    for (int32_t step = 0; step < 120; step++) {
      for (int32_t i = 0; i < 25; i++) {
        fake_sound *s = as_fake(f.voices[(size_t)i]->sound);
        s->position = (s->position + 280 + 53 * ((step + i) % 7)) % ENGINE_RING;
      }
      f.sweep(step);
      f.update();
    }
    uint64_t h = 1469598103934665603ull;
    for (engine_voice *v : f.voices) {
      const fake_sound *s = as_fake(v->sound);
      h = digest(s->bytes, h);
      std::vector<uint8_t> places;
      for (const write_call &w : s->writes)
        for (int32_t x : {w.count, w.offset})
          for (int b = 0; b < 4; b++) places.push_back((uint8_t)(x >> (8 * b)));
      h = digest(places, h);
    }
    EXPECT_EQ(h, 0x9fe8aa216344768dull);
    engine_sound_update_wide(was);
  }
}
