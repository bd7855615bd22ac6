// The 8 x 8 decal grid: each cell lists, ascending, the indexes of the
// decals whose bounding box touches it, so that compositing a texture finds
// the few decals over its region. Lists grow through the fatal allocator, so
// an index is never silently left out.
#include <cmath>
#include <cstring>

#include "core/growable_array.h"
#include "world/terrain.h"
#include "world/terrain_shading.h"

// Lists made on first use (a terrain without a "decals" file has none).
static void ensure_list(growable_array *list) {
  if (list->element_size == 0) growable_array_create(list, sizeof(int32_t), 16);
}

static void insert_sorted(growable_array *cell, int32_t value) {
  ensure_list(cell);
  int32_t *items = growable_array_items<int32_t>(cell);
  int32_t at = cell->count;
  while (at > 0 && items[at - 1] > value) --at;
  if (at > 0 && items[at - 1] == value) return;
  growable_array_append(cell, &value);  // grows; then shift into place
  items = growable_array_items<int32_t>(cell);
  memmove(items + at + 1, items + at, static_cast<size_t>(cell->count - 1 - at) * sizeof(int32_t));
  items[at] = value;
}

// Grid cell of a world coordinate; outside the field (and for a NaN) the
// border cells.
static int32_t grid_cell(float v, float field_size) {
  float c = floorf(v / field_size * TERRAIN_DECAL_GRID);
  return !(c >= 0) ? 0 : c > TERRAIN_DECAL_GRID - 1 ? TERRAIN_DECAL_GRID - 1 : static_cast<int32_t>(c);
}

struct cell_range {
  int32_t x0, x1, z0, z1;
};

static int decal_cells(const terrain_state *terrain, int32_t index, cell_range *range) {
  const terrain_decal *decal = static_cast<const terrain_decal *>(growable_array_at(&terrain->decals, index));
  if (!decal || !(terrain->field_size > 0)) return 0;
  float hx, hz;
  decal_half_extents(decal, &hx, &hz);
  const float f = terrain->field_size;
  *range = {grid_cell(decal->x - hx, f), grid_cell(decal->x + hx, f), grid_cell(decal->z - hz, f),
            grid_cell(decal->z + hz, f)};
  return 1;
}

void decal_grid_insert(terrain_state *terrain, int32_t index) {
  cell_range r;
  if (!decal_cells(terrain, index, &r)) return;
  decal_mark_dirty(terrain, index);
  for (int32_t j = r.z0; j <= r.z1; ++j)
    for (int32_t i = r.x0; i <= r.x1; ++i) insert_sorted(&terrain->decal_grid[j][i], index);
}

void decal_grid_rebuild(terrain_state *terrain) {
  for (auto &row : terrain->decal_grid)
    for (auto &cell : row) cell.count = 0;
  for (int32_t i = 0; i < terrain->decals.count; ++i) decal_grid_insert(terrain, i);
}

void decal_grid_remove(terrain_state *terrain, int32_t index) {
  cell_range r;
  if (!decal_cells(terrain, index, &r)) return;
  decal_mark_dirty(terrain, index);
  for (int32_t j = r.z0; j <= r.z1; ++j)
    for (int32_t i = r.x0; i <= r.x1; ++i) {
      growable_array *cell = &terrain->decal_grid[j][i];
      int32_t *items = growable_array_items<int32_t>(cell);
      for (int32_t k = 0; k < cell->count; ++k)
        if (items[k] == index) {
          memmove(items + k, items + k + 1, static_cast<size_t>(cell->count - 1 - k) * sizeof(int32_t));
          --cell->count;
          break;
        }
    }
}

void decal_grid_shift(terrain_state *terrain, int32_t first, int32_t delta) {
  for (auto &row : terrain->decal_grid)
    for (auto &cell : row) {
      int32_t *items = growable_array_items<int32_t>(&cell);
      for (int32_t k = 0; k < cell.count; ++k)
        if (items[k] >= first) items[k] += delta;
    }
}

const growable_array *decal_grid_query(terrain_state *terrain, float x0, float z0, float x1, float z1) {
  const float f = terrain->field_size > 0 ? terrain->field_size : 1.0f;
  const int32_t cx0 = grid_cell(x0, f), cx1 = grid_cell(x1, f), cz0 = grid_cell(z0, f), cz1 = grid_cell(z1, f);
  if (cx0 == cx1 && cz0 == cz1) return &terrain->decal_grid[cz0][cx0];
  growable_array *current = &terrain->decal_scratch_a, *other = &terrain->decal_scratch_b;
  ensure_list(current);
  ensure_list(other);
  current->count = other->count = 0;
  for (int32_t j = cz0; j <= cz1; ++j)
    for (int32_t i = cx0; i <= cx1; ++i) {
      const growable_array *cell = &terrain->decal_grid[j][i];
      const int32_t *a = growable_array_items<int32_t>(current), *b = growable_array_items<int32_t>(cell);
      other->count = 0;
      int32_t p = 0, q = 0;
      // A sorted merge in which an index on both sides is written once.
      while (p < current->count || q < cell->count) {
        int32_t v;
        if (q >= cell->count || (p < current->count && a[p] < b[q])) {
          v = a[p++];
        } else if (p >= current->count || b[q] < a[p]) {
          v = b[q++];
        } else {
          v = a[p++];
          ++q;
        }
        growable_array_append(other, &v);
      }
      growable_array *swap = current;
      current = other;
      other = swap;
    }
  return current;
}
