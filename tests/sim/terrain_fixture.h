// Small terrains for the simulation tests, written into the program's
// terrain record: a height function sampled on a 257 x 257 grid, one ground
// type with constant friction and rolling resistance.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "world/terrain.h"

struct terrain_fixture {
  std::vector<float> heights;
  std::vector<uint8_t> tiles;

  template <typename F>
  terrain_fixture(float spacing, F height, float friction = 1.2f, float roll_first = 2.0f, float roll_second = 20.0f) {
    terrain_state &t = world_terrain;
    const int32_t n = 7, s = 2 * (1 << n) + 1;
    heights.resize((size_t)s * s);
    for (int32_t j = 0; j < s; j++)
      for (int32_t i = 0; i < s; i++) heights[(size_t)j * s + i] = height(i * spacing, j * spacing);
    tiles.assign((size_t)1 << (2 * n), 0);
    t.heights = heights.data();
    t.tile_map = tiles.data();
    t.grid_exponent = n;
    t.grid_size = s;
    t.cell_spacing = spacing;
    t.tile_size = 2 * spacing;
    t.field_size = (float)(1 << (n + 1)) * spacing;
    t.ground_type_count = 1;
    std::memset(&t.friction_curves[0], 0, sizeof t.friction_curves[0]);
    std::memset(&t.roll_resist_curves[0], 0, sizeof t.roll_resist_curves[0]);
    t.friction_curves[0].speeds[0] = 1;
    t.friction_curves[0].values[0] = friction;
    t.roll_resist_curves[0].speeds[0] = 1;
    t.roll_resist_curves[0].values[0][0] = roll_first;
    t.roll_resist_curves[0].values[0][1] = roll_second;
  }
  ~terrain_fixture() {
    world_terrain.heights = nullptr;
    world_terrain.tile_map = nullptr;
  }
};
