// The terrain record, its grid arithmetic and the height query.
#include "world/terrain.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "world/terrain_surface.h"

terrain_state world_terrain;
float terrain_detail_setting = 1.0f;


int32_t terrain_grid_points(int32_t exponent) { return 2 * (1 << exponent) + 1; }

int terrain_grid_valid(int32_t exponent, float cell_spacing) {
  if (exponent < TERRAIN_MIN_EXPONENT || exponent > TERRAIN_MAX_EXPONENT) return 0;
  // Spacing is capped so that the field size stays a finite float.
  return std::isfinite(cell_spacing) && cell_spacing > 0.0f && cell_spacing <= TERRAIN_MAX_CELL_SPACING;
}

void terrain_reset(terrain_state *terrain) {
  terrain->heights = nullptr;
  terrain->node_errors_a = nullptr;
  terrain->node_errors_b = nullptr;
  terrain->low_detail_textures = nullptr;
  terrain->shading = nullptr;
  terrain->pixel_light = nullptr;
  terrain->shadows = nullptr;
  terrain->tile_map = nullptr;
  terrain->node_split_bits = nullptr;
  terrain->low_detail_dirty = nullptr;
  terrain->tile_stamps = nullptr;
  terrain->decals.data = nullptr;
  memset(terrain->ground_textures, 0, sizeof terrain->ground_textures);
  terrain->window_origin_x = TERRAIN_WINDOW_ORIGIN_NONE;
  terrain->window_origin_z = TERRAIN_WINDOW_ORIGIN_NONE;
  memset(terrain->render_words_b, 0, sizeof terrain->render_words_b);
  terrain->texture_method = 0;
  terrain->framebuffer = 0;
  terrain->texture_size = 128;
  terrain->per_pixel_lighting = 0;
  terrain->lod_pass_working = 0;
  terrain->lod_pass_level = 0;
  terrain->lod_pass_x = terrain->lod_pass_z = 0;
  terrain->lod_pass_row = terrain->lod_pass_second = terrain->lod_pass_budget = 0;
  terrain->lod_pass_accumulator = 0.0f;
  terrain->edit_generation = 0;
  terrain->viewer_cell_x = terrain->viewer_cell_z = 0;
  terrain->view_octant = 0;
  terrain->ground_polygons = 0;
  terrain->frame_stamp = 0;
  memset(terrain->window_ready, 0, sizeof terrain->window_ready);
  memset(terrain->window_stamps, 0, sizeof terrain->window_stamps);
  terrain->min_texture_level = 0;
  terrain->decals_drawn = 0;
  terrain->low_detail_cursor = 0;
}

static int32_t clamp_index(int32_t value, int32_t last) {
  return value < 0 ? 0 : (value > last ? last : value);
}

static float grid_height(const terrain_state *terrain, int32_t i, int32_t j) {
  int32_t last = terrain->grid_size - 1;
  return terrain->heights[(size_t)clamp_index(j, last) * (size_t)terrain->grid_size + (size_t)clamp_index(i, last)];
}

float terrain_height_at(const terrain_state *terrain, float x, float z) {
  float inverse = 1.0f / terrain->cell_spacing;
  float fx = x * inverse, fz = z * inverse;
  // Far outside the field every corner clamps to an edge anyway, so the cell
  // coordinates are bounded first (a NaN goes to the lower bound); inside
  // the bound truncation plus a step down is exactly floor, without a call.
  const float limit = 1073741824.0f;
  if (!(fx > -limit)) fx = -limit;
  if (!(fx < limit)) fx = limit;
  if (!(fz > -limit)) fz = -limit;
  if (!(fz < limit)) fz = limit;
  int32_t i = (int32_t)fx, j = (int32_t)fz;
  if ((float)i > fx) --i;
  if ((float)j > fz) --j;
  float u = fx - (float)i, v = fz - (float)j;
  // Cells alternate their diagonal like a chequerboard; the point then lies
  // in one of the cell's two triangles.
  int32_t same = ((i ^ j) & 1) == 0;
  int32_t a = same ? i + 1 : i;
  int32_t b = same ? i : i + 1;
  float us = same ? 1.0f - u : u;
  int32_t first = us + v <= 1.0f;  // a point on the diagonal takes the first triangle
  int32_t ai = first ? a : b, aj = first ? j : j + 1;
  int32_t bi = first ? b : a, bj = first ? j : j + 1;
  int32_t ci = first ? a : b, cj = first ? j + 1 : j;
  float p = first ? us : 1.0f - us;
  float q = first ? v : 1.0f - v;
  float ha = grid_height(terrain, ai, aj);
  float hb = grid_height(terrain, bi, bj);
  float hc = grid_height(terrain, ci, cj);
  return ha + p * (hb - ha) + q * (hc - ha);
}

void terrain_free(terrain_state *terrain) {
  terrain_surface_free(terrain);
  free(terrain->heights);
  free(terrain->node_errors_a);
  free(terrain->node_errors_b);
  free(terrain->low_detail_textures);
  free(terrain->shading);
  free(terrain->pixel_light);
  free(terrain->shadows);
  free(terrain->tile_map);
  free(terrain->node_split_bits);
  free(terrain->low_detail_dirty);
  free(terrain->tile_stamps);
  free(terrain->tile_textures);
  terrain->tile_textures = nullptr;
  terrain->tile_normal_textures = nullptr;
  terrain->tile_specular_textures = nullptr;
  terrain->low_detail_count = 0;
  terrain->ground_type_count = 0;
  terrain_reset(terrain);
}
