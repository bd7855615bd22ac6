// Steering and balance kernels: lock angle, sliding limits, the hinge
// position command, contact-timer scaling, slide measure, lean following.
#include <gtest/gtest.h>

#include <cmath>

#include "sim/steering.h"

namespace {
const float quarter_pi = 0.78539816f;
}

TEST(SteeringKernels, LockAngleBySpeedAndGround) {
  const float rl = 0.0872665f;
  struct {
    float v, full, restricted, f0, K;
  } cases[] = {
      {5, 10, 50, 1, quarter_pi},          // below the full-lock speed
      {10, 10, 50, 1, quarter_pi},
      {50, 10, 50, 1, rl},                 // at the restricted-lock speed
      {80, 10, 50, 0.5f, rl / 0.5f},       // lower friction allows more lock
      {80, 10, 50, 0.05f, quarter_pi * 0 + (rl * 8 < quarter_pi ? rl * 8 : quarter_pi)},  // friction floor 0.125
      {11, 10, 5, 1, rl},                  // restricted speed 5 behaves as 11
      {0, 10, 50, 1, quarter_pi},          // speed floor of 1
  };
  for (const auto &c : cases) EXPECT_NEAR(steering_lock_angle(c.v, c.full, c.restricted, rl, c.f0), c.K, 1e-6f) << c.v;
  // Between: 1/v is interpolated.
  float b = (1.0f / 20 - 1.0f / 50) / (1.0f / 10 - 1.0f / 50);
  EXPECT_NEAR(steering_lock_angle(20, 10, 50, rl, 1), rl + (quarter_pi - rl) * b, 1e-6f);
}

TEST(SteeringKernels, SlidingLimitsTurnIntoAQuarterOfTheOtherSign) {
  const float K = 0.3f;
  const float w = 1.125f * K + 0.015f;
  struct {
    float p, e, lo, hi;
  } cases[] = {
      {0.2f, 0, -400, 400},        // inside the lock
      {K + 1e-6f, 0, -400, 400},   // just past it: the full force still
      {w, 0, 100, 400},            // at w: a quarter of the other sign
      {w + 1, 0, 100, 400},
      {-w - 1, 0, -400, -100},
      {w, 1, -400, 400},           // wheel 0.5 ft up: lock opens to pi/4
  };
  for (const auto &c : cases) {
    float lo = -400, hi = 400;
    steering_slide_limits(c.p, K, c.e, 400, &lo, &hi);
    EXPECT_NEAR(lo, c.lo, 1e-2f) << c.p;
    EXPECT_NEAR(hi, c.hi, 1e-2f) << c.p;
  }
}

TEST(SteeringKernels, HingePositionCommand) {
  struct {
    float e, r, out;
  } cases[] = {
      {0, 0, 0},        {0.03f, 0, 0},      {-0.03f, 0, 0},   // dead band of 1/32
      {1, 0, 2.0f / 3}, {-1, 0, -2.0f / 3}, {0.1f, 0, 0.5f * (8 * (0.1f - 1.0f / 32) - 0.0004166667f)},
      {0, 0.0002f, 0},  // inside the rate dead band of 1/2400
  };
  for (const auto &c : cases) EXPECT_NEAR(steering_position_command(c.e, c.r), c.out, 1e-6f) << c.e << " " << c.r;
}

TEST(SteeringKernels, ContactTimerScalesTheAssist) {
  struct {
    float P, c, out;
  } cases[] = {{150, 256, -150}, {150, 300, -150}, {150, 224, -75}, {150, 192, 0},
               {150, 96, 100},   {-150, 96, -100}, {150, 0, 150},   {150, -640, 150}};
  for (const auto &t : cases) EXPECT_NEAR(steering_contact_scale(t.P, t.c), t.out, 1e-4f) << t.c;
}

TEST(SteeringKernels, SlideMeasure) {
  const float K = 0.4f;
  // Fast (k = 1): low 0.1, high 0.3; leaning right (L < 0) reads p directly.
  EXPECT_NEAR(steering_slide_measure(20, K, 0.2f, -0.3f, 0), 0.5f, 1e-6f);
  EXPECT_NEAR(steering_slide_measure(20, K, -0.2f, 0.3f, 0), 0.5f, 1e-6f);
  EXPECT_EQ(steering_slide_measure(20, K, -0.2f, -0.3f, 0), 0.0f);
  // Steering turned past 15 degrees toward the lean side.
  EXPECT_NEAR(steering_slide_measure(20, K, 0, 0.3f, 0.2617994f + 0.1308997f), 0.5f, 1e-5f);
  EXPECT_NEAR(steering_slide_measure(20, K, 0, -0.3f, -0.2617994f - 0.2617994f), 1.0f, 1e-5f);
}

TEST(SteeringKernels, LeanFollowing) {
  const float r = quarter_pi;
  EXPECT_EQ(steering_lean_range(0, 30, r), 0.0f);
  EXPECT_NEAR(steering_lean_range(30, 30, r), 6.2831853f, 1e-6f);
  EXPECT_NEAR(steering_lean_range(15, 30, r), r * (1 - std::pow(0.75f, 4.0f)), 1e-6f);
  EXPECT_NEAR(steering_lean_range(22.5f, 30, r), r + (6.2831853f - r) * (506.25f - 225) / (900 - 225), 1e-5f);
  // Clamp toward upright 25 pi / 8, away from it 5 pi / 4.
  EXPECT_NEAR(steering_target_roll_rate(0, 0, -10), 9.817477f, 1e-5f);
  EXPECT_NEAR(steering_target_roll_rate(1, 5, -0.01f), -3.926991f, 1e-5f);
  EXPECT_NEAR(steering_target_roll_rate(0, 0, 0.1f), -0.25f, 1e-6f);
  // Dead band of 1/8 around the target; beyond it the command saturates.
  EXPECT_NEAR(steering_follow_input(0, 0.1f, 0, 75, 0), 0, 1e-6f);
  EXPECT_NEAR(steering_follow_input(0, 0.25f, 0, 75, 0), 37.5f, 1e-4f);
  EXPECT_NEAR(steering_follow_input(0, 1, 0, 75, 0), 75, 1e-4f);
  EXPECT_NEAR(steering_follow_input(10, 1, 0, 75, 0.5f), 75 + (10 - 75) * 0.5f, 1e-4f);
}

TEST(SteeringKernels, LandingSlowSpeedAndRollLimit) {
  EXPECT_NEAR(steering_land_decay(2, 0.25f, 2), 2 - (1.0f / 128) / 0.25f, 1e-6f);
  EXPECT_EQ(steering_land_decay(1.01f, 0.25f, 2), 1.0f);
  EXPECT_EQ(steering_land_decay(2, 0, 2), 1.0f);
  EXPECT_EQ(steering_land_decay(1, 0.25f, 2), 1.0f);
  EXPECT_EQ(steering_slow_multiplier(3, 0, 4), 1.0f);  // speed 0 disables it
  EXPECT_NEAR(steering_slow_multiplier(2.5f, 5, 3), 2.0f, 1e-6f);
  EXPECT_EQ(steering_slow_multiplier(6, 5, 3), 1.0f);
  // A positive roll rate leans the bike further left (positive lean).
  EXPECT_NEAR(steering_roll_limit_gain(1.0f, 1, quarter_pi, 10), 1 + (1 - quarter_pi) * 10, 1e-5f);
  EXPECT_EQ(steering_roll_limit_gain(1.0f, -1, quarter_pi, 10), 1.0f);  // rolling back up
  EXPECT_EQ(steering_roll_limit_gain(0.5f, 1, quarter_pi, 10), 1.0f);
  EXPECT_NEAR(steering_roll_limit_gain(-1.0f, -1, quarter_pi, 10), 1 + (1 - quarter_pi) * 10, 1e-5f);
}

TEST(SteeringKernels, SlipAndArcade) {
  EXPECT_EQ(steering_slip_from(0.5f, -0.5f), 0.0f);
  EXPECT_NEAR(steering_slip_from(1, -1), -0.7853982f, 1e-6f);
  EXPECT_NEAR(steering_slip_from(-2, -2), 0.7853982f, 1e-6f);
  // Full error: (1.5 - 0.5 Y) x 1/16 x 16; Y = 0.5 at roll damping 60.
  EXPECT_NEAR(steering_arcade_rate(0, -1, 60), 1.25f, 1e-6f);
  EXPECT_NEAR(steering_arcade_rate(0.5f, 0, 40), -1.5f, 1e-6f);
  EXPECT_NEAR(steering_arcade_rate(0.02f, 0, 40), -1.5f * 0.02f * 16, 1e-6f);
}
