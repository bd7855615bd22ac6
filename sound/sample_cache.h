// Every sample file read once: raw signed 16-bit little-endian mono samples,
// each divided by 32768.
#pragma once
#include <cstdint>

// The cached samples of the file (read on first use); null when it cannot be
// read or holds no sample. A file longer than SOUND_SAMPLE_MOST samples is
// cut there with a warning.
const float *sample_cache_get(const char *path, int32_t *count);
// Files in the cache.
int32_t sample_cache_count();
