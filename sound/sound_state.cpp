#include "sound/sound_state.h"

#include <cstdlib>
#include <cstring>

#include "platform/velk_audio.h"
#include "sound/sound_table.h"
#include "sound/sound_workers.h"

namespace {

sound_listener origin_listener() {
  sound_listener l{};
  l.rotation[0] = l.rotation[4] = l.rotation[8] = 1.0f;
  return l;
}

// Static, as the game keeps them: 160 rings of 128 KiB.
engine_voice g_voices[ENGINE_VOICES];

}  // namespace

sound_state_record sound_state = {nullptr, origin_listener(), nullptr, nullptr, 0, 0, 1};

engine_voice *sound_state_voice(int32_t slot) {
  if (slot < 0) slot = 0;
  if (slot >= ENGINE_VOICES) slot = ENGINE_VOICES - 1;
  return &g_voices[slot];
}

void sound_state_set_audio(void *context) { sound_state.audio = context; }

void sound_state_set_listener(const float position[3], const float rotation[9], const float velocity[3]) {
  std::memcpy(sound_state.listener.position, position, sizeof sound_state.listener.position);
  std::memcpy(sound_state.listener.rotation, rotation, sizeof sound_state.listener.rotation);
  std::memcpy(sound_state.listener.velocity, velocity, sizeof sound_state.listener.velocity);
}

void sound_reset() {
  for (engine_voice &v : g_voices) engine_sound_free(&v);
  sound_table_free_all();
  for (int32_t i = 0; i < sound_state.sample_count; i++) std::free(sound_state.samples[i].samples);
  std::free(sound_state.samples);
  sound_state.samples = nullptr;
  sound_state.sample_count = sound_state.sample_capacity = 0;
  sound_state.listener = origin_listener();
  sound_state.audio = nullptr;
  sound_state.synthesis_threads = 1;
  sound_workers_stop();
}
