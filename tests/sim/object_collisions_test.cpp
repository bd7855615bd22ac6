// Riders against the statues of the track through the object grid: a bike
// riding into a statue hits it and marks its contact tick, statues outside
// the rider's reach are never tested, and roost flies from a spinning wheel.
#include <gtest/gtest.h>

#include <cmath>

#include "core/mt19937.h"
#include "ride_fixture.h"
#include "sim/object_grid.h"
#include "sim/particles.h"
#include "sim/roost.h"
#include "sim/sim_install.h"
#include "terrain_fixture.h"
#include "world/track.h"
#include "world/track_load.h"
#include "world/world_services.h"

namespace {

// A flat 512 ft field with a track's lists, a post-like statue shape and the
// particle billboards.
struct statue_field {
  terrain_fixture ground{2.0f, [](float, float) { return 0.0f; }};
  statue_field() {
    kv_test_write_file(kv_test_home() + "/post.shp", "2\n0 1 0 1 1 20000 300\n0 2.5 0 1 1 20000 300\n");
    world_services_reset();
    sim_install();
    track_objects_create();
    for (int32_t i = 0; i < PARTICLE_POOL_SIZE; ++i)
      particle_pool_set_billboard(i, track_billboard_add(0, 0, 0, 1, 1, nullptr));
    particle_pool_reset();
  }
  ~statue_field() { track_objects_free(); }
  int32_t add(float x, float z) {
    int32_t i = track_statue_add(x, 0, z, 0, nullptr, nullptr, "@post.shp");
    object_grid_rebuild();
    return i;
  }
  static const track_statue &statue(int32_t i) { return growable_array_items<track_statue>(&track.statues)[i]; }
};

void collide_world(ride_scene *scene, void *) {
  for (rider *r : scene->riders) rider_collide_world(r);
}

}  // namespace

TEST(ObjectCollisions, ARiderRunsIntoAStatueAheadAndNotIntoOnesBeside) {
  statue_field field;
  ride_scene scene;
  scene.extra_pass = collide_world;
  rider *r = scene.add(256, 256, 15);  // heading -z
  int32_t ahead = field.add(256, 244);
  int32_t beside = field.add(256 + 12, 244);  // its circle stays 9 ft clear of the path
  int32_t far = field.add(100, 100);
  ASSERT_NE(field.statue(ahead).shape, nullptr);
  scene.run(2 * 128);
  EXPECT_GT(field.statue(ahead).last_contact_tick, 0);
  EXPECT_EQ(field.statue(beside).last_contact_tick, 0);
  EXPECT_EQ(field.statue(far).last_contact_tick, 0);
  // The bike did not pass through the statue.
  EXPECT_GT(ride_z(r), 244.0f);
  EXPECT_TRUE(rider_state_finite(r));
}

TEST(ObjectCollisions, WithoutStatuesTheBikeRidesOn) {
  statue_field field;
  ride_scene scene;
  scene.extra_pass = collide_world;
  rider *r = scene.add(256, 256, 15);
  scene.run(2 * 128);
  EXPECT_LT(ride_z(r), 240.0f);  // where the statue of the test above stands at 244
}

TEST(ObjectCollisions, RoostFromASpinningRearWheel) {
  statue_field field;
  tileinfo_roost &roost = world_terrain.roost_sets[0][0];
  roost = tileinfo_roost();
  roost.mode = ROOST_MODE_ROOST;
  roost.count = 2;
  roost.slip_threshold = 1;
  roost.vscale = 1;
  roost.fast_angle = roost.slow_angle = 0.5f;
  roost.fast_speed = roost.slow_speed = 10;  // equal limits: a step, not a division by zero
  ride_scene scene;
  rider *r = scene.add(256, 256, 0);
  scene.run(64);  // settle on the ground
  dBodySetAngularVel(r->bodies[body_rear_wheel], -80, 0, 0);  // spin the rear wheel in place
  rider_collide_terrain(r);
  mt_seed(3);
  roost_frequency = 0;
  roost_emit(r, 1);
  EXPECT_EQ(particle_live_count(), 0);
  roost_frequency = 1000;
  roost_emit(r, 1);
  EXPECT_EQ(particle_live_count(), 2);  // the front wheel rolls without slip
  // A rider driven by packed frames finds its wheel contacts itself.
  r->rear_contact.depth = 0;
  roost_emit(r, 0);
  EXPECT_EQ(particle_live_count(), 4);
  for (const particle *p = particle_live_first(); p; p = p->next) {
    EXPECT_TRUE(std::isfinite(p->velocity[0]) && std::isfinite(p->velocity[1]));
    EXPECT_GT(p->velocity[2], 0.0f);  // thrown backward (+z for a bike heading -z)
  }
}
