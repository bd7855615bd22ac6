// Tile painting: a round brush dragged over the top view writes a ground
// type (or one of its look-alike variants) into the tile map, and switches
// the eight cells around each painted one to the transition types whose
// corners next to it show the painted type, so the textures blend across
// the boundary. Where no such transition type exists the neighbour stays:
// the boundary then shows a hard edge.
#include <cmath>
#include <cstdlib>

#include "editor/editor.h"
#include "editor/editor_math.h"
#include "editor/editor_tools.h"
#include "world/ground_shade.h"
#include "world/terrain.h"
#include "world/track.h"

namespace {

// Corner bits of a transition code's mask, in the order of corners[] below:
// smaller x and z, larger x smaller z, smaller x larger z, larger x and z.
constexpr int32_t kCornerBits[4] = {8, 4, 2, 1};

// The ground type each corner of a cell of a type with this code shows.
void corner_types(int32_t code, int32_t corners[4]) {
  const int32_t a = (code >> 16) & 0xFF, b = (code >> 8) & 0xFF;
  for (int k = 0; k < 4; ++k) corners[k] = (code & kCornerBits[k]) ? b : a;
}

int32_t code_of(const terrain_state *t, int32_t type) {
  return type >= 0 && type < GROUND_TYPE_MAX ? t->transition_codes[type] : 0;
}

int32_t tiles_per_side(const terrain_state *t) { return 1 << t->grid_exponent; }

bool inside(const terrain_state *t, int32_t tx, int32_t tz) {
  const int32_t n = tiles_per_side(t);
  return tx >= 0 && tz >= 0 && tx < n && tz < n;
}

void write_tile(terrain_state *t, int32_t tx, int32_t tz, int32_t type) {
  if (!inside(t, tx, tz) || t->editing_locked) return;
  t->tile_map[static_cast<size_t>(tz) * tiles_per_side(t) + tx] = static_cast<uint8_t>(type);
  t->edited = 1;
}

// g, or one of the types sharing its code, at random.
int32_t variant_of(const terrain_state *t, int32_t g) {
  int32_t variants[GROUND_TYPE_MAX], count = 0;
  const int32_t code = code_of(t, g);
  for (int32_t i = 0; i < t->ground_type_count && i < GROUND_TYPE_MAX; ++i)
    if (t->transition_codes[i] == code) variants[count++] = i;
  return count >= 2 ? variants[rand() % count] : g;
}

float segment_distance(float px, float pz, float ax, float az, float bx, float bz) {
  const float dx = bx - ax, dz = bz - az;
  const float t = (px - ax) * dx + (pz - az) * dz, d2 = dx * dx + dz * dz;
  if (t >= d2) return editor_length(px - bx, pz - bz);
  if (t <= 0) return editor_length(px - ax, pz - az);
  return editor_length(px - (ax + t / d2 * dx), pz - (az + t / d2 * dz));
}

bool paintable(const terrain_state *t) {
  return t && t->tile_map && t->grid_exponent >= 0 && t->grid_exponent < 16 && t->grid_size >= 3 &&
         t->cell_spacing > 0 && t->ground_type_count > 0;
}

}  // namespace

int32_t editor_tile_type() {
  const terrain_state *t = editor_state.terrain;
  const int32_t last = t && t->ground_type_count > 0 ? t->ground_type_count - 1 : 0;
  // "Tile" may still hold a type of the previous track, which has more types.
  const float value = editor_clamp(std::trunc(static_cast<float>(editor_panel.tile.value)), 0.0f, 255.0f);
  return editor_clamp(static_cast<int32_t>(value), 0, last < GROUND_TYPE_MAX - 1 ? last : GROUND_TYPE_MAX - 1);
}

void editor_tile_corner_set(int32_t tx, int32_t tz, int32_t g, int32_t mask) {
  terrain_state *t = editor_state.terrain;
  if (!paintable(t)) return;
  const int32_t n = tiles_per_side(t);
  const int32_t cx = editor_clamp(tx, 0, n - 1), cz = editor_clamp(tz, 0, n - 1);
  int32_t current[4];
  corner_types(code_of(t, t->tile_map[static_cast<size_t>(cz) * n + cx]), current);
  int32_t wanted[4];
  bool already = true;
  for (int k = 0; k < 4; ++k) {
    const bool masked = (mask & kCornerBits[k]) != 0;
    if (masked && current[k] != g) already = false;
    wanted[k] = masked ? g : current[k];
  }
  if (already) return;
  for (int32_t type = 0; type < t->ground_type_count && type < GROUND_TYPE_MAX; ++type) {
    int32_t corners[4];
    corner_types(t->transition_codes[type], corners);
    if (corners[0] == wanted[0] && corners[1] == wanted[1] && corners[2] == wanted[2] && corners[3] == wanted[3]) {
      write_tile(t, tx, tz, type);
      return;
    }
  }
}

void editor_tile_paint(float x0, float z0, float x1, float z1, float radius) {
  terrain_state *t = editor_state.terrain;
  if (!paintable(t)) return;
  const float values[] = {x0, z0, x1, z1, radius};
  for (float v : values)
    if (!std::isfinite(v)) return;
  const float c = t->cell_spacing;
  const int32_t last = t->grid_size - 2;
  const int32_t gx0 = editor_grid_index(std::floor((std::fmin(x0, x1) - radius) / c), last);
  const int32_t gx1 = editor_grid_index(std::ceil((std::fmax(x0, x1) + radius) / c), last);
  const int32_t gz0 = editor_grid_index(std::floor((std::fmin(z0, z1) - radius) / c), last);
  const int32_t gz1 = editor_grid_index(std::ceil((std::fmax(z0, z1) + radius) / c), last);
  // The refreshed box takes in the painted cells' neighbours too (a tile is
  // two grid cells, a neighbour reaches three past a painted centre).
  ground_reshade(t, &track.lighting, gx0 - 4, gz0 - 4, gx1 + 4, gz1 + 4);
  const int32_t g = editor_tile_type();
  static const int32_t neighbours[8][3] = {{-1, -1, 1}, {0, -1, 3}, {1, -1, 2},  {-1, 0, 5},
                                           {1, 0, 10},  {-1, 1, 4}, {0, 1, 12}, {1, 1, 8}};
  // Centres up to and including the box's last line: with the box clamped
  // to the grid, stopping below it would leave the map's last row and
  // column of tiles unpaintable.
  for (int32_t z = gz0 | 1; z <= gz1; z += 2)
    for (int32_t x = gx0 | 1; x <= gx1; x += 2) {
      if (!(segment_distance(c * static_cast<float>(x), c * static_cast<float>(z), x0, z0, x1, z1) <= radius)) continue;
      const int32_t tx = x / 2, tz = z / 2;
      write_tile(t, tx, tz, variant_of(t, g));
      for (const auto &n : neighbours) editor_tile_corner_set(tx + n[0], tz + n[1], g, n[2]);
    }
}

void editor_tile_update(float px, float pz) {
  editor_state_record &e = editor_state;
  if ((e.update_counter++ & 31) != 0) return;
  const float radius = static_cast<float>(editor_panel.radius.value) * editor_view_pixel_size();
  float sx = px, sz = pz;
  if (e.locked_point[0] >= 0) {
    sx = e.locked_point[0];
    sz = e.locked_point[1];
  }
  e.locked_point[0] = px;
  e.locked_point[1] = pz;
  editor_tile_paint(sx, sz, px, pz, radius);
}
