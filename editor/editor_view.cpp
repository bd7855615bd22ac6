// The editor view's mapping between window pixels and the world: a top-down
// view centred on the view centre whose height spans F / 2^Zoom world units,
// with square pixels, window y growing downward as world z does.
#include <cmath>

#include "app/main_loop.h"
#include "editor/editor.h"
#include "world/terrain.h"

void editor_view_size(int32_t *width, int32_t *height) {
  const bool known = main_loop.drawable_width > 0 && main_loop.drawable_height > 0;
  *width = known ? main_loop.drawable_width : 640;
  *height = known ? main_loop.drawable_height : 480;
}

static float field_size() { return editor_state.terrain ? editor_state.terrain->field_size : 0.0f; }
static float zoom_factor() { return std::exp2(static_cast<float>(editor_panel.zoom.value)); }

void editor_view_screen_to_world(int32_t width, int32_t height, int32_t px, int32_t py, float *x, float *z) {
  const float span = field_size() / zoom_factor();
  const float h = static_cast<float>(height > 0 ? height : 1);
  *x = static_cast<float>(px - width / 2) / h * span + editor_state.view_centre[0];
  *z = static_cast<float>(py - height / 2) / h * span + editor_state.view_centre[1];
}

void editor_screen_to_world(int32_t px, int32_t py, float *x, float *z) {
  int32_t width, height;
  editor_view_size(&width, &height);
  editor_view_screen_to_world(width, height, px, py, x, z);
}

float editor_view_pixel_size() {
  int32_t width, height;
  editor_view_size(&width, &height);
  return field_size() / (zoom_factor() * static_cast<float>(height));
}

float editor_view_overlay_unit() {
  const float m = 0.01f * field_size() / zoom_factor();
  return m > 1.0f ? m : 1.0f;
}
