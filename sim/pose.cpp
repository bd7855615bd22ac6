/*
 * Reads ODE bodies to work out a lean angle, a steering force and where a rider's feet belong.
 * Only the steering acts on a body; the other two just hand back values. The feet start on the
 * pegs, are drawn toward the ground on the side the frame leans to, then toward the stored crash
 * points, each stage blending over the one before.
 */
#include "sim/pose.h"

#include <cmath>

float pose_lean_angle(dBodyID body) {
  const dReal *p = dBodyGetPosition(body);
  dVector3 up, fwd;
  dBodyGetRelPointPos(body, 0, 1, 0, up);
  dBodyGetRelPointPos(body, 0, 0, -1, fwd);
  float u[3], f[3];
  for (int k = 0; k < 3; k++) {
    u[k] = (float)(up[k] - p[k]);
    f[k] = (float)(fwd[k] - p[k]);
  }
  float hl = std::sqrt(f[0] * f[0] + f[2] * f[2]);
  if (!(hl > 0.0f)) return 0.0f;
  float hx = f[0] / hl, hz = f[2] / hl;
  // c is the up axis measured along the level right-hand direction. Facing -z with up tipped 30
  // degrees to +x gives c = 0.5 and acos(0.5) - pi/2 = -0.52, so leaning right is negative.
  float c = u[0] * -hz + u[2] * hx;
  c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
  return std::acos(c) - 1.57079632679489662f;
}

void pose_steer_velocity(dBodyID body, float max_force, const float target[3]) {
  const dReal *v = dBodyGetLinearVel(body);
  float d[3] = {(float)v[0] - target[0], (float)v[1] - target[1], (float)v[2] - target[2]};
  float d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  if (!(d2 >= 1.0f / 16.0f)) return;
  float s = std::sqrt(d2);
  // The force ramps from nothing at a speed error of 0.25 to max_force at 1.5; 0.875 gives half.
  // Vertical error counts in s, but no vertical force is added.
  float b = (s - 0.25f) * 0.8f;
  b = b < 0.0f ? 0.0f : (b > 1.0f ? 1.0f : b);
  float k = -(b * max_force / s);
  dBodyAddForce(body, k * d[0], 0, k * d[2]);
}

#include "sim/rider.h"
#include "sim/sim_math.h"
#include "world/terrain.h"

namespace {

void rel_point(dBodyID b, const float p[3], float out[3]) {
  dVector3 w;
  dBodyGetRelPointPos(b, p[0], p[1], p[2], w);
  for (int k = 0; k < 3; k++) out[k] = (float)w[k];
}

}  // namespace

void pose_feet_positions(const rider *r, float left[3], float *left_weight, float right[3], float *right_weight) {
  const bike_info &b = r->bike;
  dBodyID frame = r->bodies[body_frame];
  float pegs[2][3] = {{b.pegs[0][0], b.pegs[0][1], b.pegs[0][2]}, {b.pegs[1][0], b.pegs[1][1], b.pegs[1][2]}};
  int32_t c = r->crash_timer;
  if (c > 0) {
    // At a timer of 96 the pegs are raised 1.75, moved back 1 and each spread by 0.25.
    float t = (float)(c < 128 ? c : 128) / 128.0f;
    float up = 1.75f * sim_clampf(2.0f * t, 0.0f, 1.0f);
    float back = sim_clampf(4.0f * t / 3.0f, 0.0f, 1.0f);
    float apart = 0.5f * sim_clampf(2.0f * t - 1.0f, 0.0f, 1.0f);
    for (int i = 0; i < 2; i++) {
      pegs[i][1] += up;
      pegs[i][2] += back;
    }
    pegs[0][0] -= apart;
    pegs[1][0] += apart;
  }
  float wl = 0.0f, wr = 0.0f;
  rel_point(frame, pegs[0], left);
  rel_point(frame, pegs[1], right);
  float w = r->crash_blend;
  if (w > 0.0f && c < 128) {
    dBodyID rb = r->bodies[body_rider];
    float hl[3], hr[3];
    rel_point(rb, b.hips[0], hl);
    rel_point(rb, b.hips[1], hr);
    float dH[3] = {hr[0] - hl[0], hr[1] - hl[1], hr[2] - hl[2]};
    const dReal *R = dBodyGetRotation(frame);
    float fwd[3] = {(float)-R[2], (float)-R[6], (float)-R[10]};
    const dReal *v = dBodyGetLinearVel(frame);
    float q = sim_clampf((fwd[0] * (float)v[0] + fwd[1] * (float)v[1] + fwd[2] * (float)v[2]) / 15.0f, 0.0f, 1.0f);
    float lean = pose_lean_angle(frame);
    float e = sim_clampf(std::fabs(lean) * 4.0f / 3.14159265f, 0.0f, 1.0f);
    // At full lean the foot goes 0.625 behind the hip at rest, level with it at 3 ft/s and 2.5
    // ahead from 15.
    float o = (1.25f * q - 0.25f) * e * 2.5f;
    auto place = [&](float foot[3], const float hip[3], float side) {
      float P[3];
      for (int k = 0; k < 3; k++) P[k] = hip[k] + dH[k] * side + fwd[k] * o;
      float target[3] = {P[0], terrain_height_at(&world_terrain, P[0], P[2]) + 0.125f, P[2]};
      for (int k = 0; k < 3; k++) foot[k] += (target[k] - foot[k]) * w;
    };
    // Within 0.1 of upright both feet go down.
    if (lean > -0.1f) {
      place(left, hl, 0.5f * e - 0.5f);
      wl = w;
    }
    if (lean < 0.1f) {
      place(right, hr, 0.5f - 0.5f * e);
      wr = w;
    }
  }
  if (c > 0) {
    // The pull is 1/128 up to a timer of 64, 0.5 at 96 and whole from 128, where the ground
    // placing above is skipped.
    float k = sim_clampf(2.0f * (float)c - 128.0f, 1.0f, 128.0f) / 128.0f;
    for (int i = 0; i < 3; i++) {
      left[i] += (r->crash_points[0].position[i] - left[i]) * k;
      right[i] += (r->crash_points[1].position[i] - right[i]) * k;
    }
    wl = wr = 1.0f;
  }
  if (left_weight) *left_weight = wl;
  if (right_weight) *right_weight = wr;
}
