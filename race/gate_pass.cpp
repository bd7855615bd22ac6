/*
 * Moves a rider along the pass sequence, records the tick of a gate passed and decides when the
 * rider has finished. A human's frame is sampled into one of two run buffers, which alternate by
 * timed section. A run is judged one section late, at the next timed gate, because a stored line
 * is rated on its own section and on that section plus the following one. Robots feed the same
 * line slots from the other side: the lines they picked gain test times or failures, matched by
 * serial number. Within a tick, sampling comes first, then the incident, then the pass.
 */
#include "race/gate_pass.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/shell_values.h"
#include "core/xmalloc.h"
#include "platform/velk_log.h"
#include "race/gates.h"
#include "race/line_store.h"
#include "race/race_services.h"
#include "race/race_state.h"
#include "race/results.h"
#include "sim/pose.h"
#include "sim/rider.h"
#include "sim/sim_step.h"
#include "world/track.h"

namespace {

// In C++ -1 % 4 is -1, which would index before a ring; this gives 3.
int32_t mod_pos(int32_t a, int32_t m) {
  int32_t r = a % m;
  return r < 0 ? r + m : r;
}

// Entries from TRACK_UNTIMED_GATE upward name checkpoints shifted by that constant, so the shift
// is undone before the range check. A pass without an entry arrives as -1 and gives null.
const track_checkpoint *checkpoint_of_pass(int32_t g) {
  int32_t e = gate_sequence_entry(g);
  if (e >= TRACK_UNTIMED_GATE) e -= TRACK_UNTIMED_GATE;
  if (e < 0 || e >= track.checkpoint_count || !track.checkpoints) return nullptr;
  return &track.checkpoints[e];
}

void frame_sample(const rider *r, lines_sample *s) {
  const dReal *p = dBodyGetPosition(r->bodies[body_frame]);
  const dReal *v = dBodyGetLinearVel(r->bodies[body_frame]);
  s->x = (float)p[0];
  s->y = (float)p[1];
  s->z = (float)p[2];
  float speed = (float)std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // The sign carries wheel contact: negative when neither wheel touches. Code that wants the
  // magnitude must take fabs, as credit does.
  if (!(r->front_contact.depth > 0) && !(r->rear_contact.depth > 0)) speed = -speed;
  s->speed = speed;
  s->lean = pose_lean_angle(r->bodies[body_frame]);
}

// The closest timed pass before g (-1 when none).
int32_t previous_timed(int32_t g) {
  for (int32_t i = g - 1; i >= 0; i--)
    if (gate_is_timed(i)) return i;
  return -1;
}

bool all_known(const rider *r, int32_t from, int32_t to) {
  for (int32_t i = from < 0 ? 0 : from; i <= to; i++)
    if (gate_time(r, i) < 0) return false;
  return true;
}

int32_t saturating_add(int32_t a, int32_t b) {
  int64_t s = (int64_t)a + b;
  return s > INT32_MAX ? INT32_MAX : (s < INT32_MIN ? INT32_MIN : (int32_t)s);
}

bool same_run(const lines_slot &slot, const growable_array &buffer) {
  if (slot.count != buffer.count || !slot.samples) return false;
  const lines_sample *b = growable_array_items<lines_sample>(&buffer);
  for (int32_t i = 0; i < slot.count; i++) {
    const lines_sample &a = slot.samples[i];
    float dx = a.x - b[i].x, dy = a.y - b[i].y, dz = a.z - b[i].z;
    // Distance is compared squared: 0.00390625 is 0.0625 x 0.0625. Speeds keep their sign, so 30
    // rolling and -30 flying differ by 60 and do not match.
    if (std::fabs(a.speed - b[i].speed) > 0.0625f || dx * dx + dy * dy + dz * dz > 0.00390625f) return false;
  }
  return true;
}

struct section_times {
  int32_t g0, g1, a, b;
};

section_times times_of(const rider *r, int32_t g2) {
  section_times t;
  t.g1 = previous_timed(g2);
  // -2 means no timed pass before g2, -1 means one but not two; both count from tick 0. A missing
  // tick enters the differences as -1, so callers check all_known before using them.
  t.g0 = t.g1 < 0 ? -2 : previous_timed(t.g1);
  int32_t t0 = t.g0 < 0 ? 0 : gate_time(r, t.g0);
  int32_t t1 = t.g1 < 0 ? 0 : gate_time(r, t.g1);
  int32_t t2 = gate_time(r, g2);
  t.a = t1 - t0;
  t.b = t2 - t0;
  return t;
}

// With s timed passes before g, the run judged is that of section s - 1; a is its time and b adds
// the section just ended. For s = 5, buffer 0 is judged while buffer 1 holds section 5 for the
// next call.
void learn(rider *r, int32_t g) {
  int32_t s = gate_count_timed(g);
  if (s > 0 && lines_section_count() > 0) {
    section_times t = times_of(r, g);
    int32_t position = lines_section_index(s - 1);
    lines_slot *slots = lines_section(position);
    growable_array &buffer = r->learn_runs[mod_pos(s - 1, 2)];
    if (slots && all_known(r, t.g0, g)) {
      if (buffer.count == 0 || (r->learn_cancel & (1 << mod_pos(s - 1, 2)))) {
        if (debug_level) velk_log("auto pilot: %d canceled\n", position);
      } else {
        bool duplicate = false;
        for (int32_t i = 0; i < LINES_SLOTS && !duplicate; i++) duplicate = same_run(slots[i], buffer);
        if (duplicate) {
          if (debug_level) velk_log("auto pilot: %d rejected (duplicate)\n", position);
        } else {
          int32_t target = -1;
          for (int32_t i = 0; i < LINES_SLOTS && target < 0; i++)
            if (slots[i].count <= 0) target = i;
          if (target < 0) target = lines_pick_to_evict(slots);
          // The newcomer must win by a margin: with b = 800 ticks, an estimate of 1000 is replaced
          // and one of 999 is kept. The 64-bit product keeps b x 5 from overflowing.
          if (target < 0 || ((int64_t)t.b * 5) / 4 > lines_time_estimate(&slots[target])) {
            if (debug_level) velk_log("auto pilot: %d rejected (too slow)\n", position);
          } else {
            lines_slot &d = slots[target];
            if (debug_level) {
              double tn = d.tests ? (double)(d.total_next / d.tests) * SIM_DT : 0.0;
              double ta = d.tests ? (double)(d.total_after / d.tests) * SIM_DT : 0.0;
              velk_log("auto pilot: evicting %d (times: %.2f %.2f tested (%d %d): %.2f %.2f repl: %f %f)\n", position,
                       d.time_next * SIM_DT, d.time_after * SIM_DT, d.tests, d.failures, tn, ta, t.a * SIM_DT,
                       t.b * SIM_DT);
            }
            // The slot needs its own copy, because the run buffer is refilled by the section that
            // starts now.
            lines_sample *copy = static_cast<lines_sample *>(xmalloc_array((size_t)buffer.count, sizeof(lines_sample)));
            memcpy(copy, buffer.data, (size_t)buffer.count * sizeof(lines_sample));
            free(d.samples);
            d.samples = copy;
            d.count = buffer.count;
            d.time_next = t.a;
            d.time_after = t.b;
            d.tests = 0;
            d.best_next = d.best_after = 1000000;
            d.total_next = d.total_after = 0;
            d.failures = 0;
            // The new serial stops robots still riding the replaced line from crediting or failing
            // this one.
            d.serial = ++line_serial_counter;
          }
        }
      }
    }
  }
  // s + 1 has the parity of s - 1, so this empties the judged buffer, whatever the verdict, along
  // with its cancel bit.
  int32_t used = mod_pos(s + 1, 2);
  r->learn_runs[used].count = 0;
  r->learn_cancel &= ~(1 << used);
}

// Straying from the path or outrunning it is charged to the current section s. Otherwise the times
// go to the line picked for section s - 1, whose second time is complete only now.
void credit(rider *r, int32_t g) {
  int32_t s = gate_count_timed(g);
  if (s <= 0 || lines_section_count() <= 0) return;
  const growable_array &path = r->robot_path;
  if (path.count <= 0) {
    gate_pass_charge_failure(r, s);
    return;
  }
  int32_t p = (int32_t)race_services.autopilot_path_progress(r);
  auto clampi = [&](int32_t i) { return i < 0 ? 0 : (i >= path.count ? path.count - 1 : i); };
  const lines_sample &A = growable_array_items<lines_sample>(&path)[clampi(p - 1)];
  const lines_sample &B = growable_array_items<lines_sample>(&path)[clampi(p)];
  const dReal *q = dBodyGetPosition(r->bodies[body_frame]);
  float ab[3] = {B.x - A.x, B.y - A.y, B.z - A.z};
  float aq[3] = {(float)q[0] - A.x, (float)q[1] - A.y, (float)q[2] - A.z};
  float len2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
  // When p is 0 both indices clamp to the first sample; u = 0 then measures the distance to that
  // point.
  float u = len2 > 0 ? (aq[0] * ab[0] + aq[1] * ab[1] + aq[2] * ab[2]) / len2 : 0.0f;
  float off[3] = {aq[0] - u * ab[0], aq[1] - u * ab[1], aq[2] - u * ab[2]};
  // 16 is 4 ft squared. u is not clamped, so the distance is to the endless line through A and B.
  // The negated test turns a NaN into a failure.
  if (!(off[0] * off[0] + off[1] * off[1] + off[2] * off[2] <= 16.0f)) {
    gate_pass_charge_failure(r, s);
    return;
  }
  const dReal *v = dBodyGetLinearVel(r->bodies[body_frame]);
  float speed = (float)std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // At 32 ft/s the bound is 30: the robot fails only if both samples are slower than that.
  if (0.9375f * speed > std::fabs(A.speed) && 0.9375f * speed > std::fabs(B.speed)) {
    gate_pass_charge_failure(r, s);
    return;
  }
  section_times t = times_of(r, g);
  // A gate skipped before g1 fails the line of that section; a gap elsewhere ends at the next
  // check without a charge.
  for (int32_t i = t.g0 + 1 < 0 ? 0 : t.g0 + 1; i <= t.g1; i++)
    if (gate_time(r, i) < 0) {
      gate_pass_charge_failure(r, gate_count_timed(i));
      return;
    }
  if (!all_known(r, t.g0, g)) return;
  int32_t serial = r->robot_picked_lines[mod_pos(s - 1, 4)];
  lines_slot *slots = lines_section(lines_section_index(s - 1));
  if (serial == 0 || !slots) return;
  for (int32_t i = 0; i < LINES_SLOTS; i++) {
    lines_slot &d = slots[i];
    // The slot may have been refilled since the pick; with no match nothing is credited.
    if (d.serial != serial) continue;
    d.tests = saturating_add(d.tests, 1);
    if (t.a < d.best_next) d.best_next = t.a;
    if (t.b < d.best_after) d.best_after = t.b;
    d.total_next = saturating_add(d.total_next, t.a);
    d.total_after = saturating_add(d.total_after, t.b);
    return;
  }
}

void slow_down_path(rider *r) {
  growable_array &path = r->robot_path;
  int32_t n = path.count;
  int32_t p = (int32_t)race_services.autopilot_path_progress(r);
  if (p < 0) p = 0;
  if (n <= 0 || p >= n) return;
  lines_sample *s = growable_array_items<lines_sample>(&path);
  // With four samples left the factors are 1, 0.8125, 0.625 and 0.4375.
  for (int32_t i = p; i < n; i++) s[i].speed *= 0.25f + 0.75f * (float)(n - i) / (float)(n - p);
}

// Looks for the pass: the next gates, or an old one to fill a gap. 1 with
// the pass and its offset from `passed`.
bool find_pass(const rider *r, int32_t passed, int32_t *pass, int32_t *offset) {
  static const int32_t offsets[] = {-3, -2, 0, 1, 2};
  bool missing = false;
  for (int32_t off : offsets) {
    int32_t cand = passed + off;
    if (cand < 0) continue;
    bool no_tick = gate_time(r, cand) < 0;
    if (no_tick) missing = true;
    if (!gate_pass_through(r, cand)) {
      // A lap-closing gate without a tick cannot be skipped: later candidates wait until the wheel
      // is through it.
      if (gate_closes_lap(cand) && no_tick) break;
      continue;
    }
    // With passed = 10, gate 8 counts again only if 7 or 8 has no tick; gates_passed then drops to
    // 9.
    if (off < 0 && !missing) continue;
    *pass = cand;
    *offset = off;
    return true;
  }
  return false;
}

}  // namespace

int autopilot_learn_waits(const rider *r) {
  if (track.checkpoint_count <= 0 || r->finished) return 0;
  if (r->incident_flag == 1 && r->personality != 0) return 1;
  int32_t g, k;
  return find_pass(r, gate_passes_bounded(r), &g, &k) ? 1 : 0;
}

void gate_pass_charge_failure(rider *r, int32_t x) {
  int32_t &picked = r->robot_picked_lines[mod_pos(x, 4)];
  int32_t serial = picked;
  // Cleared before the search, so one pick is charged at most once and can no longer be credited.
  picked = 0;
  if (serial == 0) return;
  lines_slot *slots = lines_section(lines_section_index(x));
  if (!slots) return;
  for (int32_t i = 0; i < LINES_SLOTS; i++)
    if (slots[i].serial == serial) {
      slots[i].failures = saturating_add(slots[i].failures, 1);
      return;
    }
}

int gate_pass_through(const rider *r, int32_t g) {
  const track_checkpoint *c = checkpoint_of_pass(g);
  if (!c) return 0;
  const dReal *p = dBodyGetPosition(r->bodies[body_front_wheel]);
  float dx = (float)p[0] - c->centre[0], dz = (float)p[2] - c->centre[2];
  // Height is ignored: the wheel must be in the half disc on the far side of the gate's plane, the
  // plane included.
  return dx * dx + dz * dz <= c->radius * c->radius && dx * c->direction[0] + dz * c->direction[2] >= 0.0f;
}

void autopilot_learn(rider *r) {
  if (track.checkpoint_count <= 0 || r->finished) return;
  const int32_t tick = race_state.tick;
  const bool robot = r->personality != 0;
  if (tick % LINES_SAMPLE_TICKS == 0 && !robot) {
    lines_sample s;
    frame_sample(r, &s);
    growable_array &run = r->learn_runs[mod_pos(gate_count_timed(r->gates_passed), 2)];
    if (run.count < LINES_MAX_SAMPLES) growable_array_append(&run, &s);
  }
  if (r->incident_flag == 1) {
    // 2 marks the incident as charged, yet stays nonzero so that the next pass still cancels the
    // run.
    r->incident_flag = 2;
    if (robot) {
      gate_pass_charge_failure(r, gate_count_timed(r->gates_passed));
      // An incident within a second of the last gate also fails the section before it. If that
      // gate was untimed, both counts agree and the pick is already cleared.
      if ((double)(tick - gate_time(r, r->gates_passed - 1)) * SIM_DT < 1.0)
        gate_pass_charge_failure(r, gate_count_timed(r->gates_passed - 1));
      for (int32_t &p : r->robot_picked_lines) p = 0;
    }
  }
  int32_t g = -1, k = 0;
  const int32_t passed = gate_passes_bounded(r);
  if (!find_pass(r, passed, &g, &k)) return;

  if (r->incident_flag != 0) r->learn_cancel |= 1 << mod_pos(gate_count_timed(passed), 2);
  r->gates_passed = g;
  gate_set_time(r, g, tick);
  if (gate_is_timed(g)) {
    if (robot) {
      credit(r, g);
      r->learn_runs[0].count = r->learn_runs[1].count = 0;
    } else if (k == 0) {
      learn(r, g);
    } else {
      // After a jump or a step back the buffers no longer match whole sections, so both are
      // dropped.
      r->learn_runs[0].count = r->learn_runs[1].count = 0;
    }
  }
  // Must precede the lap test, since lap_and_gate counts from gates_passed.
  r->gates_passed = g + 1;
  if (gate_closes_lap(g) && !r->finished) {
    const int32_t F = track.first_lap_count, N = track.normal_lap_count;
    int64_t full = race_state.final_lap == 0 ? 0 : (int64_t)F - 1 + (int64_t)N * (race_state.final_lap - 1);
    const rider *leader = race_state.running_count > 0 ? race_slot_rider(race_state.running_order[0].slot) : nullptr;
    // Once the leader has completed the final lap, a rider finishes at the next lap end, even laps
    // down. With 10 first-lap passes, 8 per later lap and 3 laps, full is 25, so the leader needs
    // 26.
    if ((leader && leader->gates_passed > full) || lap_and_gate(r) >= race_state.final_lap) {
      r->finished = 1;
      if (robot) slow_down_path(r);
    }
  }
  results_update();
  r->incident_flag = 0;
}
