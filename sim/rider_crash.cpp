/*
 * Takes a rider through a crash: decides when one starts, ropes the thrown body to the bike, draws
 * it back to its place and joins it on again. The crash timer carries the state. At 0 or less the
 * rider is riding and only the check acts; a start sets the timer and the countdown lowers it once
 * per step, unless the body still moves fast. Meanwhile the two crash points, the feet, move on
 * their own velocities and are then limited by the ground and the rider's body. Two per-slot step
 * counts live here rather than in the rider, and each start clears both.
 */
#include "sim/crash.h"

#include <cmath>

#include "sim/contacts.h"
#include "sim/dynamics.h"
#include "sim/pose.h"
#include "sim/rider.h"
#include "sim/sim_math.h"
#include "sim/sim_step.h"
#include "world/terrain.h"

namespace {

enum { CRASH_SLOTS = 160 };

// Steps each slot's thrown body has held its crash timer still.
int32_t crash_hold_steps[CRASH_SLOTS];

// A slot outside 0..159 uses entry 0, so it never indexes past the array but shares that count
// with slot 0.
int32_t &hold_steps(const rider *r) {
  int32_t s = r->slot;
  return crash_hold_steps[s >= 0 && s < CRASH_SLOTS ? s : 0];
}

// Steps each slot's bike has lately crawled on its side.
int32_t crash_fallen_steps[CRASH_SLOTS];

int32_t &fallen_steps(const rider *r) {
  int32_t s = r->slot;
  return crash_fallen_steps[s >= 0 && s < CRASH_SLOTS ? s : 0];
}

// 1 when the bike moves faster than 5 ft/s lying over further than pi/4 and
// further than a turn of 6 ft radius or wider could hold at that speed
// (tan lean = v^2 / (g r)): then it can only be crawling on its side.
int crawling_on_side(const rider *r) {
  float s = rider_frame_speed(r);
  float a = std::fabs(pose_lean_angle(r->bodies[body_frame]));
  // Written as negated comparisons so that a NaN speed or lean gives 0.
  if (!(s * s > 25.0f) || !(a > SIM_PI / 4.0f)) return 0;
  // At 20 ft/s, 400 < 192 tan(a) needs a lean above about 1.12 rad, while at 10 ft/s any lean past
  // pi/4 is enough. From 1.5 rad up the tangent is skipped, as it runs to infinity at pi/2 and is
  // negative just beyond.
  return a >= 1.5f || s * s < 32.0f * 6.0f * std::tan(a);
}

void body_velocity(dBodyID b, float out[3]) {
  const dReal *v = dBodyGetLinearVel(b);
  for (int k = 0; k < 3; k++) out[k] = (float)v[k];
}

float speed_sq(dBodyID b) {
  float v[3];
  body_velocity(b, v);
  return v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
}

void rel_point(dBodyID b, float x, float y, float z, float out[3]) {
  dVector3 p;
  dBodyGetRelPointPos(b, x, y, z, p);
  for (int k = 0; k < 3; k++) out[k] = (float)p[k];
}

void point_vel(dBodyID b, const float p[3], float out[3]) {
  dVector3 v;
  dBodyGetPointVel(b, p[0], p[1], p[2], v);
  for (int k = 0; k < 3; k++) out[k] = (float)v[k];
}

// The part of v along the unit direction u becomes that of the body's
// point p; the rest of v is kept.
void follow_along(dBodyID body, const float p[3], const float u[3], float v[3]) {
  float pv[3];
  point_vel(body, p, pv);
  float uv = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
  float upv = u[0] * pv[0] + u[1] * pv[1] + u[2] * pv[2];
  for (int k = 0; k < 3; k++) v[k] = v[k] - u[k] * uv + u[k] * upv;
}

}  // namespace

// Attaching the joint to no bodies takes it out of the simulation but keeps it for the reattach.
// The feet positions must be filled before the loop, which gives each foot the body's velocity at
// that very point. The timer is chosen from the count of earlier crashes, before this one is
// added.
void rider_crash_start(rider *r) {
  dJointAttach(r->joints[joint_rider], nullptr, nullptr);
  pose_feet_positions(r, r->crash_points[0].position, nullptr, r->crash_points[1].position, nullptr);
  for (auto &cp : r->crash_points) point_vel(r->bodies[body_rider], cp.position, cp.velocity);
  r->crash_timer = crash_start_timer(r->crash_count);
  if (r->crash_count < INT32_MAX) r->crash_count += 1;
  hold_steps(r) = 0;
  fallen_steps(r) = 0;
}

namespace {

// What rider_crash_check finds for a rider not crashed: whether a crash
// starts, and otherwise the run of steps the bike has crawled on its side.
struct crash_finding {
  bool starts;
  int32_t crawled;
};

// Changes nothing on the rider, so the same finding serves the question asked ahead and the check
// that acts on it.
crash_finding crash_find(const rider *r) {
  dBodyID rb = r->bodies[body_rider];
  const dReal *p = dBodyGetPosition(rb);
  float pos[3] = {(float)p[0], (float)p[1], (float)p[2]};
  float vr[3], vf[3];
  body_velocity(rb, vr);
  // The frame's velocity is taken at the rider's position, so a turning bike that carries its
  // rider along shows no false difference in speed.
  point_vel(r->bodies[body_frame], pos, vf);
  const bool touching = r->contact_timer >= 0.0f;
  const int32_t crawled = crash_fallen_steps[r->slot >= 0 && r->slot < CRASH_SLOTS ? r->slot : 0];
  crash_finding f{false, 0};
  // The ring entry for this tick is overwritten only at the end of the step, so here it still
  // holds the velocity of four ticks ago.
  if (touching && (crash_relative_speed_hit(vr, vf) || crash_acceleration_hit(vr, r->rider_velocity_ring[sim_tick & 3]))) {
    f.starts = true;
    return f;
  }
  // A wobbling crawl dips out of the test now and then: steps that fail it
  // take two off the run instead of ending it.
  f.crawled = touching && crawling_on_side(r) ? crawled + 1 : (crawled > 2 ? crawled - 2 : 0);
  f.starts = f.crawled >= CRASH_FALLEN_LIMIT;
  return f;
}

}  // namespace

int rider_crash_check_starts(const rider *r) { return r->crash_timer <= 0 && crash_find(r).starts; }

void rider_crash_check(rider *r) {
  if (r->crash_timer > 0) return;
  const crash_finding f = crash_find(r);
  if (f.starts)
    rider_crash_start(r);  // the run of crawling steps starts again from 0
  else
    fallen_steps(r) = f.crawled;
}

// The timer stands still while the body moves at a speed of 2 or more, for at most
// CRASH_HOLD_LIMIT steps in the whole crash, since the count is cleared only by a start. After
// that a fast body is still roped, but the timer runs, so the crash must end.
void rider_crash_countdown(rider *r) {
  int32_t &held = hold_steps(r);
  if (speed_sq(r->bodies[body_rider]) >= 4.0f && held < CRASH_HOLD_LIMIT) {
    rider_crash_hold(r);
    held++;
    return;
  }
  if (speed_sq(r->bodies[body_rider]) >= 4.0f) rider_crash_hold(r);
  r->crash_timer -= 1;
}

void rider_crash_hold(rider *r) {
  const bike_info &b = r->bike;
  dBodyID rb = r->bodies[body_rider], st = r->bodies[body_steering];
  float arm = crash_arm_rope_length(b.upper_arm, b.forearm);
  for (int k = 0; k < 2; k++) contact_add_joint(rb, b.shoulders[k], st, b.grips[k], arm);
  // Before the recovery ropes take over at 511, one more rope ties the hips' midline to a point
  // above the bars.
  if (r->crash_timer > 511) {
    const float hip[3] = {0, b.hips[1][1], b.hips[1][2]};
    const float bar[3] = {0, b.grips[1][1], b.grips[1][2] + 10.0f};
    contact_add_joint(rb, hip, st, bar, 8.0f);
  }
  if (r->rider_shape) {
    contact_pose rp;
    contact_body_pose(rb, &rp);
    if (r->frame_shape) {
      contact_pose fp;
      contact_body_pose(r->bodies[body_frame], &fp);
      contact_shape_shape(r->frame_shape, r->bodies[body_frame], &fp, r->rider_shape, rb, &rp, CONTACT_JOINT);
    }
    if (r->fork_upper_shape) {
      contact_pose sp;
      contact_body_pose(st, &sp);
      contact_shape_shape(r->fork_upper_shape, st, &sp, r->rider_shape, rb, &rp, CONTACT_JOINT);
    }
  }
}

// Ropes three points of the body, not in one line, to their matching places on the frame. One rope
// would only draw the body near; three also turn it to the frame's attitude as the shared length L
// gets shorter.
void rider_crash_recover(rider *r) {
  const bike_info &b = r->bike;
  float L = crash_recover_rope_length(r->crash_timer);
  float h[3] = {b.rider_pos[0] - b.frame_pos[0], b.rider_pos[1] - b.frame_pos[1], b.rider_pos[2] - b.frame_pos[2]};
  dBodyID frame = r->bodies[body_frame], rb = r->bodies[body_rider];
  const float o0[3] = {0, 0, 0};
  const float o1[3] = {-5, 10, 0};
  const float o2[3] = {5, 10, 0};
  const float *offsets[3] = {o0, o1, o2};
  for (const float *o : offsets) {
    float a[3] = {h[0] + o[0], h[1] + o[1], h[2] + o[2]};
    contact_add_joint(frame, a, rb, o, L);
  }
  if (r->crash_timer > 319) return;
  // From 319 down, the foot on the side chosen by the sign of the lean is steered to a point just
  // above its peg.
  int k = pose_lean_angle(frame) < 0.0f ? 0 : 1;
  float t[3];
  rel_point(frame, b.pegs[k][0], b.pegs[k][1] + 3.0f, b.pegs[k][2] + 1.0f, t);
  crash_foot_guide_velocity(r->crash_points[k].velocity, t, r->crash_points[k].position);
}

// Position and rotation are set before the joint is attached, so it takes hold of a body already
// in place.
void rider_crash_reattach(rider *r) {
  const bike_info &b = r->bike;
  dBodyID frame = r->bodies[body_frame], rb = r->bodies[body_rider];
  dVector3 p;
  dBodyGetRelPointPos(frame, b.rider_pos[0] - b.frame_pos[0], b.rider_pos[1] - b.frame_pos[1],
                      b.rider_pos[2] - b.frame_pos[2], p);
  dBodySetPosition(rb, p[0], p[1], p[2]);
  dBodySetRotation(rb, dBodyGetRotation(frame));
  dJointAttach(r->joints[joint_rider], rb, frame);
}

// Pulls a point at or beyond reach back onto the sphere around c: with reach 3, a point 4 below c
// ends 3 below it. A point exactly at c has no direction and is left alone.
void crash_point_limit_distance(dBodyID body, const float c[3], float reach, crash_point *point) {
  float d[3] = {point->position[0] - c[0], point->position[1] - c[1], point->position[2] - c[2]};
  float d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  if (reach * reach > d2 || !(d2 > 0.0f)) return;
  float l = std::sqrt(d2);
  float u[3] = {d[0] / l, d[1] / l, d[2] / l};
  for (int k = 0; k < 3; k++) point->position[k] = c[k] + reach * u[k];
  follow_along(body, c, u, point->velocity);
}

// Keeps the point on the side n faces; n must be unit length. With P at the origin and n =
// (0,-1,0), the point (1,2,0) has rr = -2 and moves to (1,0,0). The body's velocity is then taken
// at the moved point.
void crash_point_limit_plane(dBodyID body, const float P[3], const float n[3], crash_point *point) {
  float *p = point->position;
  float rr = n[0] * (p[0] - P[0]) + n[1] * (p[1] - P[1]) + n[2] * (p[2] - P[2]);
  if (rr >= 0.0f || !std::isfinite(rr)) return;
  for (int k = 0; k < 3; k++) p[k] -= rr * n[k];
  follow_along(body, p, n, point->velocity);
}

void rider_update_crash_points(rider *r) {
  // The blend decays on every call, so it goes on fading after the crash is over.
  r->crash_blend = crash_blend_decay(r->crash_blend);
  if (r->crash_timer <= 0) return;
  const bike_info &b = r->bike;
  dBodyID rb = r->bodies[body_rider];
  for (auto &cp : r->crash_points)
    for (int k = 0; k < 3; k++) cp.position[k] += cp.velocity[k] * (float)SIM_DT;
  float hips[2][3];
  rel_point(rb, b.hips[0][0], b.hips[0][1], b.hips[0][2], hips[0]);
  rel_point(rb, b.hips[1][0], b.hips[1][1], b.hips[1][2], hips[1]);
  float reach = b.thigh + b.shin;
  dVector3 down;
  dBodyVectorToWorld(rb, 0, -1, 0, down);
  float n[3] = {(float)down[0], (float)down[1], (float)down[2]};
  // One plane serves both feet: it lies one unit below the first hip along the body's own down
  // direction.
  float P[3] = {hips[0][0] + n[0], hips[0][1] + n[1], hips[0][2] + n[2]};
  for (int i = 0; i < 2; i++) {
    crash_point &cp = r->crash_points[i];
    // The order matters: each limit may undo part of the one before, so the body plane has the
    // last word.
    crash_point_fall(cp.position, cp.velocity, terrain_height_at(&world_terrain, cp.position[0], cp.position[2]));
    crash_point_limit_distance(rb, hips[i], reach, &cp);
    crash_point_limit_plane(rb, P, n, &cp);
  }
}
