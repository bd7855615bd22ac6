// The one-sided rope between two body points: a contact whose normal is the
// whole difference vector between them, which ODE uses as given (a normal 4
// long pulls otherwise than a unit one).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "sim/contacts.h"
#include "sim/physics_world.h"

namespace {

struct rope_world {
  dBodyID a, b;
  rope_world() {
    physics_world_open();
    dWorldSetGravity(physics_world, 0, 0, 0);
    a = make_body(0);
    b = make_body(4);
  }
  ~rope_world() {
    dJointGroupEmpty(physics_contact_group);
    dBodyDestroy(a);
    dBodyDestroy(b);
    physics_world_close();
  }
  static dBodyID make_body(double x) {
    dBodyID body = dBodyCreate(physics_world);
    dMass m;
    dMassSetSphereTotal(&m, 1, 0.5);
    dBodySetMass(body, &m);
    dBodySetPosition(body, x, 0, 0);
    return body;
  }
  // Speed at which the two bodies approach after one step.
  double step() {
    dWorldStep(physics_world, 1.0 / 128);
    dJointGroupEmpty(physics_contact_group);
    return dBodyGetLinearVel(a)[0] - dBodyGetLinearVel(b)[0];
  }
};

// The same rope made by hand with the normal scaled by `scale`.
void manual_rope(dBodyID a, dBodyID b, double scale) {
  dContact c;
  std::memset(&c, 0, sizeof c);
  c.surface.mode = dContactSoftERP | dContactSoftCFM;
  float cfm = (float)(1.0 / (5000.0 / 128 + 500));
  c.surface.soft_cfm = cfm;
  c.surface.soft_erp = 5000.0 / 128 * cfm;
  c.geom.normal[0] = scale;
  c.geom.depth = 1;
  dJointID j = dJointCreateContact(physics_world, physics_contact_group, &c);
  dJointAttach(j, a, b);
}

// Implicit spring-damper (kp 5000, kd 500) on the reduced mass 0.5 with a
// stretch of 1 ft, starting at rest: the approach speed after one step.
double spring_speed() {
  const double h = 1.0 / 128, m = 0.5, kp = 5000, kd = 500;
  return (h * kp / m) / (1 + h * kd / m + h * h * kp / m);
}

const float origin[3] = {0, 0, 0};

}  // namespace

TEST(RopeJoint, PullsAlongTheWholeDifferenceVector) {
  // Points 4 ft apart on a 3 ft rope: the normal is 4 long, the depth 1.
  double rope, manual;
  {
    rope_world w;
    contact_add_joint(w.a, origin, w.b, origin, 3);
    rope = w.step();
  }
  {
    rope_world w;
    manual_rope(w.a, w.b, 4);
    manual = w.step();
  }
  EXPECT_GT(rope, 0.0);  // it pulls the bodies together
  EXPECT_NEAR(rope, manual, 1e-9);
}

TEST(RopeJoint, OdeTakesTheNormalLengthAsGiven) {
  double unit, scaled;
  {
    rope_world w;
    manual_rope(w.a, w.b, 1);
    unit = w.step();
  }
  {
    rope_world w;
    manual_rope(w.a, w.b, 4);  // the difference vector itself
    scaled = w.step();
  }
  EXPECT_NEAR(unit, spring_speed(), spring_speed() * 0.01);
  // Not the same pull: the length of the normal matters.
  EXPECT_GT(std::fabs(scaled - unit), 0.1 * unit);
}

TEST(RopeJoint, SlackRopeAndOneSided) {
  rope_world w;
  contact_add_joint(w.a, origin, w.b, origin, 4);  // exactly taut: nothing
  contact_add_joint(w.a, origin, w.b, origin, 5);
  EXPECT_EQ(w.step(), 0.0);
  // Moving apart inside the rope length is free; the rope only pulls.
  dBodySetLinearVel(w.a, -1, 0, 0);
  contact_add_joint(w.a, origin, w.b, origin, 5);
  EXPECT_NEAR(w.step(), -1.0, 1e-9);
}
