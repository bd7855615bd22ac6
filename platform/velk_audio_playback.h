// What the playback driver (the mixer on an SDL audio device) settled on, and
// a seam for feeding the device, for diagnostics and tests.
#pragma once
#include <cstdint>

struct velk_audio_playback_info {
  int32_t open;
  int32_t output_rate;  // Hz
  int32_t frames_per_fragment;  // rate / 64
  int32_t fragments_ahead;  // 1..32
  int32_t voice_budget;
  int32_t stereo;
  int64_t fragments_written;
  int32_t error_seen;  // a write failed at some time
  int32_t thread_running;
};

// A snapshot of the open driver (all zero when it is closed); 1 when open.
int velk_audio_playback_query(velk_audio_playback_info *info);

// Replaces the call that queues a fragment on the device (null restores it);
// returns 0 on success like SDL_QueueAudio. Set it before opening.
typedef int (*velk_audio_queue_fn)(uint32_t device, const void *bytes, uint32_t count);
void velk_audio_playback_set_queue(velk_audio_queue_fn fn);

// Playback records alive: the open one, and any whose thread would not stop
// at close and is left to release it when it ends.
int velk_audio_playback_records();
