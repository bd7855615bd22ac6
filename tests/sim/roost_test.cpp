// Roost emission: the per-step budget, fractional counts, the slip test of
// roost sets, splash directions, and the throw from a spinning wheel.
#include "sim/roost.h"

#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/growable_array.h"
#include "core/mt19937.h"
#include "sim/particles.h"
#include "sim/physics_world.h"
#include "sim/rider.h"
#include "terrain_fixture.h"
#include "world/terrain.h"
#include "world/track.h"

// The budget is frequency / 100 with the fraction drawn as a chance: 1050 gives 10 or 11,
// averaging 10.5. Over 20000 draws the average strays by about 0.0035 at worst, so a tolerance of
// 0.02 leaves ample room, and the fixed seed makes the result repeatable.
TEST(RoostBudget, FrequencyGivesWholeParticlesAndAChanceOfOneMore) {
  struct {
    int32_t frequency, low, high;
    double mean;
  } cases[] = {{1000, 10, 10, 10.0}, {1050, 10, 11, 10.5}, {50, 0, 1, 0.5}, {0, 0, 0, 0.0}, {999, 9, 10, 9.99}};
  for (const auto &c : cases) {
    mt_seed(1234);
    long total = 0;
    const int draws = 20000;
    for (int i = 0; i < draws; ++i) {
      int32_t b = roost_budget(c.frequency);
      ASSERT_GE(b, c.low) << c.frequency;
      ASSERT_LE(b, c.high) << c.frequency;
      total += b;
    }
    EXPECT_NEAR(static_cast<double>(total) / draws, c.mean, 0.02) << c.frequency;
  }
}

TEST(RoostBudget, FractionalCountIsAProbability) {
  mt_seed(99);
  long total = 0, threes = 0;
  const int draws = 40000;
  for (int i = 0; i < draws; ++i) {
    // 2.25 means two particles, with a third in one call out of four. The second argument is the
    // most that may be returned.
    int32_t n = roost_particle_count(2.25f, 100);
    ASSERT_TRUE(n == 2 || n == 3);
    total += n;
    threes += n == 3;
  }
  EXPECT_NEAR(static_cast<double>(total) / draws, 2.25, 0.01);
  EXPECT_NEAR(static_cast<double>(threes) / draws, 0.25, 0.01);
  EXPECT_EQ(roost_particle_count(7.0f, 4), 4);
  EXPECT_EQ(roost_particle_count(-3.0f, 4), 0);
  EXPECT_EQ(roost_particle_count(NAN, 4), 0);
  // Infinity gives nothing rather than the cap of 4, just as NaN does.
  EXPECT_EQ(roost_particle_count(INFINITY, 4), 0);
}

namespace {

// A flat terrain at height 0 with one ground type, a track with the particle
// billboards, and a wheel body of radius 1 standing on the ground at (50, 50).
class Roost : public ::testing::Test {
 protected:
  std::unique_ptr<terrain_fixture> ground;
  // The tests pass this contact to roost_emit_wheel by pointer and change its fields directly to
  // set up a case.
  wheel_contact wheel = {};

  // The order matters: the wheel body needs the physics world, and the billboards need the track
  // objects. Resetting world_terrain before the ground is built also drops the roost sets left by
  // the previous test.
  void SetUp() override {
    physics_world_open();
    world_terrain = terrain_state();
    ground.reset(new terrain_fixture(1.0f, [](float, float) { return 0.0f; }));
    track_objects_create();
    // Each pool node gets a billboard of its own before the pool is reset and used.
    for (int32_t i = 0; i < PARTICLE_POOL_SIZE; ++i)
      particle_pool_set_billboard(i, track_billboard_add(0, 0, 0, 1, 1, nullptr));
    particle_pool_reset();
    wheel.body = dBodyCreate(physics_world);
    // The centre is at height 1 and the radius is 0.7 + 0.3 = 1, so the tyre's lowest point is the
    // contact point at height 0.
    dBodySetPosition(wheel.body, 50, 1, 50);
    wheel.axle[0] = 1;
    wheel.rim_radius = 0.7f;
    wheel.tube_radius = 0.3f;
    const float point[3] = {50, 0, 50}, normal[3] = {0, 1, 0};
    memcpy(wheel.point, point, sizeof point);
    memcpy(wheel.normal, normal, sizeof normal);
    wheel.depth = 0.05f;
    mt_seed(5);
  }
  // Takes things down in the reverse order of SetUp.
  void TearDown() override {
    dBodyDestroy(wheel.body);
    track_objects_free();
    ground.reset();
  }
  // Index 0 is the terrain's one ground type; k is the place in its list of roost sets. The
  // reference lets a test assign a whole set or change one field.
  tileinfo_roost &set(int k) { return world_terrain.roost_sets[0][k]; }
  // A set with fixed angles, speeds and a slip threshold of 5 ft/s, so the tests differ only in
  // mode and count. Randomize is 0, which the exact direction checks below need.
  static tileinfo_roost roost_type(int mode, float count) {
    tileinfo_roost t = {};
    t.mode = mode;
    t.count = count;
    t.texture = 3;
    t.slip_threshold = 5;
    t.slow_angle = 0.2f;
    t.fast_angle = 1.0f;
    t.slow_speed = 10;
    t.fast_speed = 50;
    t.size = 0.25f;
    t.vscale = 1.0f;
    t.randomize = 0.0f;
    return t;
  }
  // Rolling forward at 20 ft/s with the wheel spinning at `spin` rad/s backward
  // at the bottom (20 for a clean roll).
  void roll(float spin) {
    // Forward is -z. Spin adds +z at the bottom of a wheel of radius 1, so the contact point moves
    // at spin - 20: 0 for a spin of 20, and 40 ft/s backward for 60. The contact keeps its own
    // copy of that velocity, which has to be refreshed after the body changes.
    dBodySetLinearVel(wheel.body, 0, 0, -20);
    dBodySetAngularVel(wheel.body, -spin, 0, 0);
    dVector3 v;
    dBodyGetPointVel(wheel.body, 50, 0, 50, v);
    for (int k = 0; k < 3; ++k) wheel.point_velocity[k] = static_cast<float>(v[k]);
  }
};

}  // namespace

TEST_F(Roost, SlowContactPointThrowsNoRoostButStillSplashes) {
  set(0) = roost_type(ROOST_MODE_ROOST, 3);
  roll(20);  // the contact point is at rest
  roost_emit_wheel(&wheel, 1, 10, 2 * 3.14159265f);
  EXPECT_EQ(particle_live_count(), 0);
  set(1) = roost_type(ROOST_MODE_SPLASH, 4);
  // Set 0 is still there and still below its slip threshold. The four splash particles show that a
  // set which throws nothing does not end the list, unlike an unused one.
  roost_emit_wheel(&wheel, 1, 10, 2 * 3.14159265f);
  EXPECT_EQ(particle_live_count(), 4);
}

TEST_F(Roost, AnUnusedSetEndsTheList) {
  set(0) = roost_type(ROOST_MODE_UNUSED, 3);
  set(1) = roost_type(ROOST_MODE_SPLASH, 4);
  // At this spin and speed the splash in set 1 would throw if it were reached.
  roll(60);
  roost_emit_wheel(&wheel, 1, 10, 1.0f);
  EXPECT_EQ(particle_live_count(), 0);
}

TEST_F(Roost, NoContactNoRoost) {
  set(0) = roost_type(ROOST_MODE_SPLASH, 4);
  roll(60);
  // Depth alone decides contact here; the point, normal and speeds still describe a wheel that
  // would splash.
  wheel.depth = 0;
  roost_emit_wheel(&wheel, 1, 10, 1.0f);
  EXPECT_EQ(particle_live_count(), 0);
}

TEST_F(Roost, SplashWithoutSpeedAlongTheGroundThrowsNothing) {
  set(0) = roost_type(ROOST_MODE_SPLASH, 4);
  // With the part into the ground taken away no motion is left, so there is no sideways direction
  // to throw in. The same must hold at a standstill, where a zero vector must not be normalised.
  dBodySetLinearVel(wheel.body, 0, -3, 0);  // straight into the ground
  roost_emit_wheel(&wheel, 1, 10, 1.0f);
  EXPECT_EQ(particle_live_count(), 0);
  dBodySetLinearVel(wheel.body, 0, 0, 0);
  roost_emit_wheel(&wheel, 1, 10, 1.0f);
  EXPECT_EQ(particle_live_count(), 0);
}

TEST_F(Roost, SplashGoesUpAndToBothSidesOfTheMotion) {
  set(0) = roost_type(ROOST_MODE_SPLASH, 8);
  // The downward part drops out and leaves motion along -z, so the splash goes out along +x and
  // -x.
  dBodySetLinearVel(wheel.body, 0, -1, -20);
  roost_emit_wheel(&wheel, 1, 8, 1.0f);
  ASSERT_EQ(particle_live_count(), 8);
  int left = 0, right = 0;
  for (const particle *p = particle_live_first(); p; p = p->next) {
    EXPECT_GE(p->velocity[1], 0.0f);
    EXPECT_NEAR(p->velocity[2], 0.0f, 1e-4f);  // across the motion, scaled by a draw in [0, 1)
    if (p->velocity[0] > 0) ++right;
    if (p->velocity[0] < 0) ++left;
  }
  // The eight particles split evenly between the sides. A particle with no sideways speed would
  // count for neither and fail the test.
  EXPECT_EQ(left, 4);
  EXPECT_EQ(right, 4);
}

TEST_F(Roost, SpinningWheelThrowsFromBehindTheContactAlongTheTyre) {
  set(0) = roost_type(ROOST_MODE_ROOST, 6);
  roll(60);  // spinning: the contact point moves back at 40 ft/s
  // The limit of a full turn is far above the set's fast_angle of 1, so the set's own angle
  // decides here.
  roost_emit_wheel(&wheel, 1, 6, 2 * 3.14159265f);
  ASSERT_EQ(particle_live_count(), 6);
  // The first particle (pool node 0) starts at its origin on the tyre.
  const particle *p = particle_node(0);
  // Offsets from the wheel centre at (1, 50). Their length must be the tyre radius 1, and dz is
  // not negative because behind a wheel moving toward -z is +z. The angle below is measured from
  // straight down: 0 at the contact point, growing up the back of the tyre.
  float dy = p->position[1] - 1.0f, dz = p->position[2] - 50.0f;
  EXPECT_NEAR(dy * dy + dz * dz, 1.0f, 1e-4f);
  EXPECT_GE(dz, 0.0f);
  EXPECT_FLOAT_EQ(p->position[0], 50.0f);
  // Spin (60 rad/s)^2 is past the fast speed: the throw angle is fast_angle.
  float angle = atan2f(dz, -dy);
  EXPECT_LE(angle, 1.0f + 1e-5f);
  for (const particle *q = particle_live_first(); q; q = q->next) EXPECT_GT(q->velocity[2], 0.0f);
}

// The last argument, 0.1, is far below the set's fast_angle of 1 and must win.
TEST_F(Roost, FrontWheelAngleIsCappedByTheLargestThrowAngle) {
  set(0) = roost_type(ROOST_MODE_ROOST, 1);
  roll(60);
  float largest = 0;
  for (int i = 0; i < 200; ++i) {
    // Emptying the pool puts each new particle in node 0. The generator is not reseeded, so the
    // 200 throws draw different angles.
    particle_pool_reset();
    roost_emit_wheel(&wheel, 1, 1, 0.1f);
    const particle *p = particle_node(0);
    largest = fmaxf(largest, atan2f(p->position[2] - 50.0f, 1.0f - p->position[1]));
  }
  EXPECT_LE(largest, 0.1f + 1e-5f);
  // Some throw must come close to the limit; otherwise angles stuck at 0 would pass the check
  // above.
  EXPECT_GT(largest, 0.08f);
}

// Fractional counts, the budget and the randomize setting all draw from the generator, so one draw
// more or less in any of them would shift everything after it.
TEST_F(Roost, SameSeedGivesTheSameParticles) {
  set(0) = roost_type(ROOST_MODE_ROOST, 2.5f);
  set(1) = roost_type(ROOST_MODE_SPLASH, 1.5f);
  set(0).randomize = 3.0f;
  set(1).randomize = 3.0f;
  roll(60);
  std::vector<float> runs[2];
  for (auto &run : runs) {
    // Both the pool and the seed must be restored, or the second run would start from the
    // particles of the first.
    particle_pool_reset();
    mt_seed(77);
    for (int step = 0; step < 20; ++step) roost_emit_wheel(&wheel, 1, roost_budget(1050), 2 * 3.14159265f);
    // Reading the nodes in pool order compares where each particle was placed as well as its
    // values, and memcmp then demands bit-for-bit equality.
    for (int i = 0; i < PARTICLE_POOL_SIZE; ++i) {
      const particle *p = particle_node(i);
      run.insert(run.end(), p->position, p->position + 3);
      run.insert(run.end(), p->velocity, p->velocity + 3);
    }
  }
  ASSERT_EQ(runs[0].size(), runs[1].size());
  EXPECT_EQ(memcmp(runs[0].data(), runs[1].data(), runs[0].size() * sizeof(float)), 0);
  // Two runs that threw nothing would also match, so this makes sure there was something to
  // compare.
  EXPECT_GT(particle_live_count(), 20);
}
