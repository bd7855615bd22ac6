// The roost particle pool and its per-step motion.
#include "sim/particles.h"

#include <cmath>

#include "core/growable_array.h"
#include "sim/physics_world.h"
#include "world/ground_types.h"
#include "world/terrain.h"
#include "world/track.h"

// Once linked, a node is on one of two lists, free or live, both running through its next field,
// so it must leave one before it joins the other.
static struct {
  particle nodes[PARTICLE_POOL_SIZE];
  particle *free_list;
  particle *live_list;
  int32_t live_count;
  bool ready;
} pool;

static void pool_link_free() {
  for (int32_t i = 0; i < PARTICLE_POOL_SIZE; ++i)
    pool.nodes[i].next = i + 1 < PARTICLE_POOL_SIZE ? &pool.nodes[i + 1] : nullptr;
  pool.free_list = &pool.nodes[0];
  pool.live_list = nullptr;
  pool.live_count = 0;
}

static void pool_ready() {
  if (pool.ready) return;
  pool.ready = true;
  // Zeroed storage would read as billboard 0, a valid index, so unassigned nodes need -1 before
  // anything looks theirs up.
  for (particle &node : pool.nodes) node.billboard = -1;
  pool_link_free();
}

// The node's billboard, or null when it has none in the current track.
static track_billboard *particle_billboard(const particle *node) {
  if (node->billboard < 0 || node->billboard >= track.billboards.count) return nullptr;
  return growable_array_items<track_billboard>(&track.billboards) + node->billboard;
}

void particle_pool_set_billboard(int32_t node, int32_t billboard) {
  pool_ready();
  if (node >= 0 && node < PARTICLE_POOL_SIZE) pool.nodes[node].billboard = billboard;
}

void particle_pool_reset() {
  pool_ready();
  pool_link_free();
  // The billboard indexes are kept, as they belong to the nodes; texture 0 is what hides one.
  for (particle &node : pool.nodes) {
    node.roost_type = nullptr;
    if (track_billboard *b = particle_billboard(&node)) b->texture = 0;
  }
}

static bool finite3(const float v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

int particle_emit(const float position[3], const float velocity[3], const tileinfo_roost *roost_type) {
  pool_ready();
  if (!pool.free_list || !roost_type) return 0;
  // A particle that is not a number would never fall below the ground.
  if (!finite3(position) || !finite3(velocity)) return 0;
  // The refusals come before this, so a dropped particle takes no node off the free list.
  particle *node = pool.free_list;
  pool.free_list = node->next;
  node->roost_type = roost_type;
  for (int k = 0; k < 3; ++k) {
    node->position[k] = position[k];
    node->velocity[k] = velocity[k];
  }
  if (track_billboard *b = particle_billboard(node)) {
    b->x = position[0];
    b->y = position[1];
    b->z = position[2];
    b->height = roost_type->size;
    b->texture = static_cast<uint32_t>(roost_type->texture);
    b->r = roost_type->r;
    b->g = roost_type->g;
    b->b = roost_type->b;
    b->a = roost_type->a;
  }
  node->next = pool.live_list;
  pool.live_list = node;
  ++pool.live_count;
  return 1;
}

static uint8_t fade_byte(uint8_t value, int8_t change) {
  // The sum is made in int so that it cannot wrap: 250 + 10 is held to 255 and 3 - 5 to 0.
  int v = value + change;
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

static float particle_ground(float x, float z) {
  return world_terrain.heights ? terrain_height_at(&world_terrain, x, z) : 0.0f;
}

void particle_update_all() {
  pool_ready();
  const float dt = PHYSICS_STEP;
  // link points at whichever pointer leads to the current node, the list head or the previous
  // node's next, so a node can be unlinked without a search.
  particle **link = &pool.live_list;
  while (particle *node = *link) {
    const tileinfo_roost *type = node->roost_type;
    float *p = node->position, *v = node->velocity;
    // The position moves with the velocity left by the previous step; drag and then gravity change
    // it for the next one, so this step's drag does not reduce this step's gravity.
    for (int k = 0; k < 3; ++k) p[k] += v[k] * dt;
    float drag = dt * type->drag;
    for (int k = 0; k < 3; ++k) v[k] -= v[k] * drag;
    v[1] -= 32.0f * dt;
    track_billboard *b = particle_billboard(node);
    if (b) {
      b->x = p[0];
      b->y = p[1];
      b->z = p[2];
      // Growth is scaled by dt, a rate per second, while the fades below are whole amounts per
      // step.
      b->height += dt * type->grow;
      b->r = fade_byte(b->r, type->fade_r);
      b->g = fade_byte(b->g, type->fade_g);
      b->b = fade_byte(b->b, type->fade_b);
      b->a = fade_byte(b->a, type->fade_a);
    }
    // Rising particles are never tested; values that overflowed end it too.
    bool dies = !finite3(p) || !finite3(v) || (v[1] < 0.0f && particle_ground(p[0], p[2]) > p[1]);
    // On a death link stays put, since it already holds the successor; node->next must be read for
    // that before it is pointed at the free list.
    if (dies) {
      if (b) b->texture = 0;
      *link = node->next;
      node->next = pool.free_list;
      pool.free_list = node;
      --pool.live_count;
    } else {
      link = &node->next;
    }
  }
}

int32_t particle_live_count() { return pool.live_count; }

const particle *particle_live_first() { return pool.live_list; }

const particle *particle_node(int32_t node) {
  pool_ready();
  return node >= 0 && node < PARTICLE_POOL_SIZE ? &pool.nodes[node] : nullptr;
}
