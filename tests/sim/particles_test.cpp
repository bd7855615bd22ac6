// The particle pool: free and live lists, billboards, motion and death.
#include "sim/particles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/growable_array.h"
#include "world/ground_types.h"
#include "world/terrain.h"
#include "world/track.h"

namespace {

// A flat terrain at the given height and a track with one billboard per node.
struct pool_fixture {
  std::vector<float> heights;
  explicit pool_fixture(float ground) {
    const int32_t n = 7, s = 2 * (1 << n) + 1;
    heights.assign(static_cast<size_t>(s) * s, ground);
    world_terrain = terrain_state();
    world_terrain.heights = heights.data();
    world_terrain.grid_exponent = n;
    world_terrain.grid_size = s;
    world_terrain.cell_spacing = 1.0f;
    world_terrain.field_size = static_cast<float>(1 << (n + 1));
    track_objects_create();
    // The billboard list is new, so node i gets billboard i. The reset comes after, once the nodes
    // have billboards to hide.
    for (int32_t i = 0; i < PARTICLE_POOL_SIZE; ++i)
      particle_pool_set_billboard(i, track_billboard_add(0, 0, 0, 1, 1, nullptr));
    particle_pool_reset();
  }
  // The terrain points into the heights vector, so the pointer is cleared before the vector goes.
  ~pool_fixture() {
    track_objects_free();
    world_terrain.heights = nullptr;
  }
};

// Drag is left at zero, so a test that wants it sets it. The fades are added once per update, and
// fade_a is positive so that alpha runs into its upper limit.
tileinfo_roost dirt() {
  tileinfo_roost t = {};
  t.mode = ROOST_MODE_ROOST;
  t.texture = 7;
  t.size = 0.5f;
  t.grow = 2.0f;
  t.r = 200;
  t.g = 100;
  t.b = 5;
  t.a = 250;
  t.fade_r = -100;
  t.fade_b = -3;
  t.fade_a = 10;
  return t;
}

// The reference points into the track's array, so it shows later updates but is good just until
// that array grows or is freed.
const track_billboard &billboard_of(const particle *p) {
  return growable_array_items<track_billboard>(&track.billboards)[p->billboard];
}

}  // namespace

TEST(Particles, EmissionTakesFreeNodesInPoolOrderAndSetsTheBillboard) {
  pool_fixture f(0);
  tileinfo_roost type = dirt();
  const float p[3] = {10, 20, 30}, v[3] = {1, 2, 3};
  ASSERT_EQ(particle_emit(p, v, &type), 1);
  const particle *first = particle_live_first();
  EXPECT_EQ(first, particle_node(0));
  EXPECT_EQ(first->billboard, 0);
  const track_billboard &b = billboard_of(first);
  EXPECT_EQ(b.x, 10);
  EXPECT_EQ(b.y, 20);
  EXPECT_EQ(b.z, 30);
  EXPECT_EQ(b.height, 0.5f);
  EXPECT_EQ(b.texture, 7u);
  EXPECT_EQ(b.r, 200);
  EXPECT_EQ(b.a, 250);
  ASSERT_EQ(particle_emit(p, v, &type), 1);
  EXPECT_EQ(particle_live_first(), particle_node(1));  // newest at the head
  EXPECT_EQ(particle_live_count(), 2);
}

// One update is 1/128 second. The position moves by the old velocity, 128 / 128 = 1, and then drag
// leaves 128 * 0.9 = 115.2 and gravity takes 32 / 128 = 0.25 from y. The ground is far below so
// that the particle survives.
TEST(Particles, MotionDragGravityGrowthAndFade) {
  pool_fixture f(-1000);
  tileinfo_roost type = dirt();
  type.drag = 12.8f;  // k = 0.1 per step
  const float p[3] = {10, 20, 30}, v[3] = {128, 0, -256};
  particle_emit(p, v, &type);
  particle_update_all();
  const particle *q = particle_live_first();
  EXPECT_FLOAT_EQ(q->position[0], 11);
  EXPECT_FLOAT_EQ(q->position[2], 28);
  EXPECT_FLOAT_EQ(q->velocity[0], 115.2f);
  EXPECT_FLOAT_EQ(q->velocity[1], -0.25f);
  const track_billboard &b = billboard_of(q);
  EXPECT_FLOAT_EQ(b.x, 11);
  EXPECT_FLOAT_EQ(b.height, 0.5f + 2.0f / 128);
  EXPECT_EQ(b.r, 100);
  EXPECT_EQ(b.g, 100);
  EXPECT_EQ(b.b, 2);
  // 250 + 10 would be 260, too much for a colour byte.
  EXPECT_EQ(b.a, 255);  // clamped
  particle_update_all();
  EXPECT_EQ(b.r, 0);
}

// The first ten start half a foot under the ground and at rest, so the first update makes them
// fall and they die. The others are 100 up and live on, which frees exactly ten nodes.
TEST(Particles, ExhaustedPoolDropsUntilSomeDie) {
  pool_fixture f(0);
  tileinfo_roost type = dirt();
  const float low[3] = {50, -0.5f, 50}, high[3] = {50, 100, 50}, still[3] = {0, 0, 0};
  for (int i = 0; i < 10; ++i) ASSERT_EQ(particle_emit(low, still, &type), 1);
  for (int i = 10; i < PARTICLE_POOL_SIZE; ++i) ASSERT_EQ(particle_emit(high, still, &type), 1);
  EXPECT_EQ(particle_emit(high, still, &type), 0);
  EXPECT_EQ(particle_live_count(), PARTICLE_POOL_SIZE);
  particle_update_all();  // the low ones fall into the ground
  EXPECT_EQ(particle_live_count(), PARTICLE_POOL_SIZE - 10);
  // Node 0 was among the low ones. Texture 0 is how a dead particle's billboard is hidden.
  EXPECT_EQ(billboard_of(particle_node(0)).texture, 0u);
  EXPECT_EQ(particle_emit(high, still, &type), 1);
}

// The particle climbs about 4 feet from height 0 and so stays under the ground at 10 throughout.
// After 64 updates its velocity is exactly 0, which does not yet count as falling.
TEST(Particles, RisingParticlesAreNotTestedAgainstTheGround) {
  pool_fixture f(10);
  tileinfo_roost type = dirt();
  const float p[3] = {50, 0, 50}, v[3] = {0, 16, 0};
  particle_emit(p, v, &type);
  int steps = 0;
  // The step limit keeps a particle that fails to die from hanging the test.
  while (particle_live_count() > 0 && steps < 1000) {
    particle_update_all();
    ++steps;
  }
  // Rises for 64 steps (16 / 0.25) below the ground, dies on the first falling step.
  EXPECT_EQ(steps, 65);
}

TEST(Particles, ValuesThatStopBeingFiniteEndTheParticle) {
  pool_fixture f(-1e30f);
  tileinfo_roost type = dirt();
  // The factor 1 + 1e38 / 128 is about 8e35, and times 1e10 that is past the largest float. The
  // ground lies at -1e30 so that it cannot be what ends the particle.
  type.drag = -1e38f;  // the velocity overflows on the first step
  const float p[3] = {50, 0, 50}, v[3] = {1e10f, 1e10f, 1e10f};
  ASSERT_EQ(particle_emit(p, v, &type), 1);
  particle_update_all();
  EXPECT_EQ(particle_live_count(), 0);
  const float nan_position[3] = {NAN, 0, 0};
  // Emission refuses bad values at once, so they do not take a node.
  EXPECT_EQ(particle_emit(nan_position, v, &type), 0);
  const float inf_velocity[3] = {0, INFINITY, 0};
  EXPECT_EQ(particle_emit(p, inf_velocity, &type), 0);
  EXPECT_EQ(particle_live_count(), 0);
}

TEST(Particles, ResetFreesEverythingAndHidesTheBillboards) {
  pool_fixture f(0);
  tileinfo_roost type = dirt();
  const float p[3] = {50, 100, 50}, v[3] = {0, 0, 0};
  for (int i = 0; i < 5; ++i) particle_emit(p, v, &type);
  particle_pool_reset();
  EXPECT_EQ(particle_live_count(), 0);
  EXPECT_EQ(particle_live_first(), nullptr);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(billboard_of(particle_node(i)).texture, 0u);
  // The reset also puts the free list back in pool order, so the next particle gets node 0 and not
  // node 5.
  particle_emit(p, v, &type);
  EXPECT_EQ(particle_live_first(), particle_node(0));
}

// Emission and update both have to check a node's billboard index against the present list, which
// is empty here, and carry on without drawing anything.
TEST(Particles, NodesWithoutABillboardStillMove) {
  pool_fixture f(0);
  track_objects_free();
  track_objects_create();  // the billboards are gone; the nodes keep stale indexes
  tileinfo_roost type = dirt();
  const float p[3] = {50, 100, 50}, v[3] = {0, 0, 0};
  ASSERT_EQ(particle_emit(p, v, &type), 1);
  particle_update_all();
  EXPECT_EQ(particle_live_count(), 1);
}
