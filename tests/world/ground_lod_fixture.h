// An in-memory terrain for the level-of-detail and shading tests: heights
// and the level-of-detail arrays, no files, no GL.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "world/ground_lod.h"
#include "world/terrain.h"

namespace ground_fixture {

// Deterministic numbers for the random cases.
struct lcg {
  uint64_t state;
  explicit lcg(uint64_t seed) : state(seed * 6364136223846793005ull + 1442695040888963407ull) {}
  uint32_t next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  }
  // Uniform in [low, high).
  float uniform(float low, float high) { return low + (high - low) * static_cast<float>(next() % 1000000) / 1e6f; }
};

struct terrain_owner {
  std::unique_ptr<terrain_state> record{new terrain_state()};
  std::vector<float> heights, errors_a, errors_b;
  std::vector<uint8_t> bits;
  terrain_state *t() { return record.get(); }
};

// A terrain of exponent n and cell size g with heights from f(i, j),
// errors not yet computed (generation 1 pending).
template <typename F> inline void make_terrain(terrain_owner &o, int32_t n, float g, F height) {
  terrain_state *t = o.t();
  terrain_reset(t);
  const int32_t side = terrain_grid_points(n);
  o.heights.assign(static_cast<size_t>(side) * side, 0.0f);
  float low = 1e30f, high = -1e30f;
  for (int32_t j = 0; j < side; ++j)
    for (int32_t i = 0; i < side; ++i) {
      float h = height(i, j);
      o.heights[static_cast<size_t>(j) * side + i] = h;
      low = h < low ? h : low;
      high = h > high ? h : high;
    }
  const int64_t nodes = ground_lod_node_count(n);
  o.errors_a.assign(static_cast<size_t>(nodes), 0.0f);
  o.errors_b.assign(static_cast<size_t>(nodes), 0.0f);
  o.bits.assign(static_cast<size_t>((nodes + 7) / 8), 0);
  t->heights = o.heights.data();
  t->node_errors_a = o.errors_a.data();
  t->node_errors_b = o.errors_b.data();
  t->node_split_bits = o.bits.data();
  t->grid_exponent = n;
  t->grid_size = side;
  t->cell_spacing = g;
  t->tile_size = 2 * g;
  t->field_size = static_cast<float>(side - 1) * g;
  t->detail = 1.0f;
  t->min_height = low;
  t->max_height = high;
  t->lod_pass_working = 0;
  t->lod_pass_level = n;
  t->edit_generation = 1;
}

// The errors the selection reads, in node order.
inline std::vector<float> current_errors(terrain_state *t) {
  return std::vector<float>(t->node_errors_a, t->node_errors_a + ground_lod_node_count(t->grid_exponent));
}

}  // namespace ground_fixture
