#include "sim/physics_world.h"

#include <algorithm>

#include "sim/rider.h"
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

namespace {

// Before the islands, ODE walks every body and joint on this thread, one
// pointer after another (tags cleared, the islands gathered, their rows
// counted), and the other threads wrote most of those objects last (the
// islands' integration, the rider steps), so each hop waits for a line from
// another core. Asking for the lines first lets those fetches overlap: the
// head of each body and joint (list links, tag, flags; ODE writes the tag,
// so it is fetched for writing), a joint's second line (its body links) and
// the line of a body's inverse mass (just before its position). In ODE's
// order (newest first).
inline void fetch_for_write(const void *p) {
#if defined(__x86_64__) || defined(__i386__)
  __asm__ volatile("prefetchw %0" ::"m"(*static_cast<const char *>(p)));
#else
  __builtin_prefetch(p, 1);
#endif
}

void prefetch_riders(rider *const *riders, int count) {
  for (int i = count - 1; i >= 0; i--) {
    const rider *r = riders[i];
    if (!r) continue;
    for (int k = RIDER_BODIES - 1; k >= 0; k--) {
      const dBodyID b = r->bodies[k];
      if (!b) continue;
      fetch_for_write(b);
      __builtin_prefetch(reinterpret_cast<const char *>(dBodyGetPosition(b)) - sizeof(dReal));
    }
    for (int k = RIDER_JOINTS - 1; k >= 0; k--) {
      const dJointID j = r->joints[k];
      if (!j) continue;
      fetch_for_write(j);
      __builtin_prefetch(reinterpret_cast<const char *>(j) + 64);
    }
  }
}

}  // namespace

void physics_world_step(int islands, rider *const *riders, int count) {
  if (riders) prefetch_riders(riders, count);
  if (step_threads_count() > 1) {
    const int use = physics_world_share_threads(islands);
    if ((unsigned)use != island_threads) {
      island_threads = (unsigned)use;
      dWorldSetStepIslandsProcessingMaxThreadCount(physics_world, island_threads);
    }
  }
  dWorldStep(physics_world, SIM_DT);
  step_threads_timed_mark();
}

void physics_world_set_islands_per_thread(int islands) { islands_per_thread = std::max(0, islands); }
int physics_world_islands_per_thread() { return islands_per_thread; }

int physics_world_threads() { return step_threads_count(); }
