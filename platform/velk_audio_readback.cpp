// The readback driver: the software mixer with no device behind it. Each read
// mixes one stereo block on the caller's thread, so the game can record its
// sound in step with the simulation. No lock: everything is on one thread.
#include <cstdint>
#include <cstdlib>

#include "platform/velk_audio.h"
#include "platform/velk_log.h"
#include "platform/velk_mixer.h"
#include "platform/velk_options.h"

namespace {

// Keeps the single buffer of ten bytes per frame within reason.
constexpr int32_t kMostFrames = 1 << 20;

struct readback {
  velk_mixer mixer;  // first, so the context is the mixer record
  void *memory;
};

readback *g_readback;

void *readback_open_playback(velk_window *) { return nullptr; }

void *readback_open(velk_window *, int32_t output_rate, int32_t frames) {
  velk_log("Opening readback audio...\n");
  if (g_readback) {
    velk_log("Audio already open\n");
    return nullptr;
  }
  if (output_rate <= 0 || frames <= 0 || frames > kMostFrames) {
    velk_log("Readback audio: unusable rate %d or block of %d frames\n", output_rate, frames);
    return nullptr;
  }
  readback *r = (readback *)std::calloc(1, sizeof(readback));
  // Left accumulator, right accumulator, then the interleaved output.
  void *memory = std::malloc((size_t)frames * 10);
  if (!r || !memory) {
    std::free(r);
    std::free(memory);
    velk_log("Malloc failed\n");
    return nullptr;
  }
  int32_t *left = (int32_t *)memory;
  int32_t *right = left + frames;
  uint8_t *output = (uint8_t *)(right + frames);
  int32_t budget = velk_option_int("sound-channels", 16);
  velk_mixer_init(&r->mixer, 1, output_rate, frames, budget < 0 ? 0 : budget, output, left, right);
  r->memory = memory;
  g_readback = r;
  velk_log("Audio opened!\n");
  return &r->mixer;
}

void readback_close(void *context) {
  if (!g_readback || context != &g_readback->mixer) {
    velk_log("Can't close audio, not open\n");
    return;
  }
  std::free(g_readback->memory);
  std::free(g_readback);
  g_readback = nullptr;
}

int readback_update() { return 1; }

const uint8_t *readback_read_block(void *context) {
  if (!g_readback || context != &g_readback->mixer) return nullptr;
  velk_mixer_mix(&g_readback->mixer);
  return g_readback->mixer.output;
}

velk_sound *readback_create(void *context, int32_t length, const uint8_t *samples, int32_t rate) {
  if (!g_readback || context != &g_readback->mixer) return nullptr;
  return velk_mixer_sound_create(&g_readback->mixer, length, samples, rate);
}

}  // namespace

const velk_audio_driver velk_audio_readback_driver = {
    readback_open_playback,   readback_open,          readback_close,        readback_update,
    readback_read_block,      readback_create,        velk_mixer_sound_duplicate, velk_mixer_sound_free,
    velk_mixer_sound_play,    velk_mixer_sound_stop,  velk_mixer_set_frequency,   velk_mixer_set_volume,
    velk_mixer_set_pan,       velk_mixer_set_loop,    velk_mixer_position,        velk_mixer_write,
};
