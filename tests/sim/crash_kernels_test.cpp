// Crash kernels: knockout delays and their clamps, crash thresholds, rope
// lengths, the foot guide, crash-point fall and the crash blend.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "sim/crash.h"

TEST(CrashKernels, KnockoutDelaysAreClampedAndIndexedByCount) {
  crash_clear_knockout_delays();
  EXPECT_EQ(crash_start_timer(0), 512);
  for (int i = 0; i < 16; i++) crash_set_knockout_delay(i, 10 * i);
  struct {
    int count, timer;
  } cases[] = {{0, 512}, {3, 542}, {15, 662}, {20, 662}, {-4, 512}};
  for (const auto &c : cases) EXPECT_EQ(crash_start_timer(c.count), c.timer) << c.count;
  // Hostile values: never overflowing, never a crash that does not end.
  crash_set_knockout_delay(0, INT_MAX);
  EXPECT_EQ(crash_start_timer(0), 512 + CRASH_KNOCKOUT_MAX);
  crash_set_knockout_delay(0, -512);
  EXPECT_EQ(crash_start_timer(0), 1);
  crash_set_knockout_delay(0, INT_MIN);
  EXPECT_GE(crash_start_timer(0), 1);
  crash_set_knockout_delay(16, 99);  // ignored
  crash_set_knockout_delay(-1, 99);
  EXPECT_EQ(crash_knockout_delay(15), 150);
  crash_clear_knockout_delays();
  EXPECT_EQ(crash_start_timer(7), 512);
}

TEST(CrashKernels, Thresholds) {
  const float still[3] = {0, 0, 0};
  const float a[3] = {31, 0, 0};
  const float b[3] = {31.01f, 0, 0};
  EXPECT_FALSE(crash_relative_speed_hit(a, still));
  EXPECT_TRUE(crash_relative_speed_hit(b, still));
  EXPECT_FALSE(crash_relative_speed_hit(b, a));
  // 43 g over four steps: a change of 1376 x 4 / 128 = 43 ft/s, gravity
  // removed (a body in free fall feels nothing).
  const float fall[3] = {0, -32.0f * 4 / 128, 0};
  EXPECT_FALSE(crash_acceleration_hit(fall, still));
  const float hit[3] = {43.1f, -1, 0};
  const float soft[3] = {42.9f, -1, 0};
  EXPECT_TRUE(crash_acceleration_hit(hit, still));
  EXPECT_FALSE(crash_acceleration_hit(soft, still));
}

TEST(CrashKernels, RopeLengths) {
  struct {
    int timer;
    float length;
  } cases[] = {{512, 5}, {600, 5}, {511, 5 * 383 * 0.0026041667f}, {320, 2.5f}, {128, 0}, {0, 0}};
  for (const auto &c : cases) EXPECT_NEAR(crash_recover_rope_length(c.timer), c.length, 1e-5f) << c.timer;
  EXPECT_NEAR(crash_arm_rope_length(0.9f, 1.15f), 1.79375f, 1e-6f);
}

TEST(CrashKernels, FootGuideFallAndBlend) {
  float v[3] = {9, 9, 9};
  const float t[3] = {0, 0, 0};
  const float far[3] = {0, 3, 4};
  crash_foot_guide_velocity(v, t, far);
  EXPECT_NEAR(v[1], -4 * 0.6f, 1e-6f);
  EXPECT_NEAR(v[2], -4 * 0.8f, 1e-6f);
  const float near[3] = {0.01f, 0, 0};
  crash_foot_guide_velocity(v, t, near);
  EXPECT_NEAR(v[0], -4 * 0.32f, 1e-6f);  // within 1/32 ft: slower
  float keep[3] = {1, 2, 3};
  crash_foot_guide_velocity(keep, t, t);
  EXPECT_EQ(keep[2], 3);

  float p[3] = {0, 5, 0}, vel[3] = {1, 0, 0};
  crash_point_fall(p, vel, 0);
  EXPECT_NEAR(vel[1], -0.25f * 0.9375f, 1e-6f);
  EXPECT_NEAR(vel[0], 0.9375f, 1e-6f);
  float q[3] = {0, 0.1f, 0}, qv[3] = {5, -5, 5};
  crash_point_fall(q, qv, 0);
  EXPECT_EQ(q[1], 0.25f);  // lifted onto the ground and stopped dead
  EXPECT_EQ(qv[0], 0);
  EXPECT_EQ(qv[1], 0);

  // Raised to 1 and lowered in the same step: 0.96875.
  EXPECT_FLOAT_EQ(crash_blend_decay(1), 0.96875f);
  EXPECT_EQ(crash_blend_decay(0.01f), 0);
}
