// Ruts: which points are queued, the ring's size, the 10 ft hold-back, and
// the digging and piling of the terrain.
#include "sim/ruts.h"

#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cmath>
#include <memory>
#include <vector>

#include "sim/physics_world.h"
#include "sim/rider.h"
#include "terrain_fixture.h"
#include "world/terrain.h"

namespace {

class Ruts : public ::testing::Test {
 protected:
  std::unique_ptr<terrain_fixture> ground;
  std::unique_ptr<rider> r;

  void SetUp() override {
    physics_world_open();
    world_terrain = terrain_state();
    ground.reset(new terrain_fixture(1.0f, [](float, float) { return 0.0f; }));
    float *e = world_terrain.erode_params[0];
    e[ERODE_DEPTH] = 1024.0f;  // 0.5 ft per dig at scale 1
    e[ERODE_LOWER] = 10.0f;
    e[ERODE_UPPER] = 110.0f;
    e[ERODE_DISPLACEMENT] = 2.0f;
    e[ERODE_RADIUS] = 1.5f;
    e[ERODE_MAX_SLOPE] = 10.0f;
    e[ERODE_OFF_SPEED] = 0.0f;
    e[ERODE_ON_SPEED] = 10.0f;
    r.reset(new rider());
    r->bodies[body_frame] = dBodyCreate(physics_world);
    r->front_contact.body = dBodyCreate(physics_world);
    r->rear_contact.body = dBodyCreate(physics_world);
    place_bike(0, 0);
    rut_erode_scale = 1.0f;
  }
  void TearDown() override {
    dBodyDestroy(r->bodies[body_frame]);
    dBodyDestroy(r->front_contact.body);
    dBodyDestroy(r->rear_contact.body);
    ground.reset();
  }
  void place_bike(float x, float z) { dBodySetPosition(r->bodies[body_frame], x, 1, z); }
  // The rear wheel touching at (x, z), moving at `speed`, pushed by (px, pz).
  void rear_touch(float x, float z, float speed, float px, float pz) {
    wheel_contact &c = r->rear_contact;
    c.point[0] = x;
    c.point[1] = 0;
    c.point[2] = z;
    c.depth = 0.1f;
    c.feedback.f1[0] = px;
    c.feedback.f1[2] = pz;
    dBodySetLinearVel(c.body, speed, 0, 0);
  }
  float height(int i, int j) const { return ground->heights[static_cast<size_t>(j) * world_terrain.grid_size + i]; }
};

}  // namespace

TEST_F(Ruts, OnlyHardPushesAtSpeedAreQueued) {
  struct {
    float depth, speed, px, pz, lower;
    int queued;
  } cases[] = {
      {0.1f, 20, 50, 0, 10, 1},    // full speed, push above the lower limit
      {0.1f, 20, 5, 0, 10, 0},     // push below the lower limit
      {0.1f, 0.5f, 50, 0, 10, 0},  // slow: 5 % of the push is below the limit
      {0.0f, 20, 50, 0, 10, 0},    // no contact
      {0.1f, 20, 0, 0, 0, 0},      // no push at all, even with no lower limit
      {0.1f, 20, 0.02f, 0, 0, 0},  // push^2 not above 2^-10
      {0.1f, 20, 0.04f, 0, 0, 1},
  };
  for (const auto &c : cases) {
    r->ruts = rut_ring();
    world_terrain.erode_params[0][ERODE_LOWER] = c.lower;
    rear_touch(40, 40, c.speed, c.px, c.pz);
    r->rear_contact.depth = c.depth;
    rut_queue(r.get(), &r->rear_contact);
    EXPECT_EQ(rut_pending(r.get()), c.queued) << c.speed << " " << c.px << " " << c.lower;
  }
}

TEST_F(Ruts, EqualOnAndOffSpeedsMakeAStep) {
  world_terrain.erode_params[0][ERODE_OFF_SPEED] = 5.0f;
  world_terrain.erode_params[0][ERODE_ON_SPEED] = 5.0f;
  rear_touch(40, 40, 4.0f, 50, 0);
  rut_queue(r.get(), &r->rear_contact);
  EXPECT_EQ(rut_pending(r.get()), 0);
  rear_touch(40, 40, 6.0f, 50, 0);
  rut_queue(r.get(), &r->rear_contact);
  ASSERT_EQ(rut_pending(r.get()), 1);
  EXPECT_EQ(r->ruts.points[0].push_x, 50.0f);
}

TEST_F(Ruts, TheRingHoldsAtMost1023Points) {
  rear_touch(40, 40, 20, 50, 0);
  for (int i = 0; i < RUT_RING_POINTS + 5; ++i) rut_queue(r.get(), &r->rear_contact);
  EXPECT_EQ(rut_pending(r.get()), RUT_RING_POINTS - 1);
}

TEST_F(Ruts, PointsNearTheBikeWaitAndFourAreDugPerStep) {
  rear_touch(40, 40, 20, 60, 0);  // the push runs in +x: the pile lies in -x
  for (int i = 0; i < 6; ++i) rut_queue(r.get(), &r->rear_contact);
  r->rear_contact.depth = 0;
  place_bike(45, 40);  // 5 ft away: everything waits
  rut_apply(r.get());
  EXPECT_EQ(rut_pending(r.get()), 6);
  EXPECT_EQ(height(40, 40), 0.0f);
  place_bike(60, 40);
  rut_apply(r.get());
  EXPECT_EQ(rut_pending(r.get()), 2);
  // g = (60 - 10) / 100 = 0.5, D = 1: the pile point is (39, 40). Each dig is
  // -0.5 at the rut and +0.5 at the pile, whose profiles overlap.
  float profile = 1.0f - 3.0f / 2.25f + 2.0f / 3.375f;  // t = 1 / 1.5
  EXPECT_NEAR(height(40, 40), 4 * (-0.5f + 0.5f * profile), 1e-5f);
  EXPECT_NEAR(height(39, 40), 4 * (0.5f - 0.5f * profile), 1e-5f);
  EXPECT_EQ(height(42, 40), 0.0f);
  rut_apply(r.get());
  EXPECT_EQ(rut_pending(r.get()), 0);
}

TEST_F(Ruts, ANearPointBlocksTheLaterOnes) {
  rear_touch(80, 40, 20, 60, 0);
  rut_queue(r.get(), &r->rear_contact);
  rear_touch(20, 40, 20, 60, 0);
  rut_queue(r.get(), &r->rear_contact);
  r->rear_contact.depth = 0;
  place_bike(85, 40);  // near the first point, far from the second
  rut_apply(r.get());
  EXPECT_EQ(rut_pending(r.get()), 2);
  EXPECT_EQ(height(20, 40), 0.0f);
}

TEST_F(Ruts, NothingIsDugWithoutErosionOrUpASteepPile) {
  rear_touch(40, 40, 20, 60, 0);
  rut_queue(r.get(), &r->rear_contact);
  r->rear_contact.depth = 0;
  place_bike(80, 80);
  rut_erode_scale = 0;
  rut_apply(r.get());
  EXPECT_EQ(rut_pending(r.get()), 1);
  rut_erode_scale = 1;
  world_terrain.erode_params[0][ERODE_MAX_SLOPE] = 1.0f;
  // The pile point (39, 40) stands 2 ft above the rut point: steeper than D x 1.
  for (int j = 0; j < world_terrain.grid_size; ++j)
    for (int i = 0; i < 40; ++i) ground->heights[static_cast<size_t>(j) * world_terrain.grid_size + i] = 2.0f;
  rut_apply(r.get());
  EXPECT_EQ(rut_pending(r.get()), 0);
  EXPECT_EQ(height(40, 40), 0.0f);
  EXPECT_EQ(height(39, 40), 2.0f);
}

TEST(RutDeform, ProfileAndHeightRange) {
  std::vector<float> heights(9 * 9, 0.0f);
  terrain_state t = {};
  t.heights = heights.data();
  t.grid_size = 9;
  t.grid_exponent = 2;
  t.cell_spacing = 2.0f;
  rut_deform_heights(&t, 8, 8, 4, 1.0f);
  EXPECT_FLOAT_EQ(heights[4 * 9 + 4], 1.0f);
  EXPECT_FLOAT_EQ(heights[4 * 9 + 5], 0.5f);  // t = 1/2
  EXPECT_FLOAT_EQ(heights[4 * 9 + 6], 0.0f);  // on the radius
  EXPECT_FLOAT_EQ(heights[5 * 9 + 5], 1.0f - 3 * 0.5f + 2 * powf(0.5f, 1.5f));
  EXPECT_EQ(t.max_height, 1.0f);
  rut_deform_heights(&t, 0, 0, 3, -2.0f);  // at the corner: only grid points inside
  EXPECT_FLOAT_EQ(heights[0], -2.0f);
  EXPECT_EQ(t.min_height, -2.0f);
  std::vector<float> before = heights;
  rut_deform_heights(&t, NAN, 0, 3, 1.0f);
  rut_deform_heights(&t, 4, 4, 0, 1.0f);
  rut_deform_heights(&t, 4, 4, 3, 0.0f);
  rut_deform_heights(&t, 1e9f, 4, 3, 1.0f);
  rut_deform_heights(&t, 4, 4, INFINITY, 1.0f);
  EXPECT_EQ(heights, before);
}
