// The track-object grid over the statues of the loaded track.
#include "sim/object_grid.h"

#include <cmath>

#include "core/growable_array.h"
#include "sim/shape.h"
#include "sim/step_threads.h"
#include "world/terrain.h"
#include "world/track.h"

// Two scratch lists per pool thread, so riders' passes on several threads
// each merge into their own.
enum { GRID_SCRATCH_THREADS = 8 };
static struct {
  growable_array scratch[GRID_SCRATCH_THREADS][2];
} grid;

// A cell is 3/32 of the terrain size wide. With a size of 1024 that is 96: u = 300 gives (300 -
// 128) / 96 = 1.79, so cell 1, while u = 900 gives 8.04 and is held to 7.
int32_t object_grid_cell(float u, float terrain_size) {
  if (!(terrain_size > 0.0f) || !std::isfinite(terrain_size) || std::isnan(u)) return 0;
  float offset = u / terrain_size - 0.125f;
  // The 4/3 factor is applied in double precision and rounded back, then
  // scaled by the cell count in single precision.
  float scaled = static_cast<float>(static_cast<double>(offset) * (4.0 / 3.0));
  float cell = std::floor(scaled * 8.0f);
  if (!(cell > 0.0f)) return 0;  // also -infinity
  if (cell > 7.0f) return 7;
  return static_cast<int32_t>(cell);
}

static float grid_terrain_size() { return world_terrain.field_size; }

// The element size tells whether a list has been made: one that does not hold int32_t items is
// freed and created again with room for 16. This changes the grid, so queries running on several
// threads go through cell_items instead.
static growable_array *grid_cell_list(int32_t row, int32_t column) {
  growable_array *list = &track.statue_grid[row * OBJECT_GRID_SIDE + column];
  if (list->element_size != static_cast<int32_t>(sizeof(int32_t))) {
    growable_array_free(list);
    growable_array_create(list, sizeof(int32_t), 16);
  }
  return list;
}

void object_grid_add(int32_t index) {
  if (index < 0 || index >= track.statues.count) return;
  const track_statue *statue = growable_array_items<track_statue>(&track.statues) + index;
  if (!statue->shape) return;
  float r = shape_bound_radius(static_cast<const shape *>(statue->shape));
  float size = grid_terrain_size();
  // The circle is widened to its enclosing square, so a corner cell may list a statue whose circle
  // misses it.
  int32_t x0 = object_grid_cell(statue->x - r, size), x1 = object_grid_cell(statue->x + r, size);
  int32_t z0 = object_grid_cell(statue->z - r, size), z1 = object_grid_cell(statue->z + r, size);
  for (int32_t row = z0; row <= z1; ++row)
    for (int32_t column = x0; column <= x1; ++column) growable_array_append(grid_cell_list(row, column), &index);
}

void object_grid_rebuild() {
  for (int32_t row = 0; row < OBJECT_GRID_SIDE; ++row)
    for (int32_t column = 0; column < OBJECT_GRID_SIDE; ++column) grid_cell_list(row, column)->count = 0;
  // Adding appends at the end, so going up in index order is what keeps each cell ascending, as
  // grid_merge needs.
  for (int32_t i = 0; i < track.statues.count; ++i) object_grid_add(i);
}

// out = a merged with b, both ascending; an index in both is taken once.
static void grid_merge(const int32_t *a, int32_t na, const int32_t *b, int32_t nb, growable_array *out) {
  // out must be neither input, since it is emptied here and written while both are still being
  // read. Example: {2, 5} with {3, 5} gives 2, then 3, then a single 5.
  out->count = 0;
  int32_t i = 0, j = 0;
  while (i < na || j < nb) {
    int32_t next;
    // The end tests come first so that a finished list is not read past its end.
    if (j >= nb || (i < na && a[i] < b[j])) {
      next = a[i++];
    } else if (i >= na || b[j] < a[i]) {
      next = b[j++];
    } else {
      next = a[i++];
      ++j;
    }
    growable_array_append(out, &next);
  }
}

// A cell's list without changing the grid (riders on several threads read
// it at once): a cell never made lists nothing.
static const int32_t *cell_items(int32_t row, int32_t column, int32_t *count) {
  const growable_array *list = &track.statue_grid[row * OBJECT_GRID_SIDE + column];
  const bool made = list->element_size == static_cast<int32_t>(sizeof(int32_t));
  *count = made ? list->count : 0;
  return made ? growable_array_items<int32_t>(list) : nullptr;
}

// The calling thread's two scratch lists, made on first use.
static growable_array *thread_scratch() {
  growable_array *lists = grid.scratch[step_threads_this_thread() % GRID_SCRATCH_THREADS];
  for (int k = 0; k < 2; ++k)
    if (lists[k].element_size != static_cast<int32_t>(sizeof(int32_t)))
      growable_array_create(&lists[k], sizeof(int32_t), 16);
  return lists;
}

const int32_t *object_grid_candidates(float x, float z, float reach, int32_t *count) {
  *count = 0;
  if (!std::isfinite(x) || !std::isfinite(z)) return nullptr;
  // The first cell stands for the whole grid: while it has not been made, there is nothing to
  // search.
  if (track.statue_grid[0].element_size != static_cast<int32_t>(sizeof(int32_t))) return nullptr;
  float size = grid_terrain_size();
  int32_t x0 = object_grid_cell(x - reach, size), x1 = object_grid_cell(x + reach, size);
  int32_t z0 = object_grid_cell(z - reach, size), z1 = object_grid_cell(z + reach, size);
  int32_t so_far_count = 0;
  const int32_t *so_far = cell_items(z0, x0, &so_far_count);
  if (x0 == x1 && z0 == z1) {
    *count = so_far_count;
    // This pointer leads into the track's own grid, so a later add or rebuild changes what the
    // caller sees.
    return so_far;
  }
  growable_array *scratch = thread_scratch();
  int turn = 0;
  bool skip_first = true;
  for (int32_t row = z0; row <= z1; ++row)
    for (int32_t column = x0; column <= x1; ++column) {
      if (skip_first) {
        skip_first = false;
        continue;
      }
      int32_t cell_count = 0;
      const int32_t *cell = cell_items(row, column, &cell_count);
      growable_array *out = &scratch[turn];
      grid_merge(so_far, so_far_count, cell, cell_count, out);
      so_far = growable_array_items<int32_t>(out);
      so_far_count = out->count;
      // so_far now lies in the list just written, so the next merge must go to the other one. Four
      // cells take three merges, into lists 0, 1 and 0.
      turn ^= 1;
    }
  *count = so_far_count;
  return so_far;
}

void object_grid_scratch_create() {
  for (auto &lists : grid.scratch)
    for (growable_array &list : lists)
      if (list.element_size != static_cast<int32_t>(sizeof(int32_t))) growable_array_create(&list, sizeof(int32_t), 16);
}

void object_grid_scratch_free() {
  for (auto &lists : grid.scratch)
    for (growable_array &list : lists) growable_array_free(&list);
}

void object_orient_on_terrain(float out[3][3], float x, float z, float yaw) {
  if (!(yaw < 3.25f)) {  // also NaN: no turn and no tilt
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) out[r][c] = r == c ? 1.0f : 0.0f;
    return;
  }
  const float x0[3] = {cosf(yaw), 0.0f, -sinf(yaw)};
  float n[3] = {0.0f, 1.0f, 0.0f};
  if (yaw > -2.0f * 3.14159265358979f && world_terrain.heights) {
    float h0 = terrain_height_at(&world_terrain, x, z);
    float hx = terrain_height_at(&world_terrain, x + 1.0f, z);
    float hz = terrain_height_at(&world_terrain, x, z + 1.0f);
    // The step is measured after rounding, since x + 1 may not lie exactly 1 from x in a float
    // when x is large.
    float dx = (x + 1.0f) - x, dz = (z + 1.0f) - z;
    // Normal of the plane through the three heights. A rise of 1 per foot along x alone gives (-1,
    // 1, 0); with yaw 0 the axes become X = (0.71, 0.71, 0) and Z = (0, 0, 1), so the x axis
    // climbs the slope.
    n[0] = -(hx - h0) * dz;
    n[1] = dx * dz;
    n[2] = -(hz - h0) * dx;
  }
  auto normalise = [](float v[3]) {
    float length = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero or overflowed length leaves the vector as it is instead of dividing by it.
    if (length > 0.0f && std::isfinite(length)) {
      v[0] /= length;
      v[1] /= length;
      v[2] /= length;
    }
  };
  normalise(n);
  // Z = X0 x n, X = n x Z, Y = n.
  float Z[3] = {x0[1] * n[2] - x0[2] * n[1], x0[2] * n[0] - x0[0] * n[2], x0[0] * n[1] - x0[1] * n[0]};
  // x0 is level and n may tilt, so their product can be shorter than 1. X needs no such step,
  // being the product of two perpendicular unit vectors.
  normalise(Z);
  float X[3] = {n[1] * Z[2] - n[2] * Z[1], n[2] * Z[0] - n[0] * Z[2], n[0] * Z[1] - n[1] * Z[0]};
  for (int r = 0; r < 3; ++r) {
    out[r][0] = X[r];
    out[r][1] = n[r];
    out[r][2] = Z[r];
  }
}
