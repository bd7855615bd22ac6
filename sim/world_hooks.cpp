// The simulation's side of the world's service tables.
#include "sim/world_hooks.h"

#include <cstdlib>

#include "sim/object_grid.h"
#include "sim/particles.h"
#include "sim/shape.h"
#include "world/track.h"
#include "world/track_load.h"

// The instance leaves here as an untyped pointer and has to come back through hooks_shape_free,
// which releases it with free().
static void *hooks_shape_create(const char *name) { return shape_instance_create(name); }
// An instance is one block of memory.
static void hooks_shape_free(void *instance) { free(instance); }
// The cast is unchecked, so the caller must pass a pointer to a shape.
static const char *hooks_shape_file_name(const void *instance) {
  return shape_name(static_cast<const shape *>(instance));
}

// Fills two global tables by plain assignment, so a repeated call changes nothing; the
// simulation's functions are reachable through them only once it has run.
void world_hooks_install() {
  track_services.shape_instance_create = hooks_shape_create;
  track_services.shape_instance_free = hooks_shape_free;
  track_services.orient_on_terrain = object_orient_on_terrain;
  track_load_services.statue_grid_rebuild = object_grid_rebuild;
  track_load_services.shape_file_name = hooks_shape_file_name;
  track_load_services.particle_billboard_set = particle_pool_set_billboard;
}
