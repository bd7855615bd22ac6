#include "sim/steering.h"

#include <cmath>

#include "sim/sim_step.h"

namespace {

float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

const float quarter_pi = SIM_PI / 4.0f;

}  // namespace

float steering_lock_angle(float v, float full_lock_speed, float restricted_lock_speed, float restricted_lock,
                          float f0) {
  float rl = restricted_lock_speed;
  if (!(rl > full_lock_speed)) rl = full_lock_speed + 1.0f;
  float vv = v > 1.0f ? v : 1.0f;
  float b = clampf((1.0f / vv - 1.0f / rl) / (1.0f / full_lock_speed - 1.0f / rl), 0.0f, 1.0f);
  float q = restricted_lock / (f0 > 0.125f ? f0 : 0.125f);
  if (q > quarter_pi) q = quarter_pi;
  return q + (quarter_pi - q) * b;
}

void steering_slide_limits(float p, float K, float e, float max_force, float *lo, float *hi) {
  float K2 = K + (quarter_pi - K) * clampf(2.0f * e, 0.0f, 1.0f);
  float w = 1.125f * K2 + 0.015f;
  if (p > K2) {
    float t = clampf((p - w) / (K2 - w), 0.0f, 1.0f);
    *lo = -max_force * (1.25f * t - 0.25f);
  } else if (p < -K2) {
    float t = clampf((p + w) / (-K2 + w), 0.0f, 1.0f);
    *hi = max_force * (1.25f * t - 0.25f);
  }
}

float steering_position_command(float e, float r) {
  float d;
  if (e < -0.25f) {
    d = -1.75f - r;
  } else {
    if (e > 0.25f) e = 0.25f;
    if (e < -1.0f / 32.0f) {
      d = 8.0f * (e + 1.0f / 32.0f) - r;
    } else if (e >= 1.0f / 32.0f) {
      d = 8.0f * (e - 1.0f / 32.0f) - r;
    } else {
      d = -r;
    }
  }
  const float h = 0.0004166666666666667f;
  float o = d >= 0.0f ? d - h : d + h;
  float out = ((d >= 0.0f && o < 0.0f) || (d < 0.0f && o > 0.0f)) ? 0.0f : 0.5f * o;
  return clampf(out, -2.0f / 3.0f, 2.0f / 3.0f);
}

float steering_contact_scale(float assist, float c) {
  if (c > 192.0f) return -assist * clampf((c - 192.0f) / 64.0f, 0.0f, 1.0f);
  if (c > 0.0f) {
    float limit = 200.0f * (192.0f - c) / 192.0f;
    return clampf(assist, -limit, limit);
  }
  return assist;
}

float steering_slide_measure(float v, float K, float p, float L, float h) {
  float k = clampf((v - STEERING_SLOW_SPEED) / (STEERING_FAST_SPEED - STEERING_SLOW_SPEED), 0.0f, 1.0f);
  float low = 0.25f * k * K;
  float high = (0.125f + 0.625f * k) * K;
  float pp = L < 0.0f ? p : -p;
  float x = high > low ? clampf((pp - low) / (high - low), 0.0f, 1.0f) : (pp > low ? 1.0f : 0.0f);
  const float twelve_over_pi = 12.0f / SIM_PI;
  const float pi12 = SIM_PI / 12.0f;
  float y = L < 0.0f ? clampf(-(h + pi12) * twelve_over_pi, 0.0f, 1.0f) : clampf((h - pi12) * twelve_over_pi, 0.0f, 1.0f);
  return x > y ? x : y;
}

float steering_lean_range(float s, float max_dab_speed, float roll_limit_angle) {
  const float two_pi = 2.0f * SIM_PI;
  if (s == 0.0f) return 0.0f;
  if (s >= max_dab_speed) return two_pi;
  float m2 = max_dab_speed * max_dab_speed;
  if (s <= 15.0f) {
    float a = s * s / m2;
    float k = 1.0f - (a < 1.0f ? a : 1.0f);
    return roll_limit_angle * (1.0f - k * k * k * k);
  }
  float f = m2 > 225.0f ? clampf((s * s - 225.0f) / (m2 - 225.0f), 0.0f, 1.0f) : 1.0f;
  return roll_limit_angle + (two_pi - roll_limit_angle) * f;
}

float steering_target_roll_rate(float steer, float X, float L) {
  float E = 2.5f * (-steer * X - L);
  int toward_upright = (E >= 0.0f && L < 0.0f) || (E < 0.0f && L >= 0.0f);
  float limit = toward_upright ? 9.817477f : 3.926991f;
  return clampf(E, -limit, limit);
}

float steering_follow_input(float C, float wz, float E, float steering_strength, float direct_steering) {
  float G = clampf(E - wz, -0.125f, 0.125f);
  float J = clampf(4.0f * (wz - E + G), -1.0f, 1.0f);
  return J * steering_strength + (C - J * steering_strength) * direct_steering;
}

float steering_land_decay(float land_damping, float falloff, float factor) {
  if (!(land_damping > 1.0f)) return land_damping;
  if (falloff == 0.0f) return 1.0f;
  float next = land_damping - (float)(SIM_DT * (factor - 1.0f) / falloff);
  return next < 1.0f ? 1.0f : next;
}

float steering_slow_multiplier(float s, float slow_damping_speed, float slow_damping_factor) {
  if (!(s < slow_damping_speed)) return 1.0f;
  return slow_damping_factor + clampf(s / slow_damping_speed, 0.0f, 1.0f) * (1.0f - slow_damping_factor);
}

float steering_roll_limit_gain(float L, float wz, float roll_limit_angle, float roll_limit_factor) {
  int same_direction = (wz < 0.0f) != (L >= 0.0f);
  if (same_direction && std::fabs(L) > roll_limit_angle)
    return 1.0f + (std::fabs(L) - roll_limit_angle) * roll_limit_factor;
  return 1.0f;
}

float steering_slip_from(float ux, float g) {
  if (ux * ux + g * g <= 1.0f) return 0.0f;
  return (float)-std::atan2((double)ux, (double)-g);
}

float steering_arcade_rate(float L, float steer, float roll_damping) {
  float Y = clampf((roll_damping - 40.0f) * 0.025f, 0.0f, 1.0f);
  float A = -steer * quarter_pi;
  float e = L - A;
  float ae = std::fabs(e);
  float rate = (1.5f - 0.5f * Y) * (ae < 0.0625f ? ae : 0.0625f) * 16.0f;
  return L >= A ? -rate : rate;
}

// ---------------------------------------------------------------------------
// Steering and balance on a rider.

#include "sim/contacts.h"
#include "sim/dynamics.h"
#include "sim/pose.h"
#include "sim/rider.h"
#include "world/terrain.h"

namespace {

// The steering axis in frame coordinates, unit length.
void steering_axis(const rider *r, float a[3]) {
  const bike_info &b = r->bike;
  float d[3] = {b.steering_head[0] - b.fork_lower_pos[0], b.steering_head[1] - b.fork_lower_pos[1],
                b.steering_head[2] - b.fork_lower_pos[2]};
  float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (!(l > 0.0f)) l = 1.0f;
  for (int k = 0; k < 3; k++) a[k] = d[k] / l;
}

float front_wheel_speed(const rider *r) {
  return (r->bike.front_rim_radius + r->bike.front_tube_radius) *
         (float)dJointGetHingeAngleRate(r->joints[joint_front_axle]);
}

float frame_roll_rate(const rider *r) {
  dBodyID frame = r->bodies[body_frame];
  const dReal *w = dBodyGetAngularVel(frame);
  dVector3 local;
  dBodyVectorFromWorld(frame, w[0], w[1], w[2], local);
  return (float)local[2];
}

}  // namespace

void rider_steering_torque(rider *r, float command) {
  float a[3];
  steering_axis(r, a);
  dVector3 aw;
  dBodyVectorToWorld(r->bodies[body_frame], a[0], a[1], a[2], aw);
  float t[3] = {command * (float)aw[0], command * (float)aw[1], command * (float)aw[2]};
  dBodyAddTorque(r->bodies[body_front_wheel], t[0], t[1], t[2]);
  dBodyAddTorque(r->bodies[body_frame], -t[0], -t[1], -t[2]);
}

float rider_steer_slip_angle(const rider *r) {
  float a[3];
  steering_axis(r, a);
  const dReal *v = dBodyGetLinearVel(r->bodies[body_front_wheel]);
  dVector3 u;
  dBodyVectorFromWorld(r->bodies[body_steering], v[0], v[1], v[2], u);
  float g = (float)u[1] * -a[2] + (float)u[2] * a[1];
  return steering_slip_from((float)u[0], g);
}

float rider_steer_command(const rider *r, float target) {
  dJointID j = r->joints[joint_steering];
  return steering_position_command(target - (float)dJointGetHingeAngle(j), (float)dJointGetHingeAngleRate(j));
}

void rider_balance(rider *r) {
  r->balance_lean = 0.0f;
  if (r->crash_timer > 0) return;
  float C = r->steering_strength * r->steer * r->direct_steering;
  float hi = r->max_steering_force, lo = -r->max_steering_force;
  float v = front_wheel_speed(r);
  dBodyID frame = r->bodies[body_frame];
  float L = pose_lean_angle(frame);
  float h = (float)dJointGetHingeAngle(r->joints[joint_steering]);
  float p = rider_steer_slip_angle(r);

  const dReal *fw = dBodyGetPosition(r->bodies[body_front_wheel]);
  float wx = (float)fw[0], wy = (float)fw[1], wz = (float)fw[2];
  const terrain_state *t = &world_terrain;
  float f0 = t->tile_map ? t->friction_curves[contact_ground_type_at(t, wx, wz)].values[0] : 1.0f;
  float K = steering_lock_angle(v, r->full_lock_speed, r->restricted_lock_speed, r->restricted_lock, f0);
  if (v > 1.0f) {
    float e = wy - terrain_height_at(t, wx, wz) - r->bike.front_rim_radius - r->bike.front_tube_radius;
    if (e < 0.5f) steering_slide_limits(p, K, e, r->max_steering_force, &lo, &hi);
  }

  float s = rider_frame_speed(r);
  float P;
  float axle_rate = (float)dJointGetHingeAngleRate(r->joints[joint_front_axle]);
  if (rider_wheel_touching(r, 1) && axle_rate > SIM_PI / 4.0f) {
    float roll = frame_roll_rate(r);
    float D = roll * r->roll_damping * r->land_damping;
    r->land_damping = steering_land_decay(r->land_damping, r->land_damping_falloff, r->land_damping_factor);
    float M = steering_slow_multiplier(s, r->slow_damping_speed, r->slow_damping_factor);
    float R = steering_roll_limit_gain(L, roll, r->roll_limit_angle, r->roll_limit_factor);
    float B = L * r->leveling * M + D * M * R;
    if (r->direct_steering < 1.0f) {
      float X = steering_lean_range(s, r->max_dab_speed, r->roll_limit_angle);
      float E = steering_target_roll_rate(r->steer, X, L);
      C = steering_follow_input(C, roll, E, r->steering_strength, r->direct_steering);
    }
    P = B;
  } else {
    r->land_damping = r->land_damping_factor;
    P = -50.0f * h;
    if (!(r->options & RIDER_OPTION_BIT0)) C = 0.0f;
  }
  P = steering_contact_scale(P, r->contact_timer);
  r->balance_lean = steering_slide_measure(v, K, p, L, h);
  float T = 1.5f * (P + C);
  T = T < lo ? lo : (T > hi ? hi : T);
  rider_steering_torque(r, T);
}

void rider_arcade_steer(rider *r) {
  dBodyID frame = r->bodies[body_frame];
  float L = pose_lean_angle(frame);
  float rate = steering_arcade_rate(L, r->steer, r->roll_damping);
  dVector3 z;
  dBodyVectorToWorld(frame, 0, 0, 1, z);
  dynamics_angular_motor(frame, (float)z[0], (float)z[1], (float)z[2], rate, 1000.0f);
  float T = rider_steer_command(r, rider_steer_slip_angle(r) - 0.5f * r->steer) * r->steering_strength;
  rider_steering_torque(r, T);
  dVector3 u;
  dBodyGetRelPointVel(frame, 0, 0, 20, u);
  dBodyAddForceAtRelPos(frame, -0.25 * u[0], -0.25 * u[1], -0.25 * u[2], 0, 0, 20);
}
