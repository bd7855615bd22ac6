// The ground of the default track: rolling base terrain with its hill, the
// circuit carved into it (track surface smoothed along its length, jumps,
// rollers, whoops and banked berms, shoulders blended into the land), the
// tile map and a baked sun shading.
#pragma once
#include <cstdint>
#include <vector>

#include "track_layout.h"

// Ground types of the default track, in "tileinfo" order.
enum rabbithill_ground { GROUND_GRASS = 0, GROUND_DIRT, GROUND_SAND, GROUND_HARDPACK, GROUND_COUNT };

struct track_ground {
  int32_t grid;       // points per side
  float spacing;      // feet between points
  std::vector<float> heights;     // grid x grid, row by row
  std::vector<uint8_t> tile_map;  // (grid / 2) x (grid / 2)
  std::vector<uint8_t> shading;   // grid x grid x 3, half scale
};

// Deterministic 32-bit hash of a lattice point and a seed.
uint32_t ground_hash(int32_t x, int32_t z, uint32_t seed);
// Deterministic value noise in -1..1 with the given cell size in feet.
float ground_noise(float x, float z, float cell, uint32_t seed);
// The land before the circuit is carved into it.
float ground_base_height(float x, float z, float field_size);
// Builds everything for a grid of 2 * 2^exponent + 1 points.
track_ground track_ground_build(const track_layout &layout, int32_t exponent, float spacing);
