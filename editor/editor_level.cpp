// Sampling the reference heights (the terrain at the last undo snapshot) on
// a coarser level of the grid: cells of 2^(N - level) grid steps split into
// two triangles along alternating diagonals, as the terrain's own surface is.
#include <cmath>

#include "editor/editor.h"
#include "editor/editor_math.h"
#include "world/terrain.h"

namespace {

float reference_at(const terrain_state *terrain, int64_t i, int64_t j) {
  const int64_t last = terrain->grid_size - 1;
  i = i < 0 ? 0 : i > last ? last : i;
  j = j < 0 ? 0 : j > last ? last : j;
  const float *heights = editor_state.reference_heights ? editor_state.reference_heights : terrain->heights;
  return heights[j * terrain->grid_size + i];
}

// Height at grid position (fx, fz) on the level whose cells span s steps;
// (i0, j0) is the cell's lower corner, a multiple of s.
float level_height(const terrain_state *terrain, int64_t s, int64_t i0, int64_t j0, float fx, float fz) {
  const float u = (fx - static_cast<float>(i0)) / static_cast<float>(s);
  const float v = (fz - static_cast<float>(j0)) / static_cast<float>(s);
  const int64_t ci = i0 / s, cj = j0 / s;
  const bool same = ((ci ^ cj) & 1) == 0;
  const float h00 = reference_at(terrain, i0, j0), h10 = reference_at(terrain, i0 + s, j0);
  const float h01 = reference_at(terrain, i0, j0 + s), h11 = reference_at(terrain, i0 + s, j0 + s);
  if (same) {
    // Diagonal from the lower corner to the upper one.
    if (v <= u) return h00 + u * (h10 - h00) + v * (h11 - h10);
    return h00 + v * (h01 - h00) + u * (h11 - h01);
  }
  // Diagonal from (i0 + s, j0) to (i0, j0 + s).
  if (u + v <= 1.0f) return h00 + u * (h10 - h00) + v * (h01 - h00);
  return h11 + (1.0f - u) * (h01 - h11) + (1.0f - v) * (h10 - h11);
}

// Level N is the grid itself (cells of one step); each coarser level doubles.
int64_t cell_steps(const terrain_state *terrain, int32_t level) {
  return int64_t(1) << editor_clamp(terrain->grid_exponent - level, 0, 30);
}

int64_t lower_multiple(int64_t value, int64_t s) {
  int64_t q = value / s;
  if (q * s > value) --q;
  return q * s;
}

}  // namespace

float editor_grid_height_at_level(const terrain_state *terrain, int32_t level, int32_t i, int32_t j) {
  const int64_t s = cell_steps(terrain, level);
  return level_height(terrain, s, lower_multiple(i, s), lower_multiple(j, s), static_cast<float>(i),
                      static_cast<float>(j));
}

float editor_world_height_at_level(const terrain_state *terrain, int32_t level, float x, float z) {
  const float limit = 1073741824.0f;
  const float fx = editor_clamp(x / terrain->cell_spacing, -limit, limit);
  const float fz = editor_clamp(z / terrain->cell_spacing, -limit, limit);
  const int64_t s = cell_steps(terrain, level);
  const int64_t i0 = lower_multiple(static_cast<int64_t>(std::floor(fx)), s);
  const int64_t j0 = lower_multiple(static_cast<int64_t>(std::floor(fz)), s);
  return level_height(terrain, s, i0, j0, fx, fz);
}
