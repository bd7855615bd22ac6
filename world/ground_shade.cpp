// Reshading, dirty flagging, deformation and face normals of the terrain.
#include "world/ground_shade.h"

#include <cmath>
#include <cstdint>

#include "world/ground_lod.h"
#include "world/terrain.h"
#include "world/terrain_shading.h"
#include "world/track.h"
#include "world/world_math.h"

// Keeps the data derived from the ground heights in step with them. ground_deform changes heights,
// then has ground_reshade recompute colours over the touched rectangle, which in turn passes it to
// ground_mark_dirty so that the textures there are flagged. Rectangles are in grid points with
// both ends included. ground_face_normal_at stands apart and only reads the heights.
static uint8_t normal_byte(float component) {
  return static_cast<uint8_t>(128 + world_clamp(static_cast<int32_t>(127.0f * component), -127, 127));
}

// Each end is clamped by itself, so a rectangle wholly off the grid shrinks to border points
// instead of to nothing: columns -5 to -2 become column 0.
void ground_reshade(terrain_state *terrain, const track_lighting *light, int gx0, int gz0, int gx1, int gz1) {
  if (!terrain->heights || !terrain->shading) return;
  const int32_t last = terrain->grid_size - 1;
  gx0 = world_clamp(gx0, 0, last);
  gx1 = world_clamp(gx1, 0, last);
  gz0 = world_clamp(gz0, 0, last);
  gz1 = world_clamp(gz1, 0, last);
  for (int32_t j = gz0; j <= gz1; ++j)
    for (int32_t i = gx0; i <= gx1; ++i) {
      const size_t k = static_cast<size_t>(j) * terrain->grid_size + i;
      float n[3];
      ground_grid_normal(terrain, i, j, n);
      const float sun = world_clamp(light->sun_vector[0] * n[0] + light->sun_vector[1] * n[1] + light->sun_vector[2] * n[2],
                                    0.0f, 1.0f);
      const int32_t shadow = terrain->shadows ? terrain->shadows[k] : 0;
      // Shadow takes away sunlight only; at 255 the ambient part is all that remains.
      const float lit = sun * (1.0f - static_cast<float>(shadow) / 255.0f);
      for (int c = 0; c < 3; ++c) {
        // Halving leaves headroom for light sums up to 2: sun 1 fully lit plus ambient 0.2 gives
        // 1.2 * 0.5 * 255 = 153. The range tests come before the integer cast, and a NaN fails
        // both and gives 0.
        const float v = (light->sun_colour[c] * lit + light->ambient[c]) * 0.5f * 255.0f;
        terrain->shading[k * 3 + c] = static_cast<uint8_t>(v >= 255.0f ? 255 : v > 0.0f ? static_cast<int32_t>(v) : 0);
      }
      if (terrain->pixel_light) {
        // Only x and z of the normal are kept, centred on 128: 0.5 becomes 128 + 63 = 191. The
        // byte between them holds the light left by the shadow.
        terrain->pixel_light[k * 3 + 0] = normal_byte(n[0]);
        terrain->pixel_light[k * 3 + 1] = static_cast<uint8_t>(255 - shadow);
        terrain->pixel_light[k * 3 + 2] = normal_byte(n[2]);
      }
    }
  ground_mark_dirty(terrain, gx0, gz0, gx1, gz1);
}

void ground_mark_textures(terrain_state *terrain, int gx0, int gz0, int gx1, int gz1) {
  const int32_t n = terrain->grid_exponent;
  // Below exponent 6 the shift for the tile count would be negative.
  if (!terrain->tile_stamps || n < 6 || n > TERRAIN_MAX_EXPONENT) return;
  const int32_t tiles = 1 << (n - 6), stamp = terrain->frame_stamp;
  const int32_t x0 = world_clamp(gx0 >> 7, 0, tiles - 1), x1 = world_clamp(gx1 >> 7, 0, tiles - 1);
  const int32_t z0 = world_clamp(gz0 >> 7, 0, tiles - 1), z1 = world_clamp(gz1 >> 7, 0, tiles - 1);
  // 0 means clean, so a tile already waiting keeps its older stamp. This relies on frame_stamp
  // never being 0, which ground_lod_advance_stamp ensures.
  for (int32_t j = z0; j <= z1; ++j)
    for (int32_t i = x0; i <= x1; ++i)
      if (terrain->tile_stamps[j * tiles + i] == 0) terrain->tile_stamps[j * tiles + i] = stamp;
  for (int32_t t = world_clamp(terrain->min_texture_level, 0, TERRAIN_LOD_LEVELS); t < TERRAIN_LOD_LEVELS; ++t) {
    const int32_t ox = ground_lod_window_origin(terrain->viewer_cell_x, t, n);
    const int32_t oz = ground_lod_window_origin(terrain->viewer_cell_z, t, n);
    // Grid cells covered by one window cell of level t, the unit the origins are counted in. At t
    // = 2 the span is 8, so origin 5 and c = 1 cover 48 to 56; an edit starting at 56 flags it,
    // one starting at 57 doesn't.
    const int32_t span = 2 << t;
    for (int32_t r = 0; r < TERRAIN_WINDOWS; ++r)
      for (int32_t c = 0; c < TERRAIN_WINDOWS; ++c) {
        // Inclusive spans: a cell sharing only an edge with the rectangle is
        // flagged too (its edge texels sample the rectangle's points).
        const int32_t cx0 = (ox + c) * span, cz0 = (oz + r) * span;
        if (cx0 > gx1 || cx0 + span < gx0 || cz0 > gz1 || cz0 + span < gz0) continue;
        if (terrain->window_stamps[t][r][c] == 0) terrain->window_stamps[t][r][c] = stamp;
      }
  }
}

void ground_mark_dirty(terrain_state *terrain, int gx0, int gz0, int gx1, int gz1) {
  if (terrain->texture_method == 1) {
    ground_mark_textures(terrain, gx0, gz0, gx1, gz1);
    return;
  }
  const int32_t count = terrain->low_detail_count;
  if (!terrain->low_detail_dirty || count < 1) return;
  const int32_t x0 = world_clamp(gx0 / 384, 0, count - 1), x1 = world_clamp(gx1 / 384, 0, count - 1);
  const int32_t z0 = world_clamp(gz0 / 384, 0, count - 1), z1 = world_clamp(gz1 / 384, 0, count - 1);
  for (int32_t j = z0; j <= z1; ++j)
    for (int32_t i = x0; i <= x1; ++i) {
      // One bit per 384-cell block, row by row: with count 5, block (3, 2) is p = 13, bit 5 of
      // byte 1.
      const int32_t p = i + j * count;
      terrain->low_detail_dirty[p >> 3] = static_cast<uint8_t>(terrain->low_detail_dirty[p >> 3] | (1 << (p & 7)));
    }
}

void ground_deform(terrain_state *terrain, const track_lighting *light, float x, float z, float radius, float amount) {
  if (amount == 0.0f || !terrain->heights || !(terrain->cell_spacing > 0.0f)) return;
  if (!std::isfinite(x) || !std::isfinite(z) || !(radius > 0.0f) || !std::isfinite(radius) || !std::isfinite(amount))
    return;
  const float g = terrain->cell_spacing, h = radius / g;
  // Also bounds the loops and keeps the cast of ceilf(h) in range.
  if (!(h < 4096.0f)) return;  // wider than any grid
  // Columns run from cx - ceil(h) + 1 to cx + ceil(h): for x / g = 10.3 and h = 2.5 that is 8 to
  // 13. Column cx - ceil(h) could be reached only at d = h, where the weight is 0.
  const int32_t n = 2 * static_cast<int32_t>(ceilf(h));
  const float fx = x / g, fz = z / g;
  const int32_t cx = ground_lod_viewer_cell(x, g), cz = ground_lod_viewer_cell(z, g);
  const int32_t side = terrain->grid_size;
  for (int32_t row = cz - n / 2 + 1; row <= cz + n / 2; ++row)
    for (int32_t column = cx - n / 2 + 1; column <= cx + n / 2; ++column) {
      if (row < 0 || column < 0 || row >= side || column >= side) continue;
      const float dx = fx - static_cast<float>(column), dz = fz - static_cast<float>(row);
      const float d = sqrtf(dx * dx + dz * dz);
      if (d > h) continue;
      // Smooth falloff, flat at both ends so the rim shows no crease: weight 1 at the centre, 0.5
      // at half the radius, 0 at the edge.
      const float q = d / h, w = 2 * q * q * q - 3 * q * q + 1;
      if (terrain->editing_locked) continue;
      float &height = terrain->heights[static_cast<size_t>(row) * side + column];
      height += amount * w;
      terrain->edited = 1;
      // The limits only widen; lowering the highest point leaves max_height as it was.
      // ground_lod_draw_node culls with them, so loose limits merely cull less.
      if (height > terrain->max_height) terrain->max_height = height;
      if (height < terrain->min_height) terrain->min_height = height;
    }
  // A point's normal reads its eight neighbours, so the changed square plus
  // one point on every side is reshaded.
  ground_reshade(terrain, light, cx - n / 2, cz - n / 2, cx + n / 2 + 1, cz + n / 2 + 1);
  // Makes ground_lod_errors_step start a new pass, since the finished pass's generation no longer
  // matches.
  ++terrain->edit_generation;
}

void ground_face_normal_at(const terrain_state *terrain, float x, float z, float out[3]) {
  const float g = terrain->cell_spacing;
  const int32_t cx = ground_lod_viewer_cell(x, g), cz = ground_lod_viewer_cell(z, g);
  const float fx = x / g - static_cast<float>(cx), fz = z / g - static_cast<float>(cz);
  int32_t p[3][2];
  auto set = [&](int k, int32_t i, int32_t j) {
    p[k][0] = i;
    p[k][1] = j;
  };
  // The diagonal alternates like a chessboard. Cell (3, 5) has an even x ^ z and is split from (3,
  // 5) to (4, 6), so fx = 0.75, fz = 0.25 picks (4, 5), (3, 5), (4, 6). Vertex 0 is the
  // right-angle corner.
  if (((cx ^ cz) & 1) == 0) {
    if (fz <= fx) {
      set(0, cx + 1, cz), set(1, cx, cz), set(2, cx + 1, cz + 1);
    } else {
      set(0, cx, cz + 1), set(1, cx + 1, cz + 1), set(2, cx, cz);
    }
  } else if (fx + fz <= 1.0f) {
    set(0, cx, cz), set(1, cx + 1, cz), set(2, cx, cz + 1);
  } else {
    set(0, cx + 1, cz + 1), set(1, cx, cz + 1), set(2, cx + 1, cz);
  }
  const int32_t last = terrain->grid_size - 1;
  float v[3][3];
  for (int k = 0; k < 3; ++k) {
    // Positions keep the unclamped indices and only the height lookup is clamped, so beyond the
    // border the triangle keeps its size and the cross product doesn't collapse to zero.
    v[k][0] = static_cast<float>(p[k][0]) * g;
    v[k][2] = static_cast<float>(p[k][1]) * g;
    v[k][1] = terrain->heights[static_cast<size_t>(world_clamp(p[k][1], 0, last)) * terrain->grid_size +
                               world_clamp(p[k][0], 0, last)];
  }
  const float a[3] = {v[1][0] - v[0][0], v[1][1] - v[0][1], v[1][2] - v[0][2]};
  const float b[3] = {v[2][0] - v[0][0], v[2][1] - v[0][1], v[2][2] - v[0][2]};
  // Not normalised: the length is twice the triangle's area, so flat ground with spacing 2 gives
  // (0, 4, 0).
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
  // The vertex order of cells with an odd x ^ z gives a downward normal, so it is flipped to point
  // up.
  if (out[1] < 0) {
    out[0] = -out[0];
    out[1] = -out[1];
    out[2] = -out[2];
  }
}
