/*
 * Judges riders from their recorded gate times, where a negative value means the pass has no known
 * time. Stretches between two passes are measured in ticks, both to spot a rider who takes far
 * longer than a reference rider and to average a section over the field. Both uses walk
 * race_state.running_order, so it must be up to date. The speed comparison stands apart and reads
 * the frame body's velocity.
 */
#include "race/race_rules.h"

#include <cmath>

#include "race/gates.h"
#include "race/race_net.h"
#include "race/race_services.h"
#include "race/race_state.h"
#include "sim/rider.h"
#include "sim/sim_step.h"
#include "world/track.h"

float race_frame_speed(const rider *r) {
  const dReal *v = dBodyGetLinearVel(r->bodies[body_frame]);
  return (float)std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

namespace {

// Ticks from pass a (tick 0 when a < 0) to pass b when both and every pass
// between them are known and the difference is not negative.
bool stretch_ticks(const rider *r, int32_t a, int32_t b, int32_t *out) {
  int32_t ta = a < 0 ? 0 : gate_time(r, a);
  int32_t tb = gate_time(r, b);
  if (ta < 0 || tb < 0) return false;
  // For a = 3 and b = 6, passes 4 and 5 must be known as well. On failure out is left untouched.
  for (int32_t i = (a < 0 ? 0 : a + 1); i < b; i++)
    if (gate_time(r, i) < 0) return false;
  if (tb - ta < 0) return false;
  *out = tb - ta;
  return true;
}

}  // namespace

int32_t race_compare_speed(const void *a, const void *b) {
  float sa = race_frame_speed(*static_cast<rider *const *>(a));
  float sb = race_frame_speed(*static_cast<rider *const *>(b));
  if (sa < sb) return 1;
  if (sa > sb) return -1;
  return 0;
}

int race_off_course(const rider *r, int32_t k) {
  int32_t start = race_state.drop_tick;
  // Looks back at most three passes for the latest known time; failing that, the gate drop is the
  // start.
  for (int32_t i = k - 1; i >= k - 3 && i >= 0; i--) {
    int32_t t = gate_time(r, i);
    if (t >= 0) {
      start = t;
      break;
    }
  }
  int32_t end = race_state.tick;
  int32_t n = gate_passes_bounded(r);
  for (int32_t i = k < 0 ? 0 : k; i < n; i++) {
    int32_t t = gate_time(r, i);
    if (t >= 0) {
      end = t;
      break;
    }
  }
  int found = 0;
  int32_t reference = 0;
  for (int32_t e = 0; e < race_state.running_count && e < RACE_SLOTS; e++) {
    const rider *x = race_slot_rider(race_state.running_order[e].slot);
    if (!x) continue;
    // A rider in the running order who has not passed gate k ends the search with "not off
    // course".
    if (x->gates_passed <= k) return 0;
    int32_t t0 = gate_time(x, k - 1), t1 = gate_time(x, k);
    if (t0 >= 0 && t1 >= 0) {
      reference = t1 - t0;
      found = 1;
      break;
    }
  }
  if (!found) return 0;
  // For example, a reference of 4 s with scale 2 and bias 5 gives a limit of 13 s.
  float limit = (float)((double)reference * SIM_DT * race_state.off_course_scale + race_state.off_course_bias);
  return (double)(end - start) * SIM_DT >= limit;
}

int32_t race_section_average_time(int32_t start, int32_t end) {
  const int32_t F = track.first_lap_count, N = track.normal_lap_count;
  int64_t sum = 0;
  int32_t counted = 0;
  for (int32_t e = 0; e < race_state.running_count && e < RACE_SLOTS; e++) {
    int32_t slot = race_state.running_order[e].slot;
    const rider *r = race_slot_rider(slot);
    if (!r) continue;
    if (race_slot_kind[slot] == RACE_KIND_LOCAL && race_networked() && race_spectating()) continue;
    int32_t t = 0;
    if (start < F) {
      if (!stretch_ticks(r, start, end, &t)) continue;
    } else {
      if (N <= 0) continue;
      int32_t n = gate_passes_bounded(r);
      // Maps the section to its place in the first normal lap: with F = 10 and N = 8, start 29
      // becomes 13, and the loop then tries 21, 29 and so on.
      int32_t s = F + (start - F) % N, len = end - start;
      int64_t total = 0;
      int32_t count = 0;
      for (; s + len < n; s += N) {
        int32_t x;
        if (stretch_ticks(r, s, s + len, &x)) {
          total += x;
          count++;
        }
      }
      if (count < 1) continue;
      // Averaged per rider first, so somebody with more laps does not weigh more in the final
      // mean.
      t = (int32_t)(total / count);
      if (t < 0) continue;
    }
    sum += t;
    counted++;
  }
  if (counted == 0) return (int32_t)(60.0 / SIM_DT);
  return (int32_t)(sum / counted);
}
