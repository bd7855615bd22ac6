/*
 * Computes the numbers behind contact response and makes no joint itself: soft constraint
 * parameters, wheel stiffness, ground curve lookups, terrain cells and sphere overlap. The
 * penetration ratio m feeds the wheel's spring, damper and rolling-resistance formulas. For
 * terrain, a cell range is found first, then its visiting order, then the triangles of one cell.
 * Nothing is kept between calls; results leave through return values and the caller's arrays.
 */
#include "sim/contacts.h"

#include <cmath>

#include "sim/sim_math.h"
#include "sim/sim_step.h"
#include "world/terrain.h"

int contact_soft_erp_cfm(double kp, double kd, double *erp, double *cfm) {
  double den = SIM_DT * kp + kd;
  // The negated comparison also catches NaN. An infinite kp would otherwise give cfm 0 and erp
  // infinity times 0, which is NaN.
  if (!(den > 0) || !std::isfinite(den)) {
    *erp = 0;
    *cfm = 0;
    return 0;
  }
  *cfm = 1.0 / den;
  *erp = SIM_DT * kp * *cfm;
  return 1;
}

float contact_wheel_penetration(float depth, float tube_radius) {
  if (!(tube_radius > 0)) return 1.0f;
  float m = depth / tube_radius;
  return m < 1.0f ? m : 1.0f;
}

// The cube keeps a light touch soft: m = 0.5 gives 4000, m = 1 gives 25000.
float contact_wheel_spring(float m) { return 1000.0f + 24000.0f * m * m * m; }
float contact_wheel_damper(float m) { return 200.0f + 2300.0f * m * m * m; }

float contact_friction_at(const friction_curve *curve, float v2) {
  const float *p = curve->speeds;
  const float *q = curve->values;
  // Stops at the first point faster than the sliding speed, or at a speed of 0, which ends a curve
  // shorter than the array.
  int i = 0;
  while (i < GROUND_CURVE_POINTS && !(p[i] == 0.0f || v2 < p[i] * p[i])) i++;
  if (i == 0) return q[0];
  if (i == GROUND_CURVE_POINTS || p[i] == 0.0f) return q[i - 1];
  float a = p[i - 1] * p[i - 1];
  float b = p[i] * p[i];
  // With points at speeds 2 and 4 and v2 = 10, a = 4, b = 16 and f = 0.5.
  float f = b > a ? sim_clampf((v2 - a) / (b - a), 0.0f, 1.0f) : 1.0f;
  return q[i - 1] + (q[i] - q[i - 1]) * f;
}

void contact_roll_resist_at(const roll_resist_curve *curve, float s, float out[2]) {
  const float *p = curve->speeds;
  int i = 0;
  while (i < GROUND_CURVE_POINTS && !(p[i] == 0.0f || s < p[i])) i++;
  if (i == 0 || i == GROUND_CURVE_POINTS || p[i] == 0.0f) {
    int k = i == 0 ? 0 : i - 1;
    out[0] = curve->values[k][0];
    out[1] = curve->values[k][1];
    return;
  }
  float f = p[i] > p[i - 1] ? sim_clampf((s - p[i - 1]) / (p[i] - p[i - 1]), 0.0f, 1.0f) : 1.0f;
  for (int h = 0; h < 2; h++) {
    float lo = curve->values[i - 1][h];
    out[h] = lo + (curve->values[i][h] - lo) * f;
  }
}

float contact_along_ground(const float vel[3], const float normal[3], float u[3]) {
  float vn = vel[0] * normal[0] + vel[1] * normal[1] + vel[2] * normal[2];
  for (int k = 0; k < 3; k++) u[k] = vel[k] - normal[k] * vn;
  return std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
}

void contact_roll_resist_force(float force[3], const float values[2], float m, const float vel[3],
                               const float normal[3]) {
  float u[3];
  float s = contact_along_ground(vel, normal, u);
  float f = values[0] + (values[1] - values[0]) * m;
  // Below 1 ft/s u is not normalised, which avoids dividing by a tiny speed: f = 10 gives 5 at s =
  // 0.5 and 10 at s = 4.
  float scale = s > 1.0f ? -f / s : -f;
  for (int k = 0; k < 3; k++) force[k] = u[k] * scale;
}

int contact_cell_range(float c, float e, float inv_g, int32_t *lo, int32_t *hi) {
  // Centre 10, reach 1.5 and inv_g 0.5 give 4.25 and 5.75, so the range is [4, 6).
  float a = std::floor((c - e) * inv_g);
  float b = std::ceil((c + e) * inv_g);
  // Beyond 2^24 a float no longer holds every integer and the conversion to
  // int may be undefined; NaN fails every comparison.
  const float limit = 16777216.0f;
  if (!(a >= -limit && a <= limit && b >= -limit && b <= limit)) return 0;
  if (b - a > (float)CONTACT_MAX_CELL_SPAN) return 0;
  *lo = (int32_t)a;
  *hi = (int32_t)b;
  return 1;
}

int32_t contact_cell_visit(int32_t lo, int32_t hi, int32_t k) {
  int32_t n = hi - lo;
  // For [4, 9) mid is 6 and k = 0 to 4 visits 6, 7, 5, 8, 4. k must stay within 0 to n - 1 or the
  // result leaves the range.
  int32_t mid = lo + (n - 1) / 2;
  return (k % 2 == 0) ? mid - k / 2 : mid + 1 + k / 2;
}

void contact_condition_normal(float n[3]) {
  if (n[1] < 0.0f) {
    // A sideways part at least 1/32 long still gives a usable direction, so only the downward part
    // is dropped.
    if (n[0] * n[0] + n[2] * n[2] >= 1.0f / 1024.0f) {
      n[1] = 0.0f;
    } else {
      n[0] = 0.0f;
      n[1] = 1.0f;
      n[2] = 0.0f;
    }
  }
  float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (!(l > 0.0f) || !std::isfinite(l)) {
    n[0] = 0.0f;
    n[1] = 1.0f;
    n[2] = 0.0f;
    return;
  }
  for (int k = 0; k < 3; k++) n[k] /= l;
}

int contact_ground_type_at(const terrain_state *terrain, float x, float z) {
  if (!terrain->tile_map || !(terrain->cell_spacing > 0)) return 0;
  int32_t tiles = (int32_t)1 << terrain->grid_exponent;
  float top = (float)(tiles - 1);
  // A tile is two height cells wide: with spacing 1, x = 5 becomes 2.5 and falls in tile 2.
  float scale = 0.5f / terrain->cell_spacing;
  float fx = x * scale, fz = z * scale;
  // NaN goes to tile 0 (every comparison with it fails).
  fx = fx > 0.0f ? (fx < top ? fx : top) : 0.0f;
  fz = fz > 0.0f ? (fz < top ? fz : top) : 0.0f;
  return terrain->tile_map[(int32_t)fz * tiles + (int32_t)fx];
}

void contact_cell_triangles(const terrain_state *terrain, int32_t i, int32_t j, float tri_a[3][3],
                            float tri_b[3][3]) {
  const int32_t S = terrain->grid_size;
  const float g = terrain->cell_spacing;
  auto vertex = [&](float out[3], int32_t a, int32_t b) {
    // Only the height lookup is clamped; x and z keep the true index, so the edge heights carry on
    // outward instead of collapsing onto the border.
    int32_t ca = a < 0 ? 0 : (a > S - 1 ? S - 1 : a);
    int32_t cb = b < 0 ? 0 : (b > S - 1 ? S - 1 : b);
    out[0] = (float)a * g;
    out[1] = terrain->heights[(int64_t)cb * S + ca];
    out[2] = (float)b * g;
  };
  // The diagonal alternates like a checkerboard: it joins (i, j) to (i+1, j+1) when i + j is even,
  // and the other two corners when odd.
  int32_t s = ((i ^ j) & 1) == 0 ? 1 : 0;
  vertex(tri_a[0], i, j);
  vertex(tri_a[1], i, j + 1);
  vertex(tri_a[2], i + 1, j + s);
  vertex(tri_b[0], i + 1, j + 1);
  vertex(tri_b[1], i + 1, j);
  vertex(tri_b[2], i, j + 1 - s);
}

int contact_sphere_pair_geometry(const float c1[3], float r1, const float c2[3], float r2, float point[3],
                                 float normal[3], float *depth) {
  float d[3], d2;
  if (!contact_spheres_overlap(c1, r1, c2, r2, d, &d2)) return 0;
  float sum = r1 + r2;
  float r = std::sqrt(d2);
  *depth = sum - r;
  if (r > 0.0f) {
    for (int k = 0; k < 3; k++) normal[k] = d[k] / r;
  } else {
    // Coincident centres give no direction; push straight up.
    normal[0] = 0.0f;
    normal[1] = 1.0f;
    normal[2] = 0.0f;
  }
  // Radii 2 and 1 at distance 2.5 overlap from 1.5 to 2 along the normal; the depth is 0.5 and the
  // point lies at 1.75.
  float along = r1 - *depth * 0.5f;
  for (int k = 0; k < 3; k++) point[k] = c1[k] + normal[k] * along;
  return 1;
}
