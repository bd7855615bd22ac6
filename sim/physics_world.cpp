#include "sim/physics_world.h"

#include <algorithm>

#include "sim/step_threads.h"

dWorldID physics_world = nullptr;
dJointGroupID physics_contact_group = nullptr;

namespace {
int islands_per_thread = PHYSICS_ISLANDS_PER_THREAD;
unsigned island_threads = 0;  // the cap last given to ODE (0: none yet)
}  // namespace

void physics_world_open() {
  if (physics_world) return;
  dInitODE2(0);
  physics_world = dWorldCreate();
  dWorldSetGravity(physics_world, 0, -32, 0);
  physics_contact_group = dJointGroupCreate(0);
}

void physics_world_close() {
  if (!physics_world) return;
  step_threads_stop(physics_world);
  island_threads = 0;
  islands_per_thread = PHYSICS_ISLANDS_PER_THREAD;
  dJointGroupDestroy(physics_contact_group);
  physics_contact_group = nullptr;
  dWorldDestroy(physics_world);
  physics_world = nullptr;
  dCloseODE();
}

void physics_world_set_threads(int count) {
  if (!physics_world) return;
  step_threads_use(physics_world, count);
  island_threads = 0;
}

int physics_world_share_threads(int islands) {
  const int threads = step_threads_count();
  if (threads <= 1) return 1;
  const int use = islands_per_thread > 0 ? islands / islands_per_thread : threads;
  return std::max(1, std::min(threads, use));
}

void physics_world_step(int islands) {
  if (step_threads_count() > 1) {
    const int use = physics_world_share_threads(islands);
    if ((unsigned)use != island_threads) {
      island_threads = (unsigned)use;
      dWorldSetStepIslandsProcessingMaxThreadCount(physics_world, island_threads);
    }
  }
  dWorldStep(physics_world, SIM_DT);
}

void physics_world_set_islands_per_thread(int islands) { islands_per_thread = std::max(0, islands); }
int physics_world_islands_per_thread() { return islands_per_thread; }

int physics_world_threads() { return step_threads_count(); }
