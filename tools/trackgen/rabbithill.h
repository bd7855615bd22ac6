// The default track "rabbithill": one writer per file of its folder, each
// returning 1 on success. The ground comes from track_ground.h.
#pragma once
#include <string>

#include "track_ground.h"

struct rabbithill_build {
  std::string folder;  // real path of the track folder
  track_layout layout;
  track_ground ground;
  int exponent;
  float spacing;
};

// Lays out the circuit and builds the ground (nothing written yet).
void rabbithill_prepare(rabbithill_build *build, const std::string &folder);

// "terrain.hf" and "terrain.png" through the game's height writer.
int rabbithill_write_heights(const rabbithill_build &build);
// "shading.ppm" and "shadingx2.ppm" through the game's shading writer.
int rabbithill_write_shading(const rabbithill_build &build);
// "tilemap" through the game's tile-map writer.
int rabbithill_write_tilemap(const rabbithill_build &build);
// "tileinfo": the ground types with their curves, roost and erosion values.
int rabbithill_write_tileinfo(const rabbithill_build &build);
// The ground textures named by "tileinfo" (PNG).
int rabbithill_write_ground_textures(const rabbithill_build &build);

// Every file above, in order; 1 when all were written.
int rabbithill_write_all(const rabbithill_build &build);
