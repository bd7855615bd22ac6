// A bike riding with erosion on digs ruts behind it: its points wait until
// the bike is 10 ft away, then the ground under its track sinks and the
// dirt piles beside it; with erosion off nothing changes.
#include <gtest/gtest.h>

#include <algorithm>

#include "ride_fixture.h"
#include "sim/ruts.h"
#include "terrain_fixture.h"

namespace {

struct rut_run {
  float lowest = 0, highest = 0;
  int32_t pending = 0;
};

rut_run ride(float erode_scale) {
  terrain_fixture ground(2.0f, [](float, float) { return 0.0f; });
  float *e = world_terrain.erode_params[0];
  e[ERODE_DEPTH] = 40.0f;
  e[ERODE_LOWER] = 5.0f;
  e[ERODE_UPPER] = 200.0f;
  e[ERODE_DISPLACEMENT] = 2.0f;
  e[ERODE_RADIUS] = 3.0f;
  e[ERODE_MAX_SLOPE] = 1.0f;
  e[ERODE_OFF_SPEED] = 1.0f;
  e[ERODE_ON_SPEED] = 10.0f;
  rut_erode_scale = erode_scale;
  rut_run out;
  {
    ride_scene scene;
    rider *r = scene.add(256, 400, 20);
    rider_set_throttle(r, 0.4f);
    for (int k = 0; k < 3 * 128; ++k) {
      for (rider *q : scene.riders) rider_collide_terrain(q);
      dWorldStep(physics_world, SIM_DT);
      dJointGroupEmpty(physics_contact_group);
      for (rider *q : scene.riders) {
        rider_step(q, 1);
        rut_apply(q);
      }
      sim_tick++;
    }
    EXPECT_LT(ride_z(r), 360.0f);
    out.pending = rut_pending(r);
  }
  out.lowest = *std::min_element(ground.heights.begin(), ground.heights.end());
  out.highest = *std::max_element(ground.heights.begin(), ground.heights.end());
  rut_erode_scale = 0;
  return out;
}

}  // namespace

TEST(RutsRide, ErosionDigsBehindTheBike) {
  rut_run run = ride(1.0f);
  EXPECT_LT(run.lowest, 0.0f);
  EXPECT_GT(run.highest, 0.0f);
  // Points within 10 ft of the bike still wait; the ring never filled.
  EXPECT_GT(run.pending, 0);
  EXPECT_LT(run.pending, RUT_RING_POINTS - 1);
}

TEST(RutsRide, NoErosionLeavesTheGround) {
  rut_run run = ride(0.0f);
  EXPECT_EQ(run.lowest, 0.0f);
  EXPECT_EQ(run.highest, 0.0f);
  EXPECT_EQ(run.pending, 0);
}
