#include <cmath>
#include <cstring>

#include "core/mt19937.h"
#include "core/shell_values.h"
#include "platform/velk_log.h"
#include "race/autopilot.h"
#include "race/autopilot_math.h"
#include "race/gates.h"
#include "race/line_store.h"
#include "race/lineup.h"
#include "race/race_state.h"
#include "sim/pose.h"
#include "sim/rider.h"
#include "world/track.h"

using namespace autopilot_math;

namespace {

constexpr int32_t PICK_SECTIONS = 8;
// Racing-line files may hold any finite number: what a robot takes into its
// path is kept to sizes no track reaches, so no sum overflows to infinity.
constexpr float PATH_COORD_LIMIT = 1.0e6f;
constexpr float PATH_SPEED_LIMIT = 1.0e4f;
// A robot put back on its path stands this far (x-z) from every other bike.
constexpr float PUT_BACK_CLEARANCE = 8.0f;
// A path sample within this distance (x-z) of the robot's next gate and on
// its far side is past the gate; a robot put back before a gate stands this
// far before it.
constexpr float GATE_NEAR = 100.0f;
constexpr float GATE_RUN_UP = 15.0f;
// Seconds of recovery after which a robot is put back on its path.
constexpr float RECOVERY_LIMIT = 40.0f;

// Tick at which each slot's robot began its present recovery, -1 while it
// rides normally. Kept by the robot tick itself: a new race starts every
// robot riding normally, which clears its entry on the first tick.
int32_t recovery_since[RACE_SLOTS];

float uniform() { return (float)(mt_next() & 0x7fffffffu) * (1.0f / 2147483648.0f); }

lines_sample *path_samples(rider *r) { return growable_array_items<lines_sample>(&r->robot_path); }
int32_t clamp_index(int32_t i, int32_t count) { return i < 0 ? 0 : (i >= count ? count - 1 : i); }

lines_sample bounded(const lines_sample &s) {
  lines_sample o;
  o.x = clampf(s.x, -PATH_COORD_LIMIT, PATH_COORD_LIMIT);
  o.y = clampf(s.y, -PATH_COORD_LIMIT, PATH_COORD_LIMIT);
  o.z = clampf(s.z, -PATH_COORD_LIMIT, PATH_COORD_LIMIT);
  o.speed = clampf(s.speed, -PATH_SPEED_LIMIT, PATH_SPEED_LIMIT);
  o.lean = clampf(s.lean, -PI, PI);
  return o;
}

void held(rider *r) {
  const bool crashed = r->crash_timer > 0;
  r->sit_dab = crashed ? 0.0f : 1.0f;
  rider_set_auto_shift(r, 0);
  r->clutch = 0;
  r->front_brake = r->rear_brake = 1;
  r->steer = 0;
  r->gear = r->bike.gear_ratios[1] > 0 ? 1 : 0;
}
float full_throttle(const rider *r) { return r->crash_timer > 0 ? 0.0f : 1.0f; }

float xz_distance(vec3 a, vec3 b) {
  float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

void advance_index(rider *r) {
  const int32_t count = r->robot_path.count;
  if (r->robot_path_index < 0) r->robot_path_index = 0;
  if (r->robot_path_index >= count) return;
  const lines_sample *path = path_samples(r);
  dBodyID frame = r->bodies[body_frame];
  vec3 P = body_pos(frame);
  const int32_t i = r->robot_path_index;
  float R = r->robot_stuck_count == 3 ? 30.0f : 60.0f;
  vec3 S = sample_pos(path[i]);
  float d = xz_distance(P, S);
  if (!(d < R)) return;
  if (d > 4.0f) {
    vec3 prev = sample_pos(path[clamp_index(i - 1, count)]);
    float sx = S.x - prev.x, sz = S.z - prev.z;
    vec3 f = body_forward(frame);
    if (sx * sx + sz * sz > 1.0f && sx * f.x + sz * f.z < 0) return;  // that stretch runs backwards
  }
  r->robot_progress_tick = race_state.tick;
  r->robot_path_index++;
  if (r->robot_path_index >= count) r->robot_path_index = r->robot_path.count = 0;
  if (r->robot_stuck_count > 0) r->robot_stuck_count--;
}

// Gap in ticks to the second rider when this robot leads, else 0.
int32_t lead_gap(const rider *r) {
  if (race_state.running_count <= 1 || race_state.running_order[0].slot != r->slot) return 0;
  const rider *second = race_slot_rider(race_state.running_order[1].slot);
  if (!second) return 0;
  int32_t n = race_state.running_order[1].gates - 1;
  int32_t a = gate_time(second, n), b = gate_time(r, n);
  return (a > 0 && b > 0 && a > b) ? a - b : 0;
}

// Fit of a line's start to where the path ends.
float line_match(const rider *r, const lines_slot &slot) {
  const lines_sample *path = growable_array_items<lines_sample>(&r->robot_path);
  const int32_t count = r->robot_path.count;
  if (count < 3) {
    if (slot.count <= 0 || !slot.samples) return 0.0f;
    float d = length(body_pos(r->bodies[body_frame]) - sample_pos(bounded(slot.samples[0])));
    float m = clampf((100.0f - d) / 96.0f, 0.0f, 1.0f);
    return 10.0f * m * m * m;
  }
  if (slot.count < 2 || !slot.samples) return 0.0f;
  const lines_sample &E1 = path[count - 3], &E2 = path[count - 2], &E3 = path[count - 1];
  lines_point C = autopilot_circumcentre({E1.x, E1.y, E1.z}, {E2.x, E2.y, E2.z}, {E3.x, E3.y, E3.z});
  vec3 c = v3(C.x, C.y, C.z);
  float rad = xz_distance(c, sample_pos(E3));
  float v = std::fabs(E3.speed);
  lines_sample J0 = bounded(slot.samples[0]), J1 = bounded(slot.samples[1]);
  float d0 = xz_distance(c, sample_pos(J0)), d1 = xz_distance(c, sample_pos(J1));
  float a = clampf((v - std::fabs(J0.speed) - 15.0f) * -0.2f, 0.0f, 1.0f);
  float b = clampf((std::fabs(rad - d0) - 5.0f) * (-2.0f / 7.0f), 0.0f, 1.0f);
  float cc = clampf((std::fabs(d1 - d0) - 3.0f) * -0.5f, 0.0f, 1.0f);
  float bc = b * cc;
  return a * (bc * bc * bc);
}

void append_line(rider *r, const lines_slot &line) {
  growable_array &path = r->robot_path;
  if (r->robot_path_index > 30) {
    int32_t drop = r->robot_path_index - 30;
    if (drop >= path.count) {
      path.count = 0;
    } else {
      std::memmove(path.data, path_samples(r) + drop, (size_t)(path.count - drop) * sizeof(lines_sample));
      path.count -= drop;
    }
    r->robot_path_index = 30;
  }
  if (path.count == 0) {
    lines_sample first = bounded(line.samples[0]);
    for (int k = 0; k < 5; k++) growable_array_append(&path, &first);
  }
  const int32_t J = path.count;
  for (int32_t k = 0; k < line.count; k++) {
    lines_sample s = bounded(line.samples[k]);
    growable_array_append(&path, &s);
  }
  // Blend the junction into a cubic curve.
  lines_sample *ps = path_samples(r);
  const int32_t count = path.count;
  int32_t B = J - 5 > r->robot_path_index ? J - 5 : r->robot_path_index;
  B = clamp_index(B, count);
  const lines_sample A = ps[B], K = ps[clamp_index(J, count)];
  const int32_t n = J - B;
  if (!(A.speed >= 0 && K.speed >= 0) || n <= 0) return;
  const float fn = (float)n;
  vec3 P0, T0;
  if (B == 0) {
    dBodyID frame = r->bodies[body_frame];
    P0 = body_pos(frame);
    T0 = body_forward(frame) * (7.5f * fn);
  } else {
    P0 = sample_pos(ps[B]);
    T0 = (sample_pos(ps[B]) - sample_pos(ps[clamp_index(B - 1, count)])) * fn;
  }
  vec3 P1 = sample_pos(K);
  vec3 T1 = (sample_pos(ps[clamp_index(J + 1, count)]) - sample_pos(ps[clamp_index(J, count)])) * fn;
  vec3 a = (P1 - P0) * 3.0f - T0 * 2.0f - T1;
  vec3 b = (P0 - P1) * 2.0f + T0 + T1;
  for (int32_t i = B + 1; i <= J - 1; i++) {
    float u = (float)(i - B) / fn;
    vec3 q = P0 + T0 * u + a * (u * u) + b * (u * u * u);
    lines_sample &s = ps[i];
    s.x = q.x;
    s.y = q.y;
    s.z = q.z;
    float blended = A.speed + (K.speed - A.speed) * u;
    if (blended < s.speed) s.speed = blended;
    s.lean = A.lean + (K.lean - A.lean) * u;
  }
}

void pick_next_line(rider *r) {
  const int32_t s = r->robot_section;
  const int32_t position = lines_section_index(s);
  lines_slot *slots = lines_section(position);
  if (!slots) return;
  bool any = false;
  for (int32_t k = 0; k < LINES_SLOTS && !any; k++) any = slots[k].count > 0;
  if (!any) return;
  autopilot_pick_result pick = autopilot_pick(r, s);
  lines_slot &line = slots[pick.slot];
  if (debug_level)
    velk_log("auto pilot: picking %d score = %f match = %f last_picked = %f\n", pick.slot, (double)pick.score,
             (double)pick.match, (double)((int64_t)race_state.tick - line.last_picked) * (1.0 / 128.0));
  line.last_picked = race_state.tick;
  if (line.count > 0 && line.samples) {
    const lines_sample &end = line.samples[line.count - 1];
    for (int32_t k = 0; k < LINES_SLOTS; k++) {
      const lines_slot &o = slots[k];
      if (o.count <= 0 || !o.samples) continue;
      const lines_sample &oe = o.samples[o.count - 1];
      float dx = oe.x - end.x, dy = oe.y - end.y, dz = oe.z - end.z;
      if (dx * dx + dy * dy + dz * dz < 9.0f) slots[k].last_picked = race_state.tick;
    }
  }
  if (line.count <= 0 || !line.samples) return;
  r->robot_picked_lines[((s % 4) + 4) % 4] = line.serial;
  r->robot_section = s + 1;
  append_line(r, line);
  if (s == 0) {
    const lines_sample *ps = path_samples(r);
    const int32_t count = r->robot_path.count;
    int32_t idx = count;
    for (int32_t i = 1; i < count; i++)
      if (length(sample_pos(ps[i]) - sample_pos(ps[0])) > 10.0f) {
        idx = i;
        break;
      }
    r->robot_path_index = idx;
    r->robot_progress_tick = 3840;
  }
  if (r->robot_path_index > r->robot_path.count) r->robot_path_index = r->robot_path.count;
}

// The start: revving at the line, held behind the gate, the reaction to the
// drop and the launch. 1 while it has the controls.
bool start_sequence(rider *r) {
  const float t = (float)race_state.tick * STEP;
  const float drop = (float)race_state.drop_tick * STEP;
  if (!(t < drop + 5.0f)) return false;
  float &rr = r->robot_reaction;
  if (rr == 0) rr = 2.0f * uniform();
  if (t < 5.0f) {
    held(r);
    if (rr >= 0) {
      r->throttle = 0;
      if (t > rr) rr = -(t + 0.25f + 0.5f * uniform());
    } else {
      r->throttle = full_throttle(r);
      if (t > -rr) {
        float next = t + 2.0f + 0.5f * uniform();
        rr = next < 5.0f ? next : 5.0f;
      }
    }
    return true;
  }
  if (rr <= 5.0f) rr = 5.0f + 0.125f + 0.375f * uniform();
  if (rr < drop) {
    if (t < rr) {
      held(r);
      r->throttle = 0;
      return true;
    }
    const autopilot_personality &p = autopilot_personalities[r->personality];
    rr = drop + p.reaction_min + (p.reaction_max - p.reaction_min) * uniform();
  }
  if (t < rr) {
    held(r);
    r->throttle = full_throttle(r);
    return true;
  }
  if (t < rr + 2.0f) {
    autopilot_launch(r, t - rr);
    return true;
  }
  return false;
}

// Switches off the contacts the placing's ground tests made on the rider's
// bodies: the next collision pass makes the real ones.
void drop_placing_contacts(rider *r) {
  for (dBodyID b : r->bodies) {
    if (!b) continue;
    for (int k = 0, n = dBodyGetNumJoints(b); k < n; k++) {
      dJointID j = dBodyGetJoint(b, k);
      if (dJointGetType(j) == dJointTypeContact) dJointDisable(j);
    }
  }
}

const track_checkpoint *next_gate(const rider *r) {
  int32_t e = gate_sequence_entry(r->gates_passed);
  if (e >= TRACK_UNTIMED_GATE) e -= TRACK_UNTIMED_GATE;
  if (e < 0 || e >= track.checkpoint_count || !track.checkpoints) return nullptr;
  return &track.checkpoints[e];
}

// A point on the far side of a gate, near it.
bool past_gate(const track_checkpoint &c, vec3 at) {
  float dx = at.x - c.centre[0], dz = at.z - c.centre[2];
  if (dx * dx + dz * dz > GATE_NEAR * GATE_NEAR) return false;
  return dx * c.direction[0] + dz * c.direction[2] >= 0;
}

bool spot_clear(const rider *r, vec3 at) {
  for (const rider *o : race_slots) {
    if (!o || o == r) continue;
    if (xz_distance(body_pos(o->bodies[body_frame]), at) < PUT_BACK_CLEARANCE) return false;
  }
  return true;
}

// Stands a robot that 40 s of recovery could not get going back on its
// wheels on its own path: bikes of a pile-up can lock together or be
// pinned against an object, and neither steering nor walking frees them,
// which would keep an offline race open for ever. The spot is the path
// sample nearest the bike among those it has reached, or the first before
// it that lies short of the next gate and no other bike stands near, so
// the robot loses ground and skips no gate; the race so far and the path
// are kept.
bool put_back_on_path(rider *r) {
  const lines_sample *ps = path_samples(r);
  const int32_t count = r->robot_path.count;
  if (count < 2) return false;
  const vec3 P = body_pos(r->bodies[body_frame]);
  const int32_t last = clamp_index(r->robot_path_index, count);
  int32_t nearest = 0;
  float nearest_d = 0;
  for (int32_t i = 0; i <= last; i++) {
    float d = xz_distance(P, sample_pos(ps[i]));
    if (i == 0 || d < nearest_d) {
      nearest = i;
      nearest_d = d;
    }
  }
  // Back along the path to a sample short of the next gate (a bike walked
  // round the end of a gate stands past it) that no other bike stands near.
  const track_checkpoint *gate = next_gate(r);
  int32_t spot = -1, short_of_gate = -1;
  for (int32_t i = nearest; i >= 0 && spot < 0; i--) {
    if (gate && past_gate(*gate, sample_pos(ps[i]))) continue;
    if (short_of_gate < 0) short_of_gate = i;
    if (spot_clear(r, sample_pos(ps[i]))) spot = i;
  }
  if (spot < 0) spot = short_of_gate;
  vec3 at;
  float heading;
  if (spot >= 0) {
    const int32_t a = spot + 1 < count ? spot : spot - 1;
    const vec3 from = sample_pos(ps[a]), to = sample_pos(ps[a + 1]);
    heading = std::atan2(-(to.x - from.x), -(to.z - from.z));
    at = sample_pos(ps[spot]);
  } else {
    // The whole path lies past the gate: stand before the gate, facing
    // through it, heading for the path's sample nearest that spot.
    at = v3(gate->centre[0] - GATE_RUN_UP * gate->direction[0], 0.0f,
            gate->centre[2] - GATE_RUN_UP * gate->direction[2]);
    heading = std::atan2(-gate->direction[0], -gate->direction[2]);
    float best = 0;
    for (int32_t i = 0; i < count; i++) {
      float d = xz_distance(at, sample_pos(ps[i]));
      if (i == 0 || d < best) {
        best = d;
        spot = i;
      }
    }
  }

  int32_t gates = r->gates_passed, gate_times = r->gate_ticks.count, finished = r->finished;
  int32_t personality = r->personality, crashes = r->crash_count, section = r->robot_section;
  int32_t picked[4];
  std::memcpy(picked, r->robot_picked_lines, sizeof picked);
  float reaction = r->robot_reaction;
  race_place_rider(r, at.x, at.z, finite_or(heading, 0.0f));
  drop_placing_contacts(r);
  r->gates_passed = gates;
  r->gate_ticks.count = gate_times;
  r->finished = finished;
  r->personality = personality;
  r->crash_count = crashes;
  r->robot_section = section;
  std::memcpy(r->robot_picked_lines, picked, sizeof picked);
  r->robot_reaction = reaction;
  r->robot_path.count = count;  // the samples stay where they were
  r->robot_path_index = spot + 1 < count ? spot + 1 : count - 1;
  r->robot_stuck_count = 3;
  r->robot_progress_tick = race_state.tick;
  return true;
}

// 1 when recover() at this tick puts the robot back on its path, with its
// progress tick taken as `progress`: 40 s without reaching a sample, or 40 s
// of recovery that reaches one now and then (a pair of locked bikes walked
// together); a recovery not under way starts at this tick.
bool put_back_due(const rider *r, int32_t progress) {
  const int32_t tick = race_state.tick;
  const int32_t slot = r->slot >= 0 && r->slot < RACE_SLOTS ? r->slot : 0;
  const int32_t since = recovery_since[slot] < 0 || recovery_since[slot] > tick ? tick : recovery_since[slot];
  return (float)(tick - progress) * STEP > 40.0f || (float)(tick - since) * STEP > RECOVERY_LIMIT;
}

void recover(rider *r) {
  const int32_t tick = race_state.tick;
  const int32_t count = r->robot_path.count;
  float q = (float)(tick - r->robot_progress_tick) * STEP;
  const int32_t slot = r->slot >= 0 && r->slot < RACE_SLOTS ? r->slot : 0;
  if (recovery_since[slot] < 0 || recovery_since[slot] > tick) recovery_since[slot] = tick;
  if (put_back_due(r, r->robot_progress_tick) && put_back_on_path(r)) {
    recovery_since[slot] = tick;
    return;
  }
  if (q > 40.0f) {
    r->robot_stuck_count = 3;
    r->robot_path_index = (int32_t)(((int64_t)tick % count + count) % count);
    r->robot_progress_tick = tick;
    q = 0;
  }
  const lines_sample *path = path_samples(r);
  const lines_sample &S = path[clamp_index(r->robot_path_index, count)];
  dBodyID frame = r->bodies[body_frame];
  int32_t p = (int32_t)autopilot_path_progress(r);
  int32_t jump = -1;
  int32_t end = p + 20 < count ? p + 20 : count;
  for (int32_t i = p; i < end && jump < 0; i++)
    if (path[clamp_index(i, count)].speed < 0 && path[clamp_index(i + 1, count)].speed < 0) jump = i;
  const bool crashed = r->crash_timer > 0;
  if (q <= 19.0f) {
    float v = length(body_vel(frame));
    vec3 w = body_angular_local(frame);
    r->sit_dab = 0;
    float lean = pose_lean_angle(frame);
    dVector3 local;
    dBodyGetPosRelPoint(frame, S.x, S.y, S.z, local);
    float x = (float)local[0], z = (float)local[2];
    float target = 15.0f;
    float L = 0.5f;
    if (v < 10.0f) {
      L = 1.0f / 6.0f;
      r->sit_dab = 1;
      if (std::fabs(lean) > 1.0f / 6.0f) target = 5.0f;
    } else if (v < 20.0f) {
      L = 0.5f * (1.0f / 3.0f + (v - 10.0f) * 0.1f * (2.0f / 3.0f));
    }
    float s;
    if (std::fabs(x) <= -z)
      s = clampf(0.5f * x / z, -L, L);
    else
      s = x >= 0 ? -L : L;
    if (-z < 4.0f * std::fabs(x) || (jump >= 0 && jump <= p + 8)) r->robot_stuck_count = 3;
    r->steer = finite_or(clampf(2.0f * (w.z - clampf(4.0f * (s - lean), -4.0f, 4.0f)), -1.0f, 1.0f), 0.0f);
    autopilot_speed_control(r, v, target);
    return;
  }
  // Walk the bike toward the path.
  vec3 P = body_pos(r->bodies[body_front_wheel]);
  vec3 D = sample_pos(S) - P;
  float l = length(D);
  float target[3] = {0, 0, 0};
  if (l > 0 && std::isfinite(l)) v3_store(target, D * (5.0f / l));
  pose_steer_velocity(r->bodies[body_front_wheel], 2000.0f, target);
  dBodyAddForce(frame, 0, 16.0f * r->total_mass, 0);
  dJointID hinge = r->joints[joint_steering];
  r->steer = finite_or(
      clampf((0.0f - (float)dJointGetHingeAngle(hinge) - (float)dJointGetHingeAngleRate(hinge)) * 0.25f, -1.0f, 1.0f),
      0.0f);
  r->sit_dab = crashed ? 0.0f : 1.0f;
  r->clutch = r->throttle = r->front_brake = r->rear_brake = 0;
}

}  // namespace

autopilot_pick_result autopilot_pick(const rider *r, int32_t s) {
  autopilot_pick_result out{0, 0.0f, 0.0f};
  const int32_t position = lines_section_index(s);
  const lines_slot *slots = lines_section(position);
  if (!slots) return out;
  int32_t p = r->personality;
  if (p < 0 || p >= AUTOPILOT_PERSONALITIES) p = 0;
  const autopilot_personality &who = autopilot_personalities[p];
  const int32_t mode = (float)lead_gap(r) * STEP <= who.gap_seconds ? who.skill_near : who.skill_far;

  lines_back_table back[PICK_SECTIONS - 1];
  int32_t cost[LINES_SLOTS][LINES_SLOTS];
  lines_link_sections(back, cost, position, PICK_SECTIONS, mode);
  float rowmin[LINES_SLOTS];
  float gmin = (float)LINES_IMPOSSIBLE * 4.0f;
  for (int32_t k = 0; k < LINES_SLOTS; k++) {
    int32_t m = cost[k][0];
    for (int32_t j = 1; j < LINES_SLOTS; j++) m = cost[k][j] < m ? cost[k][j] : m;
    rowmin[k] = (float)m;
    if (rowmin[k] < gmin) gmin = rowmin[k];
  }
  const int32_t tick = race_state.tick;
  float w = clampf(((float)tick * STEP - 40.0f) * 0.05f, 0.0f, 1.0f);
  const int32_t *best = (mode >= 0 && mode < LINES_COST_MODES) ? lines_best_entry(mode, position) : nullptr;
  float best_value = 0;
  int32_t best_slot = -1;
  for (int32_t k = 0; k < LINES_SLOTS; k++) {
    float score = rowmin[k] > 0 ? gmin / rowmin[k] : 1.0f;
    if (best && *best != 0 && slots[k].serial == *best) score = score + (1.0f - score) * w;
    if (position == 0) score = score * 0.2f + 0.8f;
    float match = line_match(r, slots[k]);
    float damp = clampf((float)((int64_t)tick - slots[k].last_picked) * STEP / 3.0f, 0.0f, 1.0f);
    float value = score * damp + match;
    if (value > best_value) {
      best_value = value;
      best_slot = k;
      out.score = score;
      out.match = match;
    }
  }
  if (best_slot < 0) {
    out.slot = 0;
    out.score = rowmin[0] > 0 ? gmin / rowmin[0] : 1.0f;
    out.match = line_match(r, slots[0]);
  } else {
    out.slot = best_slot;
  }
  return out;
}

namespace {

// 1 when the start sequence of this tick draws a random number (the draws
// come from the one generator, so they must come in slot order): the same
// tests start_sequence makes before each draw.
bool start_draws(const rider *r) {
  const float t = (float)race_state.tick * STEP;
  const float drop = (float)race_state.drop_tick * STEP;
  if (!(t < drop + 5.0f)) return false;
  const float rr = r->robot_reaction;
  if (rr == 0) return true;
  if (t < 5.0f) return t > std::fabs(rr);
  if (rr <= 5.0f) return true;
  return rr < drop && !(t < rr);
}

// 1 when recover() this tick puts the robot back on its path (a placing:
// ground tests that make joints, and other riders see it elsewhere).
bool recover_puts_back(const rider *r) {
  return r->robot_path.count >= 2 && put_back_due(r, r->robot_progress_tick);
}

}  // namespace

int32_t autopilot_tick_part(rider *r, int32_t stage, int defer) {
  if (stage == AUTOPILOT_FROM_START) {
    if (r->personality <= 0 || r->personality >= AUTOPILOT_PERSONALITIES) return AUTOPILOT_DONE;
    rider_set_stop_wheelies(r, 3);
    rider_set_front_brake_mode(r, 1);
    rider_set_rear_brake_mode(r, 1);
    rider_set_auto_shift(r, 1);
    if (r->robot_stuck_count == 0 && r->slot >= 0 && r->slot < RACE_SLOTS) recovery_since[r->slot] = -1;
    advance_index(r);
    stage = AUTOPILOT_AT_PICK;
  }
  if (stage == AUTOPILOT_AT_PICK) {
    // Picking reads and marks the shared racing lines.
    if (r->robot_path_index >= r->robot_path.count - 10 && lines_section_count() > 0) {
      if (defer) return stage;
      if (!r->finished) pick_next_line(r);
    }
    stage = AUTOPILOT_AT_REST;
  }
  if (stage == AUTOPILOT_AT_REST) {
    if (r->robot_path_index >= r->robot_path.count) {
      r->throttle = r->clutch = 0;
      r->front_brake = r->rear_brake = 1;
      r->steer = 0;
      r->sit_dab = 1;
      return AUTOPILOT_DONE;
    }
    if (defer && start_draws(r)) return stage;
    if (start_sequence(r)) return AUTOPILOT_DONE;
    if (r->robot_stuck_count == 0) {
      autopilot_control(r);
      return AUTOPILOT_DONE;
    }
    stage = AUTOPILOT_AT_RECOVER;
    if (defer && recover_puts_back(r)) return stage;
  }
  if (stage == AUTOPILOT_AT_RECOVER) recover(r);
  return AUTOPILOT_DONE;
}

int autopilot_tick_may_place(const rider *r) {
  if (r->personality <= 0 || r->personality >= AUTOPILOT_PERSONALITIES) return 0;
  // Only a robot already recovering recovers this tick (advance_index only
  // lowers the count); its path may grow by a pick first.
  if (r->robot_stuck_count == 0) return 0;
  if (r->robot_path.count < 2 && lines_section_count() <= 0) return 0;
  int32_t progress = r->robot_progress_tick;
  // A first pick (section 0) sets the progress tick to 3840.
  if (r->robot_section == 0 && progress > 3840) progress = 3840;
  return put_back_due(r, progress);
}

void autopilot_tick(rider *r) { autopilot_tick_part(r, AUTOPILOT_FROM_START, 0); }
