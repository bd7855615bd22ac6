#include "sim/collide_primitives.h"

#include "sim/vec3.h"

namespace {

// In-plane part of d: the component along the axis removed. A zero axis has
// no plane, so d is kept whole.
vec3 remove_axial(vec3 d, vec3 axis, float axis_sq) {
  if (!(axis_sq > 0.0f)) return d;
  return d - axis * (dot(d, axis) / axis_sq);
}

}  // namespace

void contact_circle_nearest_point(float out[3], const float centre[3], const float axis[3], float radius,
                                  const float p[3]) {
  const vec3 c = v3(centre), a = v3(axis);
  const float aa = dot(a, a);
  vec3 d = remove_axial(v3(p) - c, a, aa);
  const float threshold = radius * 1e-6f;  // a squared length against the radius, as the rim code has always done
  if (length_sq(d) < threshold) {
    // Trials 1..7: the corners (R or 0 on each axis). Trial 0 is the zero
    // vector and never helps. For radii below about 1.5e-6 ft no trial passes
    // the threshold; then the longest one is used.
    vec3 best = d;
    for (int k = 1; k < 8; k++) {
      const vec3 trial = remove_axial(v3((k & 1) ? radius : 0.0f, (k & 2) ? radius : 0.0f, (k & 4) ? radius : 0.0f), a, aa);
      if (length_sq(trial) >= threshold) {
        best = trial;
        break;
      }
      if (length_sq(trial) > length_sq(best)) best = trial;
    }
    d = best;
  }
  const float len = length(d);
  if (!(len > 0.0f)) {
    v3_store(out, c);
    return;
  }
  v3_store(out, c + d * (radius / len));
}

float contact_point_plane_distance(const float a[3], const float d[3], const float p[3]) {
  const vec3 dir = v3(d);
  const float dd = dot(dir, dir);
  if (!(dd > 0.0f)) return 0.0f;
  const float t = dot(v3(p) - v3(a), dir) / dd;
  return length(dir * t);
}

int contact_line_plane(float out[3], const float p[3], const float l[3], const float q[3], const float n[3]) {
  const vec3 P = v3(p), L = v3(l), N = v3(n);
  const float ln = dot(L, N);
  if (ln == 0.0f) {
    v3_store(out, P);
    return 0;
  }
  v3_store(out, P + L * (dot(v3(q) - P, N) / ln));
  return 1;
}

float contact_sphere_triangle(float point[3], float normal[3], const float centre[3], float radius,
                              const float tri[3][3]) {
  const vec3 C = v3(centre);
  const vec3 V[3] = {v3(tri[0]), v3(tri[1]), v3(tri[2])};
  const vec3 n = cross(V[1] - V[0], V[2] - V[0]);
  vec3 e[3], m[3];
  bool over = true;
  for (int k = 0; k < 3; k++) {
    e[k] = V[(k + 1) % 3] - V[k];
    m[k] = cross(e[k], n);
    if (dot(C - V[k], m[k]) > 0.0f) over = false;
  }
  const float nn = dot(n, n);
  // A degenerate triangle has no face (its edge normals vanish too); only
  // its edges and vertices can touch.
  if (over && nn > 0.0f) {
    const vec3 nu = n / std::sqrt(nn);
    const float h = dot(nu, C - V[0]);
    const float depth = radius - h;
    if (!(depth <= 2.0f * radius)) {
      // Centre more than one radius under the plane: only where it lies
      // inside the triangle's horizontal outline; the face normal is kept.
      for (int k = 0; k < 3; k++) {
        const vec3 outline = v3(-e[k].z, 0.0f, e[k].x);
        if (dot(C - V[k], outline) > 0.0f) return 0.0f;
      }
    }
    v3_store(normal, nu);
    v3_store(point, C - nu * radius);
    return depth;
  }
  for (int k = 0; k < 3; k++) {
    const float ee = dot(e[k], e[k]);
    if (!(ee > 0.0f)) continue;
    const float t = dot(C - V[k], e[k]) / ee;
    if (t >= 0.0f && t <= 1.0f) {
      const vec3 q = C - (V[k] + e[k] * t);
      const float len = length(q);
      const vec3 nu = len > 0.0f ? q / len : (nn > 0.0f ? n / std::sqrt(nn) : v3(0.0f, 1.0f, 0.0f));
      v3_store(normal, nu);
      v3_store(point, C - nu * radius);
      return radius - len;
    }
  }
  int j = 0;
  float best = length_sq(C - V[0]);
  for (int k = 1; k < 3; k++) {
    const float d2 = length_sq(C - V[k]);
    if (d2 < best) {
      best = d2;
      j = k;
    }
  }
  const vec3 q = C - V[j];
  const float len = std::sqrt(best);
  const vec3 nu = len > 0.0f ? q / len : (nn > 0.0f ? n / std::sqrt(nn) : v3(0.0f, 1.0f, 0.0f));
  v3_store(normal, nu);
  v3_store(point, C - nu * radius);
  return radius - len;
}
