// Terrain level of detail without GL: the incremental per-node error pass,
// the choice of the frame's nodes and the walk that emits their fans.
#include "world/ground_lod.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "world/terrain.h"
#include "world/world_math.h"

int64_t ground_lod_node_index(int32_t level, int32_t x, int32_t z) {
  const int64_t offset = ((static_cast<int64_t>(1) << (2 * level)) - 1) / 3;
  return offset + (static_cast<int64_t>(z) << level) + x;
}

int64_t ground_lod_node_count(int32_t exponent) {
  return ((static_cast<int64_t>(1) << (2 * (exponent + 1))) - 1) / 3;
}

// Floor of v / 2^shift for negative values too (an arithmetic shift).
static int32_t shift_down(int32_t v, int32_t shift) { return v >= 0 ? v >> shift : ~((~v) >> shift); }

// The node's deviation from its two triangles, resumable row by row. The
// saved state is the level, column and row of the node, the next row within
// the triangle, whether the first triangle is done, and the running maximum.
int ground_lod_errors_step(terrain_state *terrain, int32_t budget) {
  if (!terrain->heights || !terrain->node_errors_a || !terrain->node_errors_b) return 1;
  int32_t tag = terrain->lod_pass_working;
  if (tag >= 0) {
    if (tag == terrain->edit_generation) return 1;
    // A new pass starts from the saved position (level N, 0, 0 after a
    // completed one) for the current generation.
    tag = -terrain->edit_generation;
    terrain->lod_pass_working = tag;
  }
  terrain->lod_pass_budget = budget;
  int64_t left = budget;  // 64 bits: the last row of a triangle gives one unit back
  const int32_t n = terrain->grid_exponent, side_points = terrain->grid_size;
  const float field = terrain->field_size, divisor = terrain->detail;
  const float *heights = terrain->heights;
  float *next = terrain->node_errors_b;

  const int32_t saved_level = terrain->lod_pass_level, saved_x = terrain->lod_pass_x, saved_z = terrain->lod_pass_z;
  int resuming = 1;
  for (int32_t level = saved_level; level >= 0; --level) {
    const int32_t nodes = 1 << level, h = (side_points - 1) >> (level + 1), span = 2 * h;
    for (int32_t z = level == saved_level ? saved_z : 0; z < nodes; ++z)
      for (int32_t x = level == saved_level && z == saved_z ? saved_x : 0; x < nodes; ++x) {
        float deviation = resuming ? terrain->lod_pass_accumulator : 0.0f;
        int32_t triangle = resuming ? terrain->lod_pass_second : 0;
        int32_t first_row = resuming ? terrain->lod_pass_row : 0;
        resuming = 0;
        const int32_t x0 = 2 * x * h, x1 = x0 + span, z0 = 2 * z * h, z1 = z0 + span;
        const int differ = ((x ^ z) & 1) != 0;
        for (; triangle < 2; ++triangle, first_row = 0) {
          // Right-angle corner and the directions of its two legs.
          int32_t cx, cz, dx, dz;
          if (differ) {
            cx = triangle ? x1 : x0;
            cz = triangle ? z0 : z1;
          } else {
            cx = triangle ? x1 : x0;
            cz = triangle ? z1 : z0;
          }
          dx = cx == x0 ? 1 : -1;
          dz = cz == z0 ? 1 : -1;
          const float hc = heights[static_cast<size_t>(cz) * side_points + cx];
          const float slope_x = (heights[static_cast<size_t>(cz) * side_points + (cx + dx * span)] - hc) / span;
          const float slope_z = (heights[static_cast<size_t>(cz + dz * span) * side_points + cx] - hc) / span;
          left -= 10;
          for (int32_t m = first_row; m <= span; ++m) {
            const float *row = heights + static_cast<size_t>(cz + dz * m) * side_points;
            const float row_plane = hc + static_cast<float>(m) * slope_z;
            for (int32_t k = 0; k <= span - m; ++k) {
              const float d = fabsf(row[cx + dx * k] - (row_plane + static_cast<float>(k) * slope_x));
              if (d > deviation) deviation = d;
            }
            left -= span - m - 1;
            if (left < 0) {
              terrain->lod_pass_level = level;
              terrain->lod_pass_x = x;
              terrain->lod_pass_z = z;
              terrain->lod_pass_row = m + 1;
              terrain->lod_pass_second = triangle;
              terrain->lod_pass_accumulator = deviation;
              terrain->lod_pass_budget = static_cast<int32_t>(left < INT_MIN ? INT_MIN : left);
              return 0;
            }
          }
        }
        const float half_diagonal = field * ldexpf(1.0f, -level) * 0.70710678f;
        float own = deviation / divisor + half_diagonal;
        own *= own;
        float value = own;
        if (level < n) {
          // Saturation: a node whose finer neighbours subdivide subdivides
          // too, which keeps neighbouring leaves within one level.
          static const int32_t around[8][2] = {{0, -1}, {1, -1}, {2, 0}, {2, 1}, {1, 2}, {0, 2}, {-1, 1}, {-1, 0}};
          const int32_t children = nodes * 2;
          float outside = 0.0f;
          for (const auto &o : around) {
            const int32_t cx = 2 * x + o[0], cz = 2 * z + o[1];
            if (cx < 0 || cz < 0 || cx >= children || cz >= children) continue;
            const float e = next[ground_lod_node_index(level + 1, cx, cz)];
            if (e > outside) outside = e;
          }
          float p = sqrtf(outside) + ldexpf(1.0f, -(level + 1)) * field * 3.1622777f * 0.50048828125f;
          p *= p;
          for (int32_t c = 0; c < 4; ++c) {
            const float e = next[ground_lod_node_index(level + 1, 2 * x + (c & 1), 2 * z + (c >> 1))];
            if (e > p) p = e;
          }
          if (p > value) value = p;
        }
        next[ground_lod_node_index(level, x, z)] = value;
      }
  }
  terrain->lod_pass_working = -tag;
  terrain->lod_pass_level = n;
  terrain->lod_pass_x = terrain->lod_pass_z = 0;
  terrain->lod_pass_row = terrain->lod_pass_second = 0;
  terrain->lod_pass_accumulator = 0.0f;
  terrain->node_errors_b = terrain->node_errors_a;
  terrain->node_errors_a = next;
  return 1;
}

int32_t ground_lod_viewer_cell(float v, float cell_size) {
  float c = floorf(v / cell_size);
  // Far beyond any field; a NaN goes to the lower bound.
  const float limit = 536870912.0f;
  if (!(c > -limit)) c = -limit;
  if (!(c < limit)) c = limit;
  return static_cast<int32_t>(c);
}

int32_t ground_lod_window_origin(int32_t viewer_cell, int32_t t, int32_t exponent) {
  const int32_t level = exponent - t;
  return world_clamp(shift_down(viewer_cell - (1 << t), t + 1) - 1, 0, (1 << level) - 4);
}

static void set_bit(terrain_state *terrain, int64_t node) {
  terrain->node_split_bits[node >> 3] = static_cast<uint8_t>(terrain->node_split_bits[node >> 3] | (1 << (node & 7)));
}

int ground_lod_present(const terrain_state *terrain, int32_t level, int32_t x, int32_t z) {
  const int64_t node = ground_lod_node_index(level, x, z);
  return (terrain->node_split_bits[node >> 3] >> (node & 7)) & 1;
}

void ground_lod_select(terrain_state *terrain, int32_t level, int32_t x, int32_t z) {
  const int32_t h = (terrain->grid_size - 1) >> (level + 1);
  const float g = terrain->cell_spacing;
  const float dx = static_cast<float>((2 * x + 1) * h) * g - terrain->viewer_state[0];
  const float dz = static_cast<float>((2 * z + 1) * h) * g - terrain->viewer_state[2];
  const int64_t node = ground_lod_node_index(level, x, z);
  // Strictly greater: a NaN distance selects nothing.
  if (!(terrain->node_errors_a[node] > dx * dx + dz * dz)) return;
  set_bit(terrain, node);
  if (level == terrain->grid_exponent) return;
  ground_lod_select(terrain, level + 1, 2 * x, 2 * z);
  ground_lod_select(terrain, level + 1, 2 * x + 1, 2 * z);
  ground_lod_select(terrain, level + 1, 2 * x, 2 * z + 1);
  ground_lod_select(terrain, level + 1, 2 * x + 1, 2 * z + 1);
}

void ground_lod_prepare(terrain_state *terrain) {
  const int32_t n = terrain->grid_exponent;
  const float *f = terrain->viewer_state + 3;
  terrain->viewer_cell_x = ground_lod_viewer_cell(terrain->viewer_state[0], terrain->cell_spacing);
  terrain->viewer_cell_z = ground_lod_viewer_cell(terrain->viewer_state[2], terrain->cell_spacing);
  terrain->ground_polygons = 0;
  terrain->view_octant = (f[0] >= 0 ? 1 : 0) | (f[1] >= 0 ? 2 : 0) | (f[2] >= 0 ? 4 : 0);
  memset(terrain->node_split_bits, 0, static_cast<size_t>((ground_lod_node_count(n) + 7) / 8));
  // Every node down to one leaf per 128-cell tile.
  const int64_t forced = ground_lod_node_index(n - 5, 0, 0) + 1;
  for (int64_t node = 0; node < forced; ++node) set_bit(terrain, node);
  // The texture windows: near the viewer the mesh is at least as fine as
  // the finest window's cells, with a ring of nodes of each level between a
  // finer window and a coarser one whose edges coincide.
  int32_t before_x0 = -1, before_x1 = -1, before_z0 = -1, before_z1 = -1;
  for (int32_t level = n; level >= 1; --level) {
    const int32_t t = n - level, nodes = 1 << level;
    const int32_t ox = ground_lod_window_origin(terrain->viewer_cell_x, t, n);
    const int32_t oz = ground_lod_window_origin(terrain->viewer_cell_z, t, n);
    int32_t x0 = 2 * ox == before_x0 ? ox - 1 : ox, z0 = 2 * oz == before_z0 ? oz - 1 : oz;
    int32_t x1 = 2 * (ox + 4) == before_x1 ? ox + 5 : ox + 4, z1 = 2 * (oz + 4) == before_z1 ? oz + 5 : oz + 4;
    x0 = x0 < 0 ? 0 : x0;
    z0 = z0 < 0 ? 0 : z0;
    x1 = x1 > nodes ? nodes : x1;
    z1 = z1 > nodes ? nodes : z1;
    for (int32_t z = z0; z < z1; ++z)
      for (int32_t x = x0; x < x1; ++x) set_bit(terrain, ground_lod_node_index(level, x, z));
    before_x0 = x0;
    before_x1 = x1;
    before_z0 = z0;
    before_z1 = z1;
  }
  ground_lod_select(terrain, 0, 0, 0);
}

static const int32_t rim[8][2] = {{0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}};

void ground_lod_fan(terrain_state *terrain, int32_t level, int32_t x, int32_t z, int32_t first, int32_t count,
                    const ground_fan_sink *sink) {
  if (count < 1) return;
  const int32_t h = (terrain->grid_size - 1) >> (level + 1), nodes = 1 << level;
  ground_fan fan;
  fan.level = level;
  fan.x = x;
  fan.z = z;
  fan.points[0][0] = (2 * x + 1) * h;
  fan.points[0][1] = (2 * z + 1) * h;
  fan.count = 1;
  for (int32_t k = 0; k < count && fan.count < 10; ++k) {
    const int32_t *d = rim[(first + k) & 7];
    if (!d[0] || !d[1]) {
      // An edge midpoint exists only where the neighbour across the edge is
      // as fine or finer (or there is no neighbour).
      const int32_t nx = x + d[0], nz = z + d[1];
      if (nx >= 0 && nz >= 0 && nx < nodes && nz < nodes && !ground_lod_present(terrain, level, nx, nz)) continue;
    }
    fan.points[fan.count][0] = (2 * x + 1 + d[0]) * h;
    fan.points[fan.count][1] = (2 * z + 1 + d[1]) * h;
    ++fan.count;
    ++terrain->ground_polygons;
  }
  sink->fan(sink->context, &fan);
}

void ground_lod_draw_node(terrain_state *terrain, int32_t level, int32_t x, int32_t z, const ground_fan_sink *sink) {
  const int32_t h = (terrain->grid_size - 1) >> (level + 1);
  const float g = terrain->cell_spacing;
  const int32_t octant = terrain->view_octant;
  const float *viewer = terrain->viewer_state, *forward = terrain->viewer_state + 3;
  // The corner farthest along the view: behind the viewer, all of it is.
  const float cx = static_cast<float>((octant & 1 ? 2 * x + 2 : 2 * x) * h) * g;
  const float cy = octant & 2 ? terrain->max_height : terrain->min_height;
  const float cz = static_cast<float>((octant & 4 ? 2 * z + 2 : 2 * z) * h) * g;
  if ((cx - viewer[0]) * forward[0] + (cy - viewer[1]) * forward[1] + (cz - viewer[2]) * forward[2] < 0) return;
  if (level == terrain->grid_exponent) {
    ground_lod_fan(terrain, level, x, z, 1, 9, sink);
    return;
  }
  static const int32_t order[4][4] = {{0, 1, 2, 3}, {1, 3, 0, 2}, {2, 0, 3, 1}, {3, 2, 1, 0}};
  static const int32_t rim_start[4] = {0, 6, 2, 4};
  const int32_t quadrant =
      (terrain->viewer_cell_x >= (2 * x + 1) * h ? 1 : 0) + (terrain->viewer_cell_z >= (2 * z + 1) * h ? 2 : 0);
  const int32_t *c = order[quadrant];
  int32_t present = 0;
  for (int32_t k = 0; k < 4; ++k)
    if (ground_lod_present(terrain, level + 1, 2 * x + (c[k] & 1), 2 * z + (c[k] >> 1))) present |= 1 << k;
  const int32_t s = rim_start[quadrant];
  auto child = [&](int32_t k) {
    ground_lod_draw_node(terrain, level + 1, 2 * x + (c[k] & 1), 2 * z + (c[k] >> 1), sink);
  };
  auto child_if = [&](int32_t k) {
    if (present & (1 << k)) child(k);
  };
  auto fan = [&](int32_t first, int32_t count) { ground_lod_fan(terrain, level, x, z, first, count, sink); };
  switch (present) {
    case 0:
      fan(1, 9);
      return;
    case 15:
      child(3);
      child(2);
      child(1);
      child(0);
      return;
    case 2:
      fan(s + 3, 4);
      child(1);
      fan(s, 4);
      return;
    case 4:
      fan(s + 4, 4);
      child(2);
      fan(s + 7, 4);
      return;
    case 6:
      fan(s + 4, 3);
      child(1);
      child(2);
      fan(s, 3);
      return;
    case 9:
      child(3);
      fan(s + 6, 3);
      fan(s + 2, 3);
      child(0);
      return;
    default:
      break;
  }
  // The rest: one fan around the missing quadrants, children farthest first.
  static const int32_t shape[16][2] = {{0, 0}, {2, 7}, {0, 0}, {2, 5}, {0, 0}, {4, 5}, {0, 0}, {4, 3},
                                       {6, 7}, {0, 0}, {0, 5}, {2, 3}, {6, 5}, {6, 3}, {0, 3}, {0, 0}};
  if (present < 8) {  // 1, 3, 5, 7: the nearest child is there, the farthest not
    fan(s + shape[present][0], shape[present][1]);
    child_if(2);
    child_if(1);
    child(0);
  } else {
    child_if(3);
    child_if(2);
    child_if(1);
    fan(s + shape[present][0], shape[present][1]);
    child_if(0);
  }
}

void ground_lod_advance_stamp(terrain_state *terrain) {
  terrain->frame_stamp = terrain->frame_stamp >= INT_MAX || terrain->frame_stamp < 0 ? 1 : terrain->frame_stamp + 1;
}
