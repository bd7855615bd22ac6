#include "sim/physics_world.h"

#include "sim/step_threads.h"

dWorldID physics_world = nullptr;
dJointGroupID physics_contact_group = nullptr;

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
  dJointGroupDestroy(physics_contact_group);
  physics_contact_group = nullptr;
  dWorldDestroy(physics_world);
  physics_world = nullptr;
  dCloseODE();
}

void physics_world_set_threads(int count) {
  if (physics_world) step_threads_use(physics_world, count);
}

int physics_world_threads() { return step_threads_count(); }
