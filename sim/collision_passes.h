// The per-rider collision passes run before each world step: a rider
// against the ground, against a track object or another rider's part, and
// rider against rider with the contact timers that record who ran into
// whom.
#pragma once
#include <ode/ode.h>

#include <cstdint>
#include <vector>

#include "sim/contacts.h"

struct rider;
struct shape;

// Part bits of a rider in the results.
enum {
  RIDER_PART_FRAME = 1,
  RIDER_PART_FRONT_WHEEL = 2,
  RIDER_PART_REAR_WHEEL = 4,
  RIDER_PART_FORK_UPPER = 8,
  RIDER_PART_FORK_LOWER = 16,
  RIDER_PART_SWINGARM = 32,
  RIDER_PART_RIDER = 64,
  RIDER_PART_FRONT_END = RIDER_PART_FRONT_WHEEL | RIDER_PART_FORK_LOWER,
};

// Speed at which a rider running into another counts as ramming it.
constexpr float COLLISION_RAM_SPEED = 10.0f;

// Wheels and part shapes against the ground; nonzero when anything touched.
// May set the incident flag and start a crash.
int rider_collide_terrain(rider *r);
// The same pass for a rider whose guard against a physics fault has run
// (rider_guard_finite) and found it sound.
int rider_collide_ground(rider *r);
// The pass for riders that packed frames drive: nothing.
int rider_collide_none(rider *r);
// This rider's parts against another shape; the part bits that touched.
int rider_collide_model(rider *r, shape *other, dBodyID body, const contact_pose *pose, int response,
                        int front_test_only);
// Against a track object (body null for a fixed one); a hard hit of the
// rider's body throws the rider.
int rider_collide_object(rider *r, shape *object, dBodyID body, const contact_pose *pose);
// The same with the poses of the rider's part bodies and where its wheels
// are (rider_part_poses) taken since its bodies last moved: a pass against
// many objects takes them once.
int rider_collide_object_posed(rider *r, const contact_pose part_poses[], const contact_wheel_place wheels[2],
                               shape *object, dBodyID body, const contact_pose *pose);
// The poses of the rider's bodies that carry a part shape other than a
// wheel, by body (RIDER_BODIES entries; the others are left alone), and
// where its front and rear wheels are.
void rider_part_poses(const rider *r, contact_pose poses[], contact_wheel_place wheels[2]);
// Rider against rider: the part bits of B that touched A, 0 for none.
int rider_collide_riders(rider *a, rider *b, int network);

// Two riders by their places in a list.
struct rider_pair {
  int32_t a, b;
};
// The step threads the riders' collision passes and steps of a field of
// `riders` share out over: one per half the world step's share of islands
// per thread (physics_world_islands_per_thread), at least one, at most the
// pool (every thread when that share is 0). Their runs cost less to start
// than the world step's islands, so they pay from fewer riders a thread.
int rider_passes_share_threads(int riders);
// rider_collide_riders(list[p.a], list[p.b], network) for each pair p in
// order, with the same results: the pairs' overlaps are found on the step
// threads (rider_passes_share_threads for `riders`, the list's length),
// then the responses, timers and marks are made in pair order on this
// thread.
// `parts_placed`: every rider of the list has had rider_place_parts since its
// bodies last moved, so the pairs need not place them again.
// `meanwhile` (when not null) runs on this thread before any pair's joint
// is made, while the pool starts on the overlap tests: joints of its own
// (the tests read no joint).
void rider_collide_pairs(rider *const *list, int32_t riders, const rider_pair *pairs, int32_t count, int network,
                         int parts_placed, void (*meanwhile)() = nullptr);
// A sphere round every part of a rider: two riders whose spheres, grown by
// a margin, are apart cannot touch, so their pair needs no part tests.
struct rider_reach {
  double centre[3];
  double radius;
};
// Whether two reaches grown by `margin` meet: not (distance squared above
// (radius a + radius b + margin) squared), so a value that is not a number
// meets everything.
inline bool rider_reaches_meet(const rider_reach &a, const rider_reach &b, double margin) {
  const double dx = a.centre[0] - b.centre[0], dy = a.centre[1] - b.centre[1], dz = a.centre[2] - b.centre[2];
  const double r = a.radius + b.radius + margin;
  return !(dx * dx + dy * dy + dz * dz > r * r);
}
// Every pair {i, j}, i < j, of the n reaches that meet, into *out, in the
// order of a loop over i and then j. Below NEAR_PAIRS_SWEEP_FROM reaches by
// that loop (a race's field of at most 160 found its pairs 1.5-3 times
// faster so than by the sweep, bunched or spread), from there on by
// rider_near_pairs_sweep, and so, like it, not for several threads at once.
void rider_near_pairs(const rider_reach *reaches, int32_t n, double margin, std::vector<rider_pair> *out);
constexpr int32_t NEAR_PAIRS_SWEEP_FROM = 256;
// The same list, found by sweeping along the wider of the x and z spans. A
// reach the sweep cannot place (not finite, negative or huge) is tested
// against every other. Not for several threads at once (it keeps scratch
// lists).
void rider_near_pairs_sweep(const rider_reach *reaches, int32_t n, double margin, std::vector<rider_pair> *out);
// Every part shape of the rider in world coordinates, each at the pose the
// collision passes give it.
void rider_place_parts(rider *r);
