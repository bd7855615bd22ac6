// A rider's collision pass against the terrain and the statues near it.
#include <ode/ode.h>

#include <cstring>
#include <vector>

#include "core/growable_array.h"
#include "sim/collision_passes.h"
#include "sim/contact_batch.h"
#include "sim/object_grid.h"
#include "sim/physics_world.h"
#include "sim/rider.h"
#include "sim/rider_guard.h"
#include "sim/shape.h"
#include "sim/sim_step.h"
#include "sim/step_threads.h"
#include "world/track.h"

namespace {

enum { PASS_THREADS = 8 };

// A statue's shape is shared by every rider that meets it, and placing it
// writes its world sphere centres: while riders' passes run on several
// threads, each thread places a copy of it in its own scratch instead.
struct placed_statue {
  shape instance{};
  std::vector<shape_sphere> spheres;
};

struct {
  placed_statue placed[PASS_THREADS];
  std::vector<contact_batch> batches;
  std::vector<char> sound;
  rider *const *riders = nullptr;
  void (*after)(void *, int32_t) = nullptr;
  void *after_context = nullptr;
  int32_t unreplayed = 0;  // batches waiting for rider_collide_world_replay
} passes;

shape *thread_copy(const shape *statue_shape) {
  placed_statue &p = passes.placed[step_threads_this_thread() % PASS_THREADS];
  if (p.spheres.size() < (size_t)statue_shape->count) p.spheres.resize((size_t)statue_shape->count);
  if (statue_shape->count > 0)
    std::memcpy(p.spheres.data(), statue_shape->spheres, sizeof(shape_sphere) * (size_t)statue_shape->count);
  p.instance.name = statue_shape->name;
  p.instance.count = statue_shape->count;
  p.instance.spheres = p.spheres.data();
  p.instance.prototype = statue_shape->prototype ? statue_shape->prototype : statue_shape;
  p.instance.bound_radius = statue_shape->bound_radius;
  return &p.instance;
}

// The pass after the guard: `terrain` 0 skips the ground (a rider the guard
// just reset).
void world_pass(rider *r, int terrain) {
  if (terrain) rider_collide_ground(r);
  const dReal *frame = dBodyGetPosition(r->bodies[body_frame]);
  int32_t count = 0;
  const int32_t *candidates = object_grid_candidates(static_cast<float>(frame[0]), static_cast<float>(frame[2]),
                                                     OBJECT_GRID_RIDER_REACH, &count);
  contact_batch *batch = contact_batch_current();
  // The rider's part poses, taken at the first statue: the pass moves no
  // body, so every statue would take the same.
  contact_pose part_poses[RIDER_BODIES];
  contact_wheel_place wheels[2];
  bool posed = false;
  for (int32_t k = 0; k < count; ++k) {
    int32_t index = candidates[k];
    // The grid is rebuilt after every change of the statue list; an index
    // past its end is skipped all the same.
    if (index < 0 || index >= track.statues.count) continue;
    track_statue *statue = growable_array_items<track_statue>(&track.statues) + index;
    if (!statue->shape) continue;
    contact_pose pose;
    pose.position[0] = statue->x;
    pose.position[1] = statue->y;
    pose.position[2] = statue->z;
    for (int row = 0; row < 3; ++row)
      for (int column = 0; column < 3; ++column)
        pose.rotation[row * 3 + column] =
            statue->face_distance != 0.0f ? (row == column ? 1.0f : 0.0f) : statue->orientation[row][column];
    shape *object = static_cast<shape *>(statue->shape);
    if (!posed) {
      rider_part_poses(r, part_poses, wheels);
      posed = true;
    }
    if (!rider_collide_object_posed(r, part_poses, wheels, batch ? thread_copy(object) : object, nullptr, &pose))
      continue;
    if (batch)
      batch->marks.push_back(index);
    else
      statue->last_contact_tick = sim_tick;
  }
}

// Rider k's pass into its own batch, then its part shapes placed for the
// pairs (the poses do not change before them).
void batched_pass(int k, int terrain) {
  contact_batch_begin(&passes.batches[(size_t)k]);
  world_pass(passes.riders[k], terrain);
  contact_batch_begin(nullptr);
  rider_place_parts(passes.riders[k]);
  if (passes.after) passes.after(passes.after_context, k);
}

// A rider found sound gets its pass at once; an unsound one waits for the
// guard on the calling thread.
void pass_task(void *, int k) {
  passes.sound[(size_t)k] = (char)rider_state_finite(passes.riders[k]);
  if (passes.sound[(size_t)k]) batched_pass(k, 1);
}

}  // namespace

void rider_collide_world(rider *r) { world_pass(r, rider_guard_finite(r)); }

void rider_collide_world_replay() {
  const int32_t count = passes.unreplayed;
  passes.unreplayed = 0;
  for (int32_t i = 0; i < count; ++i) {
    contact_batch &b = passes.batches[(size_t)i];
    contact_batch_replay(&b);
    for (int32_t index : b.marks)
      if (index >= 0 && index < track.statues.count)
        growable_array_items<track_statue>(&track.statues)[index].last_contact_tick = sim_tick;
    b.marks.clear();
  }
}

int rider_collide_world_all(rider *const *riders, int32_t count, void (*after)(void *, int32_t), void *context,
                            int replay_later, void (*meanwhile)(void *), void *meanwhile_context) {
  rider_collide_world_replay();
  const int threads = rider_passes_share_threads(count);
  if (threads <= 1 || count < 2) {
    for (int32_t i = 0; i < count; ++i) {
      rider_collide_world(riders[i]);
      if (after) after(context, i);
    }
    return 0;
  }
  if (passes.batches.size() < (size_t)count) passes.batches.resize((size_t)count);
  passes.sound.assign((size_t)count, 0);
  // A pass touches only its own rider's bodies and shapes, and the guard's
  // test only reads them, so every sound rider's pass runs on the pool at
  // once. The guard may reset a rider (and warn): that is done here, in list
  // order, before any batch is replayed, and the rider's pass (without the
  // ground, as rider_collide_world does) follows it; the joints the reset
  // makes come before every replayed one, as when each guard runs first.
  passes.riders = riders;
  passes.after = after;
  passes.after_context = context;
  step_threads_run(count, threads, pass_task, nullptr, meanwhile, meanwhile_context);
  for (int32_t i = 0; i < count; ++i)
    if (!passes.sound[(size_t)i]) batched_pass(i, rider_guard_finite(riders[i]));
  passes.riders = nullptr;
  passes.after = nullptr;
  passes.after_context = nullptr;
  passes.unreplayed = count;
  if (!replay_later) rider_collide_world_replay();
  return 1;
}
