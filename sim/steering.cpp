/*
 * Works out steering limits, gains and commands from speeds, angles and rates. The functions keep
 * no state and don't call one another, so the caller decides their order and carries values such
 * as the landing damping from step to step. Most blend between two limits and clamp the share,
 * which holds the result steady outside them. Angles are in radians, and the sign of an angle or
 * rate tells the side.
 */
#include "sim/steering.h"

#include <cmath>

#include "sim/sim_math.h"
#include "sim/sim_step.h"

namespace {

const float quarter_pi = SIM_PI / 4.0f;

}  // namespace

float steering_lock_angle(float v, float full_lock_speed, float restricted_lock_speed, float restricted_lock,
                          float f0) {
  float rl = restricted_lock_speed;
  // Keeps the restricted speed above the full-lock speed, so that the divisor of the blend below
  // is not zero.
  if (!(rl > full_lock_speed)) rl = full_lock_speed + 1.0f;
  float vv = v > 1.0f ? v : 1.0f;
  // Blends in 1 / speed, so the lock closes quickly at first. With limits of 10 and 40, a speed of
  // 20 gives (0.05 - 0.025) / (0.1 - 0.025) = 1/3 of the way from q to full lock.
  float b = sim_clampf((1.0f / vv - 1.0f / rl) / (1.0f / full_lock_speed - 1.0f / rl), 0.0f, 1.0f);
  float q = restricted_lock / (f0 > 0.125f ? f0 : 0.125f);
  if (q > quarter_pi) q = quarter_pi;
  return q + (quarter_pi - q) * b;
}

// Changes only the limit on the side p has passed, and neither while p is within K2, so the caller
// must set both beforehand. At K2 the limit is the full force, and by w it has crossed zero to a
// quarter of the force the other way. For K2 = 0.4, w is 0.465 and the limit reaches zero at p =
// 0.452.
void steering_slide_limits(float p, float K, float e, float max_force, float *lo, float *hi) {
  float K2 = K + (quarter_pi - K) * sim_clampf(2.0f * e, 0.0f, 1.0f);
  float w = 1.125f * K2 + 0.015f;
  if (p > K2) {
    float t = sim_clampf((p - w) / (K2 - w), 0.0f, 1.0f);
    *lo = -max_force * (1.25f * t - 0.25f);
  } else if (p < -K2) {
    float t = sim_clampf((p + w) / (-K2 + w), 0.0f, 1.0f);
    *hi = max_force * (1.25f * t - 0.25f);
  }
}

float steering_position_command(float e, float r) {
  float d;
  if (e < -0.25f) {
    // Matches the slope below at its end: 8 * (-0.25 + 1/32) = -1.75, so there is no jump.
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
  // Moves d towards zero by h and gives 0 if that crosses it, then halves the rest. With e = 0.125
  // and r = 0, d is 0.75 and the result about 0.375.
  float out = ((d >= 0.0f && o < 0.0f) || (d < 0.0f && o > 0.0f)) ? 0.0f : 0.5f * o;
  return sim_clampf(out, -2.0f / 3.0f, 2.0f / 3.0f);
}

// Up to 192 the assist is capped by a limit that shrinks to 0, for example 100 at c = 96. Beyond
// that it is reversed, fully from 256 on; both sides give 0 at 192.
float steering_contact_scale(float assist, float c) {
  if (c > 192.0f) return -assist * sim_clampf((c - 192.0f) / 64.0f, 0.0f, 1.0f);
  if (c > 0.0f) {
    float limit = 200.0f * (192.0f - c) / 192.0f;
    return sim_clampf(assist, -limit, limit);
  }
  return assist;
}

// The larger of two shares from 0 to 1. The first is p's place between low and high, which move
// from 0 and 0.125 K to 0.25 K and 0.75 K as v rises; the second grows as h goes from pi/12 to
// pi/6 on the side given by L.
float steering_slide_measure(float v, float K, float p, float L, float h) {
  float k = sim_clampf((v - STEERING_SLOW_SPEED) / (STEERING_FAST_SPEED - STEERING_SLOW_SPEED), 0.0f, 1.0f);
  float low = 0.25f * k * K;
  float high = (0.125f + 0.625f * k) * K;
  float pp = L < 0.0f ? p : -p;
  float x = high > low ? sim_clampf((pp - low) / (high - low), 0.0f, 1.0f) : (pp > low ? 1.0f : 0.0f);
  const float twelve_over_pi = 12.0f / SIM_PI;
  const float pi12 = SIM_PI / 12.0f;
  float y = L < 0.0f ? sim_clampf(-(h + pi12) * twelve_over_pi, 0.0f, 1.0f) : sim_clampf((h - pi12) * twelve_over_pi, 0.0f, 1.0f);
  return x > y ? x : y;
}

// Rises with the square of the speed, to a full turn at max_dab_speed. With that at 20, a speed of
// 10 gives 1 - 0.75^4, about 0.68 of the roll limit; with it at 25, a speed of 20 lies 0.4375 of
// the way from the limit to a full turn.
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
  float f = m2 > 225.0f ? sim_clampf((s * s - 225.0f) / (m2 - 225.0f), 0.0f, 1.0f) : 1.0f;
  return roll_limit_angle + (two_pi - roll_limit_angle) * f;
}

float steering_target_roll_rate(float steer, float X, float L) {
  float E = 2.5f * (-steer * X - L);
  // Returning towards upright may go faster: an E of 5 is kept then, but cut to 3.926991 when it
  // leans further.
  int toward_upright = (E >= 0.0f && L < 0.0f) || (E < 0.0f && L >= 0.0f);
  float limit = toward_upright ? 9.817477f : 3.926991f;
  return sim_clampf(E, -limit, limit);
}

float steering_follow_input(float C, float wz, float E, float steering_strength, float direct_steering) {
  // Leaves a dead band of 0.125 around E. If wz is 0.25 above E, G is -0.125 and J is 4 * 0.125 =
  // 0.5.
  float G = sim_clampf(E - wz, -0.125f, 0.125f);
  float J = sim_clampf(4.0f * (wz - E + G), -1.0f, 1.0f);
  return J * steering_strength + (C - J * steering_strength) * direct_steering;
}

float steering_land_decay(float land_damping, float falloff, float factor) {
  if (!(land_damping > 1.0f)) return land_damping;
  if (falloff == 0.0f) return 1.0f;
  // Called once per step, this goes from factor to 1 in falloff seconds: factor 3 and falloff 0.5
  // lose 1/32 a step, so 64 steps.
  float next = land_damping - (float)(SIM_DT * (factor - 1.0f) / falloff);
  return next < 1.0f ? 1.0f : next;
}

float steering_slow_multiplier(float s, float slow_damping_speed, float slow_damping_factor) {
  if (!(s < slow_damping_speed)) return 1.0f;
  // Goes from the factor at rest to 1 at the limit speed: factor 3 at half that speed gives 2.
  return slow_damping_factor + sim_clampf(s / slow_damping_speed, 0.0f, 1.0f) * (1.0f - slow_damping_factor);
}

float steering_roll_limit_gain(float L, float wz, float roll_limit_angle, float roll_limit_factor) {
  // True when wz and L have the same sign, so the gain rises only while the lean is growing. With
  // a limit of 0.5 and a factor of 4, L = 0.75 gives 2.
  int same_direction = (wz < 0.0f) != (L >= 0.0f);
  if (same_direction && std::fabs(L) > roll_limit_angle)
    return 1.0f + (std::fabs(L) - roll_limit_angle) * roll_limit_factor;
  return 1.0f;
}

float steering_slip_from(float ux, float g) {
  // Near standstill the direction of such a small velocity means little, so no slip is reported.
  if (ux * ux + g * g <= 1.0f) return 0.0f;
  return (float)-std::atan2((double)ux, (double)-g);
}

float steering_arcade_rate(float L, float steer, float roll_damping) {
  float Y = sim_clampf((roll_damping - 40.0f) * 0.025f, 0.0f, 1.0f);
  float A = -steer * quarter_pi;
  float e = L - A;
  float ae = std::fabs(e);
  // The rate is proportional to the error up to 1/16 and constant beyond, at 1.5 for a damping of
  // 40 or less, down to 1 from 80 on.
  float rate = (1.5f - 0.5f * Y) * (ae < 0.0625f ? ae : 0.0625f) * 16.0f;
  return L >= A ? -rate : rate;
}
