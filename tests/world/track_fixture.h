// A small loaded-track stand-in for the track file tests: a fake texture and
// model manager, a little sloped terrain, and helpers for the track folder.
#pragma once
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/message_log.h"
#include "world/world_services.h"
#include "support/kv_test.h"
#include "world/terrain.h"
#include "world/track.h"
#include "world_fixtures.h"

namespace track_fixture {

// Names that contain "missing" or start with '[' (no file has such a name) do
// not load; everything else gets its own id.
inline std::map<std::string, uint32_t> &texture_ids() {
  static std::map<std::string, uint32_t> ids;
  return ids;
}
inline uint32_t fake_texture_load(const char *name) {
  if (strstr(name, "missing") || name[0] == '[') return 0;
  auto &ids = texture_ids();
  auto it = ids.find(name);
  if (it != ids.end()) return it->second;
  uint32_t id = static_cast<uint32_t>(ids.size()) + 1;
  ids[name] = id;
  return id;
}
inline const char *fake_texture_name(uint32_t id) {
  for (auto &entry : texture_ids())
    if (entry.second == id) return entry.first.c_str();
  return nullptr;
}
inline std::string texture_of(uint32_t id) {
  const char *name = fake_texture_name(id);
  return name ? name : "";
}
inline void *fake_model_get(const char *name) {
  static char models[64];
  if (strstr(name, "missing")) return nullptr;
  return &models[fake_texture_load(name) % 64];
}

// Heights h = x / 8 + 1 on a 9 x 9 grid of 4 ft cells.
inline void make_terrain() {
  static float heights[81];
  for (int j = 0; j < 9; ++j)
    for (int i = 0; i < 9; ++i) heights[j * 9 + i] = i * 4 / 8.0f + 1;
  world_terrain.heights = heights;
  world_terrain.grid_size = 9;
  world_terrain.grid_exponent = 2;
  world_terrain.cell_spacing = 4;
  world_terrain.field_size = 32;
}

// Everything a test of the track files starts from.
inline void setup() {
  texture_ids().clear();
  world_services_reset();
  world_services.texture_load = fake_texture_load;
  world_services.texture_name = fake_texture_name;
  world_services.model_get = fake_model_get;
  make_terrain();
  strcpy(track.folder_name, "testtrack");
  track_objects_create();
}

// A file of the track folder in the data folder (KV_HOME).
inline void write_data_file(const std::string &name, const std::string &text) {
  kv_test_write_file(kv_test_home() + "/testtrack/" + name, text);
}
// A file of the track folder as saved into the user folder.
inline std::string saved_file(const std::string &name) {
  return kv_test_read_file(kv_test_home() + "/Kestrova/testtrack/" + name);
}
inline std::string path(const std::string &name) { return "@testtrack/" + name; }

// Messages printed since the mark (the world tests' one).
using ::message_mark;

template <typename T> T &item(growable_array &list, int32_t index) {
  return growable_array_items<T>(&list)[index];
}

}  // namespace track_fixture
