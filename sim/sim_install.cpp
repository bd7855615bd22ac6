// The simulation's side of the world's service table.
#include "sim/sim_install.h"

#include <cstdlib>

#include "sim/object_grid.h"
#include "sim/particles.h"
#include "sim/shape.h"
#include "world/world_services.h"

static void *install_shape_create(const char *name) { return shape_instance_create(name); }
// An instance is one block of memory.
static void install_shape_free(void *instance) { free(instance); }
// The world holds instances as void pointers, so this cast is right only for what
// install_shape_create returned.
static const char *install_shape_file_name(const void *instance) {
  return shape_name(static_cast<const shape *>(instance));
}

// Only function pointers are stored, so a second call changes nothing. The create and free entries
// belong together: replacing one alone would free a block with the wrong function.
void sim_install() {
  world_services.shape_instance_create = install_shape_create;
  world_services.shape_instance_free = install_shape_free;
  world_services.orient_on_terrain = object_orient_on_terrain;
  world_services.statue_grid_rebuild = object_grid_rebuild;
  world_services.shape_file_name = install_shape_file_name;
  world_services.particle_billboard_set = particle_pool_set_billboard;
}
