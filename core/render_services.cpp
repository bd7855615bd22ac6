// The headless renderer: nothing loads, the loading screen only logs.
#include "core/render_services.h"

#include "platform/velk_log.h"

namespace {

uint32_t headless_texture_load(const char *) { return 0; }
int headless_texture_image_load(const char *, uint8_t **pixels, int32_t *width, int32_t *height) {
  // Outputs are cleared although the call fails, so the caller finds defined values; each pointer
  // may be null.
  if (pixels) *pixels = nullptr;
  if (width) *width = 0;
  if (height) *height = 0;
  return 0;
}
const char *headless_texture_info_text(uint32_t) { return nullptr; }
const char *headless_texture_name(uint32_t) { return nullptr; }
const char *headless_texture_image_name(const uint8_t *) { return nullptr; }
uint32_t headless_texture_create(const uint8_t *, int32_t, int32_t, int32_t) { return 0; }
uint32_t headless_texture_create_number_plate(const char *, int32_t, int32_t, const uint8_t *, const uint8_t *) {
  return 0;
}
void headless_texture_delete(uint32_t) {}
// Fills both purge entries, which take no arguments.
void headless_nothing() {}
void *headless_model_get(const char *) { return nullptr; }
const char *headless_model_name(const void *) { return nullptr; }
void headless_set_projection(int32_t, int32_t, float) {}
void headless_loading_screen(const char *text) { velk_log("%.900s\n", text); }

// Filled by position, so the order must follow the fields of render_services. Neighbours such as
// the info text and name entries share a signature, so swapping them would still compile.
// headless_texture_create stands twice, for the mipmapped and the nomip entry.
const render_services headless = {
    headless_texture_load,        headless_texture_image_load, headless_texture_info_text,
    headless_texture_name,        headless_texture_image_name, headless_texture_create,
    headless_texture_create,      headless_texture_create_number_plate,
    headless_texture_delete,      headless_nothing,            headless_model_get,
    headless_model_name,          headless_nothing,            headless_set_projection,
    headless_loading_screen,
};

}  // namespace

// A copy, so entries can be replaced while the constant table stays intact for the reset.
render_services render = headless;
int64_t texture_memory_bytes = 0;
int32_t texture_generation = 0;
int32_t model_generation = 0;

// Only the table is restored; the memory and generation counters keep their values.
void render_services_reset_headless() { render = headless; }
