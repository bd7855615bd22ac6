// The rider's drawable skeleton from a copy of the physics state.
#include "render/pose.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "sim/pose.h"
#include "sim/rider.h"
#include "sim/vec3.h"

// Builds the rider's bone points and axis frames from physics bodies copied into a view, so the
// pose can be adjusted without touching the simulation. The view is read first; the tilt changes
// the copied rider body, so it has to run before the limbs, torso and head for its lean to show in
// them. Elbows and knees come from one two-bone solver, and frames are then spanned between the
// joints. Bones 0 to 3 are the arms, 4 to 7 the legs and 8 the torso.
const float pose_head_point[3] = {0.0f, 0.80838f, -0.94337f};

namespace {

vec3 unit(vec3 v) {
  const float l = length(v);
  return l > 0.0f ? v / l : v;
}

vec3 point_on(const pose_body &b, const float local[3]) {
  float out[3];
  pose_body_point(&b, local, out);
  return v3(out);
}

vec3 axis(const pose_body &b, int c) { return v3(b.rotation[c], b.rotation[3 + c], b.rotation[6 + c]); }

void store_frame(float out[9], vec3 u0, vec3 u1, vec3 u2) {
  // The axes are stored one after another, which is column order, unlike the row order of
  // pose_body rotations.
  v3_store(out, u0);
  v3_store(out + 3, u1);
  v3_store(out + 6, u2);
}

}  // namespace

void pose_body_read(dBodyID body, pose_body *out) {
  const dReal *p = dBodyGetPosition(body), *R = dBodyGetRotation(body), *v = dBodyGetLinearVel(body);
  for (int k = 0; k < 3; ++k) {
    out->position[k] = static_cast<float>(p[k]);
    out->velocity[k] = static_cast<float>(v[k]);
    // ODE pads each rotation row to four values, hence the stride of 4 on one side and 3 on the
    // other.
    for (int c = 0; c < 3; ++c) out->rotation[3 * k + c] = static_cast<float>(R[4 * k + c]);
  }
}

void pose_view_read(const rider *r, pose_view *view) {
  // Only the bodies are copied: bike data, throttle and feet are still read through this pointer,
  // so the rider must outlive the view.
  view->r = r;
  for (int b = 0; b < 7; ++b) pose_body_read(r->bodies[b], &view->bodies[b]);
}

void pose_body_point(const pose_body *b, const float l[3], float out[3]) {
  pose_body_vector(b, l, out);
  for (int k = 0; k < 3; ++k) out[k] += b->position[k];
}

void pose_body_vector(const pose_body *b, const float l[3], float out[3]) {
  const float *R = b->rotation;
  for (int k = 0; k < 3; ++k) out[k] = R[3 * k] * l[0] + R[3 * k + 1] * l[1] + R[3 * k + 2] * l[2];
}

// Tips the copied rider body's Y axis towards Z when the chest comes near the grips. The returned
// k rises from 0 at distance 1.25 to 1 at 0.25 or less; distance 1 gives 0.25. At k = 0 the body
// is left as it was.
float pose_view_tilt(pose_view *view) {
  const bike_info &bike = view->r->bike;
  pose_body &body = view->bodies[body_rider];
  const float chest[3] = {0.0f, bike.shoulders[0][1], bike.shoulders[0][2]};
  const float bar[3] = {0.0f, bike.grips[0][1], bike.grips[0][2]};
  const vec3 A = point_on(body, chest), B = point_on(view->bodies[body_steering], bar);
  const float k = std::min(std::max(1.25f - length(A - B), 0.0f), 1.0f);
  if (k <= 0.0f) return 0.0f;
  const vec3 hip_before = point_on(body, bike.hips[0]);
  const vec3 X = axis(body, 0), Y = axis(body, 1), Z = axis(body, 2);
  // At k = 1 the tip is atan(0.375), about 20.6 degrees. X is kept and the other axes are rebuilt
  // by cross products, so the rotation stays orthonormal.
  const vec3 Y1 = unit(Y + 0.375f * k * Z);
  const vec3 Z1 = unit(cross(X, Y1));
  const vec3 Y2 = cross(Z1, X);
  for (int r = 0; r < 3; ++r) {
    const float xr[3] = {X.x, X.y, X.z}, yr[3] = {Y2.x, Y2.y, Y2.z}, zr[3] = {Z1.x, Z1.y, Z1.z};
    body.rotation[3 * r] = xr[r];
    body.rotation[3 * r + 1] = yr[r];
    body.rotation[3 * r + 2] = zr[r];
  }
  const vec3 hip_after = point_on(body, bike.hips[0]);
  // The turn was about the body's origin, so the body is shifted to put the first hip back in
  // place.
  const vec3 shift = hip_before - hip_after;
  body.position[0] += shift.x;
  body.position[1] += shift.y;
  body.position[2] += shift.z;
  return k;
}

void pose_push_body_matrix(const pose_body *b, float position[3], float rotation[9]) {
  const float *R = b->rotation;
  // GL reads matrices by columns, so the row-order rotation goes in transposed. The pushed matrix
  // stays on the stack for the caller to pop.
  const GLfloat m[16] = {R[0], R[3], R[6], 0, R[1], R[4], R[7], 0, R[2], R[5], R[8], 0,
                         b->position[0], b->position[1], b->position[2], 1};
  glPushMatrix();
  glMultMatrixf(m);
  for (int k = 0; k < 3; ++k) position[k] = b->position[k];
  for (int k = 0; k < 9; ++k) rotation[k] = R[k];
}

void pose_two_bone_ik(float joint[3], const float root[3], float a, const float target[3], float b,
                      const float pole[3]) {
  const vec3 R = v3(root), P = v3(pole);
  vec3 n = v3(target) - R;
  float D = length(n);
  // A target on the root has no direction: hang the chain straight down.
  n = D > 0.0f ? n / D : v3(0, -1, 0);
  // The reach is cut to 95% of a + b, so the joint keeps a slight bend and a target further off is
  // not reached.
  D = std::min(D, 0.95f * (a + b));
  // By the law of cosines, x is how far along the root-target line the joint lies, and h how far
  // off it. With a = b = 1 and D = 1.2, x is 0.6 and h is 0.8.
  float x = a, h = 0.0f;
  if (D > 0.0f) {
    // A target nearer than |a - b| would need a negative square: the chain
    // then folds flat, the joint on the line a from the root.
    x = std::min(std::max((D * D + a * a - b * b) / (2.0f * D), -a), a);
    h = std::sqrt(std::max(a * a - x * x, 0.0f));
  }
  vec3 w = P - R;
  // Only the part of the pole direction at right angles to the line counts; it picks the side the
  // joint bends to.
  w = unit(w - n * dot(n, w));
  v3_store(joint, R + x * n + h * w);
}

void pose_head(const pose_view *view, float position[3], float rotation[9]) {
  const pose_body &body = view->bodies[body_rider];
  vec3 v = v3(body.velocity);
  const vec3 Y = axis(body, 1), Z = axis(body, 2);
  const float vz = dot(v, Z);
  if (vz >= 0.0f) v = v - vz * Z;
  const float t = std::min(length(Z - v) / 32.0f, 1.0f);
  const float dx = Z.x - t * v.x, dz = Z.z - t * v.z;
  const float s = std::sqrt(dx * dx + dz * dz);
  const float lift = std::max(0.0f, s * (60.0f - s) * 0.0058333334f) + 0.25f * s;
  const vec3 D = unit(v3(dx, lift, dz));
  // 0.5547002 is 1 / sqrt(3.25), which makes A and B unit vectors tipped from Y towards -Z and +Z.
  const vec3 A = (1.5f * Y - Z) * 0.5547002f, B = (1.5f * Y + Z) * 0.5547002f;
  vec3 U = v3(0, 1, 0);
  if (length(U - A) > 0.5f) U = A + 0.5f * unit(U - A);
  const float g = dot(D, A);
  // The part along A is tripled before the limit and divided by 3 after it, so the limit is 0.25
  // along A against 0.75 across it. A direction within the limit comes back unchanged.
  vec3 E = D + 2.0f * g * A;
  if (length(E - B) > 0.75f) E = B + 0.75f * unit(E - B);
  const float h = dot(E, A);
  const vec3 F = E - h * A + (h / 3.0f) * A;
  const vec3 right = unit(cross(U, F)), up = unit(cross(F, right)), rear = unit(F);
  const vec3 cols[3] = {right, up, rear};
  for (int c = 0; c < 3; ++c) {
    rotation[c] = cols[c].x;
    rotation[3 + c] = cols[c].y;
    rotation[6 + c] = cols[c].z;
  }
  pose_body_point(&body, pose_head_point, position);
}

void pose_arms(const pose_view *view, float points[][3], float frames[][9]) {
  const bike_info &bike = view->r->bike;
  const pose_body &body = view->bodies[body_rider], &steer = view->bodies[body_steering];
  const float *sl = bike.shoulders[0], *sr = bike.shoulders[1];
  const float spine_local[3] = {0.0f, sl[1] - bike.hips[0][1], sl[2] - bike.hips[0][2]};
  float k[3];
  pose_body_vector(&body, spine_local, k);
  const vec3 K = v3(k);
  const vec3 SL = point_on(body, sl), SR = point_on(body, sr);
  const vec3 GL = point_on(steer, bike.grips[0]), GR = point_on(steer, bike.grips[1]);
  const vec3 dS = SR - SL, dG = GR - GL;
  const float throttle = view->r->throttle;
  // Each elbow's pole lies outwards, below and towards +Z of its shoulder, and drops further when
  // that shoulder is the lower one: 0.2 lower moves it 0.3 down.
  const float pole_l_local[3] = {sl[0] - 0.5f, sl[1] - (1.0f + 1.5f * std::max(0.0f, dS.y)), sl[2] + 2.0f};
  const float pole_r_local[3] = {sr[0] + 0.5f, sr[1] - (0.9f + 0.125f * throttle + 1.5f * std::max(0.0f, -dS.y)),
                                 sr[2] + 2.0f};
  float pl[3], pr[3], sl_w[3], sr_w[3], gl_w[3], gr_w[3];
  v3_store(pl, point_on(body, pole_l_local) - dG);
  v3_store(pr, point_on(body, pole_r_local) + dG);
  v3_store(sl_w, SL);
  v3_store(sr_w, SR);
  v3_store(gl_w, GL);
  v3_store(gr_w, GR);
  float el[3], er[3];
  pose_two_bone_ik(el, sl_w, bike.upper_arm, gl_w, bike.forearm, pl);
  pose_two_bone_ik(er, sr_w, bike.upper_arm, gr_w, bike.forearm, pr);
  const vec3 EL = v3(el), ER = v3(er);
  {
    const vec3 u0 = unit(SL - EL), u2 = unit(cross(u0, K)), u1 = cross(u2, u0);
    store_frame(frames[2], u0, u1, u2);
  }
  {
    const vec3 u0 = unit(ER - SR), u2 = unit(cross(u0, K)), u1 = cross(u2, u0);
    store_frame(frames[3], u0, u1, u2);
  }
  {
    // All four arm frames run u0 from left hand to right hand, so it points from grip to elbow
    // here but from elbow to grip on the right. The sign of dG flips to keep u1 on the same side
    // in both.
    const vec3 u0 = unit(EL - GL), u1 = unit(cross(-dG, u0)), u2 = cross(u0, u1);
    store_frame(frames[0], u0, u1, u2);
  }
  {
    const vec3 u0 = unit(GR - ER), u1 = unit(cross(dG, u0)), u2 = cross(u0, u1);
    store_frame(frames[1], u0, u1, u2);
  }
  v3_store(points[0], EL);
  v3_store(points[1], ER);
  v3_store(points[2], SL);
  v3_store(points[3], SR);
}

void pose_legs(const pose_view *view, float points[][3], float frames[][9]) {
  const bike_info &bike = view->r->bike;
  const pose_body &body = view->bodies[body_rider];
  const vec3 HL = point_on(body, bike.hips[0]), HR = point_on(body, bike.hips[1]);
  const vec3 dH = HR - HL;
  float feet[2][3], weights[2];
  pose_feet_positions(view->r, feet[0], &weights[0], feet[1], &weights[1]);
  const vec3 H[2] = {HL, HR};
  for (int side = 0; side < 2; ++side) {
    const float *hip = bike.hips[side];
    const float pole_local[3] = {hip[0] + (side ? 0.5f : -0.5f), hip[1], hip[2] - 2.0f};
    float pole[3], root[3], knee[3];
    v3_store(pole, point_on(body, pole_local));
    v3_store(root, H[side]);
    pose_two_bone_ik(knee, root, bike.thigh, feet[side], bike.shin, pole);
    const vec3 Kn = v3(knee), F = v3(feet[side]);
    {
      const vec3 u1 = unit(H[side] - Kn), u2 = unit(cross(dH, u1)), u0 = cross(u1, u2);
      store_frame(frames[6 + side], u0, u1, u2);
    }
    {
      vec3 sidev = dH;
      const vec3 n = cross(H[side] - Kn, F - Kn);
      // n is the normal of the knee's bend. A nearly straight leg gives no usable normal, so the
      // hip line is kept; otherwise the foot's weight blends from the hip line (0) to the normal
      // (1).
      if (length_sq(n) >= 0.001f) sidev = dH + weights[side] * (n - dH);
      const vec3 u1 = unit(Kn - F), u2 = unit(cross(sidev, u1)), u0 = cross(u1, u2);
      store_frame(frames[4 + side], u0, u1, u2);
    }
    v3_store(points[4 + side], Kn);
    v3_store(points[6 + side], H[side]);
  }
}

void pose_torso(const pose_view *view, float point[3], float frame[9]) {
  const bike_info &bike = view->r->bike;
  const pose_body &body = view->bodies[body_rider];
  const float hip_local[3] = {0.0f, bike.hips[0][1], bike.hips[0][2]};
  const float chest_local[3] = {0.0f, bike.shoulders[0][1], bike.shoulders[0][2]};
  const vec3 Hc = point_on(body, hip_local), Sc = point_on(body, chest_local);
  // Hip and chest are both taken at x = 0, so u1 is at right angles to u0 and the cross product
  // needs no normalising.
  const vec3 u0 = unit(axis(body, 0)), u1 = unit(Sc - Hc), u2 = cross(u0, u1);
  store_frame(frame, u0, u1, u2);
  v3_store(point, Hc);
}

void pose_skeleton(const pose_view *view, float points[POSE_BONES][3], float frames[POSE_BONES][9]) {
  pose_arms(view, points, frames);
  pose_legs(view, points, frames);
  pose_torso(view, points[8], frames[8]);
}
