// A small terrain held in memory for the editor's tests: 65 x 65 points two
// feet apart (a 128 ft field), flat at height 0 unless a test shapes it, lit
// by a sun from above and the side, with the editor opened on it over a
// 640 x 480 window.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "core/message_log.h"
#include "core/xmalloc.h"
#include "platform/velk_keys.h"
#include "editor/editor.h"
#include "editor/editor_install.h"
#include "support/kv_test.h"
#include "world/ground_shade.h"
#include "world/terrain.h"
#include "world/track.h"
#include "world/world_services.h"

namespace editor_fixture {

constexpr int32_t kExponent = 5;
constexpr int32_t kSide = 65;
constexpr float kCell = 2.0f;

inline void make_terrain(bool pixel_light) {
  terrain_state &t = world_terrain;
  terrain_reset(&t);
  t.grid_exponent = kExponent;
  t.grid_size = kSide;
  t.cell_spacing = kCell;
  t.field_size = kCell * (kSide - 1);
  const size_t points = (size_t)kSide * kSide;
  t.heights = static_cast<float *>(xcalloc(points, sizeof(float)));
  t.shading = static_cast<uint8_t *>(xcalloc(points, 3));
  t.pixel_light = pixel_light ? static_cast<uint8_t *>(xcalloc(points, 3)) : nullptr;
  t.texture_method = 1;
  t.folder = "@edtest";
  t.edit_generation = 1;
  track.lighting = track_lighting{};
  track.lighting.sun_vector[0] = 0.6f;
  track.lighting.sun_vector[1] = 0.8f;
  for (int c = 0; c < 3; ++c) {
    track.lighting.sun_colour[c] = 1.0f;
    track.lighting.ambient[c] = 0.25f;
  }
  ground_reshade(&t, &track.lighting, 0, 0, kSide - 1, kSide - 1);
}

inline void free_terrain() {
  terrain_state &t = world_terrain;
  free(t.heights);
  free(t.shading);
  free(t.pixel_light);
  t.heights = nullptr;
  t.shading = t.pixel_light = nullptr;
}

// Opens the editor on the terrain; the panel's widgets are at their defaults.
inline void open(bool pixel_light = false) {
  world_services_reset();
  editor_install();
  main_loop.drawable_width = 640;
  main_loop.drawable_height = 480;
  widget_pointer = {320, 240};
  snprintf(track.folder_name, sizeof track.folder_name, "edtest");
  make_terrain(pixel_light);
  editor_open(nullptr, &world_terrain);
}

inline void close() {
  editor_close();
  free_terrain();
}

struct session {
  explicit session(bool pixel_light = false) { open(pixel_light); }
  ~session() { close(); }
};

inline std::vector<float> heights() {
  return std::vector<float>(world_terrain.heights, world_terrain.heights + (size_t)kSide * kSide);
}
inline std::vector<uint8_t> shading() {
  return std::vector<uint8_t>(world_terrain.shading, world_terrain.shading + (size_t)kSide * kSide * 3);
}
inline float &height(int32_t i, int32_t j) { return world_terrain.heights[j * kSide + i]; }

// The window pixel over world point (x, z) at the current zoom and centre.
inline void point_at(float x, float z) {
  const float k = editor_view_pixel_size();
  widget_pointer.x = 320 + (int32_t)std::lround((x - editor_state.view_centre[0]) / k);
  widget_pointer.y = 240 + (int32_t)std::lround((z - editor_state.view_centre[1]) / k);
}

// After a test shaped the heights by hand: they become an undo level and
// the reference heights, as if a tool had made them.
inline void shaped() {
  editor_state.dirty = 1;
  editor_snapshot();
}

// Typed character or key press (and release for the non-characters).
inline int type(uint32_t code) { return editor_key(code, 1); }

// A whole stroke of the current tool at the pointer: press, `updates`
// updates, release.
inline void stroke(int32_t updates = 1) {
  editor_key(VELK_CODE_MOUSE_LEFT, 1);
  for (int32_t u = 0; u < updates; ++u) editor_tool_update();
  editor_key(VELK_CODE_MOUSE_LEFT, 0);
}

// A left press over the map at world (x, z), drag updates at the points
// given, the release: what a hand on the mouse does.
inline void press_at(float x, float z) {
  point_at(x, z);
  editor_key(VELK_CODE_MOUSE_LEFT, 1);
}
inline void drag_to(float x, float z) {
  point_at(x, z);
  editor_tool_update();
}
inline void release() { editor_key(VELK_CODE_MOUSE_LEFT, 0); }

// Messages printed since a mark.
struct messages {
  int32_t start = message_log.next;
  std::string all() const {
    std::string out;
    for (int32_t i = start; i != message_log.next; i = (i + 1) % MESSAGE_LOG_LINES) {
      out += message_log.lines[i];
      out += "\n";
    }
    return out;
  }
};

}  // namespace editor_fixture
