// Dynamics kernels: contact timer, incident rule, fork and shock, torque
// lookup, clutch, drive coupling, automatic shifting, brakes.
#include <gtest/gtest.h>

#include <cmath>

#include "sim/dynamics.h"

TEST(DynamicsKernels, ContactTimerStepsTowardZero) {
  struct {
    float in, out;
  } cases[] = {{0.5f, 0}, {-1, 0}, {1, 0}, {300, 299}, {-700, -699}, {1.5f, 0.5f}, {-1.5f, -0.5f}};
  for (const auto &c : cases) EXPECT_EQ(dynamics_contact_timer_step(c.in), c.out) << c.in;
}

TEST(DynamicsKernels, IncidentTwoSecondsAfterTheDropWhenSlow) {
  struct {
    int flag, tick, drop;
    float speed;
    int due;
  } cases[] = {{0, 1000 + 257, 1000, 4.9f, 1}, {0, 1000 + 256, 1000, 1, 0}, {0, 2000, 1000, 5, 0},
               {1, 2000, 1000, 0, 0},          {0, 300, 0, 0, 1}};
  for (const auto &c : cases) EXPECT_EQ(dynamics_incident_due(c.flag, c.tick, c.drop, c.speed), c.due) << c.tick;
}

TEST(DynamicsKernels, ForkFadeAirSpringAndMotor) {
  dynamics_fork_setup f = {1.0f, 300, 0.1f, 0.25f, 30, 40};
  // Fully extended: no force at all.
  EXPECT_EQ(dynamics_fork_force(&f, 0, 0), 0.0f);
  // Half the fade zone: half the force.
  float x = -1.0f / 64;
  float full = (dynamics_fork_air(1, 0.25f, 1.0f / 64) + (0.1f - x) * 300);
  EXPECT_NEAR(dynamics_fork_force(&f, x, 0), 0.5f * full, 1e-3f);
  // Air spring: (1.25 / (1.25 - p))^1.4 - 1 times 82.46169.
  struct {
    float p, a;
  } air[] = {{0, 0}, {0.5f, 82.46169f * (std::pow(1.25f / 0.75f, 1.4f) - 1)}, {1.0f, 82.46169f * (std::pow(5.0f, 1.4f) - 1)}};
  for (const auto &a : air) EXPECT_NEAR(dynamics_fork_air(1, 0.25f, a.p), a.a, 1e-3f) << a.p;
  // No air gap at full compression stays finite.
  EXPECT_TRUE(std::isfinite(dynamics_fork_air(1, 0, 1)));
  // Rebound damping (v >= 0) and compression damping (v < 0).
  float at = -0.5f;
  float base = dynamics_fork_air(1, 0.25f, 0.5f) + (0.1f - at) * 300;
  EXPECT_NEAR(dynamics_fork_force(&f, at, 2), base - 2 * 40, 1e-3f);
  EXPECT_NEAR(dynamics_fork_force(&f, at, -2), base + 2 * 30, 1e-3f);
  // A negative force only resists: target speed 0, not -100.
  float vel, fmax;
  dynamics_suspension_motor(-250, &vel, &fmax);
  EXPECT_EQ(vel, 0);
  EXPECT_EQ(fmax, 250);
  dynamics_suspension_motor(120, &vel, &fmax);
  EXPECT_EQ(vel, 100);
  EXPECT_EQ(fmax, 120);
}

TEST(DynamicsKernels, ShockTorque) {
  dynamics_shock_setup s = {0.55f, 3000, 0.02f, 600, 700, 8.0f / 13, 8.0f / 13};
  EXPECT_EQ(dynamics_shock_torque(&s, 0, 0), 0.0f);
  float a = -0.3f;
  float u = 0.3f / 0.55f;
  float r = 8.0f / 13;
  EXPECT_NEAR(dynamics_shock_torque(&s, a, 0), (r * u + 0.02f) * 3000 * r, 1e-2f);
  EXPECT_NEAR(dynamics_shock_torque(&s, a, 1), (r * u + 0.02f) * 3000 * r - r * r * 700, 1e-2f);
  EXPECT_NEAR(dynamics_shock_torque(&s, a, -1), (r * u + 0.02f) * 3000 * r + r * r * 600, 1e-2f);
}

TEST(DynamicsKernels, TorqueLookup) {
  float closed[50], open[50];
  for (int i = 0; i < 50; i++) {
    closed[i] = -(float)i;
    open[i] = 10.0f + i;
  }
  struct {
    float rpm, throttle, torque;
  } cases[] = {
      {0, 0, 0},          {0, 1, 10},         {250, 1, 10.5f},   {1000, 0.5f, 0.5f * (-2 + 12)},
      {24500, 1, 59},     {30000, 1, 59},     {30000, 0, -49},   {-100, 1, 10},
  };
  for (const auto &c : cases) EXPECT_NEAR(dynamics_torque_at(closed, open, c.rpm, c.throttle), c.torque, 1e-4f) << c.rpm;
  EXPECT_EQ(dynamics_torque_at(closed, open, std::nanf(""), 1), 10);
}

TEST(DynamicsKernels, ClutchEngagesOverTwoThousandRpm) {
  struct {
    float clutch, rpm, e;
  } cases[] = {{1, 6000, 0.5f}, {1, 5000, 0}, {1, 4000, 0}, {1, 7000, 1}, {0.3f, 7500, 0.3f}, {0.3f, 6000, 0.3f}, {1, 7001, 1}};
  for (const auto &c : cases) EXPECT_FLOAT_EQ(dynamics_effective_clutch(c.clutch, c.rpm, 5000), c.e) << c.rpm;
}

TEST(DynamicsKernels, DriveWindUpIsLimitedByTheClutch) {
  dynamics_drive_input in = {};
  in.ratio = 10;
  in.drive_spring = 7500;
  in.drive_damping = 0.75f;
  in.engine_inertia = 0.005f;
  in.auto_clutch_rpms = 0;
  // Clutch 1, engine 1 rad ahead of the axle: held at pi/4 wind-up.
  in.clutch = 1;
  in.axle_rate = 30;  // matches the engine's 300 rad/s through the ratio
  dynamics_drive d = {1.0f, 300};
  float q = dynamics_drive_step(&d, &in);
  EXPECT_NEAR(q, 7500.0f, 1e-2f);  // c^2 x (0 + 1 x 7500)
  // The angle was limited to pi/4 before the speed update moved it on.
  float speed = 300 + (float)((0 - q / 10) / 0.005 / 128);
  EXPECT_NEAR(d.engine_speed, speed, 1e-3f);
  EXPECT_NEAR(d.engine_angle, 0.7853982f + speed / 128 / 10, 1e-5f);
  // Clutch 0: no torque, wind-up reset to the axle.
  in.clutch = 0;
  in.axle_rate = 0;
  dynamics_drive d0 = {0.5f, 0};
  in.axle_angle = 0.2f;
  EXPECT_EQ(dynamics_drive_step(&d0, &in), 0.0f);
  EXPECT_FLOAT_EQ(d0.engine_angle, 0.2f);
  // Below the automatic clutch's range the engine is disengaged even with
  // the clutch control at 1.
  in.clutch = 1;
  in.auto_clutch_rpms = 5000;
  dynamics_drive idle = {0.5f, 100};  // 955 rpm
  in.axle_angle = 0;
  EXPECT_EQ(dynamics_drive_step(&idle, &in), 0.0f);
  in.auto_clutch_rpms = 0;
  // Wrap across pi.
  in.clutch = 0;
  in.axle_angle = 0;
  in.engine_torque = 0;
  dynamics_drive w = {3.14f, 1000.0f};
  dynamics_drive_step(&w, &in);
  EXPECT_LE(w.engine_angle, 3.1415927f);
  EXPECT_GE(w.engine_angle, -3.1415927f);
  // Engine torque accelerates a free engine.
  dynamics_drive f = {0, 0};
  in.engine_torque = 1;
  dynamics_drive_step(&f, &in);
  EXPECT_NEAR(f.engine_speed, 1.0f / 0.005f / 128, 1e-4f);
}

TEST(DynamicsKernels, AutomaticShiftingSkipsMissingGears) {
  const float five[6] = {3, 2, 1.5f, 1.2f, 1, 0};
  struct {
    int gear;
    float rpm;
    int out;
  } cases[] = {{0, 5000, 0}, {0, 11000, 1}, {2, 5000, 1}, {4, 11000, 4}, {0, 1000, 0}, {3, 8000, 3}};
  for (const auto &c : cases) EXPECT_EQ(dynamics_auto_shift(c.gear, c.rpm, 6000, 10500, five), c.out) << c.gear << " " << c.rpm;
  EXPECT_EQ(dynamics_valid_gear(9, five), 4);
  EXPECT_EQ(dynamics_valid_gear(-3, five), 0);
}

TEST(DynamicsKernels, AntilockAndStopWheelies) {
  struct {
    int antilock, ft, fs, sw, rt;
    float out;
  } front[] = {{1, 1, 1, 0, 1, 0},   {0, 1, 1, 0, 1, 250}, {1, 0, 1, 0, 1, 250},
               {1, 1, 0, 1, 0, 0},   {1, 1, 0, 1, 1, 250}, {0, 1, 0, 0, 0, 250}};
  for (const auto &c : front) EXPECT_EQ(dynamics_front_brake(250, 1, c.antilock, c.ft, c.fs, c.sw, c.rt), c.out);
  EXPECT_EQ(dynamics_rear_brake(250, 0.5f, 1, 1, 1), 0);
  EXPECT_EQ(dynamics_rear_brake(250, 0.5f, 0, 1, 1), 125);
  EXPECT_EQ(dynamics_rear_brake(250, 0.5f, 1, 0, 1), 125);
}
