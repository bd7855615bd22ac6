// Parametric shapes for the default models, appended to a ".jm" mesh: tubes
// along paths (with round, elliptic or boxy sections and any radius along
// the way, which also makes lathed and extruded forms), rings (tori: tyres,
// rims, discs), blobs (superellipsoids) and curved two-sided panels. Every
// shape takes its texture from one cell of an atlas and, in skinned models,
// its bone weights from a function of the rest position.
#pragma once
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "jm_write.h"

struct v3 {
  float x, y, z;
};
inline v3 operator+(v3 a, v3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline v3 operator-(v3 a, v3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline v3 operator*(v3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline v3 operator*(float s, v3 a) { return a * s; }
inline float dot(v3 a, v3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline v3 cross(v3 a, v3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float length(v3 a) { return std::sqrt(dot(a, a)); }
inline v3 normalised(v3 a) {
  float l = length(a);
  return l > 1e-12f ? a * (1.0f / l) : v3{0, 0, 0};
}
inline v3 lerp(v3 a, v3 b, float t) { return a + (b - a) * t; }
inline v3 mirror_x(v3 a) { return {-a.x, a.y, a.z}; }

// A rectangle of an atlas image in image fractions (left, top, right,
// bottom; rows counted from the top as the image is drawn).
struct atlas_cell {
  float left, top, right, bottom;
};
// Cell k of an n x n grid, k counted along rows from the top left.
atlas_cell atlas_grid_cell(int k, int n);

using weight_fn = std::function<void(v3 rest, float weights[JM_MAX_BONES])>;

// Where shapes go: the mesh, the atlas cell, an offset subtracted from every
// position (the body's own position, so parts are designed in one frame),
// and the weights (none for rigid models).
struct shape_target {
  explicit shape_target(jm_mesh *m) : mesh(m) {}
  jm_mesh *mesh;
  atlas_cell cell{0, 0, 1, 1};
  v3 origin{0, 0, 0};
  weight_fn weights;
  int flip_u = 0;  // mirror the cell across (for left-hand copies of a decal)
};

// A grid of points: rows x columns; columns wrap round when closed. Each row
// has an inside point that the normals face away from. Normals come from
// neighbouring points; triangles are wound counter-clockwise seen along the
// normal. Two-sided grids get a back copy offset by the thickness.
struct shape_grid {
  int rows = 0, columns = 0;
  bool closed = false;       // columns wrap
  bool closed_rows = false;  // rows wrap too (rings)
  std::vector<v3> points;  // row-major
  std::vector<v3> inside;  // per row
  // Quads left out, by column (the quad from column j to j + 1); empty for
  // none. For faces that lie wholly inside another closed part.
  std::vector<char> hidden_columns;
  v3 &at(int r, int c) { return points[static_cast<size_t>(r) * columns + c]; }
};
void shape_emit_grid(shape_target *t, const shape_grid &g, bool two_sided = false, float thickness = 0.01f);

// A section of a tube: half sizes along the path frame's normal and
// binormal, and a superellipse exponent (2 round, larger is boxier).
struct tube_ring {
  v3 centre;
  float across, up;  // half sizes
};
// Tube along a path; `up_hint` fixes the frame's "up" (the second half
// size) at the start; it is carried along the path without twisting. Caps
// close the ends with flat fans.
void shape_tube(shape_target *t, const std::vector<tube_ring> &rings, int segments, float exponent, v3 up_hint,
                bool caps = true);
// Round tube of radii r0..r1 from a to b.
void shape_rod(shape_target *t, v3 a, v3 b, float r0, float r1, int segments, bool caps = true);
// Catmull-Rom curve through control points, `per_span` samples per span.
std::vector<v3> shape_smooth_path(const std::vector<v3> &controls, int per_span);

// Ring round an axis: centre, axis, major radius, section half sizes
// (radial, axial), superellipse exponent; `radial_offset(angle, section
// angle)` adds to the radius (knobs, teeth). Section faces whose two edges
// both lie within `hidden_outer` radians of the section's outermost point
// are left out (a rim's outer side inside its tyre); 0 keeps them all.
void shape_ring(shape_target *t, v3 centre, v3 axis, float major, float radial, float axial, float exponent,
                int around, int section,
                const std::function<float(float angle, float section_angle)> &radial_offset = nullptr,
                float hidden_outer = 0);

// Superellipsoid with half sizes along the given axes (x, y, z of the blob),
// exponent as above.
void shape_blob(shape_target *t, v3 centre, v3 half, float exponent, int around, int rings, v3 ax = {1, 0, 0},
                v3 ay = {0, 1, 0}, v3 az = {0, 0, 1});
// Box with rounded edges (a blob with a high exponent).
void shape_box(shape_target *t, v3 centre, v3 half, v3 ax = {1, 0, 0}, v3 ay = {0, 1, 0}, v3 az = {0, 0, 1});

// Two-sided panel p(u, v) for u, v in 0..1, normals on the front away from
// `inside`; the back copy faces the other way.
void shape_panel(shape_target *t, int rows, int columns, const std::function<v3(float u, float v)> &p, v3 inside,
                 float thickness = 0.012f);
// One-sided panel whose front faces away from `inside` (plates, decals).
void shape_decal(shape_target *t, int rows, int columns, const std::function<v3(float u, float v)> &p, v3 inside);

// Detail of the shapes made from here on: segment counts are scaled by it
// (1 = full; coarser variants of a model are built at less).
void shape_set_detail(float detail);
// A segment count at the current detail, never below `least`.
int shape_count(int full, int least = 3);

// Closed loop through points (a chain, a strap) with a fixed "up" axis;
// sections of half sizes across and up.
void shape_loop(shape_target *t, const std::vector<v3> &points, v3 up, float across, float half_up, int segments,
                float exponent);
