// The texture manager: every picture the game draws is asked for by virtual
// path and comes back as a GL texture id, loaded once and cached by name with
// a load generation, so that a new track can purge what the old one used.
// A second cache keeps images in memory as RGBA for software compositing.
#pragma once
#include <cstdint>

struct vfs_stream;

enum texture_flag {
  TEXTURE_REPEAT_S = 1,
  TEXTURE_REPEAT_T = 2,
  TEXTURE_COMPRESS = 4,
  TEXTURE_NO_MIPMAPS = 8,
};

// The settings the manager reads at every load (the shell sets them).
struct texture_settings_record {
  int32_t detail_drop;    // top mip levels large textures lose, 0..10
  int32_t compress_mode;  // 0 never compress, 1 as ".info" says, 2 always
};
extern texture_settings_record texture_settings;

// A cached texture by virtual path ("!" first: no detail drop); 0 on failure.
uint32_t texture_load(const char *name);
// An RGBA image with its mip chain, owned by the cache until the next purge.
int texture_image_load(const char *name, uint8_t **pixels, int32_t *width, int32_t *height);
// A texture from a buffer holding the whole mip chain (level 0 only with
// TEXTURE_NO_MIPMAPS); channels 3 or 4. Counted in texture_memory_bytes
// until texture_delete or a purge deletes it.
uint32_t texture_upload(const uint8_t *pixels, int32_t width, int32_t height, int32_t channels, int32_t flags);
uint32_t texture_create(const uint8_t *pixels, int32_t width, int32_t height, int32_t channels);
uint32_t texture_create_nomip(const uint8_t *pixels, int32_t width, int32_t height, int32_t channels);
// Detail drop, power-of-two resampling and upload; the caller keeps its buffer.
uint32_t texture_upload_fit(const uint8_t *pixels, int32_t width, int32_t height, int32_t channels, int32_t drop,
                            int32_t flags);
// The same fitting for an in-memory image: takes the buffer, returns the one
// to use (the same or a new one) and the new size.
uint8_t *texture_image_fit(uint8_t *pixels, int32_t *width, int32_t *height, int32_t channels, int32_t drop);
// The cached entry's name or ".info" text by id; null when not cached.
const char *texture_name(uint32_t id);
const char *texture_info_text(uint32_t id);
// The cached image's name by its pixel buffer; null when not cached.
const char *texture_image_name(const uint8_t *pixels);
// Deletes what the current generation did not use (generation 0 stays).
void texture_purge();
// Deletes a texture made by this manager (cached or not) and uncounts it.
void texture_delete(uint32_t id);
// Bytes of the texture as it was counted; 0 for an id not made here.
int64_t texture_bytes_of(uint32_t id);
// Deletes every texture and image and forgets the caches and aliases.
void texture_reset();
