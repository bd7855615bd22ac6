/*
 * Owns the sound state record and the engine voices, one for each rider slot. Setting the audio
 * context also takes the current driver's mixing limits, so a change of driver needs another call;
 * the listener is copied in by value. sound_reset releases the voices, tables and samples and
 * restores the starting values.
 */
#include "sound/sound_state.h"

#include <cstdlib>
#include <cstring>

#include "platform/velk_audio.h"
#include "platform/velk_audio_playback.h"
#include "platform/velk_options.h"
#include "sound/sound_table.h"
#include "sound/sound_workers.h"

namespace {

// Identity rotation: the diagonal is set and the rest stays zero, so the listener's right is (1,
// 0, 0).
sound_listener origin_listener() {
  sound_listener l{};
  l.rotation[0] = l.rotation[4] = l.rotation[8] = 1.0f;
  return l;
}

// Static, as the game keeps them: 160 rings of 128 KiB.
engine_voice g_voices[ENGINE_VOICES];

}  // namespace

sound_state_record sound_state = {nullptr, origin_listener(), nullptr, nullptr, 0, 0, 1, -1, 1, 0};

engine_voice *sound_state_voice(int32_t slot) {
  if (slot < 0) slot = 0;
  if (slot >= ENGINE_VOICES) slot = ENGINE_VOICES - 1;
  return &g_voices[slot];
}

void sound_state_set_audio(void *context) {
  sound_state.audio = context;
  // Both mixing drivers take their budget from "sound-channels"; the
  // readback driver is always stereo. Any other driver is taken to mix
  // every sound.
  sound_state.mixer_sides = -1;
  // Set ahead of the null check, so that an earlier driver's limits don't outlast it.
  sound_state.mixer_stereo = 1;
  velk_audio_playback_info info{};
  if (!context) return;
  if (velk_audio_current() == &velk_audio_readback_driver) {
    const int32_t budget = velk_option_int("sound-channels", 16);
    // A negative budget becomes 0, since -1 would read as a driver that mixes every sound.
    sound_state.mixer_sides = budget < 0 ? 0 : budget;
  } else if (velk_audio_current() == &velk_audio_playback_driver && velk_audio_playback_query(&info)) {
    sound_state.mixer_sides = info.voice_budget < 0 ? 0 : info.voice_budget;
    sound_state.mixer_stereo = info.stereo != 0;
  }
}

void sound_state_set_listener(const float position[3], const float rotation[9], const float velocity[3]) {
  std::memcpy(sound_state.listener.position, position, sizeof sound_state.listener.position);
  std::memcpy(sound_state.listener.rotation, rotation, sizeof sound_state.listener.rotation);
  std::memcpy(sound_state.listener.velocity, velocity, sizeof sound_state.listener.velocity);
}

void sound_reset() {
  for (engine_voice &v : g_voices) engine_sound_free(&v);
  sound_table_free_all();
  // Table cells only borrow these arrays, so they are freed once, here, after the tables.
  for (int32_t i = 0; i < sound_state.sample_count; i++) std::free(sound_state.samples[i].samples);
  std::free(sound_state.samples);
  sound_state.samples = nullptr;
  sound_state.sample_count = sound_state.sample_capacity = 0;
  sound_state.listener = origin_listener();
  sound_state.audio = nullptr;
  sound_state.synthesis_threads = 1;
  sound_state.mixer_sides = -1;
  sound_state.mixer_stereo = 1;
  sound_state.voices_made = 0;
  sound_workers_stop();
}
