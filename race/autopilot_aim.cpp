/*
 * Turns recorded racing lines into one point in the world for a rider to head for. A robot gets
 * the current sample of its own path; a rider with personality 0 gets a point about four samples
 * past the nearest one on its section's fastest line. Both fall back to the next gate's centre,
 * and when that is missing too the result is 0 with out untouched.
 */
#include <cmath>

#include "race/autopilot.h"
#include "race/autopilot_math.h"
#include "race/gates.h"
#include "race/line_store.h"
#include "sim/rider.h"
#include "world/track.h"

using namespace autopilot_math;

namespace {

// Lines may hold any finite value; the aim point stays a sane point.
void store_point(float out[3], const lines_sample &s) {
  const float L = 1.0e6f;
  out[0] = clampf(s.x, -L, L);
  out[1] = clampf(s.y, -L, L);
  out[2] = clampf(s.z, -L, L);
}

// The slot a rider without a path follows: the non-empty one with the
// smallest recorded time (ties keep the earlier slot).
const lines_slot *best_slot(int32_t position) {
  const lines_slot *slots = lines_section(position);
  if (!slots) return nullptr;
  // Slot 0 is the start value even when empty, so the result can have count 0 and callers must
  // check it.
  const lines_slot *best = &slots[0];
  for (int32_t i = 1; i < LINES_SLOTS; i++)
    if (slots[i].count > 0 && (best->count <= 0 || slots[i].time_next < best->time_next)) best = &slots[i];
  return best;
}

int next_gate(const rider *r, float out[3]) {
  int32_t e = gate_sequence_entry(r->gates_passed);
  // Entries from TRACK_UNTIMED_GATE up carry the checkpoint index plus that offset.
  if (e >= TRACK_UNTIMED_GATE) e -= TRACK_UNTIMED_GATE;
  if (e < 0 || e >= track.checkpoint_count || !track.checkpoints) return 0;
  for (int k = 0; k < 3; k++) out[k] = track.checkpoints[e].centre[k];
  return 1;
}

}  // namespace

int autopilot_aim_point_lines(rider *r, float out[3], int depth) {
  if (r->personality != 0) {
    const int32_t count = r->robot_path.count;
    if (r->robot_path_index < count) {
      const lines_sample *ps = growable_array_items<lines_sample>(&r->robot_path);
      int32_t i = r->robot_path_index;
      i = i < 0 ? 0 : (i >= count ? count - 1 : i);
      store_point(out, ps[i]);
      return 1;
    }
    return next_gate(r, out);
  }
  const int32_t s = gate_count_timed(r->gates_passed) + depth;
  const lines_slot *best = best_slot(lines_section_index(s));
  if (best && best->count >= 2 && best->samples && depth < 2) {
    vec3 P = body_pos(r->bodies[body_frame]);
    int32_t nearest = 0;
    float nearest_d = 0;
    for (int32_t i = 0; i < best->count; i++) {
      const lines_sample &q = best->samples[i];
      float dx = q.x - P.x, dy = q.y - P.y, dz = q.z - P.z;
      float d = dx * dx + dy * dy + dz * dz;
      if (i == 0 || d < nearest_d) {
        nearest = i;
        nearest_d = d;
      }
    }
    // The nearest sample being the last means this line is used up, so the next section is tried;
    // the depth < 2 test ends the recursion at the gate.
    if (nearest == best->count - 1) return autopilot_aim_point_lines(r, out, depth + 1);
    store_point(out, best->samples[nearest]);
    int32_t i = nearest + 4;
    if (i < best->count) {
      store_point(out, best->samples[i]);
    } else {
      const lines_slot *next = best_slot(lines_section_index(s + 1));
      if (next && next->count > 0 && next->samples) {
        // The look-ahead runs on into the next section: with 10 samples and the nearest at 8, i =
        // 12 gives j = 2 there.
        int32_t j = i - best->count;
        store_point(out, next->samples[j < next->count - 1 ? j : next->count - 1]);
      }
    }
    return 1;
  }
  return next_gate(r, out);
}
