// What the world, simulation and racing code use of the renderer (textures,
// models, the loading screen), as a table the renderer fills in at start-up.
// Until it does (and in tests) a headless table stands in: every load is
// absent (0 or null) and the loading screen only logs its text.
#pragma once
#include <cstdint>

struct render_services {
  // GL texture id of an image by virtual path, cached by name; 0 when absent.
  // A leading "!" exempts it from texture-detail reduction.
  uint32_t (*texture_load)(const char *name);
  // RGBA pixels with the mip chain behind level 0, owned by the texture
  // manager; 0 (pixels null, size 0) on failure.
  int (*texture_image_load)(const char *name, uint8_t **pixels, int32_t *width, int32_t *height);
  // The ".info" text kept with a texture, or null.
  const char *(*texture_info_text)(uint32_t id);
  // Name a texture was loaded under; null for an unknown id (0 included).
  const char *(*texture_name)(uint32_t id);
  // Name an in-memory image was loaded under.
  const char *(*texture_image_name)(const uint8_t *pixels);
  // Mipmapped, edge-clamped texture from an image with its whole mip chain.
  uint32_t (*texture_create)(const uint8_t *pixels, int32_t width, int32_t height, int32_t channels);
  uint32_t (*texture_create_nomip)(const uint8_t *pixels, int32_t width, int32_t height, int32_t channels);
  uint32_t (*texture_create_number_plate)(const char *text, int32_t width, int32_t height, const uint8_t background[3],
                                          const uint8_t foreground[3]);
  void (*texture_delete)(uint32_t id);
  void (*texture_purge)();
  // Cached ".jm" model by virtual path, or null when it cannot be loaded.
  void *(*model_get)(const char *name);
  const char *(*model_name)(const void *model);
  void (*model_purge)();
  // Viewport and perspective for the loading screen.
  void (*render_set_projection)(int32_t width, int32_t height, float fov_degrees);
  // Draws the loading screen with the text as its message line (inside a frame).
  void (*hud_draw_loading_screen)(const char *text);
};

// The table in use; starts as the headless one.
extern render_services render;
// Restores the headless table.
void render_services_reset_headless();

// Texture manager counters that racing and the track code read and adjust.
extern int64_t texture_memory_bytes;
extern int32_t texture_generation;
extern int32_t model_generation;
