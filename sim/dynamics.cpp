#include <cmath>

#include "sim/dynamics.h"
#include "sim/sim_step.h"

namespace {

float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

float dynamics_contact_timer_step(float timer) {
  if (timer < -1.0f) return timer + 1.0f;
  if (timer > 1.0f) return timer - 1.0f;
  return 0.0f;
}

int dynamics_incident_due(int32_t incident_flag, int32_t tick, int32_t drop_tick, float frame_speed) {
  return incident_flag == 0 && (double)drop_tick * SIM_DT + 2.0 < (double)tick * SIM_DT && frame_speed < 5.0f;
}

float dynamics_suspension_fade(float position, float travel) {
  if (!(travel > 0)) return 1.0f;
  return clampf(position / (-travel / 32.0f), 0.0f, 1.0f);
}

float dynamics_fork_air(float travel, float oil_level, float compression) {
  float column = travel + oil_level;
  float left = column - compression;
  // The table's oil levels keep an air gap; a setup without one would make
  // the spring infinite at full compression.
  const float min_left = 1.0f / 1024.0f;
  if (left < min_left) left = min_left;
  if (column < min_left) column = min_left;
  return 82.46169f * (std::pow(column / left, 1.4f) - 1.0f);
}

float dynamics_fork_force(const dynamics_fork_setup *fork, float x, float v) {
  float T = fork->travel;
  float c = v >= 0.0f ? fork->rebound_damping : fork->compression_damping;
  float S = (fork->preload - x) * fork->spring - v * c;
  float p = clampf(-x, 0.0f, T);
  float A = dynamics_fork_air(T, fork->oil_level, p);
  return (A + S) * dynamics_suspension_fade(x, T);
}

float dynamics_shock_torque(const dynamics_shock_setup *shock, float a, float w) {
  float T = shock->travel;
  float u = -a / T;
  float L0 = shock->ratio_top, L1 = shock->ratio_bottom;
  float r = L0 + (L1 - L0) * u / T;
  float s = L0 * u + 0.5f * u * (L1 - L0) * u / T;
  float c = w >= 0.0f ? shock->rebound_damping : shock->compression_damping;
  float F = (s + shock->preload) * shock->spring * r + r * r * (-w * c);
  return F * dynamics_suspension_fade(a, T);
}

void dynamics_suspension_motor(float force, float *velocity, float *max_force) {
  *velocity = force >= 0.0f ? 100.0f : 0.0f;
  *max_force = std::fabs(force);
}

float dynamics_torque_at(const float closed[50], const float open[50], float rpm, float throttle) {
  float x = rpm * 0.002f;
  x = x > 0.0f ? (x < 49.0f ? x : 49.0f) : 0.0f;  // NaN reads the first point
  int i = (int)std::floor(x);
  float t = x - (float)i;
  int j = i + 1 < 49 ? i + 1 : 49;
  float c = closed[i] + (closed[j] - closed[i]) * t;
  float o = open[i] + (open[j] - open[i]) * t;
  return c + (o - c) * throttle;
}

float dynamics_effective_clutch(float clutch, float rpm, float auto_clutch_rpms) {
  if (rpm > auto_clutch_rpms + 2000.0f) return clutch;
  float ramp = clampf((rpm - auto_clutch_rpms) / 2000.0f, 0.0f, 1.0f);
  return clutch < ramp ? clutch : ramp;
}

float dynamics_drive_step(dynamics_drive *drive, const dynamics_drive_input *in) {
  const float pi = SIM_PI;
  float G = in->ratio;
  float theta = in->axle_angle;
  float d = drive->engine_angle - theta;
  if (d > pi) {
    d -= 2.0f * pi;
  } else if (d < -pi) {
    d += 2.0f * pi;
  }
  float rpm = drive->engine_speed * DYNAMICS_RPM_PER_RAD_S;
  float e = dynamics_effective_clutch(in->clutch, rpm, in->auto_clutch_rpms);
  float C = clampf((drive->engine_speed - in->axle_rate * G) * in->drive_damping, -500.0f, 500.0f) +
            d * in->drive_spring;
  C = clampf(C, -1000000.0f, 1000000.0f);
  float c = C >= 0.0f ? e : in->clutch;
  float m = c * 0.7853982f;
  if (d > m) drive->engine_angle = theta + m;
  if (d < -m) drive->engine_angle = theta - m;
  float q = c * c * C;
  float back = G != 0.0f ? q / G : 0.0f;
  if (in->engine_inertia > 0.0f) {
    drive->engine_speed += (float)(SIM_DT * (in->engine_torque - back) / in->engine_inertia);
  }
  if (G != 0.0f) drive->engine_angle += (float)(SIM_DT * drive->engine_speed / G);
  if (!std::isfinite(drive->engine_angle) || !std::isfinite(drive->engine_speed)) {
    drive->engine_angle = 0.0f;
    drive->engine_speed = 0.0f;
    return 0.0f;
  }
  // Bounded: a finite angle needs few turns unless it is huge.
  if (std::fabs(drive->engine_angle) > 64.0f * pi) drive->engine_angle = std::remainder(drive->engine_angle, 2.0f * pi);
  while (drive->engine_angle > pi) drive->engine_angle -= 2.0f * pi;
  while (drive->engine_angle < -pi) drive->engine_angle += 2.0f * pi;
  return q;
}

int32_t dynamics_valid_gear(int32_t g, const float ratios[6]) {
  g = g < 0 ? 0 : (g > 5 ? 5 : g);
  while (g > 0 && ratios[g] <= 0.0f) g--;
  return g;
}

int32_t dynamics_auto_shift(int32_t gear, float implied_rpm, float shift_down_rpm, float shift_up_rpm,
                            const float ratios[6]) {
  int32_t g;
  if (implied_rpm < shift_down_rpm) {
    g = gear - 1;
  } else if (implied_rpm > shift_up_rpm) {
    g = gear + 1;
  } else {
    return gear;
  }
  return dynamics_valid_gear(g, ratios);
}

float dynamics_front_brake(float torque, float control, int antilock, int front_touching, int front_skidding,
                           int stop_wheelies_brake, int rear_touching) {
  if (antilock && front_touching && front_skidding) return 0.0f;
  if (stop_wheelies_brake && front_touching && !rear_touching) return 0.0f;
  return torque * control;
}

float dynamics_rear_brake(float torque, float control, int antilock, int rear_touching, int rear_skidding) {
  if (antilock && rear_touching && rear_skidding) return 0.0f;
  return torque * control;
}

// ---------------------------------------------------------------------------
// The rider step.

#include "core/message_log.h"
#include "sim/bike.h"
#include "sim/crash.h"
#include "sim/physics_world.h"
#include "sim/rider.h"
#include "sim/rider_attach.h"
#include "sim/rider_place.h"
#include "sim/steering.h"

int32_t sim_tick = 0;
int32_t sim_drop_tick = 0;

namespace {

int finite_n(const dReal *v, int n) {
  for (int i = 0; i < n; i++)
    if (!std::isfinite(v[i])) return 0;
  return 1;
}

void fork_step(rider *r) {
  dJointID j = r->joints[joint_fork];
  dynamics_fork_setup f = {r->bike.fork_travel, r->fork_spring,      r->fork_preload,
                           r->fork_oil_level,   r->fork_compression, r->fork_rebound};
  float F = dynamics_fork_force(&f, (float)dJointGetSliderPosition(j), (float)dJointGetSliderPositionRate(j));
  float vel, fmax;
  dynamics_suspension_motor(F, &vel, &fmax);
  dJointSetSliderParam(j, dParamVel, vel);
  dJointSetSliderParam(j, dParamFMax, fmax);
}

void shock_step(rider *r) {
  dJointID j = r->joints[joint_swingarm];
  dynamics_shock_setup s = {r->bike.swingarm_travel, r->shock_spring,      r->shock_preload,
                            r->shock_compression,    r->shock_rebound,     r->bike.shock_ratio_top,
                            r->bike.shock_ratio_bottom};
  float M = dynamics_shock_torque(&s, (float)dJointGetHingeAngle(j), (float)dJointGetHingeAngleRate(j));
  float vel, fmax;
  dynamics_suspension_motor(M, &vel, &fmax);
  dJointSetHingeParam(j, dParamVel, vel);
  dJointSetHingeParam(j, dParamFMax, fmax);
}

float overall_ratio(const rider *r) {
  return r->bike.gear_ratios[r->gear] * r->bike.primary_ratio * r->final_drive;
}

void auto_shift_step(rider *r) {
  if (!(r->options & RIDER_AUTO_SHIFT)) return;
  if (!(dJointGetHingeAngle(r->joints[joint_swingarm]) < -0.01)) return;
  if ((sim_tick & 31) != 0) return;
  if (rider_wheel_touching(r, 0) && rider_wheel_skidding(r, 0)) return;
  float R = (float)dJointGetHingeAngleRate(r->joints[joint_rear_axle]) * overall_ratio(r) * DYNAMICS_RPM_PER_RAD_S;
  r->gear = dynamics_auto_shift(r->gear, R, r->bike.shift_down_rpm, r->bike.shift_up_rpm, r->bike.gear_ratios);
}

void engine_step(rider *r) {
  dynamics_drive_input in;
  in.engine_torque = rider_engine_torque(r);
  in.axle_angle = (float)dJointGetHingeAngle(r->joints[joint_rear_axle]);
  in.axle_rate = (float)dJointGetHingeAngleRate(r->joints[joint_rear_axle]);
  in.ratio = overall_ratio(r);
  in.clutch = r->clutch;
  in.auto_clutch_rpms = r->auto_clutch_rpms;
  in.drive_spring = r->bike.drive_spring;
  in.drive_damping = r->bike.drive_damping;
  in.engine_inertia = r->engine_inertia;
  dynamics_drive d = {r->engine_angle, r->engine_speed};
  float q = dynamics_drive_step(&d, &in);
  r->engine_angle = d.engine_angle;
  r->engine_speed = d.engine_speed;
  dBodyAddRelTorque(r->bodies[body_rear_wheel], -q, 0, 0);
  dBodyAddRelTorque(r->bodies[body_frame], q, 0, 0);
}

void brakes_step(rider *r) {
  int ft = rider_wheel_touching(r, 1), rt = rider_wheel_touching(r, 0);
  float bf = dynamics_front_brake(r->brake_torque, r->front_brake, (r->options & RIDER_FRONT_ANTILOCK) != 0, ft,
                                  rider_wheel_skidding(r, 1), (r->options & RIDER_STOP_WHEELIES_BRAKE) != 0, rt);
  dJointSetHingeParam(r->joints[joint_front_axle], dParamVel, 0);
  dJointSetHingeParam(r->joints[joint_front_axle], dParamFMax, bf);
  float br = dynamics_rear_brake(r->rear_brake_torque, r->rear_brake, (r->options & RIDER_REAR_ANTILOCK) != 0, rt,
                                 rider_wheel_skidding(r, 0));
  dJointSetHingeParam(r->joints[joint_rear_axle], dParamVel, 0);
  dJointSetHingeParam(r->joints[joint_rear_axle], dParamFMax, br);
}

// A damper between the fork and the frame: it acts on the wheel's turning
// relative to the frame only. The wheel's own angular velocity also holds
// the whole bike's yaw and roll, and damping that steered the wheel out of
// every turn and let the bike fall after any small push.
void front_wheel_damping_step(rider *r) {
  dBodyID wheel = r->bodies[body_front_wheel];
  const dReal *ww = dBodyGetAngularVel(wheel), *wf = dBodyGetAngularVel(r->bodies[body_frame]);
  float w[3];
  for (int k = 0; k < 3; k++) w[k] = (float)ww[k] - (float)wf[k];
  dVector3 a;
  dBodyVectorToWorld(wheel, 1, 0, 0, a);
  float wa = w[0] * (float)a[0] + w[1] * (float)a[1] + w[2] * (float)a[2];
  float t[3];
  for (int k = 0; k < 3; k++) t[k] = r->steering_damping * ((float)a[k] * wa - w[k]);
  dBodyAddTorque(wheel, t[0], t[1], t[2]);
  dBodyAddTorque(r->bodies[body_frame], -t[0], -t[1], -t[2]);
}

}  // namespace

int rider_state_finite(const rider *r) {
  for (int i = 0; i < RIDER_BODIES; i++) {
    dBodyID b = r->bodies[i];
    if (!b) continue;
    if (!finite_n(dBodyGetPosition(b), 3) || !finite_n(dBodyGetLinearVel(b), 3) ||
        !finite_n(dBodyGetAngularVel(b), 3) || !finite_n(dBodyGetRotation(b), 12) ||
        !finite_n(dBodyGetForce(b), 3) || !finite_n(dBodyGetTorque(b), 3))
      return 0;
  }
  return 1;
}

namespace {

// Switches off the temporary joints (contacts, angular motors) made on the
// rider's bodies so far in this tick.
void disable_temporary_joints(rider *r) {
  for (int i = 0; i < RIDER_BODIES; i++) {
    dBodyID b = r->bodies[i];
    for (int k = 0, n = dBodyGetNumJoints(b); k < n; k++) {
      dJointID j = dBodyGetJoint(b, k);
      int type = dJointGetType(j);
      if (type == dJointTypeContact || type == dJointTypeAMotor) dJointDisable(j);
    }
  }
}

}  // namespace

int rider_guard_finite(rider *r) {
  if (rider_state_finite(r)) return 1;
  // One bad value must not reach the world step (ODE stops the program on
  // it) nor spread through contacts into other riders: the rider starts over
  // where it was (the first body with a finite position, facing the frame's
  // heading), standing on the ground, with its race so far kept.
  float x = 0, z = 0, heading = 0;
  for (int i = 0; i < RIDER_BODIES; i++) {
    const dReal *p = dBodyGetPosition(r->bodies[i]);
    if (finite_n(p, 3)) {
      x = (float)p[0];
      z = (float)p[2];
      break;
    }
  }
  const dReal *R = dBodyGetRotation(r->bodies[body_frame]);
  if (finite_n(R, 12) && R[2] * R[2] + R[10] * R[10] > 1e-6) heading = (float)std::atan2(R[2], R[10]);
  disable_temporary_joints(r);
  msg_printf("Warning: rider %d reset after a physics fault", (int)r->slot);
  int32_t gates = r->gates_passed, gate_times = r->gate_ticks.count, finished = r->finished;
  int32_t personality = r->personality, crashes = r->crash_count;
  rider_place_on_ground(r, x, z, heading);
  // The placing's ground tests made contacts for the next world step; the
  // next collision pass makes its own.
  disable_temporary_joints(r);
  r->gates_passed = gates;
  r->gate_ticks.count = gate_times;
  r->finished = finished;
  r->personality = personality;
  r->crash_count = crashes;
  return 0;
}

int rider_wheel_touching(const rider *r, int front) {
  return (front ? r->front_contact : r->rear_contact).depth > 0.0f;
}

int rider_wheel_skidding(const rider *r, int front) {
  const float *v = (front ? r->front_contact : r->rear_contact).point_velocity;
  return v[0] * v[0] + v[1] * v[1] + v[2] * v[2] > 4.0f;
}

float rider_frame_speed(const rider *r) {
  const dReal *v = dBodyGetLinearVel(r->bodies[body_frame]);
  float x = (float)v[0], y = (float)v[1], z = (float)v[2];
  return std::sqrt(x * x + y * y + z * z);
}

void dynamics_angular_motor(dBodyID body, float ax, float ay, float az, float velocity, float max_torque) {
  dJointID m = dJointCreateAMotor(physics_world, physics_contact_group);
  dJointAttach(m, body, nullptr);
  dJointSetAMotorMode(m, dAMotorUser);
  dJointSetAMotorNumAxes(m, 1);
  dJointSetAMotorAxis(m, 0, 0, ax, ay, az);
  dJointSetAMotorParam(m, dParamVel, velocity);
  dJointSetAMotorParam(m, dParamFMax, max_torque);
}

float rider_engine_rpm(const rider *r) { return r->engine_speed * DYNAMICS_RPM_PER_RAD_S; }

float rider_engine_torque(const rider *r) {
  float torque = dynamics_torque_at(r->bike.closed_torque, r->bike.open_torque, rider_engine_rpm(r), r->throttle);
  if ((r->options & RIDER_STOP_WHEELIES_TORQUE) && !rider_wheel_touching(r, 1) && rider_wheel_touching(r, 0)) {
    dBodyID frame = r->bodies[body_frame];
    const dReal *w = dBodyGetAngularVel(frame);
    dVector3 local;
    dBodyVectorFromWorld(frame, w[0], w[1], w[2], local);
    if ((float)local[0] > -1.0f / 32.0f && torque > 0.0f) torque = 0.0f;
  }
  return torque;
}

void rider_step(rider *r, int simulate) {
  float speed = rider_frame_speed(r);
  if (dynamics_incident_due(r->incident_flag, sim_tick, sim_drop_tick, speed)) r->incident_flag = 1;
  if (!simulate) {
    for (int i = 0; i < RIDER_BODIES; i++) {
      dBodySetForce(r->bodies[i], 0, 0, 0);
      dBodySetTorque(r->bodies[i], 0, 0, 0);
    }
    return;
  }
  if (!rider_guard_finite(r)) return;
  r->contact_timer = dynamics_contact_timer_step(r->contact_timer);
  rider_crash_check(r);
  if (r->crash_timer > 0) {
    rider_crash_countdown(r);
    if (r->crash_timer <= 511) rider_crash_recover(r);
    if (r->crash_timer == 0) rider_crash_reattach(r);
  }
  float sit_dab = r->sit_dab, front_brake = r->front_brake, rear_brake = r->rear_brake;
  if (r->back_up > 0.0f && speed * speed < 25.0f) {
    rider_back_up(r);
  } else if (r->options & RIDER_AUTO_DAB) {
    rider_auto_dab(r);
  }
  rider_attachment(r);
  fork_step(r);
  shock_step(r);
  if (!(r->options2 & RIDER_ARCADE)) {
    rider_balance(r);
  } else if (r->crash_timer <= 0) {
    rider_arcade_steer(r);
  }
  auto_shift_step(r);
  engine_step(r);
  brakes_step(r);
  front_wheel_damping_step(r);
  rider_balance_joint_reactions(r);
  rider_apply_inputs(r);
  r->sit_dab = sit_dab;
  r->front_brake = front_brake;
  r->rear_brake = rear_brake;
  rider_update_crash_points(r);
  const dReal *v = dBodyGetLinearVel(r->bodies[body_rider]);
  for (int k = 0; k < 3; k++) r->rider_velocity_ring[sim_tick & 3][k] = (float)v[k];
}
