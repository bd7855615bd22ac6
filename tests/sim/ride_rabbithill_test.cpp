// Bikes on the generated default track: one rides the start straight, a
// bunch stands on the start line.
#include <gtest/gtest.h>

#include <cmath>

#include "ride_fixture.h"
#include "sim/pose.h"
#include "track_layout.h"

namespace {

struct rabbithill {
  track_layout layout;
  float heading = 0;  // turn about y from the stock heading (-z)
  rabbithill() {
    EXPECT_EQ(terrain_load(&world_terrain, (kv_test_data_dir() + "/rabbithill").c_str(), 1), 1);
    layout = track_layout_rabbithill(world_terrain.field_size);
    const track_sample &s = layout.samples.front();
    heading = std::atan2(-s.dx, -s.dz);
  }
  ~rabbithill() { terrain_free(&world_terrain); }
  // A point `along` feet down the start straight and `side` feet to its right.
  void point(float along, float side, float *x, float *z) const {
    const track_sample &s = layout.samples.front();
    *x = s.x + s.dx * along - s.dz * side;
    *z = s.z + s.dz * along + s.dx * side;
  }
};

}  // namespace

TEST(RideRabbithill, RidesTheStartStraight) {
  rabbithill track;
  ride_scene scene;
  float x, z;
  track.point(40, 0, &x, &z);
  rider *r = scene.add(x, z, 20, track.heading);
  rider_set_throttle(r, 0.3f);
  scene.run(3 * 128);
  const track_sample &s = track.layout.samples.front();
  float dx = ride_x(r) - x, dz = ride_z(r) - z;
  float along = dx * s.dx + dz * s.dz, across = -dx * s.dz + dz * s.dx;
  EXPECT_GT(along, 60.0f);
  EXPECT_LT(std::fabs(across), 3.0f);
  EXPECT_EQ(r->crash_count, 0);
  EXPECT_EQ(r->incident_flag, 0);
  EXPECT_LT(std::fabs(pose_lean_angle(r->bodies[body_frame])), 0.2f);
}

TEST(RideRabbithill, ABunchStandsOnTheStartLine) {
  rabbithill track;
  ride_scene scene;
  for (int row = 0; row < 2; row++)
    for (int k = 0; k < 5; k++) {
      float x, z;
      track.point(10.0f + 10.0f * row, -12.0f + 6.0f * k, &x, &z);
      rider *r = scene.add(x, z, 0, track.heading);
      rider_set_auto_dab(r, 1);
    }
  scene.run(2 * 128);
  for (rider *r : scene.riders) {
    EXPECT_EQ(r->crash_count, 0);
    EXPECT_LT(ride_speed(r), 1.0f);
    EXPECT_GT(r->front_contact.depth + r->rear_contact.depth, 0.0f);
    EXPECT_TRUE(rider_state_finite(r));
  }
}
