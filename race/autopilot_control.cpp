/*
 * Rides a robot along its path for one tick by writing the rider's controls. The controller finds
 * the bike's place on the path, takes a target speed and an aim point from it, turns the aim into
 * a turn radius and then a lean, limits lean and speed to what the ground holds, and steers by the
 * roll rate that leads to that lean. A leader found through the shared neighbour list can lower
 * the speed. That list is rebuilt on first use in a tick, so it must be built before controllers
 * run on several threads.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/geometry.h"
#include "race/autopilot.h"
#include "race/autopilot_math.h"
#include "race/race_state.h"
#include "sim/contacts.h"
#include "sim/pose.h"
#include "sim/rider.h"
#include "sim/steering.h"
#include "world/terrain.h"

using namespace autopilot_math;

namespace {

constexpr float LARGE_RADIUS = 100000.0f;

const lines_sample *path_samples(const rider *r) { return growable_array_items<lines_sample>(&r->robot_path); }

// The path must hold at least one sample: index 0 with count 0 would come out as -1.
int32_t clamp_index(int32_t i, int32_t count) { return i < 0 ? 0 : (i >= count ? count - 1 : i); }

vec3 path_at(const rider *r, int32_t i) {
  return sample_pos(path_samples(r)[clamp_index(i, r->robot_path.count)]);
}
// A negative stored speed marks an airborne sample, so the sign is dropped to get the speed
// itself.
float path_speed(const rider *r, int32_t i) {
  return std::fabs(path_samples(r)[clamp_index(i, r->robot_path.count)].speed);
}
// Position at a fractional index, between neighbouring samples.
vec3 path_at_fraction(const rider *r, float p) {
  float f = std::floor(p);
  // Clamping before the cast keeps a huge p within integer range. For p = 7.25 the result lies a
  // quarter of the way from sample 7 to 8; past the end both ends clamp to the last sample.
  int32_t i = (int32_t)clampf(f, -1.0f, (float)r->robot_path.count);
  float u = clampf(p - f, 0.0f, 1.0f);
  vec3 a = path_at(r, i), b = path_at(r, i + 1);
  return a + (b - a) * u;
}

void frame_of_body(dBodyID frame, autopilot_frame *out) {
  float v[3];
  v3_store(v, body_vel(frame));
  autopilot_heading(v, out);
}

void rider_box(const rider *r, const autopilot_frame &f, float out[4][3]) {
  vec3 c = body_pos(r->bodies[body_frame]);
  float C[3] = {c.x, 0.0f, c.z};
  float v = length(body_vel(r->bodies[body_frame]));
  // Front is negative because the frame's axis points backward: at 30 ft/s the box runs from 34 ft
  // ahead to 4 ft behind.
  autopilot_rider_box(out, C, &f, -2.0f, -(4.0f + v), 2.0f, 4.0f);
}

// Riders near one another, found through a list sorted by x built once a
// tick (positions move only in the world step): the box test then looks at
// a handful of riders instead of all of them.
struct neighbour_entry {
  float x;
  int32_t slot;
};
struct neighbour_index {
  // -1 marks the list as not built; any other value is the race tick it belongs to.
  int32_t tick = -1;
  int32_t count = 0;
  float widest = 0;  // largest box reach of any rider
  neighbour_entry entries[RACE_SLOTS];
};
neighbour_index neighbours;

// Distance from the bike to a front corner of its box, the farthest one: 2 ft sideways (squared,
// 4) and 4 + v ahead. At 30 ft/s it is about 34.06 ft.
float box_reach(float v) {
  float ahead = 4.0f + (v > 0 ? v : 0);
  return std::sqrt(4.0f + ahead * ahead);
}

void neighbours_build() {
  neighbours.tick = race_state.tick;
  neighbours.count = 0;
  neighbours.widest = 0;
  for (int32_t s = 0; s < RACE_SLOTS; s++) {
    rider *o = race_slots[s];
    if (!o) continue;
    float x = (float)dBodyGetPosition(o->bodies[body_frame])[0];
    float reach = box_reach(length(body_vel(o->bodies[body_frame])));
    if (!std::isfinite(x) || !std::isfinite(reach)) continue;  // a box of NaN crosses nothing
    neighbours.widest = std::max(neighbours.widest, reach);
    neighbours.entries[neighbours.count++] = {x, s};
  }
  // The order by x is what the binary search in neighbours_near relies on. Non-finite x values
  // were skipped above because a NaN would break the strict ordering std::sort requires.
  std::sort(neighbours.entries, neighbours.entries + neighbours.count,
            [](const neighbour_entry &a, const neighbour_entry &b) { return a.x < b.x || (a.x == b.x && a.slot < b.slot); });
}

// Slots of riders within `reach` (plus the widest box and a margin for
// speeds that change inside the tick) along x, in slot order.
int32_t neighbours_near(float x, float reach, int32_t out[RACE_SLOTS]) {
  if (neighbours.tick != race_state.tick) neighbours_build();
  // Two boxes can only meet when their centres are no farther apart than both reaches together, so
  // the widest reach stands for the unknown other rider.
  const float w = reach + neighbours.widest + 16.0f;
  const neighbour_entry *b = neighbours.entries, *e = neighbours.entries + neighbours.count;
  const neighbour_entry *lo = std::lower_bound(b, e, x - w, [](const neighbour_entry &n, float v) { return n.x < v; });
  int32_t n = 0;
  for (const neighbour_entry *p = lo; p != e && p->x <= x + w; p++) out[n++] = p->slot;
  // Back to slot order, so that a tie on distance in autopilot_find_leader goes to the lower slot.
  std::sort(out, out + n);
  return n;
}

// Ground normal under (x, z) from the terrain's height a small step either side.
vec3 ground_normal(float x, float z) {
  const float d = 0.05f;
  float hx0 = terrain_height_at(&world_terrain, x - d, z), hx1 = terrain_height_at(&world_terrain, x + d, z);
  float hz0 = terrain_height_at(&world_terrain, x, z - d), hz1 = terrain_height_at(&world_terrain, x, z + d);
  // Not unit length; the caller only uses the ratio of two components. A rise toward +x makes x
  // negative: 0.01 ft over the 0.1 ft span gives (-0.01, 0.1, 0).
  return v3(hx0 - hx1, 2.0f * d, hz0 - hz1);
}

float ground_friction(float x, float z) {
  if (!world_terrain.tile_map) return 1.0f;
  int t = contact_ground_type_at(&world_terrain, x, z);
  if (t < 0 || t >= GROUND_TYPE_MAX) return 1.0f;
  return world_terrain.friction_curves[t].values[0];
}

}  // namespace

void autopilot_forget_neighbours() { neighbours.tick = -1; }

void autopilot_prepare_neighbours() {
  if (neighbours.tick != race_state.tick) neighbours_build();
}

void autopilot_rider_box_of(const rider *r, const autopilot_frame *frame, float out[4][3]) { rider_box(r, *frame, out); }

void autopilot_heading(const float velocity[3], autopilot_frame *out) {
  vec3 v = v3(velocity);
  float l = length(v);
  // The vertical part of the velocity stays in, so back tilts on a climb while right stays level
  // and gets shorter. A non-finite speed is treated like standing still.
  vec3 h = (l > 0 && std::isfinite(l)) ? -v / l : v3(0, 0, 1);
  v3_store(out->right, v3(h.z, 0, -h.x));
  v3_store(out->up, v3(0, 1, 0));
  v3_store(out->back, h);
}

float autopilot_turn_radius(float v, float G, float lean) {
  // Balance of a leaning bike with gravity 32 ft/s². The sign puts the turn centre at P + right *
  // R, so a negative lean turns right: v = 40, G = 1 and lean = -45 degrees give R = 50.
  float R = -(v * v) / (32.0f * G * std::tan(lean));
  if (!(std::fabs(R) < LARGE_RADIUS)) return (R < 0) ? -LARGE_RADIUS : LARGE_RADIUS;  // NaN goes positive
  if (R == 0.0f) return LARGE_RADIUS;  // standing still: no curve at all
  return R;
}

float autopilot_friction_lean_limit(float mu) {
  float a = std::atan(mu);
  // The cap is 67.5 degrees; a friction of 1 gives 45.
  return a < 1.1780972f ? a : 1.1780972f;
}

float autopilot_follow_distance(float seconds) {
  float T = seconds < 100.0f ? seconds : 100.0f;
  // The distance is 12 ft up to 3 s, grows to 20 at 5 s, holds until 20 s, then shrinks to 13.6 at
  // 100 s, where T is capped.
  float e1 = clampf((T - 3.0f) * 0.5f, 0.0f, 1.0f);
  float e2 = clampf((T - 120.0f) * -0.01f, 0.0f, 1.0f);
  return 8.0f * (e1 * e2) + 12.0f;
}

float autopilot_path_progress(const rider *r) {
  const int32_t count = r->robot_path.count;
  if (count <= 0) return 0.0f;
  vec3 P = body_pos(r->bodies[body_frame]);
  vec3 f = body_forward(r->bodies[body_frame]);
  int32_t start = r->robot_path_index < count ? r->robot_path_index : count;
  float after = 0.0f;
  bool have_after = false;
  // Walks back from the path index to the last sample behind the bike, measuring along the bike's
  // forward direction. With sample 6 at 1 ft behind and sample 7 at 3 ft ahead the result is 7.25,
  // so its whole part is the index of the first sample ahead. With no sample behind, the result is
  // 0.
  for (int32_t i = start - 1; i >= 0; i--) {
    float d = dot(path_at(r, i) - P, f);
    if (d < 0) {
      if (have_after && after > 0) return (float)(i + 1) + clampf(-d / (after - d), 0.0f, 1.0f);
      return (float)(i + 1);
    }
    after = d;
    have_after = true;
  }
  return 0.0f;
}

void autopilot_speed_control(rider *r, float v, float target) {
  const bool crashed = r->crash_timer > 0;
  if (r->rear_contact.depth > 0) {
    if (v < target - 1.0f) {
      r->throttle = crashed ? 0.0f : 1.0f;
      r->front_brake = r->rear_brake = 0;
    } else if (v < target) {
      // Throttle eases off over the last 1 ft/s below the target and the brakes come on over the
      // first 1 above: for a target of 30, a speed of 29.75 gives throttle 0.25 and 30.5 gives
      // brakes 0.5.
      r->throttle = crashed ? 0.0f : 1.0f - (v - (target - 1.0f));
      r->front_brake = r->rear_brake = 0;
    } else {
      r->throttle = 0;
      r->front_brake = r->rear_brake = clampf(v - target, 0.0f, 1.0f);
    }
    if (r->gear > 0) {
      r->clutch = 1;
    } else {
      float rpm = r->engine_speed * 9.549296585513721f;
      // In gear 0 the clutch value follows engine speed, from 0 at 1000 rpm under the maximum to 1
      // at the maximum.
      r->clutch = clampf((rpm - (r->bike.max_rpm - 1000.0f)) / 1000.0f, 0.0f, 1.0f);
    }
    return;
  }
  // Rear wheel off the ground: the controls now act on pitch, not speed. A low or fast-dropping
  // front gets full throttle, and a front more than 1 ft high gets the rear brake unless it is
  // already coming down faster than PI / 8.
  r->front_brake = r->rear_brake = 0;
  r->clutch = 1;
  vec3 w = body_angular_local(r->bodies[body_frame]);
  float yF = (float)dBodyGetPosition(r->bodies[body_front_wheel])[1];
  float yR = (float)dBodyGetPosition(r->bodies[body_rear_wheel])[1];
  if ((yF < yR && w.x < 0) || w.x < -PI / 4) {
    r->throttle = crashed ? 0.0f : 1.0f;
    r->clutch = 0.125f;
  } else {
    r->throttle = 0;
    if (yF > yR + 1.0f && w.x >= -PI / 8) {
      r->clutch = 0;
      r->rear_brake = 1;
    } else {
      r->clutch = 0.125f;
    }
  }
}

float autopilot_launch(rider *r, float t) {
  // The clutch value ramps over a quarter second while sit_dab fades out: t = 0.1 gives clutch 0.4
  // and sit_dab 0.6. Automatic shifting stays off until c reaches 0.75, because the gear is set by
  // hand until then.
  float c = 4.0f * t;
  if (c >= 0.75f) {
    rider_set_auto_shift(r, 1);
    if (c > 1) c = 1;
  } else {
    rider_set_auto_shift(r, 0);
    r->gear = r->bike.gear_ratios[1] > 0 ? 1 : 0;
    if (!(c > 0)) c = 0;
  }
  const bool crashed = r->crash_timer > 0;
  r->throttle = crashed ? 0.0f : 1.0f;
  r->sit_dab = crashed ? 0.0f : clampf(1.0f - c, 0.0f, 1.0f);
  r->clutch = clampf(c, 0.0f, 1.0f);
  r->front_brake = r->rear_brake = r->steer = 0;
  return r->clutch;
}

void autopilot_rider_box(float out[4][3], const float C[3], const autopilot_frame *f, float a, float b, float c,
                         float d) {
  // Corner order is front left, back left, back right, front right, so edges 0 to 3 are the left
  // side, back, right side and front. autopilot_boxes_touch pairs edges by these numbers.
  const float s[4] = {a, a, c, c}, u[4] = {b, d, d, b};
  for (int k = 0; k < 4; k++)
    for (int j = 0; j < 3; j++) out[k][j] = C[j] + f->right[j] * s[k] + f->back[j] * u[k];
}

int autopilot_boxes_touch(const float a[4][3], const float b[4][3]) {
  for (int k = 0; k < 4; k++) {
    const float *a0 = a[k], *a1 = a[(k + 1) & 3], *b0 = b[k], *b1 = b[(k + 1) & 3];
    // Two edges cross when each one's line separates the other's ends. A box lying wholly inside
    // another therefore does not count as touching.
    if (line_separates_points_xz(a0, a1, b0, b1) && line_separates_points_xz(b0, b1, a0, a1)) return 1;
  }
  return 0;
}

float autopilot_follow_speed(rider *r, float R, const autopilot_frame *f, float v, float target, const rider *other) {
  // Undoes the 8 a + 12 of the follow distance to get a back as a factor from 0 to 1.
  float a = (autopilot_follow_distance((float)(race_state.tick - race_state.drop_tick) * STEP) - 12.0f) / 8.0f;
  vec3 P = body_pos(r->bodies[body_frame]), Q = body_pos(other->bodies[body_frame]);
  vec3 W = body_vel(other->bodies[body_frame]);
  float dist = length(P - Q);
  vec3 C = Q - (P + v3(f->right) * R);
  float cc = dot(C, C);
  // Removes the part of the leader's velocity that points to or from this robot's turn centre,
  // leaving its speed along the turn. A leader moving against the heading counts as standing.
  vec3 Wc = cc > 0 ? W - C * (dot(W, C) / cc) : W;
  float s = dot(Wc, v3(f->back)) < 0 ? length(Wc) : 0.0f;
  const float gap = 8.0f * a + 12.0f;
  if (dist >= gap) {
    if (s < target) {
      // Predicts braking at 5 ft/s² down to the leader's speed; m is where the robot would then be
      // relative to the leader. With v = target = 40, s = 30, dist = 28.5 and gap = 20, t = 2 and
      // m = 70 - 88.5 = -18.5, so k = 0.5 and the target becomes 35.
      float t = (v - s) / 5.0f;
      float m = (v * t - 2.5f * t * t) - (s * t + dist);
      if (m > -gap) {
        float k = clampf((m + gap) / 3.0f, 0.0f, 1.0f);
        target = target + (s - target) * k;
        // A side effect to know about: limiting the approach also clears the robot's picked-line
        // entries.
        for (int32_t &p : r->robot_picked_lines) p = 0;
      }
    }
    return target;
  }
  // Inside the gap the robot drops back: at 75% of the leader's speed when a is 1, and at equal
  // speed when a is 0.
  float slow = (1.0f - 0.25f * a) * s;
  return target < slow ? target : slow;
}

float autopilot_steer_curvature_at(const float Pp[3], const float aim[3], float R, const autopilot_frame *f) {
  vec3 D = v3(aim) - v3(Pp);
  float x = dot(D, v3(f->right)), z = -dot(D, v3(f->back));
  if (!(z > 0)) return x >= 0 ? 10.0f : -10.0f;  // behind (or NaN): a fixed tight turn
  float n = 1.0f / std::sqrt((R - x) * (R - x) + z * z);
  // q is the point of the present turn circle nearest the aim. The steering target is the aim
  // pushed out by twice its miss from q, and Rt is the circle through it that leaves along the
  // heading. Riding straight with the aim 1 ft right and 20 ahead, the target is (3, 20) and Rt
  // about 68, against 200 for the aim itself. An aim already on the circle keeps R.
  float qx = R - std::fabs(R) * (R - x) * n, qz = std::fabs(R) * z * n;
  float tx = 3.0f * x - 2.0f * qx, tz = 3.0f * z - 2.0f * qz;
  if (std::fabs(tx) < 1e-6f) tx = tx < 0 ? -1e-6f : 1e-6f;
  float Rt = (tx * tx + tz * tz) / (2.0f * tx);
  if (!std::isfinite(Rt)) return x >= 0 ? LARGE_RADIUS : -LARGE_RADIUS;
  return Rt;
}

float autopilot_steer_curvature(const rider *r, const float aim[3], float R, const autopilot_frame *f) {
  float P[3];
  v3_store(P, body_pos(r->bodies[body_frame]));
  return autopilot_steer_curvature_at(P, aim, R, f);
}

const rider *autopilot_find_leader(const rider *r, const autopilot_frame *f) {
  float own_box[4][3];
  rider_box(r, *f, own_box);
  vec3 P = body_pos(r->bodies[body_frame]);
  int32_t near[RACE_SLOTS];
  int32_t near_count = neighbours_near(P.x, box_reach(length(body_vel(r->bodies[body_frame]))), near);
  const rider *leader = nullptr;
  float leader_distance = 0;
  for (int32_t q = 0; q < near_count; q++) {
    const rider *o = race_slots[near[q]];
    if (!o || o == r) continue;
    autopilot_frame of;
    frame_of_body(o->bodies[body_frame], &of);
    float box[4][3];
    rider_box(o, of, box);
    if (!autopilot_boxes_touch(own_box, box)) continue;
    vec3 Q = body_pos(o->bodies[body_frame]);
    float dx = Q.x - P.x, dz = Q.z - P.z;
    float d = std::sqrt(dx * dx + dz * dz);
    if (leader && !(d < leader_distance)) continue;
    // Compares how far each rider is ahead of the other in its own heading frame. Swapping the two
    // reverses the test, so two robots cannot pick each other as leader.
    if (dot(Q - P, v3(f->back)) < dot(P - Q, v3(of.back))) {
      leader = o;
      leader_distance = d;
    }
  }
  return leader;
}

void autopilot_control(rider *r) {
  const int32_t tick = race_state.tick;
  // More than 3 s since the last progress tick: only the stuck count is set, and the controls keep
  // their previous values.
  if ((float)(tick - r->robot_progress_tick) * STEP > 3.0f) {
    r->robot_stuck_count = 3;
    return;
  }
  const int32_t count = r->robot_path.count;
  if (count <= 0) return;
  const lines_sample *path = path_samples(r);
  dBodyID frame = r->bodies[body_frame];
  r->sit_dab = 0;
  float p = autopilot_path_progress(r);
  int32_t i = (int32_t)p;
  vec3 P = body_pos(frame);
  vec3 vel = body_vel(frame);
  float v = length(vel);
  float target = path_speed(r, i) + (path_speed(r, i + 1) - path_speed(r, i)) * (p - (float)i);

  // The next jump: two airborne samples in a row within 20 samples.
  int32_t jump = -1;
  int32_t jump_end = std::min(i + 20, count);
  for (int32_t j = i; j < jump_end && jump < 0; j++)
    if (path[clamp_index(j, count)].speed < 0 && path[clamp_index(j + 1, count)].speed < 0) jump = j;
  float tj = 1000000.0f;
  // Seconds to take-off, counting 0.25 s per sample plus the ride to sample i: 8 samples on and 10
  // ft at 40 ft/s give 2.25. Standing still falls back to the large value.
  if (jump >= 0) tj = finite_or((float)(jump - i) * 0.25f + length(path_at(r, i) - P) / v, 1000000.0f);

  float lean = pose_lean_angle(frame);
  vec3 w = body_angular_local(frame);
  autopilot_frame f;
  frame_of_body(frame, &f);
  float F = (float)(r->front_contact.feedback.f1[1] + r->rear_contact.feedback.f1[1]);
  // G stays 1 until the vertical contact force passes twice the weight; three times the weight
  // gives 2.
  float G = finite_or(std::max(1.0f, F / (32.0f * r->total_mass) - 1.0f), 1.0f);
  // Lr limits the wanted roll rate and K is the gain from lean error to roll rate; a heavier load
  // allows less roll.
  float Lr = PI / G;
  float K = 4.0f;
  float R = autopilot_turn_radius(v, G, lean);

  // Another rider in this robot's box, ahead of it: follow its speed.
  const rider *leader = autopilot_find_leader(r, &f);
  if (leader) target = autopilot_follow_speed(r, R, &f, v, target, leader);

  // Aim point.
  vec3 aim;
  if (r->gates_passed < 1) {
    aim = path_at_fraction(r, p + 4.0f);
  } else {
    int32_t n = 0;
    for (int32_t j = i + 1; j <= i + 6 && j < count; j++) {
      vec3 D = path_at(r, j) - P;
      float ahead = -dot(D, v3(f.back));
      if (ahead > 0 && std::fabs(dot(D, v3(f.right))) <= ahead / 8.0f) n++;
    }
    // With more than 3 of the next 6 samples nearly straight ahead the response softens: all 6
    // give k = 14/17 and K about 3.3.
    float k = clampf((20.0f - (float)n) / 17.0f, 0.0f, 1.0f);
    K = 4.0f * k;
    Lr = k * Lr;
    if (tj >= 2.0f) {
      aim = path_at_fraction(r, p + ((n > 4 && std::fabs(lean) < PI / 8) ? 3.0f : 2.0f));
    } else {
      float c = clampf((tj - 2.0f) * -2.0f, 0.0f, 1.0f);
      vec3 s3 = path_at(r, i + 3);
      // From 2 s down to 1.5 s before take-off the aim moves from the path to a point offset from
      // the bike by the jump's own first three samples, so the bike lines up parallel to the jump
      // instead of cutting back to the line.
      aim = s3 + (path_at(r, jump + 3) - path_at(r, jump) + P - s3) * c;
    }
  }
  float aim_point[3];
  v3_store(aim_point, aim);
  float Rt = autopilot_steer_curvature(r, aim_point, R, &f);
  // The inverse of autopilot_turn_radius: the lean that holds radius Rt at this speed.
  float Lw = finite_or(std::atan(-(v * v) / (32.0f * G * Rt)), 0.0f);

  // Grip: the lean the ground allows around its own tilt.
  const float unlimited = Lw;
  vec3 fw = body_pos(r->bodies[body_front_wheel]) + body_vel(r->bodies[body_front_wheel]) * 0.25f;
  // Goes from the farthest sample to the nearest and ends with the front wheel's place a quarter
  // second on. Each clamp overrides the one before, so the nearest ground has the last word.
  for (int32_t q = 0; q < 6; q++) {
    vec3 at = q < 5 ? path_at(r, i + 4 - q) : fw;
    vec3 nb = to_body(frame, ground_normal(at.x, at.z));
    float slope = std::atan2(nb.x, nb.y);
    float limit = autopilot_friction_lean_limit(ground_friction(at.x, at.z));
    // lean - slope is the lean square to the ground at that point; the friction limit is kept to
    // either side of it.
    Lw = clampf(Lw, lean - slope - limit, lean - slope + limit);
  }
  Lw = finite_or(Lw, 0.0f);
  if (Lw != unlimited) {
    // The speed at which the reduced lean still holds the turn: 45 degrees, G = 1 and a radius of
    // 50 give 40 ft/s.
    float hold = std::sqrt(std::tan(std::fabs(Lw)) * G * std::fabs(Rt) * 32.0f);
    if (hold < target) target = hold;
    r->robot_grip_tick = tick;
  }

  const vec3 pv = v3(r->front_contact.point_velocity);
  float sf = length(pv);
  // Throttle is scaled down as the front contact point's speed rises, reaching 0 at 16 ft/s.
  float A = clampf(1.0f - sf / 16.0f, 0.0f, 1.0f);
  // Too slow to balance a lean: upright below 7.5 ft/s, blended in up to 10.
  if (v < 7.5f) {
    Lw = 0;
    A = 1;
  } else if (v < 10.0f) {
    float b = clampf((v - 7.5f) * 0.4f, 0.0f, 1.0f);
    Lw = b * Lw;
    A = 1.0f - (1.0f - A) * b;
  }
  if (tj < 3.0f) {
    // From 3 s to 1 s before a jump the target moves to at least the present speed, which keeps
    // the bike from braking, and the lean limit closes from 90 to 11.25 degrees.
    float c = clampf((tj - 3.0f) * -0.5f, 0.0f, 1.0f);
    A = A + (1.0f - A) * c;
    target = target + (std::max(v, path_speed(r, i) + 2.0f) - target) * c;
    float lim = PI / 2 - 1.3744469f * c;
    Lw = clampf(Lw, -lim, lim);
    Lr = Lr + (PI / 8 - Lr) * clampf((tj - 3.0f) * (-1.0f / 3.0f), 0.0f, 1.0f);
  }

  float e = (Lw - lean) * K;
  // Rolling back toward upright may go twice as fast as leaning further in.
  if ((e < 0 && lean > 0) || (e > 0 && lean < 0)) Lr *= 2.0f;
  e = finite_or(clampf(e, -Lr, Lr), 0.0f);

  r->full_lock_speed = 1.0f;
  r->restricted_lock_speed = 50.0f;
  // Between 1 and 5 degrees, growing with the wanted roll rate; e = PI / 2 gives 3.
  r->restricted_lock = clampf((std::min(std::fabs(e) / PI, 1.0f) * 4.0f + 1.0f) * (PI / 180.0f), 0.0f, PI / 4);

  float d = clampf(e - w.z, -0.125f, 0.125f);
  float s0 = rider_steer_command(r, rider_steer_slip_angle(r));
  float steer;
  if (!(r->front_contact.depth > 0)) {
    steer = s0;
  } else {
    // Roll-rate errors within 0.125 give x = 0, a dead band. With e = 0.5 and w.z = 0.125, d is
    // 0.125 and x = -1. This counts fully when the front contact point is still and fades out at 4
    // ft/s.
    float x = (w.z - (e - d)) * 4.0f;
    float blend = clampf(1.0f - sf / 4.0f, 0.0f, 1.0f);
    steer = s0 + (x - s0) * blend;
  }
  r->steer = finite_or(clampf(steer, -1.0f, 1.0f), 0.0f);

  // Must come before the shaping below, which starts from the throttle set here.
  autopilot_speed_control(r, v, finite_or(target, 0.0f));

  float u = A * r->throttle;
  // Normally throttle may rise at once but fall only 1/32 a tick; within 0.125 s of a grip limit
  // it is the reverse. From 0.5, a wanted 0 gives 0.46875 normally, and a wanted 1 gives 0.53125
  // after a grip limit.
  if ((float)(tick - r->robot_grip_tick) * STEP >= 0.125f)
    u = clampf(u, r->robot_throttle - 0.03125f, 1.0f);
  else
    u = clampf(u, 0.0f, r->robot_throttle + 0.03125f);
  r->robot_throttle = u;
  r->throttle = r->crash_timer > 0 ? 0.0f : clampf(u, 0.0f, 1.0f);
}
