// The stand-in track the track-file targets read into: a flat little
// terrain, the headless services and empty object lists.
#pragma once
#include <cstring>

#include "fuzz_support.h"
#include "world/terrain.h"
#include "world/track.h"
#include "world/world_services.h"

namespace fuzz {

inline void track_begin() {
  static float heights[81];
  static bool ready = false;
  if (!ready) {
    home();
    world_services_reset();
    world_terrain.heights = heights;
    world_terrain.grid_size = 9;
    world_terrain.grid_exponent = 2;
    world_terrain.cell_spacing = 4;
    world_terrain.field_size = 32;
    ready = true;
  }
  strcpy(track.folder_name, "fz");
  track_objects_create();
}

inline void track_end() { track_objects_free(); }

}  // namespace fuzz
