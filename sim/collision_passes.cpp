#include "sim/collision_passes.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "sim/contact_batch.h"
#include "sim/crash.h"
#include "sim/dynamics.h"
#include "sim/physics_world.h"
#include "sim/rider_guard.h"
#include "sim/pose.h"
#include "sim/rider.h"
#include "sim/sim_step.h"
#include "sim/steering.h"
#include "sim/step_threads.h"
#include "world/terrain.h"

namespace {

// Each part shape of a rider with the body it rides on, in the order the
// passes place them.
constexpr int PART_SHAPES = 7;
struct part_on_body {
  shape *s;
  int body;
};
using part_list = std::array<part_on_body, PART_SHAPES>;
part_list rider_part_shapes(const rider *r) {
  return part_list{{{r->front_wheel_shape, body_front_wheel},
                    {r->rear_wheel_shape, body_rear_wheel},
                    {r->frame_shape, body_frame},
                    {r->fork_upper_shape, body_steering},
                    {r->fork_lower_shape, body_fork_lower},
                    {r->swingarm_shape, body_swingarm},
                    {r->rider_shape, body_rider}}};
}

int shape_on_ground(shape *s, dBodyID body) {
  if (!s) return 0;
  contact_pose p;
  contact_body_pose(body, &p);
  return contact_shape_terrain(s, body, &p, &world_terrain);
}

int part_with_shape(shape *s, dBodyID body, const contact_pose *p, int response, shape *other, dBodyID obody,
                    const contact_pose *opose) {
  if (!s) return 0;
  return contact_shape_shape(s, body, p, other, obody, opose, response);
}

// The poses of the rider's bodies that carry a part shape (the others are
// left alone). They do not change during the collision passes, so rider
// against rider takes them once for all of the other rider's parts.
// The wheels meet other shapes through their wheel contacts, so their
// bodies' poses are not needed.
void part_poses(const rider *r, contact_pose poses[RIDER_BODIES]) {
  for (const part_on_body &p : rider_part_shapes(r))
    if (p.s && p.body != body_front_wheel && p.body != body_rear_wheel)
      contact_body_pose(r->bodies[p.body], &poses[p.body]);
}

// `wheels` (front, rear), when given, are where the rider's wheels are.
int collide_model_posed(rider *r, const contact_pose poses[RIDER_BODIES], const contact_wheel_place *wheels,
                        shape *other, dBodyID body, const contact_pose *pose, int response, int front_test_only) {
  int rf = front_test_only ? CONTACT_TEST_ONLY : response;
  int bits = 0;
  if (wheels) {
    if (contact_shape_wheel_at(other, body, pose, &r->front_contact, &wheels[0], rf)) bits |= RIDER_PART_FRONT_WHEEL;
    if (contact_shape_wheel_at(other, body, pose, &r->rear_contact, &wheels[1], response))
      bits |= RIDER_PART_REAR_WHEEL;
  } else {
    if (contact_shape_wheel(other, body, pose, &r->front_contact, rf)) bits |= RIDER_PART_FRONT_WHEEL;
    if (contact_shape_wheel(other, body, pose, &r->rear_contact, response)) bits |= RIDER_PART_REAR_WHEEL;
  }
  if (part_with_shape(r->frame_shape, r->bodies[body_frame], &poses[body_frame], response, other, body, pose))
    bits |= RIDER_PART_FRAME;
  if (part_with_shape(r->fork_upper_shape, r->bodies[body_steering], &poses[body_steering], rf, other, body, pose))
    bits |= RIDER_PART_FORK_UPPER;
  if (part_with_shape(r->fork_lower_shape, r->bodies[body_fork_lower], &poses[body_fork_lower], rf, other, body,
                      pose))
    bits |= RIDER_PART_FORK_LOWER;
  if (part_with_shape(r->swingarm_shape, r->bodies[body_swingarm], &poses[body_swingarm], response, other, body,
                      pose))
    bits |= RIDER_PART_SWINGARM;
  if (part_with_shape(r->rider_shape, r->bodies[body_rider], &poses[body_rider], response, other, body, pose))
    bits |= RIDER_PART_RIDER;
  return bits;
}

float speed_of(const rider *r) { return rider_frame_speed(r); }

}  // namespace

int rider_collide_terrain(rider *r) {
  if (!rider_guard_finite(r)) return 0;
  return rider_collide_ground(r);
}

int rider_collide_ground(rider *r) {
  float grip = 1.0f;
  if (r->options2 & RIDER_ARCADE) {
    float lean = std::fabs(pose_lean_angle(r->bodies[body_frame]));
    float k = 4.0f * lean / SIM_PI;
    grip = 1.0f - 0.375f * (k < 0.0f ? 0.0f : (k > 1.0f ? 1.0f : k));
  }
  int res = contact_wheel_terrain(&world_terrain, &r->front_contact, grip);
  res |= contact_wheel_terrain(&world_terrain, &r->rear_contact, grip);
  res |= shape_on_ground(r->frame_shape, r->bodies[body_frame]);
  int q = shape_on_ground(r->fork_upper_shape, r->bodies[body_steering]);
  q |= shape_on_ground(r->fork_lower_shape, r->bodies[body_fork_lower]);
  q |= shape_on_ground(r->swingarm_shape, r->bodies[body_swingarm]);
  int rider_hit = shape_on_ground(r->rider_shape, r->bodies[body_rider]);
  q |= rider_hit;
  if (rider_hit) {
    dBodyID rb = r->bodies[body_rider];
    const dReal *R = dBodyGetRotation(rb);
    const dReal *v = dBodyGetLinearVel(rb);
    float s2 = (float)(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (R[5] < 0 && s2 > 25.0f && r->crash_timer <= 0 && r->contact_timer >= 0.0f) rider_crash_start(r);
  }
  if (q && r->incident_flag == 0) r->incident_flag = 1;
  return res | q;
}

int rider_collide_none(rider *) { return 0; }

int rider_collide_model(rider *r, shape *other, dBodyID body, const contact_pose *pose, int response,
                        int front_test_only) {
  contact_pose poses[RIDER_BODIES];
  part_poses(r, poses);
  return collide_model_posed(r, poses, nullptr, other, body, pose, response, front_test_only);
}

void rider_part_poses(const rider *r, contact_pose poses[], contact_wheel_place wheels[2]) {
  part_poses(r, poses);
  contact_wheel_placed(&r->front_contact, &wheels[0]);
  contact_wheel_placed(&r->rear_contact, &wheels[1]);
}

int rider_collide_object(rider *r, shape *object, dBodyID body, const contact_pose *pose) {
  contact_pose poses[RIDER_BODIES];
  contact_wheel_place wheels[2];
  rider_part_poses(r, poses, wheels);
  return rider_collide_object_posed(r, poses, wheels, object, body, pose);
}

int rider_collide_object_posed(rider *r, const contact_pose poses[], const contact_wheel_place wheels[2],
                               shape *object, dBodyID body, const contact_pose *pose) {
  int b = collide_model_posed(r, poses, wheels, object, body, pose, CONTACT_JOINT, 0);
  if ((b & RIDER_PART_RIDER) && r->crash_timer <= 0) {
    const dReal *rv = dBodyGetLinearVel(r->bodies[body_rider]);
    float v[3] = {(float)rv[0], (float)rv[1], (float)rv[2]};
    if (body) {
      const dReal *ov = dBodyGetLinearVel(body);
      for (int k = 0; k < 3; k++) v[k] -= (float)ov[k];
    }
    if (v[0] * v[0] + v[1] * v[1] + v[2] * v[2] > 400.0f && r->contact_timer >= 0.0f) rider_crash_start(r);
  }
  return b;
}

namespace {

// The part tests of rider against rider with response c: the part bits of B
// that touched A, and A's own in *a_bits. `a_poses` and `b_poses`, when
// given, hold the poses of every body of A and B that carries a part shape
// (taken since the bodies last moved); otherwise they are taken here.
int riders_touch(rider *a, rider *b, int network, int c, int *a_bits, const contact_pose *a_poses = nullptr,
                 const contact_pose *b_poses = nullptr, const contact_wheel_place *b_wheels = nullptr) {
  struct part {
    shape *s;
    int body;
    int bit;
    int flag;
  } parts[] = {
      {a->front_wheel_shape, body_front_wheel, RIDER_PART_FRONT_WHEEL, 0},
      {a->rear_wheel_shape, body_rear_wheel, RIDER_PART_REAR_WHEEL, network},
      {a->frame_shape, body_frame, RIDER_PART_FRAME, network},
      {a->fork_upper_shape, body_steering, RIDER_PART_FORK_UPPER, 0},
      {a->fork_lower_shape, body_fork_lower, RIDER_PART_FORK_LOWER, 0},
      {a->swingarm_shape, body_swingarm, RIDER_PART_SWINGARM, network},
      {a->rider_shape, body_rider, RIDER_PART_RIDER, network},
  };
  contact_pose taken[RIDER_BODIES];
  if (!b_poses) {
    part_poses(b, taken);
    b_poses = taken;
  }
  int bA = 0, bB = 0;
  for (const part &p : parts) {
    if (!p.s) continue;
    contact_pose pose;
    if (a_poses)
      pose = a_poses[p.body];
    else
      contact_body_pose(a->bodies[p.body], &pose);
    int u = collide_model_posed(b, b_poses, b_wheels, p.s, a->bodies[p.body], &pose, c, p.flag);
    bB |= u;
    if (u) bA |= p.bit;
  }
  *a_bits = bA;
  return bB;
}

// The response rider against rider: joints, or penalty forces when either
// rider was in contact earlier this tick.
int riders_response(const rider *a, const rider *b) {
  return (sim_tick == a->last_contact_tick || sim_tick == b->last_contact_tick) ? CONTACT_PENALTY : CONTACT_JOINT;
}

// What a touch does to the riders' timers; returns bB.
int riders_touched(rider *a, rider *b, int bA, int bB) {
  float sa = speed_of(a), sb = speed_of(b);
  if ((bA & RIDER_PART_FRONT_END) && (bB & RIDER_PART_FRONT_END)) {
    if (sa >= COLLISION_RAM_SPEED && a->contact_timer < 192.0f) a->contact_timer = 192.0f;
    if (sb >= COLLISION_RAM_SPEED && b->contact_timer < 192.0f) b->contact_timer = 192.0f;
  } else if (bA & RIDER_PART_FRONT_END) {
    if (b->crash_timer <= 0 && sb >= STEERING_SLOW_SPEED) {
      if (sa >= COLLISION_RAM_SPEED && a->contact_timer < 256.0f) a->contact_timer = 256.0f;
      if (!(b->contact_timer > 0.0f) && b->contact_timer > -640.0f) b->contact_timer = -640.0f;
    }
  } else if (bB & RIDER_PART_FRONT_END) {
    if (a->crash_timer <= 0 && sa >= STEERING_SLOW_SPEED) {
      if (sb >= COLLISION_RAM_SPEED && b->contact_timer < 256.0f) b->contact_timer = 256.0f;
      if (!(a->contact_timer > 0.0f) && a->contact_timer > -640.0f) a->contact_timer = -640.0f;
    }
  }
  a->last_contact_tick = b->last_contact_tick = sim_tick;
  for (int k = 0; k < 4; k++) a->robot_picked_lines[k] = b->robot_picked_lines[k] = 0;
  return bB;
}

}  // namespace

void rider_place_parts(rider *r) {
  const part_list parts = rider_part_shapes(r);
  for (const auto &p : parts) {
    if (!p.s) continue;
    contact_pose pose;
    contact_body_pose(r->bodies[p.body], &pose);
    contact_shape_to_world(p.s, &pose);
  }
}

namespace {

struct pair_result {
  contact_batch batch;
  int a_bits = 0, b_bits = 0;
};

// The poses of a rider's part bodies for the pair tests, taken once per
// pass by the first pair that needs them (a rider is in many pairs): they
// are the same values each pair would take for itself, as the bodies do not
// move during the pass. A pair that finds them being taken takes its own
// copy rather than wait for a thread that may have lost its core.
struct placed_parts {
  contact_pose poses[RIDER_BODIES];
  contact_wheel_place wheels[2];  // front, rear
};
struct alignas(64) posed_rider {
  std::atomic<int> state{0};  // 0: not taken, 1: being taken, 2: ready
  placed_parts parts;
};

struct {
  std::vector<pair_result> results;
  std::unique_ptr<posed_rider[]> posed;
  int32_t posed_room = 0;
  rider *const *list = nullptr;
  const rider_pair *pairs = nullptr;
  int network = 0;
  bool place_too = false;  // poses_of also places the rider's part shapes
} pair_passes;

// The poses of every body of r that carries a part shape and where its
// wheels are (and, with `place`, its shapes placed at those poses).
void take_part_poses(rider *r, placed_parts *out, bool place) {
  contact_pose *poses = out->poses;
  contact_wheel_placed(&r->front_contact, &out->wheels[0]);
  contact_wheel_placed(&r->rear_contact, &out->wheels[1]);
  const part_list parts = rider_part_shapes(r);
  for (const auto &q : parts)
    if (q.s) contact_body_pose(r->bodies[q.body], &poses[q.body]);
  if (place)
    for (const auto &q : parts)
      if (q.s) contact_shape_to_world(q.s, &poses[q.body]);
}

// Rider i's part poses; `own` (RIDER_BODIES entries) is room for a copy.
// Placing (place_too) is only asked for on one thread, where no other takes
// the poses at the same time.
const placed_parts *poses_of(int32_t i, placed_parts *own) {
  posed_rider &p = pair_passes.posed[i];
  int state = p.state.load(std::memory_order_acquire);
  if (state == 2) return &p.parts;
  if (state == 0 && p.state.compare_exchange_strong(state, 1, std::memory_order_acq_rel)) {
    take_part_poses(pair_passes.list[i], &p.parts, pair_passes.place_too);
    p.state.store(2, std::memory_order_release);
    return &p.parts;
  }
  if (state == 2) return &p.parts;
  take_part_poses(pair_passes.list[i], own, false);
  return own;
}

void pair_task(void *, int k) {
  pair_result &r = pair_passes.results[(size_t)k];
  const rider_pair &p = pair_passes.pairs[k];
  r.batch.defer_responses = true;
  r.batch.shapes_placed = true;
  contact_batch_begin(&r.batch);
  // The response waits for the replay; the overlaps do not depend on it.
  placed_parts own_a, own_b;
  const placed_parts *pa = poses_of(p.a, &own_a), *pb = poses_of(p.b, &own_b);
  r.b_bits = riders_touch(pair_passes.list[p.a], pair_passes.list[p.b], pair_passes.network, CONTACT_JOINT,
                          &r.a_bits, pa->poses, pb->poses, pb->wheels);
  contact_batch_begin(nullptr);
}

}  // namespace

int rider_collide_riders(rider *a, rider *b, int network) {
  int bA = 0;
  int bB = riders_touch(a, b, network, riders_response(a, b), &bA);
  if (!bB) return 0;
  return riders_touched(a, b, bA, bB);
}

int rider_passes_share_threads(int riders) {
  const int threads = physics_world_threads();
  if (threads <= 1) return 1;
  const int per_thread = physics_world_islands_per_thread() / 2;
  const int use = physics_world_islands_per_thread() > 0 ? riders / std::max(1, per_thread) : threads;
  return std::max(1, std::min(threads, use));
}

void rider_collide_pairs(rider *const *list, int32_t riders, const rider_pair *pairs, int32_t count, int network,
                         int parts_placed, void (*meanwhile)()) {
  const int threads = rider_passes_share_threads(riders);
  if (pair_passes.posed_room < riders) {
    pair_passes.posed.reset(new posed_rider[(size_t)riders]);
    pair_passes.posed_room = riders;
  }
  for (int32_t i = 0; i < riders; i++) pair_passes.posed[i].state.store(0, std::memory_order_relaxed);
  pair_passes.list = list;
  if (threads <= 1 || count < 2) {
    // In order on this thread: each rider's poses are taken and its shapes
    // placed at its first pair, and its later pairs leave the shapes alone;
    // every pair's joints are made before the next pair runs, so in the
    // order they would be made at once.
    if (meanwhile) meanwhile();
    pair_passes.place_too = true;
    contact_batch placed;
    placed.shapes_placed = true;
    for (int32_t k = 0; k < count; k++) {
      rider *a = list[pairs[k].a], *b = list[pairs[k].b];
      placed_parts own_a, own_b;
      const placed_parts *pa = poses_of(pairs[k].a, &own_a), *pb = poses_of(pairs[k].b, &own_b);
      int bA = 0;
      contact_batch_begin(&placed);
      const int bB = riders_touch(a, b, network, riders_response(a, b), &bA, pa->poses, pb->poses, pb->wheels);
      contact_batch_begin(nullptr);
      contact_batch_replay(&placed);
      if (bB) riders_touched(a, b, bA, bB);
    }
    pair_passes.place_too = false;
    pair_passes.list = nullptr;
    return;
  }
  // Shapes are placed here, once (each rider's by one task), so that the
  // pairs (two of which may share a rider) only read them.
  if (!parts_placed)
    step_threads_run(riders, threads, [](void *, int i) { rider_place_parts(pair_passes.list[i]); }, nullptr);
  if (pair_passes.results.size() < (size_t)count) pair_passes.results.resize((size_t)count);
  pair_passes.pairs = pairs;
  pair_passes.network = network;
  void (*first)(void *) = nullptr;
  if (meanwhile) first = [](void *f) { (*static_cast<void (**)()>(f))(); };
  step_threads_run(count, threads, pair_task, nullptr, first, &meanwhile);
  pair_passes.list = nullptr;
  pair_passes.pairs = nullptr;
  for (int32_t k = 0; k < count; k++) {
    pair_result &r = pair_passes.results[(size_t)k];
    if (!r.b_bits) {
      r.batch.hits.clear();
      continue;
    }
    rider *a = list[pairs[k].a], *b = list[pairs[k].b];
    contact_replay_hits(&r.batch, riders_response(a, b));
    riders_touched(a, b, r.a_bits, r.b_bits);
  }
}

namespace {

// Reaches the sweep can rule pairs out by: finite, not negative and small
// enough that no sum or square of them overflows.
constexpr double SWEEP_LIMIT = 1e100;

bool sweepable(const rider_reach &r) {
  for (double c : r.centre)
    if (!(std::fabs(c) <= SWEEP_LIMIT)) return false;
  return r.radius >= 0 && r.radius <= SWEEP_LIMIT;
}

struct {
  std::vector<int32_t> order;
  std::vector<std::vector<int32_t>> partners;  // for each i, the j > i to test
} sweep;

}  // namespace

void rider_near_pairs(const rider_reach *reaches, int32_t n, double margin, std::vector<rider_pair> *out) {
  if (n >= NEAR_PAIRS_SWEEP_FROM) {
    rider_near_pairs_sweep(reaches, n, margin, out);
    return;
  }
  out->clear();
  for (int32_t i = 0; i < n; i++)
    for (int32_t j = i + 1; j < n; j++)
      if (rider_reaches_meet(reaches[i], reaches[j], margin)) out->push_back(rider_pair{i, j});
}

void rider_near_pairs_sweep(const rider_reach *reaches, int32_t n, double margin, std::vector<rider_pair> *out) {
  out->clear();
  if (n < 2) return;
  if (!(margin >= 0 && margin <= SWEEP_LIMIT)) {
    for (int32_t i = 0; i < n; i++)
      for (int32_t j = i + 1; j < n; j++)
        if (rider_reaches_meet(reaches[i], reaches[j], margin)) out->push_back(rider_pair{i, j});
    return;
  }
  if (sweep.partners.size() < (size_t)n) sweep.partners.resize((size_t)n);
  for (int32_t i = 0; i < n; i++) sweep.partners[(size_t)i].clear();
  // The wider of the x and z spans of the sweepable reaches.
  sweep.order.clear();
  double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL}, widest = 0;
  for (int32_t i = 0; i < n; i++) {
    if (!sweepable(reaches[i])) continue;
    sweep.order.push_back(i);
    for (int a = 0; a < 2; a++) {
      lo[a] = std::min(lo[a], reaches[i].centre[2 * a]);
      hi[a] = std::max(hi[a], reaches[i].centre[2 * a]);
    }
    widest = std::max(widest, reaches[i].radius);
  }
  const int axis = hi[1] - lo[1] > hi[0] - lo[0] ? 2 : 0;
  std::sort(sweep.order.begin(), sweep.order.end(), [reaches, axis](int32_t a, int32_t b) {
    const double ca = reaches[a].centre[axis], cb = reaches[b].centre[axis];
    return ca < cb || (ca == cb && a < b);
  });
  // Along the axis the riders behind i are ruled out from the first whose
  // gap exceeds i's radius + the widest + the margin: their distance is at
  // least that gap and their pair's sum no more than that bound, so their
  // squares compare the same way in rounding too (the bound is raised by a
  // part in 1e9, and by a tiny amount so that a gap above it squares to more
  // than zero).
  const size_t m = sweep.order.size();
  for (size_t p = 0; p < m; p++) {
    const int32_t i = sweep.order[p];
    const double c = reaches[i].centre[axis];
    const double bound = (reaches[i].radius + widest + margin) * (1.0 + 1e-9) + 1e-100;
    for (size_t q = p + 1; q < m; q++) {
      const int32_t j = sweep.order[q];
      if (reaches[j].centre[axis] - c > bound) break;
      sweep.partners[(size_t)std::min(i, j)].push_back(std::max(i, j));
    }
  }
  // A reach the sweep cannot place is tested against every other (once for
  // a pair of two such).
  for (int32_t i = 0; i < n; i++) {
    if (sweepable(reaches[i])) continue;
    for (int32_t j = 0; j < n; j++)
      if (j > i || (j < i && sweepable(reaches[j]))) sweep.partners[(size_t)std::min(i, j)].push_back(std::max(i, j));
  }
  for (int32_t i = 0; i < n; i++) {
    std::vector<int32_t> &js = sweep.partners[(size_t)i];
    std::sort(js.begin(), js.end());
    for (int32_t j : js)
      if (rider_reaches_meet(reaches[i], reaches[j], margin)) out->push_back(rider_pair{i, j});
  }
}
