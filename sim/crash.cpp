/*
 * Supplies the arithmetic of a crash: the tests that detect one, the timer's start value, rope
 * lengths and the motion of loose points. Only the table of knockout delays persists between
 * calls. Entries are clamped when written, so crash_start_timer can add one without checking it.
 */
#include "sim/crash.h"

#include <cmath>

#include "sim/sim_math.h"
#include "sim/sim_step.h"

namespace {

struct crash_globals {
  int32_t knockout_delays[CRASH_KNOCKOUT_ENTRIES];
};
crash_globals crash_state;

}  // namespace

void crash_set_knockout_delay(int32_t index, int32_t delay) {
  if (index < 0 || index >= CRASH_KNOCKOUT_ENTRIES) return;
  if (delay < CRASH_KNOCKOUT_MIN) delay = CRASH_KNOCKOUT_MIN;
  if (delay > CRASH_KNOCKOUT_MAX) delay = CRASH_KNOCKOUT_MAX;
  crash_state.knockout_delays[index] = delay;
}

void crash_clear_knockout_delays() {
  for (int32_t i = 0; i < CRASH_KNOCKOUT_ENTRIES; i++) crash_state.knockout_delays[i] = 0;
}

int32_t crash_knockout_delay(int32_t crash_count) {
  int32_t i = crash_count < 0 ? 0 : (crash_count > CRASH_KNOCKOUT_ENTRIES - 1 ? CRASH_KNOCKOUT_ENTRIES - 1 : crash_count);
  return crash_state.knockout_delays[i];
}

int32_t crash_start_timer(int32_t crash_count) { return CRASH_TIMER_START + crash_knockout_delay(crash_count); }

int crash_relative_speed_hit(const float rider_vel[3], const float frame_vel[3]) {
  float d[3] = {rider_vel[0] - frame_vel[0], rider_vel[1] - frame_vel[1], rider_vel[2] - frame_vel[2]};
  // Compares squares to avoid a root: 31 squared is 961.
  return d[0] * d[0] + d[1] * d[1] + d[2] * d[2] > 961.0f;
}

int crash_acceleration_hit(const float rider_vel[3], const float old_vel[3]) {
  // The velocities are four steps apart, hence the quarter. Adding 32 to the vertical part makes
  // free fall read as 0, and the limit is 1376 squared, 43 times 32.
  const float k = (float)(0.25 / SIM_DT);
  float a[3] = {(rider_vel[0] - old_vel[0]) * k, (rider_vel[1] - old_vel[1]) * k + 32.0f,
                (rider_vel[2] - old_vel[2]) * k};
  return a[0] * a[0] + a[1] * a[1] + a[2] * a[2] > 1893376.0f;
}

float crash_recover_rope_length(int32_t crash_timer) {
  // The factor is 1/384, the span from 128 to 512: timer 320 gives 0.5, so 2.5 ft.
  return 5.0f * sim_clampf((float)(crash_timer - 128) * 0.0026041667f, 0.0f, 1.0f);
}

float crash_arm_rope_length(float upper_arm, float forearm) { return 0.875f * (upper_arm + forearm); }

void crash_foot_guide_velocity(float vel[3], const float target[3], const float pos[3]) {
  float d[3] = {target[0] - pos[0], target[1] - pos[1], target[2] - pos[2]};
  float d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  if (!(d2 > 0.0f)) return;
  float g[3] = {32.0f * d[0], 32.0f * d[1], 32.0f * d[2]};
  float g2 = g[0] * g[0] + g[1] * g[1] + g[2] * g[2];
  // Offsets beyond 1/32 ft are cut to unit length and give 4 ft/s; nearer, speed shrinks with
  // distance, so 1/64 ft gives 2 ft/s.
  if (g2 > 1.0f) {
    float l = std::sqrt(g2);
    for (int k = 0; k < 3; k++) g[k] /= l;
  }
  for (int k = 0; k < 3; k++) vel[k] = 4.0f * g[k];
}

void crash_point_fall(float pos[3], float vel[3], float ground) {
  // Only the velocity is advanced here; the position changes just when it is lifted to its ground
  // clearance.
  vel[1] -= (float)(32.0 * SIM_DT);
  if (pos[1] < ground + 0.25f) {
    pos[1] = ground + 0.25f;
    vel[0] = vel[1] = vel[2] = 0.0f;
  }
  for (int k = 0; k < 3; k++) vel[k] *= 0.9375f;
}

float crash_blend_decay(float blend) {
  float b = blend - (float)(4.0 * SIM_DT);
  return b > 0.0f ? b : 0.0f;
}
