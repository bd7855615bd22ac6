#include "sim/contacts.h"

#include <cmath>
#include <cstring>

#include "sim/collide_primitives.h"
#include "sim/contact_batch.h"
#include "sim/physics_world.h"
#include "sim/rider.h"
#include "sim/shape.h"
#include "sim/sim_math.h"
#include "sim/sim_step.h"
#include "sim/wheel_torus.h"
#include "world/terrain.h"

namespace {

void make_soft_contact(dContact *c, double kp, double kd, double mu, const float pos[3], const float normal[3],
                       float depth) {
  std::memset(c, 0, sizeof *c);
  double erp, cfm;
  contact_soft_erp_cfm(kp, kd, &erp, &cfm);
  c->surface.mode = dContactApprox1 | dContactSoftERP | dContactSoftCFM;
  c->surface.mu = mu;
  c->surface.soft_erp = erp;
  c->surface.soft_cfm = cfm;
  for (int k = 0; k < 3; k++) {
    c->geom.pos[k] = pos[k];
    c->geom.normal[k] = normal[k];
  }
  c->geom.depth = depth;
}

void body_point_velocity(dBodyID body, const float p[3], float out[3]) {
  if (!body) {
    out[0] = out[1] = out[2] = 0.0f;
    return;
  }
  dVector3 v;
  dBodyGetPointVel(body, p[0], p[1], p[2], v);
  for (int k = 0; k < 3; k++) out[k] = (float)v[k];
}

void wheel_centre_axle(const wheel_contact *wheel, float c[3], float a[3]) {
  const dReal *p = dBodyGetPosition(wheel->body);
  dVector3 q;
  dBodyGetRelPointPos(wheel->body, wheel->axle[0], wheel->axle[1], wheel->axle[2], q);
  for (int k = 0; k < 3; k++) {
    c[k] = (float)p[k];
    a[k] = (float)q[k] - c[k];
  }
}

// Half extents of a wheel's torus along the world axes: rim x sin(angle of
// the axle to that axis) + tube. Cells wholly outside them cannot be touched.
void torus_extents(const wheel_contact *wheel, const float a[3], float ext[3]) {
  float l2 = a[0] * a[0] + a[1] * a[1] + a[2] * a[2];
  for (int k = 0; k < 3; k++) {
    float c2 = l2 > 0.0f ? a[k] * a[k] / l2 : 0.0f;
    float s2 = 1.0f - c2;
    ext[k] = wheel->rim_radius * std::sqrt(s2 > 0.0f ? s2 : 0.0f) + wheel->tube_radius;
  }
}

// 1 when cell (i, j) can hold a point of the box centre c +- ext.
int cell_reachable(const terrain_state *terrain, int32_t i, int32_t j, const float c[3], const float ext[3]);

int finite3(const float v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// The cell range under a centre and reach; 0 when none can exist.
int cell_ranges(const terrain_state *terrain, const float c[3], float e, int32_t *x0, int32_t *x1, int32_t *z0,
                int32_t *z1) {
  if (!terrain->heights || !(terrain->cell_spacing > 0) || terrain->grid_size < 1) return 0;
  float inv_g = 1.0f / terrain->cell_spacing;
  return contact_cell_range(c[0], e, inv_g, x0, x1) && contact_cell_range(c[2], e, inv_g, z0, z1);
}

// Highest of the four corner heights of cell (i, j): a wheel or sphere whose
// lowest point lies above it cannot reach either triangle of the cell.
float cell_top(const terrain_state *terrain, int32_t i, int32_t j) {
  const int32_t S = terrain->grid_size;
  auto h = [&](int32_t a, int32_t b) {
    a = a < 0 ? 0 : (a > S - 1 ? S - 1 : a);
    b = b < 0 ? 0 : (b > S - 1 ? S - 1 : b);
    return terrain->heights[(int64_t)b * S + a];
  };
  float top = h(i, j);
  float v = h(i + 1, j);
  if (v > top) top = v;
  v = h(i, j + 1);
  if (v > top) top = v;
  v = h(i + 1, j + 1);
  return v > top ? v : top;
}

int cell_reachable(const terrain_state *terrain, int32_t i, int32_t j, const float c[3], const float ext[3]) {
  float g = terrain->cell_spacing;
  float x0 = (float)i * g, z0 = (float)j * g;
  if (c[0] + ext[0] < x0 || c[0] - ext[0] > x0 + g) return 0;
  if (c[2] + ext[2] < z0 || c[2] - ext[2] > z0 + g) return 0;
  return c[1] - ext[1] < cell_top(terrain, i, j);
}

// 1 when no sphere of the instance (world centres) can touch the terrain:
// each sphere's own test skips every cell where its lowest point is at or
// above the cell's top, so one pass over the box of all their cell ranges
// with the lowest of their lowest points gives the same answer for less.
// 0 where that cannot be told (the spheres' own tests decide).
int spheres_above_terrain(const shape *instance, const terrain_state *terrain) {
  if (instance->count < 1 || !terrain->heights || !(terrain->cell_spacing > 0) || terrain->grid_size < 1) return 0;
  float lo[2] = {HUGE_VALF, HUGE_VALF}, hi[2] = {-HUGE_VALF, -HUGE_VALF}, lowest = HUGE_VALF;
  for (int32_t k = 0; k < instance->count; k++) {
    const float *c = instance->spheres[k].centre;
    const float r = instance->spheres[k].radius;
    if (!finite3(c) || !std::isfinite(r)) return 0;
    for (int a = 0; a < 2; a++) {
      // The same sums the sphere's own cell range starts from.
      const float m = c[2 * a] - r, p = c[2 * a] + r;
      const float small = m < p ? m : p, large = m < p ? p : m;
      if (small < lo[a]) lo[a] = small;
      if (large > hi[a]) hi[a] = large;
    }
    if (c[1] - r < lowest) lowest = c[1] - r;
  }
  // The cell ranges as contact_cell_range makes them, refused alike.
  const float inv_g = 1.0f / terrain->cell_spacing, limit = 16777216.0f;
  int32_t first[2], end[2];
  for (int a = 0; a < 2; a++) {
    const float f = std::floor(lo[a] * inv_g), e = std::ceil(hi[a] * inv_g);
    if (!(f >= -limit && f <= limit && e >= -limit && e <= limit)) return 0;
    if (e - f > (float)CONTACT_MAX_CELL_SPAN) return 0;
    first[a] = (int32_t)f;
    end[a] = (int32_t)e;
  }
  // No cells, no contact. Otherwise the cells' tops are the heights of
  // their corners, each read once.
  if (end[0] <= first[0] || end[1] <= first[1]) return 1;
  const int32_t S = terrain->grid_size;
  for (int32_t j = first[1]; j <= end[1]; j++) {
    const int32_t b = j < 0 ? 0 : (j > S - 1 ? S - 1 : j);
    for (int32_t i = first[0]; i <= end[0]; i++) {
      const int32_t a = i < 0 ? 0 : (i > S - 1 ? S - 1 : i);
      if (!(lowest >= terrain->heights[(int64_t)b * S + a])) return 0;
    }
  }
  return 1;
}

// The deepest contact over the cells [x0, x1) x [z0, z1), row by row, of
// those `near` lets through: `test` is given both triangles of each in turn
// and the depth to beat. 1 and the contact with its normal conditioned, or
// 0 with the outputs untouched.
template <typename Near, typename Test>
int deepest_over_cells(const terrain_state *terrain, int32_t x0, int32_t x1, int32_t z0, int32_t z1, Near near,
                       Test test, float point[3], float normal[3], float *depth) {
  float best = 0.0f, bp[3] = {0, 0, 0}, bn[3] = {0, 1, 0};
  for (int32_t j = z0; j < z1; j++) {
    for (int32_t i = x0; i < x1; i++) {
      if (!near(i, j)) continue;
      float tris[2][3][3];
      contact_cell_triangles(terrain, i, j, tris[0], tris[1]);
      for (auto &tri : tris) {
        float p[3], n[3];
        const float d = test(p, n, tri, best);
        if (d > best) {
          best = d;
          std::memcpy(bp, p, sizeof bp);
          std::memcpy(bn, n, sizeof bn);
        }
      }
    }
  }
  if (!(best > 0.0f)) return 0;
  contact_condition_normal(bn);
  std::memcpy(point, bp, sizeof bp);
  std::memcpy(normal, bn, sizeof bn);
  *depth = best;
  return 1;
}

}  // namespace

void contact_body_pose(dBodyID body, contact_pose *pose) {
  const dReal *p = dBodyGetPosition(body);
  const dReal *R = dBodyGetRotation(body);
  for (int k = 0; k < 3; k++) pose->position[k] = (float)p[k];
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) pose->rotation[r * 3 + c] = (float)R[r * 4 + c];
}

int contact_wheel_depth(const terrain_state *terrain, const wheel_contact *wheel, float point[3], float normal[3],
                        float *depth) {
  float c[3], a[3];
  wheel_centre_axle(wheel, c, a);
  int32_t x0, x1, z0, z1;
  if (!finite3(c) || !cell_ranges(terrain, c, wheel->rim_radius + wheel->tube_radius, &x0, &x1, &z0, &z1)) return 0;
  float ext[3];
  torus_extents(wheel, a, ext);
  return deepest_over_cells(
      terrain, x0, x1, z0, z1, [&](int32_t i, int32_t j) { return cell_reachable(terrain, i, j, c, ext); },
      [&](float p[3], float n[3], const float tri[3][3], float best) {
        return contact_torus_triangle_deeper(p, n, c, a, wheel->rim_radius, wheel->tube_radius, tri, best);
      },
      point, normal, depth);
}

int contact_wheel_touch(const terrain_state *terrain, const wheel_contact *wheel, float point[3], float normal[3],
                        float *depth) {
  float c[3], a[3];
  wheel_centre_axle(wheel, c, a);
  int32_t x0, x1, z0, z1;
  if (!finite3(c) || !cell_ranges(terrain, c, wheel->rim_radius + wheel->tube_radius, &x0, &x1, &z0, &z1)) return 0;
  float ext[3];
  torus_extents(wheel, a, ext);
  for (int32_t kj = 0; kj < z1 - z0; kj++) {
    int32_t j = contact_cell_visit(z0, z1, kj);
    for (int32_t ki = 0; ki < x1 - x0; ki++) {
      int32_t i = contact_cell_visit(x0, x1, ki);
      if (!cell_reachable(terrain, i, j, c, ext)) continue;
      float tris[2][3][3];
      contact_cell_triangles(terrain, i, j, tris[0], tris[1]);
      for (auto &tri : tris) {
        float p[3], n[3];
        float d = contact_torus_triangle_b(p, n, c, a, wheel->rim_radius, wheel->tube_radius, tri);
        if (d > 0.0f) {
          contact_condition_normal(n);
          std::memcpy(point, p, sizeof p);
          std::memcpy(normal, n, sizeof n);
          *depth = d;
          return 1;
        }
      }
    }
  }
  return 0;
}

int contact_wheel_terrain(const terrain_state *terrain, wheel_contact *wheel, float grip) {
  float point[3], normal[3], depth;
  if (!contact_wheel_depth(terrain, wheel, point, normal, &depth)) {
    wheel->depth = 0.0f;
    return 0;
  }
  dBodyID body = wheel->body;
  body_point_velocity(body, point, wheel->point_velocity);
  std::memcpy(wheel->point, point, sizeof point);
  std::memcpy(wheel->normal, normal, sizeof normal);
  wheel->depth = depth;

  int t = contact_ground_type_at(terrain, point[0], point[2]);
  const float *v = wheel->point_velocity;
  float v2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  float mu = contact_friction_at(&terrain->friction_curves[t], v2) * grip;
  float m = contact_wheel_penetration(depth, wheel->tube_radius);

  dContact c;
  make_soft_contact(&c, contact_wheel_spring(m), contact_wheel_damper(m), mu, point, normal, depth);
  float f[3] = {normal[1] * v[2] - normal[2] * v[1], normal[2] * v[0] - normal[0] * v[2],
                normal[0] * v[1] - normal[1] * v[0]};
  float f2 = f[0] * f[0] + f[1] * f[1] + f[2] * f[2];
  if (f2 < 1.0f / 1024.0f) {
    dVector3 aw;
    dBodyVectorToWorld(body, wheel->axle[0], wheel->axle[1], wheel->axle[2], aw);
    float a[3] = {(float)aw[0], (float)aw[1], (float)aw[2]};
    f[0] = normal[1] * a[2] - normal[2] * a[1];
    f[1] = normal[2] * a[0] - normal[0] * a[2];
    f[2] = normal[0] * a[1] - normal[1] * a[0];
    f2 = f[0] * f[0] + f[1] * f[1] + f[2] * f[2];
  }
  if (f2 > 0.0f) {
    float l = std::sqrt(f2);
    for (int k = 0; k < 3; k++) c.fdir1[k] = f[k] / l;
    c.surface.mode |= dContactFDir1;
  }
  contact_batch_joint_make(&c, body, nullptr, &wheel->feedback);

  const dReal *lv = dBodyGetLinearVel(body);
  float vel[3] = {(float)lv[0], (float)lv[1], (float)lv[2]};
  float rr[2], u[3];
  float s = contact_along_ground(vel, normal, u);
  contact_roll_resist_at(&terrain->roll_resist_curves[t], s, rr);
  float force[3];
  contact_roll_resist_force(force, rr, m, vel, normal);
  dBodyAddForce(body, force[0], force[1], force[2]);
  return 1;
}

int contact_sphere_depth(const terrain_state *terrain, const float centre[3], float radius, float point[3],
                         float normal[3], float *depth) {
  int32_t x0, x1, z0, z1;
  if (!finite3(centre) || !std::isfinite(radius) || !cell_ranges(terrain, centre, radius, &x0, &x1, &z0, &z1))
    return 0;
  const float lowest = centre[1] - radius;
  return deepest_over_cells(
      terrain, x0, x1, z0, z1, [&](int32_t i, int32_t j) { return !(lowest >= cell_top(terrain, i, j)); },
      [&](float p[3], float n[3], const float tri[3][3], float) {
        return contact_sphere_triangle(p, n, centre, radius, tri);
      },
      point, normal, depth);
}

void contact_shape_to_world(shape *instance, const contact_pose *pose) {
  const shape *proto = instance->prototype ? instance->prototype : instance;
  const float *R = pose->rotation;
  for (int32_t k = 0; k < instance->count; k++) {
    const float *l = proto->spheres[k].centre;
    float *w = instance->spheres[k].centre;
    for (int r = 0; r < 3; r++) w[r] = R[r * 3] * l[0] + R[r * 3 + 1] * l[1] + R[r * 3 + 2] * l[2] + pose->position[r];
  }
}

int contact_shape_terrain(shape *instance, dBodyID body, const contact_pose *pose, const terrain_state *terrain) {
  contact_shape_to_world(instance, pose);
  if (spheres_above_terrain(instance, terrain)) return 0;
  int hit = 0;
  for (int32_t k = 0; k < instance->count; k++) {
    const shape_sphere *s = &instance->spheres[k];
    float p[3], n[3], d;
    if (!contact_sphere_depth(terrain, s->centre, s->radius, p, n, &d)) continue;
    hit = 1;
    if (!body) continue;
    dContact c;
    make_soft_contact(&c, 2500, 250, s->friction, p, n, d);
    contact_batch_joint_make(&c, body, nullptr, nullptr);
  }
  return hit;
}

namespace {

// A sphere pair's response once the overlap is known.
void sphere_pair_respond(dBodyID b1, dBodyID b2, float kp, float kd, float mu, const float point[3],
                         const float n[3], float depth, int response) {
  if (response == CONTACT_TEST_ONLY) return;
  if (response == CONTACT_JOINT) {
    dContact c;
    make_soft_contact(&c, kp, kd, mu, point, n, depth);
    // A spring and damper of 0 (or bad values) make no usable joint.
    if (c.surface.soft_cfm == 0) return;
    contact_batch_joint_make(&c, b2, b1, nullptr);
    return;
  }
  float w1[3], w2[3];
  body_point_velocity(b1, point, w1);
  body_point_velocity(b2, point, w2);
  float rel = (w1[0] - w2[0]) * n[0] + (w1[1] - w2[1]) * n[1] + (w1[2] - w2[2]) * n[2];
  float X = kp * depth + kd * rel;
  X = X < -1000.0f ? -1000.0f : (X > 1000.0f ? 1000.0f : X);
  if (!std::isfinite(X)) return;
  if (b2 && dBodyIsEnabled(b2)) dBodyAddForceAtPos(b2, n[0] * X, n[1] * X, n[2] * X, point[0], point[1], point[2]);
  if (b1 && dBodyIsEnabled(b1)) dBodyAddForceAtPos(b1, -n[0] * X, -n[1] * X, -n[2] * X, point[0], point[1], point[2]);
}

// A wheel's deepest overlap becomes its contact when the ground gave none.
void wheel_take_report(wheel_contact *wheel, const contact_report &best) {
  if (!(best.depth > 0.0f) || wheel->depth != 0.0f) return;
  std::memcpy(wheel->point, best.point, sizeof best.point);
  std::memcpy(wheel->point_velocity, best.point_velocity, sizeof best.point_velocity);
  std::memcpy(wheel->normal, best.normal, sizeof best.normal);
  wheel->depth = best.depth;
  wheel->feedback = best.feedback;
}

contact_batch *deferring() {
  contact_batch *b = contact_batch_current();
  return b && b->defer_responses ? b : nullptr;
}

void place(shape *instance, const contact_pose *pose) {
  const contact_batch *b = contact_batch_current();
  if (!b || !b->shapes_placed) contact_shape_to_world(instance, pose);
}

}  // namespace

int contact_sphere_pair(const shape_sphere *s1, dBodyID b1, const shape_sphere *s2, dBodyID b2, int response,
                        contact_report *report) {
  float point[3], n[3], depth;
  if (!contact_sphere_pair_geometry(s1->centre, s1->radius, s2->centre, s2->radius, point, n, &depth)) return 0;
  if (!b1 && !b2) return 1;
  if (report) {
    std::memcpy(report->point, point, sizeof point);
    body_point_velocity(b1, point, report->point_velocity);
    std::memcpy(report->normal, n, sizeof n);
    report->depth = depth;
    std::memset(&report->feedback, 0, sizeof report->feedback);
  }
  float kp = s1->spring < s2->spring ? s1->spring : s2->spring;
  float kd = s1->damper < s2->damper ? s1->damper : s2->damper;
  float mu = s1->friction < s2->friction ? s1->friction : s2->friction;
  if (contact_batch *batch = deferring()) {
    contact_batch_hit h;
    h.wheel = nullptr;
    h.test_only = response == CONTACT_TEST_ONLY;
    h.body1 = b1;
    h.body2 = b2;
    h.spring = kp;
    h.damper = kd;
    h.friction = mu;
    std::memcpy(h.point, point, sizeof point);
    std::memcpy(h.normal, n, sizeof n);
    h.depth = depth;
    batch->hits.push_back(h);
    return 1;
  }
  sphere_pair_respond(b1, b2, kp, kd, mu, point, n, depth, response);
  return 1;
}

void contact_replay_hits(contact_batch *batch, int response) {
  for (const contact_batch_hit &h : batch->hits) {
    if (h.wheel) {
      wheel_take_report(h.wheel, h.report);
      continue;
    }
    sphere_pair_respond(h.body1, h.body2, h.spring, h.damper, h.friction, h.point, h.normal, h.depth,
                        h.test_only ? CONTACT_TEST_ONLY : response);
  }
  batch->hits.clear();
}

int contact_shape_shape(shape *i1, dBodyID b1, const contact_pose *p1, shape *i2, dBodyID b2,
                        const contact_pose *p2, int response) {
  float d[3] = {p2->position[0] - p1->position[0], p2->position[1] - p1->position[1],
                p2->position[2] - p1->position[2]};
  float reach = i1->bound_radius + i2->bound_radius;
  if (!(d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < reach * reach)) return 0;
  place(i1, p1);
  place(i2, p2);
  // Every sphere of shape 2 lies within `reach2` of p2's position (measured
  // from their placed centres), so a sphere of shape 1 farther than its
  // radius + reach2 from that point meets none of them. The room left
  // (a part in 1e5, and 1e-6) is far more than the rounding of the
  // overlap test in single precision, so a sphere skipped so is one that
  // test would find apart from each of them. Only for radii that are not
  // negative and values that are finite.
  const double o2[3] = {p2->position[0], p2->position[1], p2->position[2]};
  double reach2 = 0.0;
  bool skip_far = i2->count > 1;
  for (int32_t b = 0; b < i2->count && skip_far; b++) {
    const shape_sphere &s = i2->spheres[b];
    const double x = s.centre[0] - o2[0], y = s.centre[1] - o2[1], z = s.centre[2] - o2[2];
    const double w = std::sqrt(x * x + y * y + z * z) + s.radius;
    if (!(s.radius >= 0.0f) || !(w <= 1e30)) skip_far = false;
    reach2 = w > reach2 ? w : reach2;
  }
  int hit = 0;
  // Most sphere pairs are apart: they are skipped by the pair's own first
  // test, without the call.
  for (int32_t a = 0; a < i1->count; a++) {
    const shape_sphere *s1 = &i1->spheres[a];
    if (skip_far && s1->radius >= 0.0f) {
      const double x = s1->centre[0] - o2[0], y = s1->centre[1] - o2[1], z = s1->centre[2] - o2[2];
      const double far = (s1->radius + reach2) * (1.0 + 1e-5) + 1e-6;
      if (x * x + y * y + z * z > far * far) continue;
    }
    for (int32_t b = 0; b < i2->count; b++) {
      const shape_sphere *s2 = &i2->spheres[b];
      float gap[3], gap2;
      if (contact_spheres_overlap(s1->centre, s1->radius, s2->centre, s2->radius, gap, &gap2))
        hit |= contact_sphere_pair(s1, b1, s2, b2, response, nullptr);
    }
  }
  return hit;
}

void contact_wheel_placed(const wheel_contact *wheel, contact_wheel_place *out) {
  wheel_centre_axle(wheel, out->centre, out->axle);
}

int contact_shape_wheel(shape *instance, dBodyID body, const contact_pose *pose, wheel_contact *wheel,
                        int response) {
  contact_wheel_place at;
  wheel_centre_axle(wheel, at.centre, at.axle);
  return contact_shape_wheel_at(instance, body, pose, wheel, &at, response);
}

int contact_shape_wheel_at(shape *instance, dBodyID body, const contact_pose *pose, wheel_contact *wheel,
                           const contact_wheel_place *at, int response) {
  const float *c = at->centre, *a = at->axle;
  float d[3] = {c[0] - pose->position[0], c[1] - pose->position[1], c[2] - pose->position[2]};
  float reach = wheel->tube_radius + wheel->rim_radius + instance->bound_radius;
  if (!(d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < reach * reach)) return 0;
  place(instance, pose);
  int hit = 0;
  contact_report best;
  best.depth = 0.0f;
  for (int32_t k = 0; k < instance->count; k++) {
    shape_sphere tube;
    contact_circle_nearest_point(tube.centre, c, a, wheel->rim_radius, instance->spheres[k].centre);
    tube.radius = wheel->tube_radius;
    tube.friction = 1.0f;
    tube.spring = 25000.0f;
    tube.damper = 2500.0f;
    float gap[3], gap2;
    if (!contact_spheres_overlap(tube.centre, tube.radius, instance->spheres[k].centre, instance->spheres[k].radius,
                                 gap, &gap2))
      continue;
    contact_report report;
    if (contact_sphere_pair(&tube, wheel->body, &instance->spheres[k], body, response, &report)) {
      hit = 1;
      if (report.depth > best.depth) best = report;
    }
  }
  contact_batch *batch = deferring();
  if (!batch) {
    wheel_take_report(wheel, best);
  } else if (best.depth > 0.0f) {
    contact_batch_hit h{};
    h.wheel = wheel;
    h.report = best;
    batch->hits.push_back(h);
  }
  return hit;
}

void contact_add_joint(dBodyID A, const float a[3], dBodyID B, const float b[3], float L) {
  dVector3 pa, pb;
  dBodyGetRelPointPos(A, a[0], a[1], a[2], pa);
  dBodyGetRelPointPos(B, b[0], b[1], b[2], pb);
  float wa[3] = {(float)pa[0], (float)pa[1], (float)pa[2]};
  float d[3] = {(float)pb[0] - wa[0], (float)pb[1] - wa[1], (float)pb[2] - wa[2]};
  float d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  if (L * L >= d2 || !std::isfinite(d2)) return;
  float len = std::sqrt(d2);
  // The normal is the difference vector itself, not scaled to unit length:
  // ODE takes it as given, so a rope pulls by how far it is stretched and
  // how long it is (a long rope stretched a little pulls less than its
  // spring alone would). The crash ropes are tuned so.
  const float *n = d;
  dContact c;
  std::memset(&c, 0, sizeof c);
  c.surface.mode = dContactSoftERP | dContactSoftCFM;
  c.surface.mu = 0;
  float cfm = (float)(1.0 / (SIM_DT * 5000.0 + 500.0));
  c.surface.soft_cfm = cfm;
  c.surface.soft_erp = SIM_DT * 5000.0 * cfm;
  for (int k = 0; k < 3; k++) {
    c.geom.pos[k] = wa[k];
    c.geom.normal[k] = n[k];
  }
  c.geom.depth = len - L;
  contact_batch_joint_make(&c, A, B, nullptr);
}
