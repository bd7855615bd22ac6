// The roost particle pool: 2000 nodes, each drawn as one track billboard
// reserved for it at track load. Emission takes a free node or drops the
// particle; every step moves the live ones until they fall into the ground.
#pragma once
#include <cstdint>

struct tileinfo_roost;

enum { PARTICLE_POOL_SIZE = 2000 };

struct particle {
  float position[3];  // ft
  float velocity[3];  // ft/s
  int32_t billboard;  // track billboard that draws it; fixed for the node, -1 before track load
  const tileinfo_roost *roost_type;  // the roost set that threw it
  particle *next;     // in the free or the live list
};

// Track load: the billboard reserved for pool node `node`.
void particle_pool_set_billboard(int32_t node, int32_t billboard);
// Race start: every node on the free list in pool order, the live list
// empty, every node's billboard hidden.
void particle_pool_reset();
// 1 when the particle was placed; 0 when the pool is empty or the values
// are not finite (the particle is dropped).
int particle_emit(const float position[3], const float velocity[3], const tileinfo_roost *roost_type);
// Moves every live particle by one step; a falling particle below the
// terrain (or one whose values stopped being finite) dies.
void particle_update_all();

// Readers for the renderer and tests.
int32_t particle_live_count();
const particle *particle_live_first();
const particle *particle_node(int32_t node);
