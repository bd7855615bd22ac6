/*
 * Turns simple descriptions of solids and sheets into textured, optionally bone-weighted triangles
 * appended to a target's mesh. Tubes, rings, blobs, panels, decals and loops are first sampled as
 * a grid of points with an inside point for each row; shape_emit_grid then derives normals,
 * repeats seams and adds the triangles, while tubes add their end caps themselves. Winding is
 * settled last, from the vertex normals, so the sampling code need not care about orientation. A
 * file-wide detail scale thins or refines the round shapes, and has to be set before they are
 * built.
 */
#include "shapes.h"

#include <algorithm>

namespace {

// Shared by every shape_count call; changing it affects later shapes, not those already in a mesh.
float detail_scale = 1;

// Signed power that bends a circle into a superellipse: exponent 2 leaves it round, larger ones
// make it squarer. At 45 degrees 0.707 becomes 0.87 with exponent 5. The sign is put back
// afterwards, because a fractional power of a negative number is NaN.
float super(float c, float exponent) {
  const float m = std::pow(std::fabs(c), 2.0f / exponent);
  return c < 0 ? -m : m;
}

jm_vertex make_vertex(const shape_target *t, v3 p, v3 n, float su, float sv) {
  jm_vertex v{};
  const v3 q = p - t->origin;
  v.position[0] = q.x;
  v.position[1] = q.y;
  v.position[2] = q.z;
  v.normal[0] = n.x;
  v.normal[1] = n.y;
  v.normal[2] = n.z;
  // Mirrored before the mapping into the cell, so the picture flips in place and does not move to
  // another cell.
  if (t->flip_u) su = 1 - su;
  const atlas_cell &c = t->cell;
  // Keeps 4% clear on either side of the cell, so that filtering does not pull in the neighbours'
  // colours. The first cell of a 4 by 4 sheet gives u from 0.01 to 0.24.
  const float u = c.left + (c.right - c.left) * (0.04f + 0.92f * su);
  const float row = c.top + (c.bottom - c.top) * (0.04f + 0.92f * sv);
  v.uv[0] = u;
  v.uv[1] = 1 - row;  // the file counts v up from the bottom
  // Weights are taken at p, before the origin is subtracted, so weight functions work in the
  // builder's coordinates and not in the stored ones.
  if (t->weights) t->weights(p, v.weights);
  return v;
}

// Adds triangle a, b, c wound to face along the vertices' normals; drops
// triangles without area.
void add_triangle(jm_mesh *m, int32_t a, int32_t b, int32_t c) {
  const jm_vertex &A = m->vertices[a], &B = m->vertices[b], &C = m->vertices[c];
  const v3 pa{A.position[0], A.position[1], A.position[2]}, pb{B.position[0], B.position[1], B.position[2]},
      pc{C.position[0], C.position[1], C.position[2]};
  const v3 face = cross(pb - pa, pc - pa);
  // The cross product is twice the area, and this compares its square, so the limit is an area of
  // about 5e-8. Quads that shrink to a point or an edge lose their empty halves here.
  if (dot(face, face) < 1e-14f) return;
  const v3 n{A.normal[0] + B.normal[0] + C.normal[0], A.normal[1] + B.normal[1] + C.normal[1],
             A.normal[2] + B.normal[2] + C.normal[2]};
  // Callers may pass the corners in either order, but the vertex normals must already be right.
  if (dot(face, n) >= 0) {
    m->triangles.push_back({a, b, c});
  } else {
    m->triangles.push_back({a, c, b});
  }
}

// Removes the vertices from `first_vertex` on that no triangle from
// `first_triangle` on uses, renumbering those triangles.
void drop_unused_vertices(jm_mesh *m, int32_t first_vertex, size_t first_triangle) {
  // Expects the new triangles to use vertices from first_vertex on, and older triangles to use
  // none of them, since those are not renumbered. In index, -1 means unused and 0 used, until the
  // new number replaces it.
  const size_t n = m->vertices.size() - static_cast<size_t>(first_vertex);
  std::vector<int32_t> index(n, -1);
  for (size_t k = first_triangle; k < m->triangles.size(); ++k)
    for (int32_t v : m->triangles[k]) index[static_cast<size_t>(v - first_vertex)] = 0;
  int32_t next = first_vertex;
  for (size_t k = 0; k < n; ++k)
    if (index[k] == 0) {
      // Compacting in place works because next cannot overtake the vertex being read. If of 10, 11
      // and 12 only 11 is unused, 12 moves to 11 and the mesh ends at 12 vertices.
      m->vertices[static_cast<size_t>(next)] = m->vertices[static_cast<size_t>(first_vertex) + k];
      index[k] = next++;
    }
  m->vertices.resize(static_cast<size_t>(next));
  for (size_t k = first_triangle; k < m->triangles.size(); ++k)
    for (int32_t &v : m->triangles[k]) v = index[static_cast<size_t>(v - first_vertex)];
}

}  // namespace

void shape_set_detail(float detail) { detail_scale = detail; }

// Scales a count but keeps it from falling below least, unless the caller asked for fewer to begin
// with. At scale 0.25, 28 gives 7 and 12 with least 4 gives 4; 3 with least 4 stays 3 at scale 1.
int shape_count(int full, int least) {
  const int n = static_cast<int>(std::lround(full * detail_scale));
  return n < least ? (full < least ? full : least) : n;
}

// Cells count left to right and then down, with top measured from the upper edge: cell 5 of a 4 by
// 4 sheet starts at left 0.25, top 0.25.
atlas_cell atlas_grid_cell(int k, int n) {
  const float s = 1.0f / static_cast<float>(n);
  const int col = k % n, row = k / n;
  return {col * s, row * s, (col + 1) * s, (row + 1) * s};
}

// Needs rows * columns points and one inside point for each row. Closed directions wrap round;
// open ones end at their edge.
void shape_emit_grid(shape_target *t, const shape_grid &g, bool two_sided, float thickness) {
  const int R = g.rows, C = g.columns;
  if (R < 2 || C < 2) return;
  v3 centroid{0, 0, 0};
  for (const v3 &p : g.points) centroid = centroid + p;
  centroid = centroid * (1.0f / static_cast<float>(g.points.size()));
  auto P = [&](int r, int c) { return g.points[static_cast<size_t>(r) * C + c]; };
  std::vector<v3> normals(g.points.size());
  for (int r = 0; r < R; ++r)
    for (int c = 0; c < C; ++c) {
      // Normals come from the neighbours on both sides. At an open edge the missing neighbour is
      // the point itself, which leaves a one-sided difference.
      const int c0 = g.closed ? (c + C - 1) % C : std::max(c - 1, 0), c1 = g.closed ? (c + 1) % C : std::min(c + 1, C - 1);
      const int r0 = g.closed_rows ? (r + R - 1) % R : std::max(r - 1, 0),
                r1 = g.closed_rows ? (r + 1) % R : std::min(r + 1, R - 1);
      v3 n = cross(P(r, c1) - P(r, c0), P(r1, c) - P(r0, c));
      const v3 p = P(r, c);
      v3 out = p - g.inside[r];
      // A ring of radius zero lies on its own inside point and has no cross product either. Its
      // normal then points away from the middle of the whole grid.
      if (dot(out, out) < 1e-10f) out = p - centroid;
      if (dot(n, n) < 1e-14f) n = out;
      n = normalised(n);
      if (dot(n, out) < 0) n = n * -1.0f;
      normals[static_cast<size_t>(r) * C + c] = n;
    }
  // A closed direction gets its first line again at the end, with the same position but texture
  // coordinate 1 instead of 0. A tube of 14 segments thus has 15 columns; sharing the first would
  // squeeze the whole picture backwards into the last segment.
  const int rows_out = g.closed_rows ? R + 1 : R, cols_out = g.closed ? C + 1 : C;
  for (int side = 0; side < (two_sided ? 2 : 1); ++side) {
    const int32_t base = static_cast<int32_t>(t->mesh->vertices.size());
    for (int r = 0; r < rows_out; ++r)
      for (int j = 0; j < cols_out; ++j) {
        const int rr = r % R, c = j % C;
        v3 p = P(rr, c), n = normals[static_cast<size_t>(rr) * C + c];
        if (side == 1) {
          p = p - n * thickness;
          n = n * -1.0f;
        }
        jm_add_vertex(t->mesh, make_vertex(t, p, n, static_cast<float>(j) / (cols_out - 1),
                                           static_cast<float>(r) / (rows_out - 1)));
      }
    const size_t first_triangle = t->mesh->triangles.size();
    for (int r = 0; r + 1 < rows_out; ++r)
      for (int j = 0; j + 1 < cols_out; ++j) {
        if (!g.hidden_columns.empty() && g.hidden_columns[j % C]) continue;
        const int32_t a = base + r * cols_out + j, b = a + 1, c = a + cols_out + 1, d = a + cols_out;
        add_triangle(t->mesh, a, b, c);
        add_triangle(t->mesh, a, c, d);
      }
    // Has to run for each side separately, while its vertices are still the last in the mesh.
    if (!g.hidden_columns.empty()) drop_unused_vertices(t->mesh, base, first_triangle);
  }
}

// Catmull-Rom curve through all the given points. Each span yields per_span points starting at its
// first key, and the final key is added once: 4 keys at 3 per span give 10 points. At the ends the
// missing neighbour is replaced by the end point itself.
std::vector<v3> shape_smooth_path(const std::vector<v3> &k, int per_span) {
  per_span = shape_count(per_span, 1);
  std::vector<v3> out;
  const int n = static_cast<int>(k.size());
  if (n < 2) return k;
  for (int i = 0; i + 1 < n; ++i) {
    const v3 p0 = k[std::max(i - 1, 0)], p1 = k[i], p2 = k[i + 1], p3 = k[std::min(i + 2, n - 1)];
    for (int s = 0; s < per_span; ++s) {
      const float t = static_cast<float>(s) / per_span, t2 = t * t, t3 = t2 * t;
      out.push_back(0.5f * ((2 * p1) + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2 +
                            (3 * p1 - p0 - 3 * p2 + p3) * t3));
    }
  }
  out.push_back(k.back());
  return out;
}

void shape_tube(shape_target *t, const std::vector<tube_ring> &rings, int segments, float exponent, v3 up_hint,
                bool caps) {
  const int n = static_cast<int>(rings.size());
  segments = shape_count(segments, 4);
  if (n < 2 || segments < 3) return;
  shape_grid g;
  g.rows = n;
  g.columns = segments;
  g.closed = true;
  g.points.resize(static_cast<size_t>(n) * segments);
  g.inside.resize(n);
  v3 up = up_hint, first_t{0, 0, 0}, last_t{0, 0, 0};
  for (int k = 0; k < n; ++k) {
    const v3 tangent = normalised(rings[std::min(k + 1, n - 1)].centre - rings[std::max(k - 1, 0)].centre);
    if (k == 0) first_t = tangent;
    last_t = tangent;
    // The up direction is carried from ring to ring and made square to the new tangent, so the
    // section does not twist suddenly along a bend. If the hint lies along the tube nothing is
    // left of it, and an axis well away from the tangent takes over.
    v3 u = normalised(up - tangent * dot(up, tangent));
    if (dot(u, u) < 0.5f) u = normalised(cross(tangent, std::fabs(tangent.x) < 0.9f ? v3{1, 0, 0} : v3{0, 1, 0}));
    up = u;
    const v3 across = normalised(cross(u, tangent));
    g.inside[k] = rings[k].centre;
    for (int s = 0; s < segments; ++s) {
      const float a = 6.2831853f * s / segments;
      g.at(k, s) = rings[k].centre + across * (rings[k].across * super(std::cos(a), exponent)) +
                   u * (rings[k].up * super(std::sin(a), exponent));
    }
  }
  shape_emit_grid(t, g);
  if (!caps) return;
  for (int end = 0; end < 2; ++end) {
    const int k = end == 0 ? 0 : n - 1;
    // An end that has shrunk to nothing is already closed.
    if (rings[k].across <= 0 || rings[k].up <= 0) continue;
    const v3 normal = end == 0 ? first_t * -1.0f : last_t;
    // Caps get vertices of their own instead of sharing the tube's, as they need the flat end
    // normal for a crisp edge. The texture is laid on as a disc round the middle of the cell.
    const int32_t centre = jm_add_vertex(t->mesh, make_vertex(t, rings[k].centre, normal, 0.5f, 0.5f));
    const int32_t first = static_cast<int32_t>(t->mesh->vertices.size());
    for (int s = 0; s < segments; ++s) {
      const float a = 6.2831853f * s / segments;
      jm_add_vertex(t->mesh, make_vertex(t, g.at(k, s), normal, 0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)));
    }
    for (int s = 0; s < segments; ++s) add_triangle(t->mesh, centre, first + s, first + (s + 1) % segments);
  }
}

void shape_rod(shape_target *t, v3 a, v3 b, float r0, float r1, int segments, bool caps) {
  const v3 d = normalised(b - a);
  // Uses y as the hint until the rod is within about 26 degrees of vertical, then z, so the hint
  // is not parallel to the rod.
  const v3 hint = std::fabs(d.y) < 0.9f ? v3{0, 1, 0} : v3{0, 0, 1};
  shape_tube(t, {{a, r0, r0}, {b, r1, r1}}, segments, 2, hint, caps);
}

void shape_ring(shape_target *t, v3 centre, v3 axis, float major, float radial, float axial, float exponent,
                int around, int section, const std::function<float(float, float)> &radial_offset,
                float hidden_outer) {
  around = shape_count(around, 8);
  section = shape_count(section, 4);
  axis = normalised(axis);
  const v3 e1 = normalised(cross(axis, std::fabs(axis.y) < 0.9f ? v3{0, 1, 0} : v3{0, 0, 1}));
  const v3 e2 = cross(axis, e1);
  shape_grid g;
  g.rows = around;
  g.columns = section;
  g.closed = g.closed_rows = true;
  g.points.resize(static_cast<size_t>(around) * section);
  g.inside.resize(around);
  for (int r = 0; r < around; ++r) {
    const float phi = 6.2831853f * r / around;
    const v3 radial_dir = e1 * std::cos(phi) + e2 * std::sin(phi);
    g.inside[r] = centre + radial_dir * major;
    for (int s = 0; s < section; ++s) {
      const float psi = 6.2831853f * s / section;
      const float sc = super(std::cos(psi), exponent), ss = super(std::sin(psi), exponent);
      float rad = radial * sc;
      // The offset acts on the outer half of the section only and fades with sc, so it reaches
      // zero at the sides without a step.
      if (radial_offset) rad += radial_offset(phi, psi) * (sc > 0 ? sc : 0);
      g.at(r, s) = centre + radial_dir * (major + rad) + axis * (axial * ss);
    }
  }
  if (hidden_outer > 0) {
    // Section angle of sample s from the outermost point, either way round.
    auto off = [section](int s) {
      const float a = 6.2831853f * static_cast<float>(s % section) / static_cast<float>(section);
      return std::min(a, 6.2831853f - a);
    };
    g.hidden_columns.assign(static_cast<size_t>(section), 0);
    // A column is hidden when both its edges are within the limit; the small margin keeps rounding
    // from deciding when a sample falls on it. With 8 samples and a limit of 0.8, columns 0 and 7
    // go, since their far edges are at 0.785.
    for (int s = 0; s < section; ++s)
      g.hidden_columns[static_cast<size_t>(s)] = off(s) <= hidden_outer + 1e-4f && off(s + 1) <= hidden_outer + 1e-4f;
  }
  shape_emit_grid(t, g);
}

// Rows run from the -ay pole to the +ay pole, where they draw together, so no caps are needed. The
// axes should be perpendicular and of unit length for half to mean the half sizes.
void shape_blob(shape_target *t, v3 centre, v3 half, float exponent, int around, int rings, v3 ax, v3 ay, v3 az) {
  around = shape_count(around, 4);
  rings = shape_count(rings, 2);
  shape_grid g;
  g.rows = rings + 1;
  g.columns = around;
  g.closed = true;
  g.points.resize(static_cast<size_t>(g.rows) * around);
  g.inside.resize(g.rows);
  for (int r = 0; r <= rings; ++r) {
    const float eta = -1.5707963f + 3.1415927f * r / rings;
    const float ce = super(std::cos(eta), exponent), se = super(std::sin(eta), exponent);
    g.inside[r] = centre;  // convex: every normal faces away from the middle
    for (int s = 0; s < around; ++s) {
      const float w = 6.2831853f * s / around;
      g.at(r, s) = centre + ax * (half.x * ce * super(std::cos(w), exponent)) + ay * (half.y * se) +
                   az * (half.z * ce * super(std::sin(w), exponent));
    }
  }
  shape_emit_grid(t, g);
}

void shape_box(shape_target *t, v3 centre, v3 half, v3 ax, v3 ay, v3 az) {
  // Exponent 7 gives a box with bevelled edges: at 30 degrees the samples are at 0.96 and 0.82 of
  // the half sizes, so no point reaches the full corner.
  shape_blob(t, centre, half, 7, 12, 6, ax, ay, az);
}

// rows and columns count cells, not points, must be at least 1, and ignore the detail scale. The
// second sheet lies thickness behind the first, towards the inside point.
void shape_panel(shape_target *t, int rows, int columns, const std::function<v3(float, float)> &p, v3 inside,
                 float thickness) {
  shape_grid g;
  g.rows = rows + 1;
  g.columns = columns + 1;
  g.points.resize(static_cast<size_t>(g.rows) * g.columns);
  g.inside.assign(g.rows, inside);
  for (int r = 0; r <= rows; ++r)
    for (int c = 0; c <= columns; ++c) g.at(r, c) = p(static_cast<float>(c) / columns, static_cast<float>(r) / rows);
  shape_emit_grid(t, g, true, thickness);
}

// Emits one sheet exactly where p puts it, so the caller must lift it clear of the surface
// beneath.
void shape_decal(shape_target *t, int rows, int columns, const std::function<v3(float, float)> &p, v3 inside) {
  shape_grid g;
  g.rows = rows + 1;
  g.columns = columns + 1;
  g.points.resize(static_cast<size_t>(g.rows) * g.columns);
  g.inside.assign(g.rows, inside);
  for (int r = 0; r <= rows; ++r)
    for (int c = 0; c <= columns; ++c) g.at(r, c) = p(static_cast<float>(c) / columns, static_cast<float>(r) / rows);
  shape_emit_grid(t, g);
}

// The last point joins the first, so do not repeat it in the list. up stays fixed instead of being
// carried along as in shape_tube, so the section meets itself without a twist; it must not run
// along the path anywhere.
void shape_loop(shape_target *t, const std::vector<v3> &points, v3 up, float across, float half_up, int segments,
                float exponent) {
  const int n = static_cast<int>(points.size());
  segments = shape_count(segments, 3);
  if (n < 3 || segments < 3) return;
  shape_grid g;
  g.rows = n;
  g.columns = segments;
  g.closed = g.closed_rows = true;
  g.points.resize(static_cast<size_t>(n) * segments);
  g.inside = points;
  up = normalised(up);
  for (int k = 0; k < n; ++k) {
    const v3 tangent = normalised(points[(k + 1) % n] - points[(k + n - 1) % n]);
    const v3 u = normalised(up - tangent * dot(up, tangent));
    const v3 side = normalised(cross(u, tangent));
    for (int s = 0; s < segments; ++s) {
      const float a = 6.2831853f * s / segments;
      g.at(k, s) = points[k] + side * (across * super(std::cos(a), exponent)) + u * (half_up * super(std::sin(a), exponent));
    }
  }
  shape_emit_grid(t, g);
}
