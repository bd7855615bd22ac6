/*
 * Computes the gains, offsets and push strengths that hold the rider to the bike and decide when a
 * foot goes down. Everything is plain arithmetic on the arguments, with no ODE calls and no stored
 * state; the caller turns the results into joints and forces.
 */
#include "sim/rider_attach.h"

#include <cmath>

#include "sim/sim_math.h"
#include "sim/sim_step.h"

namespace {

}  // namespace

void rider_attach_forward_row(rider_attach_row *row, float M, float Z, float sit_dab, float lean,
                              float forward_spring, float mass_scale) {
  // The wanted fore-aft offset follows the vertical one and shifts with lean. M = 0.2, sit_dab = 1
  // and lean = 0.5 give N = -0.3, so Z = 0 leaves an error of 0.3.
  float N = sim_clampf((0.5f * sit_dab + 0.5f) * M - lean, -0.75f, 0.75f);
  float e = Z - N;
  if (Z >= -0.75f && Z <= 0.75f) {
    row->kp = 600.0f * forward_spring + 100.0f * std::fabs(e);
    row->kd = 0.0f;
  } else {
    row->kp = row->kd = 2500.0f;
  }
  row->kp *= mass_scale;
  row->kd *= mass_scale;
  row->depth = std::fabs(e);
  row->positive = e >= 0.0f;
}

void rider_attach_vertical_row(rider_attach_row *row, float M, float sit_dab, float vertical_spring,
                               float vertical_damping, float mass_scale) {
  // Zero marks the rest height: 0.125 above home when standing, 0.375 below it when sit_dab is 1.
  float V = M + 0.125f - 0.5f * sit_dab;
  if (M >= -0.75f && M <= 0.5f) {
    row->kp = 400.0f * vertical_spring;
    row->kd = 100.0f * vertical_damping;
  } else {
    row->kp = row->kd = 2500.0f;
  }
  row->kp *= mass_scale;
  row->kd *= mass_scale;
  row->depth = std::fabs(V);
  row->positive = V >= 0.0f;
}

float rider_attach_hinge_cfm(float rider_mass, float forward_damping) {
  float den = rider_mass * (30.0f * forward_damping + 5.0f) * RIDER_ATTACH_MASS_SCALE;
  return den > 0.0f ? 1.0f / den : 1.0f;
}

// One smooth 0-1-0 pulse every 128 ticks. Until the first multiple of 128 after drop_tick, only
// one pulse in four is kept: a drop at 300 lifts that limit at 384.
float rider_attach_back_up_pulse(int32_t tick, int32_t drop_tick) {
  float k = (1.0f - std::cos(0.049473900056532176f * (float)(tick & 127))) * 0.5f;
  if (tick < ((drop_tick + 128) & ~127) && (tick & 384) != 0) k = 0.0f;
  return k;
}

float rider_attach_auto_dab(float sit_dab, float s, float L, float max_dab_speed, float contact_timer,
                            float throttle, float clutch, int crashed) {
  float K = max_dab_speed;
  if (contact_timer <= -512.0f && K < 75.0f) K = 75.0f;
  float s2 = s * s;
  if (s2 > K * K) return -1.0f;
  float aL = std::fabs(L);
  // The lean needed grows with speed: at 20 ft/s it is a third of 45 degrees, or 15.
  if (s2 > 225.0f && !(aL >= sim_clampf((s - 15.0f) / 15.0f, 0.0f, 1.0f) * (SIM_PI / 4.0f))) return -1.0f;
  if (throttle != 0.0f && clutch != 0.0f && s2 >= 25.0f && !(aL > SIM_PI / 16.0f)) return -1.0f;
  if (crashed) return 0.0f;
  float want = sim_clampf(1.0f - s / K, 0.0f, 1.0f);
  return sit_dab > want ? sit_dab : want;
}

float rider_attach_dab_lean_range(float s2, float max_dab_speed, float roll_limit_angle) {
  const float two_pi = 2.0f * SIM_PI;
  float m2 = max_dab_speed * max_dab_speed;
  if (s2 <= 0.0f) return 0.0f;
  if (s2 >= m2) return two_pi;
  if (s2 <= 225.0f) {
    float k = 1.0f - sim_clampf(s2 / m2, 0.0f, 1.0f);
    float k32 = k;
    for (int i = 0; i < 5; i++) k32 *= k32;  // k^32
    // Rises quickly from standstill: with a maximum of 20, 2 ft/s gives about 0.28 of the limit
    // and 5 ft/s about 0.87.
    return roll_limit_angle * (1.0f - k32);
  }
  float f = m2 > 225.0f ? sim_clampf((s2 - 225.0f) / (m2 - 225.0f), 0.0f, 1.0f) : 1.0f;
  return roll_limit_angle + f * (two_pi - roll_limit_angle);
}

float rider_attach_dab_push(const rider_attach_dab_input *in) {
  float L = in->lean;
  float aL = std::fabs(L);
  // F is the wanted roll rate back toward upright; a push is given only until the bike rolls that
  // fast.
  float F = L >= 0.0f ? -0.3926991f : 0.3926991f;
  if (in->auto_dab && in->contact_timer < 0.0f) F *= 3.0f;
  if (aL < SIM_PI / 16.0f) F = F * aL * (16.0f / SIM_PI);
  float wz = in->roll_rate;
  float g = 0.0f;
  if (F > 0.0f && wz < F) {
    g = -400.0f;
  } else if (F < 0.0f && wz > F) {
    g = 400.0f;
  }
  if (aL < SIM_PI / 32.0f) g = g * aL * (32.0f / SIM_PI);
  if (in->back_up < 0.125f) {
    float f = rider_attach_dab_lean_range(in->s2, in->max_dab_speed, in->roll_limit_angle);
    float J = sim_clampf(((F >= 0.0f ? -in->steer : in->steer) - 0.5f) * 2.0f, 0.0f, 1.0f);
    float R = sim_clampf((aL - 1.25f * f) / 0.25f, 0.0f, 1.0f);
    // Either a large lean (R) or steering beyond half (J) brings in the push; both at 0.5 give
    // 0.75 of it.
    g = g * (R + J * (1.0f - R));
    if (in->s2 > 25.0f) g = g * in->balance_lean;
  }
  return g;
}
