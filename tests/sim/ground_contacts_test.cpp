// Wheels, spheres and shapes against a terrain, with real ODE bodies.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "lcg.h"
#include "sim/contacts.h"
#include "sim/physics_world.h"
#include "sim/rider.h"
#include "sim/shape.h"
#include "terrain_fixture.h"

namespace {

struct ode_scene {
  ode_scene() { physics_world_open(); }
  // The contact joints live in a shared group, so they are emptied while the world they were made
  // in is still open.
  ~ode_scene() {
    dJointGroupEmpty(physics_contact_group);
    physics_world_close();
  }
};

// The mass is that of a solid sphere of radius 1, which sets the inertia too. The body gets no ODE
// geometry: the contact functions under test find the overlaps themselves.
dBodyID make_body(double mass, double x, double y, double z) {
  dBodyID b = dBodyCreate(physics_world);
  dMass m;
  dMassSetSphereTotal(&m, mass, 1.0);
  dBodySetMass(b, &m);
  dBodySetPosition(b, x, y, z);
  return b;
}

wheel_contact make_wheel(dBodyID b) {
  wheel_contact w = {};
  w.body = b;
  w.axle[0] = 1;
  w.rim_radius = 0.9f;
  w.tube_radius = 0.2f;
  return w;
}

float flat(float, float) { return 10.0f; }

}  // namespace

// The slider holds the body to vertical motion without turning, so at rest the ground's spring
// alone carries the weight. The wheel starts 0.1 clear of the ground and gets three seconds to
// settle. For mass 2 the spring times the depth must come to 2 * 32 = 64, within one percent.
TEST(GroundContacts, WheelOnASliderSettlesWhereSpringTimesDepthIsItsLoad) {
  terrain_fixture ground(2.0f, flat);
  for (double mass : {0.5, 2.0, 8.0}) {
    ode_scene scene;
    dBodyID b = make_body(mass, 100, 11.2, 100);
    dJointID slider = dJointCreateSlider(physics_world, nullptr);
    dJointAttach(slider, b, nullptr);
    // The axis is set after the attach because ODE stores it relative to the attached body.
    dJointSetSliderAxis(slider, 0, 1, 0);
    wheel_contact w = make_wheel(b);
    for (int step = 0; step < 3 * 128; step++) {
      // Contacts are made afresh from the present position, used by one step and then thrown away.
      // Without the emptying, joints from earlier steps would go on pushing.
      contact_wheel_terrain(&world_terrain, &w, 1);
      dWorldStep(physics_world, 1.0 / 128);
      dJointGroupEmpty(physics_contact_group);
    }
    // The depth left by the loop was measured before its last step. This extra call measures it at
    // the final position, which the checks below read from the body. Its joint is still in the
    // group and is emptied before the body goes.
    ASSERT_TRUE(contact_wheel_terrain(&world_terrain, &w, 1));
    float m = contact_wheel_penetration(w.depth, w.tube_radius);
    float load = (float)mass * 32;
    EXPECT_NEAR(contact_wheel_spring(m) * w.depth, load, load * 0.01f) << mass;
    EXPECT_NEAR(w.depth, 11.1f - (float)dBodyGetPosition(b)[1], 1e-4f);
    EXPECT_NEAR(w.normal[1], 1.0f, 1e-6f);
    EXPECT_LT(std::fabs(dBodyGetLinearVel(b)[1]), 0.01);
    dJointGroupEmpty(physics_contact_group);
    dJointDestroy(slider);
    dBodyDestroy(b);
  }
}

// At height 12 the tyre's lowest point is 10.9, well above the ground at 10. A miss must still
// clear the depth, since a stale 0.3 would read as contact.
TEST(GroundContacts, ClearWheelAndNonFiniteWheelMakeNoJoint) {
  terrain_fixture ground(2.0f, flat);
  ode_scene scene;
  dBodyID b = make_body(1, 50, 12, 50);
  wheel_contact w = make_wheel(b);
  w.depth = 0.3f;
  w.point[0] = 7;
  EXPECT_EQ(contact_wheel_terrain(&world_terrain, &w, 1), 0);
  EXPECT_EQ(w.depth, 0.0f);
  EXPECT_EQ(w.point[0], 7.0f);  // the rest keeps its last values
  EXPECT_EQ(dBodyGetNumJoints(b), 0);
  // 1e30 is finite but far outside the terrain, so it takes a range check and not just a test for
  // NaN and infinity.
  const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e30};
  for (double v : bad) {
    // Height 10 is below the 11.1 at which a wheel touches, so it is the bad x and z that must
    // prevent the contact.
    dBodySetPosition(b, v, 10, v);
    EXPECT_EQ(contact_wheel_terrain(&world_terrain, &w, 1), 0) << v;
    float p[3], n[3], d;
    EXPECT_EQ(contact_wheel_touch(&world_terrain, &w, p, n, &d), 0);
    const float c[3] = {(float)v, 10, (float)v};
    EXPECT_EQ(contact_sphere_depth(&world_terrain, c, 1, p, n, &d), 0);
  }
  EXPECT_EQ(dBodyGetNumJoints(b), 0);
}

// The force is read straight from the body's accumulator, with no world step between. It opposes
// the motion: at speed 3 it is the full 4, and at 0.5 it is 4 * 0.5 = 2, so it goes smoothly to
// zero as the wheel stops.
TEST(GroundContacts, RollingResistanceFadesBelowOneFootPerSecond) {
  terrain_fixture ground(2.0f, flat, 1.0f, 4.0f, 4.0f);
  ode_scene scene;
  struct {
    double speed, force;
  } cases[] = {{0.5, -2.0}, {3.0, -4.0}};
  for (const auto &c : cases) {
    // A new body for each speed starts with no accumulated force. Its centre at 11.0 puts the tyre
    // 0.1 into the ground.
    dBodyID b = make_body(1, 60, 11.0, 60);
    dBodySetLinearVel(b, c.speed, 0, 0);
    wheel_contact w = make_wheel(b);
    ASSERT_EQ(contact_wheel_terrain(&world_terrain, &w, 1), 1);
    EXPECT_NEAR(dBodyGetForce(b)[0], c.force, 1e-5) << c.speed;
    EXPECT_NEAR(dBodyGetForce(b)[2], 0.0, 1e-6);
    EXPECT_EQ(dBodyGetNumJoints(b), 1);
    dJointGroupEmpty(physics_contact_group);
    dBodyDestroy(b);
  }
}

TEST(GroundContacts, WheelTouchAndDepthOnASlope) {
  // A 0.25 slope along x: both tests find the wheel in the ground with an
  // upward, tilted unit normal.
  terrain_fixture ground(2.0f, [](float x, float) { return 0.25f * x; });
  ode_scene scene;
  // The ground is at 25 under the wheel, so the rim's lowest point is 0.1 above it. Measured
  // square to the slope that is about 0.097, less than the tube radius of 0.2, so they overlap.
  dBodyID b = make_body(1, 100, 25 + 1.0, 100);
  wheel_contact w = make_wheel(b);
  float p[3], n[3], d = 0;
  ASSERT_EQ(contact_wheel_depth(&world_terrain, &w, p, n, &d), 1);
  EXPECT_GT(d, 0.0f);
  EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f, 1e-5f);
  // The ground y = 0.25x has a normal along (-0.25, 1, 0).
  EXPECT_NEAR(n[0] / n[1], -0.25f, 1e-3f);
  float tp[3], tn[3], td = 0;
  ASSERT_EQ(contact_wheel_touch(&world_terrain, &w, tp, tn, &td), 1);
  EXPECT_GT(td, 0.0f);
  EXPECT_LE(td, d + 1e-6f);
  // Now the rim is 0.3 above the slope, about 0.29 measured square to it, which is more than the
  // tube's 0.2.
  dBodySetPosition(b, 100, 25 + 1.2, 100);  // lifted clear
  EXPECT_EQ(contact_wheel_depth(&world_terrain, &w, p, n, &d), 0);
  dBodyDestroy(b);
}

TEST(GroundContacts, ShapeSpheresOnTheGround) {
  terrain_fixture ground(2.0f, flat);
  ode_scene scene;
  // The prototype keeps centres relative to the body, while the instance's own array receives the
  // placed ones. With the body at 11.4 the lower sphere reaches down to 9.9, which is 0.1 into the
  // ground, and the upper one to 11.9.
  shape_sphere proto_spheres[2] = {{{0, -1, 0}, 0.5f, 0.7f, 2500, 250}, {{0, 1, 0}, 0.5f, 0.7f, 2500, 250}};
  shape proto = {"fixture", 2, proto_spheres, nullptr, 1.5f};
  shape_sphere own[2] = {proto_spheres[0], proto_spheres[1]};
  shape inst = {"fixture", 2, own, &proto, 1.5f};
  dBodyID b = make_body(1, 40, 11.4, 40);
  contact_pose pose;
  contact_body_pose(b, &pose);
  EXPECT_EQ(contact_shape_terrain(&inst, b, &pose, &world_terrain), 1);
  EXPECT_EQ(dBodyGetNumJoints(b), 1);  // only the lower sphere
  EXPECT_FLOAT_EQ(own[0].centre[1], 10.4f);
  EXPECT_FLOAT_EQ(own[1].centre[1], 12.4f);
  // No body: a test only.
  EXPECT_EQ(contact_shape_terrain(&inst, nullptr, &pose, &world_terrain), 1);
  EXPECT_EQ(dBodyGetNumJoints(b), 1);
  dBodyDestroy(b);
}

// The spheres overlap by 1 + 1 - 1 = 1, and the push on each body must stop at 1000, in opposite
// directions along x.
TEST(GroundContacts, SpherePairPenaltyForcesAreClampedAndSkipDisabledBodies) {
  ode_scene scene;
  dBodyID b1 = make_body(1, 0, 0, 0), b2 = make_body(1, 1, 0, 0);
  shape_sphere s1 = {{0, 0, 0}, 1, 0.5f, 100000, 0};
  shape_sphere s2 = {{1, 0, 0}, 1, 0.9f, 200000, 10};
  EXPECT_EQ(contact_sphere_pair(&s1, b1, &s2, b2, CONTACT_PENALTY, nullptr), 1);
  EXPECT_NEAR(dBodyGetForce(b2)[0], 1000, 1e-6);
  EXPECT_NEAR(dBodyGetForce(b1)[0], -1000, 1e-6);
  // ODE adds forces up until a step clears them, so the first pair's are removed by hand before
  // the second call.
  dBodySetForce(b1, 0, 0, 0);
  dBodySetForce(b2, 0, 0, 0);
  dBodyDisable(b2);
  contact_sphere_pair(&s1, b1, &s2, b2, CONTACT_PENALTY, nullptr);
  EXPECT_EQ(dBodyGetForce(b2)[0], 0);
  EXPECT_NEAR(dBodyGetForce(b1)[0], -1000, 1e-6);
  // A report, and coincident centres stay finite.
  contact_report rep;
  // With both centres at the origin there is no direction between them to normalise. The depth is
  // still the sum of the radii, 2.
  shape_sphere s3 = {{0, 0, 0}, 1, 0.5f, 100, 10};
  EXPECT_EQ(contact_sphere_pair(&s1, b1, &s3, nullptr, CONTACT_TEST_ONLY, &rep), 1);
  EXPECT_FLOAT_EQ(rep.depth, 2.0f);
  EXPECT_TRUE(std::isfinite(rep.normal[0]) && std::isfinite(rep.point[0]));
  // Touching exactly is no overlap.
  shape_sphere s4 = {{2, 0, 0}, 1, 0.5f, 100, 10};
  EXPECT_EQ(contact_sphere_pair(&s1, b1, &s4, b2, CONTACT_JOINT, nullptr), 0);
  dBodyDestroy(b1);
  dBodyDestroy(b2);
}

// The wheel's reach of 1.1 and the ball's 0.5 add up to 1.6, so at a distance of 1.5 they overlap
// by 0.1. A wheel that already has a depth from the ground keeps that contact; with depth 0 it
// takes over the one with the shape.
TEST(GroundContacts, ShapeAgainstAWheelOnlyBecomesItsContactOffTheGround) {
  ode_scene scene;
  dBodyID wb = make_body(1, 0, 0, 0);
  wheel_contact w = make_wheel(wb);
  shape_sphere proto_s[1] = {{{0, 0, 0}, 0.5f, 0.8f, 5000, 100}};
  shape proto = {"ball", 1, proto_s, nullptr, 0.5f};
  shape_sphere own[1] = {proto_s[0]};
  shape inst = {"ball", 1, own, &proto, 0.5f};
  dBodyID sb = make_body(1, 0, -1.5, 0);  // just under the tyre
  contact_pose pose;
  contact_body_pose(sb, &pose);
  w.depth = 0.05f;  // touching the ground this step
  w.normal[1] = 1;
  EXPECT_EQ(contact_shape_wheel(&inst, sb, &pose, &w, CONTACT_TEST_ONLY), 1);
  EXPECT_EQ(w.depth, 0.05f);
  w.depth = 0;
  EXPECT_EQ(contact_shape_wheel(&inst, sb, &pose, &w, CONTACT_TEST_ONLY), 1);
  EXPECT_NEAR(w.depth, 0.9f + 0.2f + 0.5f - 1.5f, 1e-5f);
  EXPECT_NEAR(w.normal[1], -1.0f, 1e-5f);  // from the wheel toward the shape
  // Far away: rejected by the bounding test.
  dBodySetPosition(sb, 0, -5, 0);
  // The pose is a snapshot of the body, so it has to be read again after the move.
  contact_body_pose(sb, &pose);
  EXPECT_EQ(contact_shape_wheel(&inst, sb, &pose, &w, CONTACT_JOINT), 0);
  dBodyDestroy(wb);
  dBodyDestroy(sb);
}

// A shape touches the ground exactly when one of its spheres does, for
// shapes turned every way over bumpy ground, just touching or just clear,
// including spheres of odd radii (0, negative) and ones off the terrain's
// edge.
TEST(GroundContacts, ShapeTouchesExactlyWhenASphereDoes) {
  terrain_fixture ground(2.0f, [](float x, float z) { return 3.0f * std::sin(x * 0.37f) * std::cos(z * 0.23f); });
  // One generator feeds all the cases in turn, so an added or removed draw changes every case
  // after it.
  lcg rng{7};
  int touching = 0, clear = 0;
  for (int i = 0; i < 4000; i++) {
    shape_sphere proto_spheres[5], own[5];
    float bound = 0;
    for (auto &s : proto_spheres) {
      // Values in a braced list are evaluated from left to right, which keeps the order of the
      // draws the same with any compiler.
      s = {{rng.next(-2, 2), rng.next(-2, 2), rng.next(-2, 2)}, rng.next(-0.2f, 0.8f), 0.7f, 2500, 250};
      if (i % 7 == 0) s.radius = 0;
      // The bound must cover the farthest sphere, centre distance plus radius, because the shape
      // test may reject by it before it looks at the spheres.
      bound = std::fmax(bound, std::sqrt(s.centre[0] * s.centre[0] + s.centre[1] * s.centre[1] +
                                         s.centre[2] * s.centre[2]) + s.radius);
    }
    // An instance starts as a copy of its prototype (radii, friction), as
    // shape_instance_create makes it; placing moves only the centres.
    for (int k = 0; k < 5; k++) own[k] = proto_spheres[k];
    shape proto = {"fixture", 5, proto_spheres, nullptr, bound};
    shape inst = {"fixture", 5, own, &proto, bound};
    contact_pose pose;
    // Every fifth shape is put within 3 of x = 0, so that some of its spheres hang over the edge.
    const float x = i % 5 == 0 ? rng.next(-3, 3) : rng.next(0, 500), z = rng.next(0, 500);
    pose.position[0] = x;
    pose.position[1] = terrain_height_at(&world_terrain, x, z) + rng.next(-1, 4);
    pose.position[2] = z;
    const float a = rng.next(0, 6.3f), c = std::cos(a), s = std::sin(a);
    const float R[9] = {c, 0, s, 0, 1, 0, -s, 0, c};
    for (int k = 0; k < 9; k++) pose.rotation[k] = R[k];
    // This call must come first: it places the centres in own, and the loop below tests the
    // spheres at those places.
    const int shape_hit = contact_shape_terrain(&inst, nullptr, &pose, &world_terrain);
    int sphere_hit = 0;
    for (const shape_sphere &w : own) {
      float p[3], n[3], d;
      sphere_hit |= contact_sphere_depth(&world_terrain, w.centre, w.radius, p, n, &d);
    }
    ASSERT_EQ(shape_hit, sphere_hit) << i;
    (shape_hit ? touching : clear)++;
  }
  // Both results must be common, or the two tests could agree by always giving the same answer.
  EXPECT_GT(touching, 400);
  EXPECT_GT(clear, 400);
}
