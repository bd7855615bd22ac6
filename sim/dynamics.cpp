/*
 * Turns the state of a bike into suspension forces, drive and brake torques and a gear choice for
 * one step. The fork adds coil, damping and air spring, and fork and shock share one fade near
 * full extension. The drive step takes its clutch from dynamics_effective_clutch and carries
 * engine angle and speed from step to step in the caller's dynamics_drive. Only the angular motor
 * reaches the physics world, either directly or through the current batch.
 */
#include <cmath>

#include "sim/dynamics.h"
#include "sim/physics_world.h"
#include "sim/rider_step_batch.h"
#include "sim/sim_math.h"
#include "sim/sim_step.h"

namespace {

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
  // Position is negative under compression, so both signs cancel: with travel 1, position -1/64
  // gives 0.5.
  return sim_clampf(position / (-travel / 32.0f), 0.0f, 1.0f);
}

float dynamics_fork_air(float travel, float oil_level, float compression) {
  float column = travel + oil_level;
  float left = column - compression;
  // The table's oil levels keep an air gap; a setup without one would make
  // the spring infinite at full compression.
  const float min_left = 1.0f / 1024.0f;
  if (left < min_left) left = min_left;
  if (column < min_left) column = min_left;
  // Adiabatic compression of air, less its value at full extension, so an uncompressed fork gets
  // 0. Halving the column gives a factor of about 2.64, leaving 1.64 times the constant.
  return 82.46169f * (std::pow(column / left, 1.4f) - 1.0f);
}

float dynamics_fork_force(const dynamics_fork_setup *fork, float x, float v) {
  float T = fork->travel;
  float c = v >= 0.0f ? fork->rebound_damping : fork->compression_damping;
  float S = (fork->preload - x) * fork->spring - v * c;
  // The air spring sees compression limited to the travel, while the coil term above uses x as it
  // is.
  float p = sim_clampf(-x, 0.0f, T);
  float A = dynamics_fork_air(T, fork->oil_level, p);
  return (A + S) * dynamics_suspension_fade(x, T);
}

float dynamics_shock_torque(const dynamics_shock_setup *shock, float a, float w) {
  float T = shock->travel;
  float u = -a / T;
  float L0 = shock->ratio_top, L1 = shock->ratio_bottom;
  float r = L0 + (L1 - L0) * u / T;
  // s is the integral of r over u, so spring stroke and lever ratio must be changed together.
  float s = L0 * u + 0.5f * u * (L1 - L0) * u / T;
  float c = w >= 0.0f ? shock->rebound_damping : shock->compression_damping;
  // Damping takes r twice, once to turn the hinge rate into shock speed and once to turn shock
  // force into torque.
  float F = (s + shock->preload) * shock->spring * r + r * r * (-w * c);
  return F * dynamics_suspension_fade(a, T);
}

void dynamics_suspension_motor(float force, float *velocity, float *max_force) {
  *velocity = force >= 0.0f ? 100.0f : 0.0f;
  *max_force = std::fabs(force);
}

float dynamics_torque_at(const float closed[50], const float open[50], float rpm, float throttle) {
  float x = rpm * 0.002f;
  // The curve points are 500 rpm apart: 3250 rpm gives x = 6.5, halfway between points 6 and 7.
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
  // With auto_clutch_rpms 1500, 2500 rpm gives a ramp of 0.5: a control of 1 is cut to 0.5, one of
  // 0.3 stays.
  float ramp = sim_clampf((rpm - auto_clutch_rpms) / 2000.0f, 0.0f, 1.0f);
  return clutch < ramp ? clutch : ramp;
}

float dynamics_drive_step(dynamics_drive *drive, const dynamics_drive_input *in) {
  const float pi = SIM_PI;
  float G = in->ratio;
  float theta = in->axle_angle;
  float d = drive->engine_angle - theta;
  // Takes the short way round: engine 3.1 and axle -3.1 differ by 6.2, which becomes about -0.08
  // instead of nearly a full turn of windup.
  if (d > pi) {
    d -= 2.0f * pi;
  } else if (d < -pi) {
    d += 2.0f * pi;
  }
  float rpm = drive->engine_speed * DYNAMICS_RPM_PER_RAD_S;
  float e = dynamics_effective_clutch(in->clutch, rpm, in->auto_clutch_rpms);
  float C = sim_clampf((drive->engine_speed - in->axle_rate * G) * in->drive_damping, -500.0f, 500.0f) +
            d * in->drive_spring;
  C = sim_clampf(C, -1000000.0f, 1000000.0f);
  // The automatic clutch limits only torque from engine to wheel. When the wheel drives the
  // engine, the control alone decides, so engine braking remains at low rpm.
  float c = C >= 0.0f ? e : in->clutch;
  // Windup is limited to pi/4 at full clutch. Beyond that the engine angle is pulled along with
  // the axle, which is the clutch slipping; at clutch 0 no windup survives.
  float m = c * 0.7853982f;
  if (d > m) drive->engine_angle = theta + m;
  if (d < -m) drive->engine_angle = theta - m;
  float q = c * c * C;
  float back = G != 0.0f ? q / G : 0.0f;
  if (in->engine_inertia > 0.0f) {
    drive->engine_speed += (float)(SIM_DT * (in->engine_torque - back) / in->engine_inertia);
  }
  if (G != 0.0f) drive->engine_angle += (float)(SIM_DT * drive->engine_speed / G);
  // Both values restart from 0 and no torque is returned, so a bad step neither persists nor
  // reaches the bodies.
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
  // Gear 0 is the last resort and is returned whatever its ratio.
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
  // An upshift past the last usable gear falls back to it: from gear 4 with ratios[5] at 0, the
  // answer is 4 again.
  return dynamics_valid_gear(g, ratios);
}

float dynamics_front_brake(float torque, float control, int antilock, int front_touching, int front_skidding,
                           int stop_wheelies_brake, int rear_touching) {
  // Both rules release the brake fully and need the front wheel on the ground; in the air the
  // control keeps its whole torque.
  if (antilock && front_touching && front_skidding) return 0.0f;
  if (stop_wheelies_brake && front_touching && !rear_touching) return 0.0f;
  return torque * control;
}

float dynamics_rear_brake(float torque, float control, int antilock, int rear_touching, int rear_skidding) {
  if (antilock && rear_touching && rear_skidding) return 0.0f;
  return torque * control;
}

void dynamics_angular_motor(dBodyID body, float ax, float ay, float az, float velocity, float max_torque) {
  // While a batch is current the motor is only recorded, with the number of contact joints queued
  // before it, which preserves its place among them.
  if (rider_step_batch *batch = rider_step_batch_current()) {
    batch->motors.push_back(
        rider_step_batch_motor{batch->contacts.joints.size(), body, {ax, ay, az}, velocity, max_torque});
    return;
  }
  dJointID m = dJointCreateAMotor(physics_world, physics_contact_group);
  // With no second body ODE ties the motor to the static world, and axis mode 0 below keeps the
  // axis in world coordinates.
  dJointAttach(m, body, nullptr);
  dJointSetAMotorMode(m, dAMotorUser);
  dJointSetAMotorNumAxes(m, 1);
  dJointSetAMotorAxis(m, 0, 0, ax, ay, az);
  dJointSetAMotorParam(m, dParamVel, velocity);
  dJointSetAMotorParam(m, dParamFMax, max_torque);
}
