/*
 * Turns files of raw 16-bit little-endian samples into float arrays and keeps them in sound_state,
 * keyed by path. A lookup scans the entries in order; on a miss the file is read whole, converted
 * and appended. The cache keeps the returned array, so callers share it.
 */
#include "sound/sample_cache.h"

#include <cstdlib>
#include <cstring>

#include "core/intern.h"
#include "core/message_log.h"
#include "core/vfs.h"
#include "core/vfs_stream.h"
#include "core/xmalloc.h"
#include "sound/sound_state.h"
#include "sound/sound_table.h"

const float *sample_cache_get(const char *path, int32_t *count) {
  *count = 0;
  if (!path) return nullptr;
  for (int32_t i = 0; i < sound_state.sample_count; i++) {
    const sample_cache_entry &e = sound_state.samples[i];
    if (std::strcmp(e.path, path) == 0) {
      *count = e.sample_count;
      return e.samples;
    }
  }
  vfs_stream *in = vfs_open(path, "rb");
  if (!in) return nullptr;
  // Read at most the cap (plus one sample to tell a longer file).
  const size_t most = (size_t)SOUND_SAMPLE_MOST * 2 + 2;
  size_t capacity = 65536, used = 0;
  uint8_t *bytes = static_cast<uint8_t *>(xmalloc(capacity));
  for (;;) {
    if (used == capacity) {
      // Full at the cap plus one sample, which is enough to show below that the file is too long.
      if (capacity >= most) break;
      capacity = capacity * 2 < most ? capacity * 2 : most;
      bytes = static_cast<uint8_t *>(xrealloc(bytes, capacity));
    }
    size_t got = vfs_read(in, bytes + used, capacity - used);
    if (got == 0) break;
    used += got;
  }
  vfs_close(in);
  size_t n = used / 2;  // a trailing odd byte is ignored
  if (n > (size_t)SOUND_SAMPLE_MOST) {
    msg_printf("Warning: '%.512s' cut to %d samples", path, (int)SOUND_SAMPLE_MOST);
    n = SOUND_SAMPLE_MOST;
  }
  if (n == 0) {
    std::free(bytes);
    // Failures add no entry, so the next call for this path tries the file again.
    return nullptr;
  }
  float *samples = static_cast<float *>(xmalloc_array(n, sizeof(float)));
  for (size_t i = 0; i < n; i++) {
    // Low byte first: bytes 00 80 make 0x8000, which is -32768 and becomes -1.0; the largest,
    // 32767, stays just under 1.
    int16_t v = (int16_t)(uint16_t)(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    samples[i] = (float)v / 32768.0f;
  }
  std::free(bytes);
  if (sound_state.sample_count == sound_state.sample_capacity) {
    int32_t cap = sound_state.sample_capacity ? sound_state.sample_capacity * 2 : 16;
    // Growing may move the entries but not the sample arrays they point to, so pointers already
    // returned stay valid.
    sound_state.samples =
        static_cast<sample_cache_entry *>(xrealloc(sound_state.samples, (size_t)cap * sizeof(sample_cache_entry)));
    sound_state.sample_capacity = cap;
  }
  sound_state.samples[sound_state.sample_count++] = {intern_string(path), samples, (int32_t)n};
  *count = (int32_t)n;
  return samples;
}

int32_t sample_cache_count() { return sound_state.sample_count; }
