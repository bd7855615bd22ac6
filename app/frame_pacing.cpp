/*
 * Decides how much simulated time one pass of the loop is worth and spends it in fixed steps.
 * frame_pacing_measure raises target by that time and frame_pacing_run_steps then brings stepped
 * up to it, so the overshoot of one pass is taken off the next.
 */
#include "app/frame_pacing.h"

#include <cmath>

#include "platform/velk_time.h"
#include "sim/sim_step.h"

namespace {

double platform_now(void *) {
  int32_t s = 0, us = 0;
  velk_time_now(&s, &us);
  return (double)s + (double)us * 1e-6;
}
void platform_sleep(void *, int32_t seconds, int32_t microseconds) { velk_sleep(seconds, microseconds); }

void sleep_for(const frame_clock *clock, double seconds) {
  double whole = std::floor(seconds);
  clock->sleep(clock->context, (int32_t)whole, (int32_t)((seconds - whole) * 1e6));
}

float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace

frame_clock frame_clock_platform() { return {platform_now, platform_sleep, nullptr}; }

float frame_pacing_online_factor(int32_t server_tick, int32_t tick, int32_t drop_tick) {
  // The 64-bit subtraction cannot overflow on extreme ticks. Server tick 100 and local tick 163
  // give L = -0.5 and a factor of 0.75.
  const float L = (float)((int64_t)server_tick - tick - 1) * (float)SIM_DT;
  if (L < 0.0f) return 0.5f + 0.5f * clamp01(L + 1.0f);
  if (tick < drop_tick) return 1.0f + 3.0f * clamp01(L);
  return 1.0f + clamp01(8.0f * L) / 8.0f;
}

double frame_pacing_measure(frame_pacing *p, const frame_pacing_inputs *in, const frame_clock *clock) {
  double dt = 0.0;
  bool first = true;
  for (;;) {
    double now = clock->now(clock->context);
    double elapsed = now - p->last;
    if (first) {
      // Finds the first doubling of the step that exceeds the raw pass time, before any sleep: 20
      // ms lands in bucket 2, and bucket 7 takes everything from 0.5 s up.
      int b = 0;
      while (b < 7 && !(elapsed < std::ldexp(SIM_DT, b))) b++;
      p->fps_histogram[b]++;
      first = false;
    }
    if (!in->online && in->lock_fps > 0.0f) {
      double period = 1.0 / (double)in->lock_fps;
      if (elapsed < period) {
        sleep_for(clock, period - elapsed);
        now = clock->now(clock->context);
      }
      p->last = now;
      dt = period;
      break;
    }
    if (!in->online && in->warp) {
      p->last = now;
      dt = 100.0 * SIM_DT;
      break;
    }
    if (elapsed >= SIM_DT) {
      p->last = now;
      dt = elapsed < 0.125 ? elapsed : 0.125;
      break;
    }
    sleep_for(clock, SIM_DT - elapsed);
  }
  if (dt < p->frame_time_min) p->frame_time_min = dt;
  if (dt > p->frame_time_max) p->frame_time_max = dt;
  if (in->online) dt *= (double)frame_pacing_online_factor(in->server_tick, in->tick, in->drop_tick);
  p->target += dt;
  return dt;
}

int32_t frame_pacing_run_steps(frame_pacing *p, int (*step)(void *context), void *context) {
  int32_t n = 0;
  while (p->stepped < p->target) {
    // Advanced before the call, because one_step works out its event time from target minus
    // stepped.
    p->stepped += SIM_DT;
    n++;
    if (!step(context)) break;
  }
  return n;
}
