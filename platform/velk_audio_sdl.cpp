// The playback driver: the software mixer feeding an SDL audio device
// (unsigned 8-bit) from a thread of its own, one 1/64-second fragment at a
// time through SDL's queue, keeping at most "ahead" fragments queued so the
// game's changes reach the ear with at most that delay. Every sound operation
// takes the mixer lock, so the game never changes a sound in mid-mix.
#include <SDL.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>

#include "platform/velk_audio.h"
#include "platform/velk_audio_playback.h"
#include "platform/velk_log.h"
#include "platform/velk_mixer.h"
#include "platform/velk_mutex.h"
#include "platform/velk_options.h"

namespace {

constexpr int32_t kLowestRate = 8000;
constexpr int32_t kHighestRate = 192000;
constexpr int kPollMs = 15;
constexpr int kPollsBeforeReset = 67;  // about a second
// The thread's longest step is one poll or one mix; this is far beyond it.
constexpr int kCloseWaitMs = 5000;

struct playback {
  SDL_AudioDeviceID device = 0;
  velk_mixer mixer{};
  void *memory = nullptr;  // the accumulators, then the fragment
  uint32_t fragment_bytes = 0;
  int32_t ahead = 1;
  velk_mutex *lock = nullptr;
  pthread_t thread{};
  bool thread_started = false;
  std::atomic<bool> close_requested{false};
  std::atomic<bool> error_seen{false};
  std::atomic<int64_t> fragments_written{0};
  // Set by the thread as its last act; the closing thread waits on it.
  std::mutex done_mutex;
  std::condition_variable done_signal;
  bool finished = false;
  bool abandoned = false;  // close gave up waiting: the thread releases all
};

void release(playback *p);

playback *g_playback;
std::atomic<int> g_records{0};  // playback records alive, abandoned ones too
std::atomic<velk_audio_queue_fn> g_queue{nullptr};

int queue_fragment(playback *p) {
  velk_audio_queue_fn fn = g_queue.load();
  if (fn) return fn(p->device, p->mixer.output, p->fragment_bytes);
  return SDL_QueueAudio(p->device, p->mixer.output, p->fragment_bytes);
}

// Sleeps about ms milliseconds unless a close is asked for; 0 when it is.
bool pause_unless_closing(playback *p, int ms) {
  if (p->close_requested.load()) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  return !p->close_requested.load();
}

// Waits until the device has room for one more fragment within "ahead". A
// device that stops taking fragments is emptied about once a second.
void wait_for_room(playback *p) {
  const uint32_t room = (uint32_t)(p->ahead - 1) * p->fragment_bytes;
  int polls = 0;
  while (SDL_GetQueuedAudioSize(p->device) > room) {
    if (++polls > kPollsBeforeReset) {
      SDL_ClearQueuedAudio(p->device);
      velk_log("Audio thread: Timeout on fragment %d\n", (int)p->fragments_written.load());
      polls = 0;
      continue;
    }
    if (!pause_unless_closing(p, kPollMs)) return;
  }
}

void *audio_thread(void *arg) {
  playback *p = (playback *)arg;
  velk_log("Audio thread begin\n");
  bool failing = false;  // one log line per run of failed writes
  while (!p->close_requested.load()) {
    int64_t written = ++p->fragments_written;
    velk_mutex_lock(p->lock);
    velk_mixer_mix(&p->mixer);
    velk_mutex_unlock(p->lock);
    if (queue_fragment(p) != 0) {
      p->error_seen = true;
      if (!failing) velk_log("Audio thread: Write error\n");
      failing = true;
      pause_unless_closing(p, kPollMs);  // the fragment's own time
      continue;
    }
    failing = false;
    if (written >= p->ahead) wait_for_room(p);
  }
  velk_log("Audio thread end\n");
  bool abandoned;
  {
    std::lock_guard<std::mutex> hold(p->done_mutex);
    p->finished = true;
    abandoned = p->abandoned;
  }
  if (abandoned)
    release(p);  // nobody else will
  else
    p->done_signal.notify_all();  // the closer joins before releasing
  return nullptr;
}

// Stops the thread within the time limit; 0 when it would not stop.
bool stop_thread(playback *p) {
  if (!p->thread_started) return true;
  p->close_requested = true;
  const pthread_t thread = p->thread;
  bool stopped;
  {
    std::unique_lock<std::mutex> hold(p->done_mutex);
    stopped = p->done_signal.wait_for(hold, std::chrono::milliseconds(kCloseWaitMs), [p] { return p->finished; });
    if (!stopped) p->abandoned = true;  // from here on the record is the thread's
  }
  if (stopped) {
    pthread_join(thread, nullptr);
    p->thread_started = false;
  } else {
    pthread_detach(thread);
  }
  return stopped;
}

void release(playback *p) {
  if (p->lock) velk_mutex_close(p->lock);
  if (p->device) {
    SDL_ClearQueuedAudio(p->device);
    SDL_CloseAudioDevice(p->device);
  }
  std::free(p->memory);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  delete p;
  --g_records;
}

int32_t largest_power_of_two_within(int32_t n) {
  int32_t p = 1;
  while (p * 2 <= n && p < 8192) p *= 2;
  return p;
}

void *playback_open(velk_window *) {
  velk_log("Opening waveOut audio...\n");
  if (g_playback) {
    velk_log("Audio already open\n");
    return nullptr;
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    velk_log("No audio device\n");
    return nullptr;
  }
  char *name = nullptr;
  SDL_AudioSpec preferred;
  int stereo = 1;  // unless the device says it has one channel
  if (SDL_GetDefaultAudioInfo(&name, &preferred, 0) == 0 && preferred.channels == 1) stereo = 0;
  const char *driver = SDL_GetCurrentAudioDriver();
  velk_log("Found a %.200s\n", name ? name : driver ? driver : "sound device");
  SDL_free(name);

  playback *p = new (std::nothrow) playback;
  if (!p) {
    velk_log("malloc() failed\n");
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  ++g_records;
  int32_t budget = velk_option_int("sound-channels", 16);
  if (budget < 0) budget = 0;
  int32_t rate = velk_option_int("sound-rate", 22050);
  if (rate < kLowestRate || rate > kHighestRate) {
    int32_t usable = rate < kLowestRate ? kLowestRate : kHighestRate;
    velk_log("Waveout rate %d unusable, using %d\n", rate, usable);
    rate = usable;
  }
  const int32_t frames = rate / 64;
  int64_t ahead = (int64_t)velk_option_int("sound-mixahead", 125) * 64 / 1000;
  p->ahead = (int32_t)(ahead < 1 ? 1 : ahead > 32 ? 32 : ahead);
  const int channels = stereo ? 2 : 1;
  p->fragment_bytes = (uint32_t)(frames * channels);
  velk_log("Waveout rate: %d\n", rate);
  velk_log("Waveout channels: %d\n", budget);
  velk_log("Waveout mixahead: %d\n", p->ahead * 1000 / 64);

  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_U8;
  want.channels = (Uint8)channels;
  want.samples = (Uint16)largest_power_of_two_within(frames);
  want.callback = nullptr;  // fed through the queue
  SDL_AudioSpec have{};
  p->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!p->device) {
    velk_log("Can't open waveOut\n");
    release(p);
    return nullptr;
  }
  p->memory = std::malloc((size_t)p->fragment_bytes + sizeof(int32_t) * (size_t)frames * (size_t)channels);
  if (!p->memory) {
    velk_log("malloc() failed\n");
    release(p);
    return nullptr;
  }
  // The accumulators first (aligned as malloc gives), then the fragment.
  int32_t *left = (int32_t *)p->memory;
  uint8_t *fragment = (uint8_t *)(left + (size_t)frames * (size_t)channels);
  velk_mixer_init(&p->mixer, stereo, rate, frames, budget, fragment, left, stereo ? left + frames : nullptr);
  p->lock = velk_mutex_create();
  if (!p->lock) {
    velk_log("Can't create mutex\n");
    release(p);
    return nullptr;
  }
  SDL_PauseAudioDevice(p->device, 0);
  if (pthread_create(&p->thread, nullptr, audio_thread, p) != 0) {
    velk_log("Can't create thread\n");
    release(p);
    return nullptr;
  }
  p->thread_started = true;
  g_playback = p;
  velk_log("Audio opened!\n");
  return p;
}

void *playback_open_readback(velk_window *, int32_t, int32_t) { return nullptr; }

void playback_close(void *context) {
  playback *p = g_playback;
  if (!p || context != p) {
    velk_log("Can't close audio, not open\n");
    return;
  }
  velk_log("Closing audio\n");
  g_playback = nullptr;
  if (!stop_thread(p)) {
    // The thread may still use the device, the lock and the mixer; it
    // releases them itself if it ever ends.
    velk_log("Audio thread did not stop; it closes the device when it ends\n");
    return;
  }
  release(p);
}

int playback_update() { return 1; }

const uint8_t *playback_read_block(void *) { return nullptr; }

// Holds the mixer lock of the open driver for one sound operation.
struct mixer_hold {
  playback *p;
  mixer_hold() : p(g_playback) {
    if (p) velk_mutex_lock(p->lock);
  }
  ~mixer_hold() {
    if (p) velk_mutex_unlock(p->lock);
  }
};

velk_sound *playback_create(void *context, int32_t length, const uint8_t *samples, int32_t rate) {
  mixer_hold hold;
  if (!hold.p || context != hold.p) return nullptr;
  return velk_mixer_sound_create(&hold.p->mixer, length, samples, rate);
}

velk_sound *playback_duplicate(velk_sound *sound) {
  mixer_hold hold;
  return hold.p ? velk_mixer_sound_duplicate(sound) : nullptr;
}

void playback_free(velk_sound *sound) {
  mixer_hold hold;
  if (hold.p) velk_mixer_sound_free(sound);
}

int playback_play(velk_sound *sound) {
  mixer_hold hold;
  return hold.p ? velk_mixer_sound_play(sound) : 0;
}

int playback_stop(velk_sound *sound) {
  mixer_hold hold;
  return hold.p ? velk_mixer_sound_stop(sound) : 0;
}

int playback_set_frequency(velk_sound *sound, int32_t hz) {
  mixer_hold hold;
  return hold.p ? velk_mixer_set_frequency(sound, hz) : 0;
}

int playback_set_volume(velk_sound *sound, int32_t volume) {
  mixer_hold hold;
  return hold.p ? velk_mixer_set_volume(sound, volume) : 0;
}

int playback_set_pan(velk_sound *sound, int32_t pan) {
  mixer_hold hold;
  return hold.p ? velk_mixer_set_pan(sound, pan) : 0;
}

int playback_set_loop(velk_sound *sound, int on) {
  mixer_hold hold;
  return hold.p ? velk_mixer_set_loop(sound, on) : 0;
}

int32_t playback_position(velk_sound *sound) {
  mixer_hold hold;
  return hold.p ? velk_mixer_position(sound) : 0;
}

int playback_write(velk_sound *sound, int32_t count, const uint8_t *bytes, int32_t offset) {
  mixer_hold hold;
  return hold.p ? velk_mixer_write(sound, count, bytes, offset) : 0;
}

}  // namespace

const velk_audio_driver velk_audio_playback_driver = {
    playback_open,      playback_open_readback, playback_close,         playback_update,
    playback_read_block, playback_create,       playback_duplicate,     playback_free,
    playback_play,      playback_stop,          playback_set_frequency, playback_set_volume,
    playback_set_pan,   playback_set_loop,      playback_position,      playback_write,
};

int velk_audio_playback_query(velk_audio_playback_info *info) {
  if (!info) return 0;
  *info = velk_audio_playback_info{};
  playback *p = g_playback;
  if (!p) return 0;
  info->open = 1;
  info->output_rate = p->mixer.output_rate;
  info->frames_per_fragment = p->mixer.frames_per_block;
  info->fragments_ahead = p->ahead;
  info->voice_budget = p->mixer.voice_budget;
  info->stereo = p->mixer.stereo;
  info->fragments_written = p->fragments_written.load();
  info->error_seen = p->error_seen.load() ? 1 : 0;
  {
    std::lock_guard<std::mutex> hold(p->done_mutex);
    info->thread_running = p->thread_started && !p->finished ? 1 : 0;
  }
  return 1;
}

void velk_audio_playback_set_queue(velk_audio_queue_fn fn) { g_queue = fn; }

int velk_audio_playback_records() { return g_records.load(); }
