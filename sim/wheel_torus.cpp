#include "sim/wheel_torus.h"

#include <cmath>

#include "sim/collide_primitives.h"
#include "sim/sim_math.h"
#include "sim/vec3.h"

namespace {

const float kTouch = 1.0f / 1048576.0f;  // 2^-20: an edge this close touches the rim

vec3 rim_nearest(vec3 c, vec3 a, float radius, vec3 p) {
  float cc[3], aa[3], pp[3], out[3];
  v3_store(cc, c);
  v3_store(aa, a);
  v3_store(pp, p);
  contact_circle_nearest_point(out, cc, aa, radius, pp);
  return v3(out);
}

bool over_triangle(vec3 p, const vec3 V[3], const vec3 m[3]) {
  for (int k = 0; k < 3; k++)
    if (dot(p - V[k], m[k]) > 0.0f) return false;
  return true;
}

bool inside_outline(vec3 p, const vec3 V[3], const vec3 e[3]) {
  for (int k = 0; k < 3; k++)
    if (dot(p - V[k], v3(-e[k].z, 0.0f, e[k].x)) > 0.0f) return false;
  return true;
}

// Some unit direction perpendicular to a non-zero axis.
vec3 any_perpendicular(vec3 a) {
  const float ax = std::fabs(a.x), ay = std::fabs(a.y), az = std::fabs(a.z);
  vec3 base = (ax <= ay && ax <= az) ? v3(1, 0, 0) : (ay <= az ? v3(0, 1, 0) : v3(0, 0, 1));
  vec3 p = cross(a, base);
  return p / length(p);
}

struct torus_case {
  bool reached_edges;  // the last stage is needed
  float depth;
};

// Stages 1 to 5; reached_edges tells the caller to run the edge stage.
torus_case torus_face_stages(float point[3], float normal[3], vec3 C, vec3 A, float R, float r, const vec3 V[3],
                             vec3 n) {
  const float nn = dot(n, n), aa = dot(A, A);
  // Lowest rim direction: the part of -n in the wheel's plane.
  vec3 k = cross(cross(n, A), A);
  if (dot(k, n) > 0.0f) k = -k;
  const float kk = dot(k, k);
  if (!(kk > 1e-10f * nn * aa * aa)) {
    // The axle stands along the normal (a wheel lying flat on the face):
    // every rim point is equally low, so take the one toward the triangle.
    vec3 toward = (V[0] + V[1] + V[2]) * (1.0f / 3.0f) - C;
    toward = toward - A * (dot(toward, A) / aa);
    const float tt = dot(toward, toward);
    k = tt > 1e-20f ? toward / std::sqrt(tt) : any_perpendicular(A);
  }
  const vec3 ku = k / length(k);
  const vec3 L = C + ku * R, H = C - ku * R;
  vec3 e[3], m[3];
  for (int j = 0; j < 3; j++) {
    e[j] = V[(j + 1) % 3] - V[j];
    m[j] = cross(e[j], n);
  }
  const vec3 nu = n / std::sqrt(nn);
  if (dot(L - V[0], n) > 0.0f) {
    // Even the lowest rim point is above the plane: the face under it.
    if (!over_triangle(L, V, m)) return {true, 0.0f};
    const vec3 F = L - n * (dot(L - V[0], n) / nn);
    const float h = length(F - L);
    v3_store(normal, nu);
    v3_store(point, rim_nearest(C, A, R, F) - nu * r);
    return {false, r - h};
  }
  if (dot(H - V[0], n) > 0.0f) {
    // The rim crosses the plane.
    float cc[3], kv[3], v0[3], nv[3], x[3];
    v3_store(cc, C);
    v3_store(kv, k);
    v3_store(v0, V[0]);
    v3_store(nv, n);
    contact_line_plane(x, cc, kv, v0, nv);
    const vec3 X = v3(x);
    if (over_triangle(X, V, m)) {
      float lv[3];
      v3_store(lv, L);
      const float h = contact_point_plane_distance(v0, nv, lv);
      v3_store(normal, nu);
      v3_store(point, rim_nearest(C, A, R, L) - nu * r);
      return {false, r + h};
    }
    // An edge that cuts the wheel's disc.
    bool behind[3];
    for (int j = 0; j < 3; j++) behind[j] = dot(V[j] - C, A) <= 0.0f;
    for (int l = 0; l < 3; l++) {
      if (!(dot(X - V[l], m[l]) > 0.0f) || behind[l] == behind[(l + 1) % 3]) continue;
      float vl[3], el[3], av[3], y[3];
      v3_store(vl, V[l]);
      v3_store(el, e[l]);
      v3_store(av, A);
      contact_line_plane(y, vl, el, cc, av);
      const vec3 Y = v3(y);
      const vec3 d = Y - C;
      if (!(dot(d, d) < R * R)) continue;
      vec3 T = cross(d, A);
      if (dot(T, n) < 0.0f) T = -T;
      const vec3 N = cross(e[l], T);
      const float NN = dot(N, N);
      // An edge through the centre (or along the tangent) gives no
      // direction; the face normal stands in.
      const vec3 dir = NN > 0.0f ? N / std::sqrt(NN) : nu;
      v3_store(normal, dir);
      v3_store(point, rim_nearest(C, A, R, Y) - dir * r);
      return {false, r - kTouch};
    }
    return {true, 0.0f};
  }
  // The whole rim is at or below the plane.
  if (inside_outline(C, V, e)) {
    v3_store(point, L);
    v3_store(normal, v3(0.0f, 1.0f, 0.0f));
    return {false, 2.0f * R};
  }
  return {true, 0.0f};
}

void load_triangle(vec3 V[3], const float tri[3][3]) {
  for (int j = 0; j < 3; j++) V[j] = v3(tri[j]);
}

// The vertices and face normal; false where no contact can be found: a
// triangle without area, or an axle of no length.
bool torus_setup(const float tri[3][3], const float axle[3], vec3 V[3], vec3 *n) {
  load_triangle(V, tri);
  *n = cross(V[1] - V[0], V[2] - V[0]);
  const vec3 A = v3(axle);
  return dot(*n, *n) > 0.0f && dot(A, A) > 0.0f;
}

}  // namespace

float contact_torus_triangle_b(float point[3], float normal[3], const float centre[3], const float axle[3],
                               float rim_radius, float tube_radius, const float tri[3][3]) {
  vec3 V[3], n;
  if (!torus_setup(tri, axle, V, &n)) return 0.0f;
  const torus_case t = torus_face_stages(point, normal, v3(centre), v3(axle), rim_radius, tube_radius, V, n);
  return t.reached_edges ? 0.0f : t.depth;
}

namespace {

// g(u) = R^2 (Q'/2)^2 - (D'/2)^2 Q, expanded into c[0] + c[1] u + ... + c[4] u^4.
struct quartic {
  float c[5];
  float value(float u) const { return (((c[4] * u + c[3]) * u + c[2]) * u + c[1]) * u + c[0]; }
  float slope(float u) const { return ((4.0f * c[4] * u + 3.0f * c[3]) * u + 2.0f * c[2]) * u + c[1]; }
};

// Up to eight steps: the starts lie a rim radius away along the edge, and
// with only four the steep quartic left the distance of an edge passing
// close to the rim up to 0.04 ft too long; eight bring it within 1e-3 ft.
const int kNewtonSteps = 8;

float newton(const quartic &g, float u) {
  float gu = g.value(u);
  for (int step = 0; step < kNewtonSteps; step++) {
    const float gp = g.slope(u);
    if (!(std::fabs(gp) >= 1.0f / 1073741824.0f)) break;  // 2^-30
    const float next = u - gu / gp;
    const float gn = g.value(next);
    // Stop as soon as a step would not bring |g| down (NaN included).
    if (!(std::fabs(gn) <= std::fabs(gu))) break;
    u = next;
    gu = gn;
  }
  return u;
}


// A floor under every distance the edge stage can measure on the edge from
// P0 to P1: a point P of it is no nearer to the rim than |P - C| - R, nor
// than its distance from the wheel's plane, and its ends are no nearer to
// the disc than that either. al is |A|.
float edge_floor(vec3 C, vec3 A, float al, float R, vec3 P0, vec3 P1) {
  const vec3 E = P1 - P0, W = C - P0;
  const float ee = dot(E, E);
  const float t = ee > 0.0f ? sim_clampf(dot(E, W) / ee, 0.0f, 1.0f) : 0.0f;
  const float radial = length(W - E * t) - R;
  const float a0 = -dot(W, A) / al, a1 = dot(P1 - C, A) / al;
  const float axial = (a0 > 0.0f) != (a1 > 0.0f) ? 0.0f : std::fmin(std::fabs(a0), std::fabs(a1));
  return radial > axial ? radial : axial;
}

// The three edge floors and the lowest of them; not a number when any is
// not.
float edge_floors(vec3 C, vec3 A, float R, const vec3 V[3], float floors[3]) {
  const float al = length(A);
  float lowest = HUGE_VALF;
  bool bad = false;
  for (int k = 0; k < 3; k++) {
    const float f = floors[k] = edge_floor(C, A, al, R, V[k], V[(k + 1) % 3]);
    bad = bad || !(f == f);
    if (f < lowest) lowest = f;
  }
  return bad ? NAN : lowest;
}

// Far above the rounding of the floors and of the distances they bound, at
// the wheel's distance from the origin.
float floor_margin(vec3 C) {
  const float scale = std::fmax(std::fmax(std::fabs(C.x), std::fabs(C.y)), std::fabs(C.z));
  return 1.0f / 256.0f + scale * (1.0f / 65536.0f);
}

float edge_stage(float point[3], float normal[3], vec3 C, vec3 A, float R, float tube_radius, const vec3 V[3],
                 vec3 n, const float *floors, float cutoff, bool *cut);

}  // namespace

float contact_torus_triangle(float point[3], float normal[3], const float centre[3], const float axle[3],
                             float rim_radius, float tube_radius, const float tri[3][3]) {
  return contact_torus_triangle_deeper(point, normal, centre, axle, rim_radius, tube_radius, tri, -HUGE_VALF);
}

float contact_torus_triangle_deeper(float point[3], float normal[3], const float centre[3], const float axle[3],
                                    float rim_radius, float tube_radius, const float tri[3][3], float min_depth) {
  vec3 V[3], n;
  if (!torus_setup(tri, axle, V, &n)) return 0.0f;
  const vec3 C = v3(centre), A = v3(axle);
  const torus_case t = torus_face_stages(point, normal, C, A, rim_radius, tube_radius, V, n);
  if (!t.reached_edges) return t.depth;
  bool cut;
  if (!std::isfinite(min_depth))
    return tube_radius - edge_stage(point, normal, C, A, rim_radius, tube_radius, V, n, nullptr, HUGE_VALF, &cut);
  // The edge stage is the costly one. Skip it where even the lowest floor,
  // less a margin, leaves no depth above min_depth; within it, the same for
  // each edge.
  const float cutoff = tube_radius - min_depth;
  float floors[3];
  if (edge_floors(C, A, rim_radius, V, floors) - floor_margin(C) >= cutoff) return min_depth;
  const float s = edge_stage(point, normal, C, A, rim_radius, tube_radius, V, n, floors, cutoff, &cut);
  if (cut && !(s < cutoff)) return min_depth;
  return tube_radius - s;
}

float contact_torus_triangle_edges(float point[3], float normal[3], const float centre[3], const float axle[3],
                                   float rim_radius, float tube_radius, const float tri[3][3],
                                   const float face_normal[3]) {
  vec3 V[3];
  load_triangle(V, tri);
  bool cut;
  return edge_stage(point, normal, v3(centre), v3(axle), rim_radius, tube_radius, V, v3(face_normal), nullptr,
                    HUGE_VALF, &cut);
}

namespace {

// The edge stage. Given the edge floors, an edge whose floor (less the
// margin) lies above a distance already measured cannot be the nearest
// feature and is passed over; so is one whose floor reaches cutoff, which
// sets *cut: the result is then exact only where it is below cutoff.
// Without them every edge is measured.
float edge_stage(float point[3], float normal[3], vec3 C, vec3 A, float R, float tube_radius, const vec3 V[3],
                 vec3 n, const float *floors, float cutoff, bool *cut) {
  const float aa = dot(A, A);
  const float K = aa > 0.0f ? 1.0f / aa : 0.0f;

  float dist[6];
  for (int j = 0; j < 3; j++) {
    vec3 v = V[j] - C;
    v = v - A * (dot(v, A) * K);
    const float len = length(v);
    if (len > R) v = v * (R / len);
    dist[3 + j] = length(C + v - V[j]);
  }
  float known = dist[3];
  for (int j = 4; j < 6; j++)
    if (dist[j] < known) known = dist[j];
  const float margin = floor_margin(C);
  *cut = false;

  vec3 edge_point[3];
  for (int k = 0; k < 3; k++) {
    const float f = floors ? floors[k] - margin : -HUGE_VALF;
    if (f > known || f >= cutoff) {
      if (!(f > known)) *cut = true;
      dist[k] = HUGE_VALF;
      continue;
    }
    const vec3 E = V[(k + 1) % 3] - V[k];
    const vec3 W = C - V[k];
    const float a = dot(E, E);
    float u = 0.0f;
    if (a > 0.0f) {
      const float b = dot(E, W), c = dot(W, W), p = dot(E, A), q = dot(W, A);
      // Q(u) = a2 u^2 - 2 b2 u + c2 is the squared distance from the axis line.
      const float a2 = a - K * p * p, b2 = b - K * p * q, c2 = c - K * q * q;
      const float RR = R * R;
      quartic g;
      g.c[4] = -a * a * a2;
      g.c[3] = 2.0f * a * a * b2 + 2.0f * a * b * a2;
      g.c[2] = RR * a2 * a2 - (a * a * c2 + 4.0f * a * b * b2 + b * b * a2);
      g.c[1] = -2.0f * RR * a2 * b2 + 2.0f * a * b * c2 + 2.0f * b * b * b2;
      g.c[0] = RR * b2 * b2 - b * b * c2;
      const float u0 = b / a;
      const vec3 T2 = cross(cross(E, A), A);
      const float tt = dot(T2, T2);
      const float spread = tt >= R * 1e-6f ? std::fabs(dot(T2 * (R / std::sqrt(tt)), E)) / a : 0.001f * R;
      const float u1 = sim_clampf(newton(g, u0 - spread), 0.0f, 1.0f);
      const float u2 = sim_clampf(newton(g, u0 + spread), 0.0f, 1.0f);
      const vec3 P1 = V[k] + E * u1, P2 = V[k] + E * u2;
      const float d1 = length(P1 - rim_nearest(C, A, R, P1));
      const float d2 = length(P2 - rim_nearest(C, A, R, P2));
      u = d2 < d1 ? u2 : u1;
    }
    edge_point[k] = V[k] + E * u;
    dist[k] = length(edge_point[k] - rim_nearest(C, A, R, edge_point[k]));
    if (dist[k] < known) known = dist[k];
  }
  int best = 0;
  for (int i = 1; i < 6; i++)
    if (dist[i] < dist[best]) best = i;
  const float s = dist[best];

  if (best >= 3) {
    const vec3 Vj = V[best - 3];
    v3_store(point, Vj);
    v3_store(normal, dot(Vj - C, A) > 0.0f ? -A : A);
    return s;
  }
  const vec3 P = edge_point[best];
  const vec3 G = rim_nearest(C, A, R, P);
  if (s > kTouch) {
    v3_store(point, P);
    v3_store(normal, G - P);
    return s;
  }
  // The edge touches the rim: the normal stands across the edge and the
  // rim's tangent.
  const vec3 e = V[(best + 1) % 3] - V[best];
  vec3 T = cross(G - C, A);
  if (dot(T, n) < 0.0f) T = -T;
  vec3 N = cross(e, T);
  if (dot(N, N) < kTouch) N = n;
  const float len = length(N);
  const vec3 dir = len > 0.0f ? N / len : v3(0.0f, 1.0f, 0.0f);
  v3_store(normal, dir);
  v3_store(point, G - dir * tube_radius);
  return s;
}

}  // namespace
