// The height brushes: Raise, Lower, Smooth, Smudge and the four gradient
// tools share one footprint (a circle, or a capsule from the previous
// application's point) with a full-strength core and a smoothstep rim; every
// point moves from its reference height toward the tool's target and only
// ever further from it within a stroke. Snap flattens one coarse cell onto a
// coarser level of the grid. What a brush touches is reshaded.
#include <cmath>
#include <cstdlib>

#include "core/xmalloc.h"
#include "editor/editor.h"
#include "editor/editor_math.h"
#include "world/ground_shade.h"
#include "world/terrain.h"
#include "world/track.h"

namespace {

// Every height the brushes change goes through here. The terrain's minimum and maximum only widen:
// lowering the highest point leaves max_height where it was, so the pair encloses the heights but
// need not be exact.
void write_height(terrain_state *terrain, size_t index, float value) {
  if (terrain->editing_locked) return;
  terrain->edited = 1;
  if (value > terrain->max_height) terrain->max_height = value;
  if (value < terrain->min_height) terrain->min_height = value;
  terrain->heights[index] = value;
}

// Runs once after all heights of an application are written, because the reshading has to see the
// finished surface.
void finish_application(terrain_state *terrain, int32_t x0, int32_t z0, int32_t x1, int32_t z1) {
  editor_state.dirty = 1;
  editor_state.status_text = "Update needed!";
  ground_reshade(terrain, &track.lighting, x0, z0, x1, z1);
  ++terrain->edit_generation;
}

// Row prefix sums of the reference heights over the rows and columns the
// smoothing discs of a box reach (indexes clamped to the grid's edge, so
// edge points count again), so that a disc row's sum is one subtraction.
struct smooth_sums {
  int32_t radius = 1;           // R
  int32_t half_width[1024];     // hw(j), j = 0 .. R - 1
  double divisor = 0;
  int32_t first_row = 0, first_column = 0, columns = 0;  // columns + 1 prefix entries per row
  double *prefix = nullptr;

  void build(const terrain_state *terrain, const float *reference, int32_t x0, int32_t z0, int32_t x1, int32_t z1,
             float strength) {
    // The strength is clamped as a float first, so the conversion to an integer cannot overflow;
    // the upper bound of 1024 also matches the size of half_width.
    radius = editor_clamp(static_cast<int32_t>(editor_clamp(std::trunc(strength), 1.0f, 1024.0f)), 1, 1024);
    divisor = 0;
    for (int32_t j = 0; j < radius; ++j) {
      half_width[j] = static_cast<int32_t>(std::sqrt(static_cast<double>(radius) * radius - static_cast<double>(j) * j));
      // The divisor is the number of points in the disc; rows other than the middle one count
      // twice, for j and -j. For R = 3 the half widths are 3, 2, 2, giving 7 + 10 + 10 = 27.
      divisor += (j == 0 ? 1 : 2) * (2.0 * half_width[j] + 1);
    }
    const int32_t last = terrain->grid_size - 1, side = terrain->grid_size;
    first_row = z0 - (radius - 1);
    const int32_t rows = (z1 - z0 + 1) + 2 * (radius - 1);
    // The middle row reaches R columns to each side but the disc only R - 1 rows up and down,
    // hence the different margins.
    first_column = x0 - radius;
    columns = (x1 - x0 + 1) + 2 * radius;
    prefix = static_cast<double *>(xmalloc_array(static_cast<size_t>(rows) * (columns + 1), sizeof(double)));
    for (int32_t r = 0; r < rows; ++r) {
      const int32_t row = editor_clamp(first_row + r, 0, last);
      double *p = prefix + static_cast<size_t>(r) * (columns + 1);
      // Entry m holds the sum of the first m columns; the leading 0 lets a span that starts at the
      // first column be subtracted like the others.
      p[0] = 0;
      for (int32_t m = 0; m < columns; ++m)
        p[m + 1] = p[m] + reference[static_cast<size_t>(row) * side + editor_clamp(first_column + m, 0, last)];
    }
  }
  // Valid only for points inside the box given to build; others would index outside the prefix
  // table.
  float mean(int32_t x, int32_t z) const {
    double sum = 0;
    for (int32_t j = -(radius - 1); j <= radius - 1; ++j) {
      const int32_t w = half_width[j < 0 ? -j : j];
      const double *p = prefix + static_cast<size_t>(z + j - first_row) * (columns + 1);
      // With first_column 5, x 10 and w 2 this is p[8] - p[3], the sum over columns 8 to 12.
      sum += p[x + w - first_column + 1] - p[x - w - first_column];
    }
    return static_cast<float>(sum / divisor);
  }
  // For tools other than Smooth the table stays null, which free accepts. The struct owns the
  // table, so a copy would free it twice.
  ~smooth_sums() { free(prefix); }
};

}  // namespace

void editor_brush_apply(float wx, float wz) {
  editor_state_record &e = editor_state;
  terrain_state *terrain = e.terrain;
  if (!e.open || !terrain || !terrain->heights || !e.reference_heights) return;
  if (!std::isfinite(wx) || !std::isfinite(wz)) return;
  const int32_t tool = e.current_tool;
  const float k = editor_view_pixel_size();
  const float r = static_cast<float>(editor_panel.radius.value) * k;
  const float rf = static_cast<float>(editor_panel.focus.value) * r;
  const float strength = std::exp2(static_cast<float>(editor_panel.strength.value));
  const float c = terrain->cell_spacing;
  const int32_t side = terrain->grid_size, last = side - 1;

  if (tool == EDITOR_SMUDGE) {
    const float vx = e.smudge_anchor[0] - wx, vz = e.smudge_anchor[1] - wz;
    const float length2 = vx * vx + vz * vz;
    // Moves of less than one unit are dropped before locked_point changes, so small pointer steps
    // add up until they count.
    if (length2 < 1.0f) return;
    const float length = std::sqrt(length2);
    // The anchor trails the brush at a distance of one unit: from anchor (0, 0) with the brush at
    // (10, 0), it moves to (9, 0).
    e.smudge_anchor[0] = wx + vx / length;
    e.smudge_anchor[1] = wz + vz / length;
  }

  // A negative first coordinate means there is no previous point; the capsule then shrinks to a
  // circle around W.
  const float lx = e.locked_point[0] >= 0 ? e.locked_point[0] : wx;
  const float lz = e.locked_point[0] >= 0 ? e.locked_point[1] : wz;
  e.locked_point[0] = wx;
  e.locked_point[1] = wz;
  const float dx = wx - lx, dz = wz - lz, d2 = dx * dx + dz * dz;

  // The box is rounded outward to whole grid points: with spacing 4, radius 5 and W at x = 10, it
  // runs from column 1 to column 4.
  const int32_t x0 = editor_grid_index(std::floor((std::fmin(lx, wx) - r) / c), last);
  const int32_t x1 = editor_grid_index(std::ceil((std::fmax(lx, wx) + r) / c), last);
  const int32_t z0 = editor_grid_index(std::floor((std::fmin(lz, wz) - r) / c), last);
  const int32_t z1 = editor_grid_index(std::ceil((std::fmax(lz, wz) + r) / c), last);

  smooth_sums smooth;
  if (tool == EDITOR_SMOOTH) smooth.build(terrain, e.reference_heights, x0, z0, x1, z1, strength);
  float ex = 0, ez = 0;
  // This is the direction from the brush back to the anchor, along which heights are sampled. The
  // step above has just put the anchor one unit away, so the length is not zero.
  if (tool == EDITOR_SMUDGE) {
    const float vx = e.smudge_anchor[0] - wx, vz = e.smudge_anchor[1] - wz;
    const float length = editor_length(vx, vz);
    ex = vx / length;
    ez = vz / length;
  }
  const int32_t submode = editor_panel.submode.current;
  const bool gradient_tool = tool >= EDITOR_LINEAR_PAINT && tool <= EDITOR_RADIAL_ADD;
  const float part = strength < 1.0f ? strength : 1.0f;

  for (int32_t z = z0; z <= z1; ++z)
    for (int32_t x = x0; x <= x1; ++x) {
      const float px = static_cast<float>(x) * c, pz = static_cast<float>(z) * c;
      // t is the point's projection on the stroke, scaled by d2: 0 at the previous point and d2 at
      // W. Without movement both are 0 and the first branch takes it, so the division by d2 is
      // reached only when d2 is positive.
      const float t = dx * (px - lx) + dz * (pz - lz);
      float distance;
      if (t >= d2)
        distance = editor_length(px - wx, pz - wz);
      else if (t <= 0)
        distance = editor_length(px - lx, pz - lz);
      else
        distance = editor_length(px - (lx + dx * t / d2), pz - (lz + dz * t / d2));
      if (!(distance < r)) continue;
      float weight = 1.0f;
      if (!(distance < rf)) {
        // u runs from 0 at the core's edge to 1 at the rim, and the weight falls from 1 to 0,
        // passing 0.5 halfway. When the core fills the whole radius this branch is not reached, so
        // r - rf is not zero here.
        const float u = (distance - rf) / (r - rf);
        weight = 1 - 3 * u * u + 2 * u * u * u;
      }
      const size_t index = static_cast<size_t>(z) * side + x;
      const float h = e.reference_heights[index];
      float target = h;
      switch (tool) {
        case EDITOR_RAISE: target = h + strength; break;
        case EDITOR_LOWER: target = h - strength; break;
        case EDITOR_SMOOTH: target = smooth.mean(x, z); break;
        case EDITOR_SMUDGE: {
          float sum = 0;
          int32_t samples = 0;
          // Samples lie half a cell apart over a length of strength cells: strength 2 takes four,
          // at 0, 0.5, 1 and 1.5 cells. Their mean carries the terrain behind the brush along with
          // it.
          for (int32_t m = 0; static_cast<float>(m) * (c / 2) < strength * c; ++m, ++samples) {
            const float s = static_cast<float>(m) * (c / 2);
            sum += editor_world_height_at_level(terrain, terrain->grid_exponent, px + ex * s, pz + ez * s);
          }
          target = samples ? sum / static_cast<float>(samples) : h;
          break;
        }
        case EDITOR_LINEAR_PAINT: target = editor_linear_gradient_height(px, pz); break;
        case EDITOR_LINEAR_ADD: target = h + editor_linear_gradient_height(px, pz); break;
        case EDITOR_RADIAL_PAINT: target = editor_radial_gradient_height(px, pz); break;
        case EDITOR_RADIAL_ADD: target = h + editor_radial_gradient_height(px, pz); break;
        default: break;
      }
      const float v = h + weight * (target - h);
      const float current = terrain->heights[index];
      // Overlapping applications do not add up: with reference 10 and current height 14, a result
      // of 13 is skipped and 15 is written.
      if (std::fabs(v - h) <= std::fabs(current - h)) continue;
      float value = v;
      if (gradient_tool) {
        // A strength below 1 makes the gradient tools approach in steps: from reference 0 toward 8
        // at strength 0.25, successive applications give 2, 4, 6 and 8. fmin and fmax stop the
        // last step at v.
        const float step = (v - h) * part;
        value = step >= 0 ? std::fmin(v, current + step) : std::fmax(v, current + step);
      }
      // The submodes limit against the reference height, not the current one, so a disallowed
      // change brings the point back to its height in the reference.
      if (submode == EDITOR_SUBMODE_RAISE_ONLY && value < h) value = h;
      if (submode == EDITOR_SUBMODE_LOWER_ONLY && value > h) value = h;
      write_height(terrain, index, value);
    }
  finish_application(terrain, x0, z0, x1, z1);
}

void editor_brush_snap(float wx, float wz) {
  editor_state_record &e = editor_state;
  terrain_state *terrain = e.terrain;
  if (!e.open || !terrain || !terrain->heights || !e.reference_heights) return;
  if (!std::isfinite(wx) || !std::isfinite(wz)) return;
  const float strength = std::exp2(static_cast<float>(editor_panel.strength.value));
  const float c = terrain->cell_spacing;
  const int32_t side = terrain->grid_size, last = side - 1;
  // Cells never coarser than level 0.
  int32_t n = 0;
  while (c * std::exp2(static_cast<float>(n)) < strength && n < terrain->grid_exponent) ++n;
  // n is the number of doublings that bring the cell up to the strength, at most grid_exponent:
  // spacing 4 and strength 16 give n = 2 and cells of 4 grid steps.
  const int32_t s = 1 << n;
  auto corner = [&](float w) {
    int32_t cell = editor_grid_index(std::floor(w / c), last);
    // The integer division rounds down to a multiple of s, so the coarse cells always sit on the
    // same lattice: with s = 4, column 7 belongs to the cell starting at 4.
    return editor_clamp(cell / s * s, 0, last);
  };
  const int32_t x0 = corner(wx), z0 = corner(wz);
  const int32_t x1 = editor_clamp(x0 + s, 0, last), z1 = editor_clamp(z0 + s, 0, last);
  // Each doubling of the cell goes one level coarser; n = 0 means the grid's own finest level.
  const int32_t level = terrain->grid_exponent - n;
  for (int32_t z = z0; z <= z1; ++z)
    for (int32_t x = x0; x <= x1; ++x)
      write_height(terrain, static_cast<size_t>(z) * side + x, editor_grid_height_at_level(terrain, level, x, z));
  // The reshaded box is one point wider on each side than the written one, so at the grid's border
  // it passes indexes such as -1 to ground_reshade.
  finish_application(terrain, x0 - 1, z0 - 1, x1 + 1, z1 + 1);
}
