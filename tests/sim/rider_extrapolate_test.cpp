#include <gtest/gtest.h>

#include <vector>

#include "sim/bike.h"
#include "sim/physics_environment.h"
#include "sim/physics_world.h"
#include "world/terrain.h"

namespace {

// A flat field of 2 x 2 cells at one height.
struct flat_field {
  std::vector<float> heights;
  terrain_state terrain{};
  explicit flat_field(float height) : heights(9, height) {
    terrain.heights = heights.data();
    terrain.grid_exponent = 0;
    terrain.grid_size = 3;
    terrain.cell_spacing = 100;
  }
};

}  // namespace

TEST(RiderExtrapolate, MovesAlongTheFrameVelocityAndLiftsOutOfTheGround) {
  rider *r = rider_create("crf450(2013)", 0, "1", nullptr, nullptr, nullptr, nullptr);
  const bike_info &b = r->bike;
  rider_translate(r, 0, 7, 0);  // away from the base pose: extrapolation starts from the base
  dBodySetLinearVel(r->bodies[body_frame], 10, 2, -20);
  const struct {
    int32_t ticks;
    float ground;
    float dx, dy, dz;
  } cases[] = {
      {64, -100, 5, 1, -10},
      {0, -100, 0, 0, 0},
      // The rear wheel's lowest point would sit at 1.04 - 0.75 + 1 ft.
      {64, 5, 5, 5 - (b.rear_axle[1] - b.rear_rim_radius), -10},
  };
  for (const auto &c : cases) {
    flat_field field(c.ground);
    rider_extrapolate_over(r, c.ticks, &field.terrain);
    for (int i = 0; i < RIDER_BODIES; i++) {
      const dReal *p = dBodyGetPosition(r->bodies[i]);
      EXPECT_NEAR(p[0], r->base_positions[i][0] + c.dx, 1e-5) << c.ticks << " " << i;
      EXPECT_NEAR(p[1], r->base_positions[i][1] + c.dy, 1e-5) << c.ticks << " " << i;
      EXPECT_NEAR(p[2], r->base_positions[i][2] + c.dz, 1e-5) << c.ticks << " " << i;
    }
    const dReal *v = dBodyGetLinearVel(r->bodies[body_frame]);
    EXPECT_EQ(v[0], 10);  // velocities are kept
  }
  rider_destroy(r);
}
