// Rider attachment kernels: the two soft rows, the hinge damper, the back-up
// pulse, the automatic dab rules and the dab push.
#include <gtest/gtest.h>

#include <cmath>

#include "sim/rider_attach.h"

TEST(RiderAttachKernels, ForwardAndVerticalRows) {
  rider_attach_row r;
  // Forward spring 0 within 0.75 ft: kp = 100 |e| and no damping.
  rider_attach_forward_row(&r, 0, 0.5f, 0, 0, 0, 1);
  EXPECT_FLOAT_EQ(r.kp, 50);
  EXPECT_EQ(r.kd, 0);
  EXPECT_FLOAT_EQ(r.depth, 0.5f);
  EXPECT_EQ(r.positive, 1);
  rider_attach_forward_row(&r, 0, 0.8f, 0, 0, 0.5f, 2);
  EXPECT_EQ(r.kp, 5000);
  EXPECT_EQ(r.kd, 5000);
  // Lean forward (negative) moves the rest point forward: N = -lean.
  rider_attach_forward_row(&r, 0, 0, 0, -0.5f, 0.5f, 1);
  EXPECT_FLOAT_EQ(r.depth, 0.5f);
  EXPECT_EQ(r.positive, 0);
  EXPECT_FLOAT_EQ(r.kp, 300 + 50);
  struct {
    float M, sit;
    float kp, kd, depth;
    int positive;
  } vertical[] = {
      {-0.6f, 0, 200, 50, 0.475f, 0},  // setup springs
      {-0.8f, 0, 2500, 2500, 0.675f, 0},
      {0.6f, 0, 2500, 2500, 0.725f, 1},
      {0.375f, 1, 200, 50, 0, 1},      // seated rest: 0.375 below home
      {-0.125f, 0, 200, 50, 0, 1},     // standing rest: 0.125 above home
  };
  for (const auto &c : vertical) {
    rider_attach_vertical_row(&r, c.M, c.sit, 0.5f, 0.5f, 1);
    EXPECT_FLOAT_EQ(r.kp, c.kp) << c.M;
    EXPECT_FLOAT_EQ(r.kd, c.kd) << c.M;
    EXPECT_NEAR(r.depth, c.depth, 1e-6f) << c.M;
    EXPECT_EQ(r.positive, c.positive) << c.M;
  }
  EXPECT_NEAR(rider_attach_hinge_cfm(4.6875f, 0.5f), 1.0f / 20, 1e-6f);
}

TEST(RiderAttachKernels, BackUpPulse) {
  EXPECT_EQ(rider_attach_back_up_pulse(2048, 0), 0);
  EXPECT_NEAR(rider_attach_back_up_pulse(2048 + 64, 0), (1 - std::cos(0.0494739f * 64)) / 2, 1e-5f);
  // Before a drop at tick 1000, ticks 896..1023 are paused; from 1024 on
  // every second pulses.
  EXPECT_EQ(rider_attach_back_up_pulse(960, 1000), 0);
  EXPECT_GT(rider_attach_back_up_pulse(1024 + 64, 1000), 0.9f);
  EXPECT_GT(rider_attach_back_up_pulse(64, 1000), 0.9f);  // tick & 384 = 0
}

TEST(RiderAttachKernels, AutoDab) {
  // 20 ft/s upright: no dab.
  EXPECT_EQ(rider_attach_auto_dab(0, 20, 0.1f, 30, 0, 0, 0, 0), -1);
  EXPECT_NEAR(rider_attach_auto_dab(0, 20, 0.5f, 30, 0, 0, 0, 0), 1 - 20.0f / 30, 1e-6f);
  EXPECT_EQ(rider_attach_auto_dab(0, 40, 1, 30, 0, 0, 0, 0), -1);
  EXPECT_NEAR(rider_attach_auto_dab(0, 40, 1, 30, -512, 0, 0, 0), 1 - 40.0f / 75, 1e-6f);
  // Driving off (throttle and clutch) upright: no dab.
  EXPECT_EQ(rider_attach_auto_dab(0, 6, 0.1f, 30, 0, 0.5f, 1, 0), -1);
  EXPECT_NEAR(rider_attach_auto_dab(0.1f, 0, 0, 30, 0, 0, 0, 0), 1, 1e-6f);
  EXPECT_EQ(rider_attach_auto_dab(0.1f, 0, 0, 30, 0, 0, 0, 1), 0);
}

TEST(RiderAttachKernels, DabPush) {
  rider_attach_dab_input in = {};
  in.max_dab_speed = 30;
  in.roll_limit_angle = 0.7853982f;
  in.balance_lean = 1;
  in.back_up = 1;  // leaves out the lean-range scaling
  in.lean = 0.5f;
  in.roll_rate = 0;
  EXPECT_EQ(rider_attach_dab_push(&in), 400);  // leaning left: push right
  in.lean = -0.5f;
  EXPECT_EQ(rider_attach_dab_push(&in), -400);
  in.roll_rate = 1;  // already rolling back up faster than pi/8
  EXPECT_EQ(rider_attach_dab_push(&in), 0);
  in.roll_rate = 0;
  in.lean = 0.05f;  // fades toward upright
  EXPECT_NEAR(rider_attach_dab_push(&in), 400 * 0.05f * 32 / 3.14159265f, 1e-3f);
  // Lean range at rest is 0, so with back-up off a leaning bike pushes fully.
  in.back_up = 0;
  in.lean = 0.5f;
  in.s2 = 0;
  EXPECT_EQ(rider_attach_dab_push(&in), 400);
  // Moving at 10 ft/s: the lean range is almost the roll limit; a 0.5 lean
  // is within it, so only hard steering toward the high side pushes.
  in.s2 = 100;
  in.steer = 0;
  EXPECT_EQ(rider_attach_dab_push(&in), 0);
  in.steer = -1;  // toward the low side: nothing
  EXPECT_EQ(rider_attach_dab_push(&in), 0);
  in.steer = 1;
  EXPECT_EQ(rider_attach_dab_push(&in), 400);
  in.balance_lean = 0.5f;
  EXPECT_EQ(rider_attach_dab_push(&in), 200);
}
