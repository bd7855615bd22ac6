// The sound folder's state: the audio context voices are made in, the
// listener, the 160 engine voices, the sound tables read so far and the
// sample cache. Main thread only (the synthesis lends out voices to its
// worker threads for the length of one update).
#pragma once
#include <cstdint>

#include "sound/engine_sound.h"

// Where the engine sounds are heard from: position, a row-major rotation
// whose first column is the listener's right, and velocity (ft/s).
struct sound_listener {
  float position[3];
  float rotation[9];
  float velocity[3];
};

// One sample file read: interned virtual path, samples and their count.
struct sample_cache_entry {
  const char *path;
  float *samples;
  int32_t sample_count;
};

struct sound_state_record {
  void *audio;  // the audio context, null when audio is off
  sound_listener listener;
  sound_table *tables;  // the sound-table list, newest first
  sample_cache_entry *samples;
  int32_t sample_count, sample_capacity;
  int32_t synthesis_threads;  // threads the engine voices are made on, 1..8
  // The most sides the audio driver's mixer hears (its voice budget; the
  // loudest go first), or -1 when the driver mixes every sound: voices the
  // mixer would not hear are not synthesised.
  int32_t mixer_sides;
  int32_t mixer_stereo;  // 0 when the mixer has only a left side
  int32_t voices_made;   // voices the last update synthesised
};

extern sound_state_record sound_state;
// The voice of a rider slot (0..159; others take the nearest).
engine_voice *sound_state_voice(int32_t slot);
// Points new voices at an audio context (null: audio off) and takes the
// current driver's mixer budget.
void sound_state_set_audio(void *context);
void sound_state_set_listener(const float position[3], const float rotation[9], const float velocity[3]);
// Frees every voice's sound, every table and the sample cache, and puts the
// listener back at the origin: the state of a fresh start.
void sound_reset();
