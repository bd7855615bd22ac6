// Lean angle of a body and the horizontal velocity push.
#include <gtest/gtest.h>

#include <ode/ode.h>

#include <cmath>

#include "sim/pose.h"

namespace {

struct ode_world {
  dWorldID world;
  ode_world() {
    dInitODE();
    world = dWorldCreate();
  }
  ~ode_world() {
    dWorldDestroy(world);
    dCloseODE();
  }
};

}  // namespace

TEST(Pose, LeanAngleUprightLeftAndRight) {
  ode_world w;
  dBodyID b = dBodyCreate(w.world);
  struct {
    double axis[3], angle;
    float lean;
  } cases[] = {
      {{0, 0, 1}, 0, 0},
      // Turning about the rear (+z) axis by a positive angle tips the up
      // axis toward -x, the bike's left.
      {{0, 0, 1}, M_PI / 6, (float)(M_PI / 6)},
      {{0, 0, 1}, -M_PI / 6, (float)(-M_PI / 6)},
      {{0, 1, 0}, 1.0, 0},  // heading alone is no lean
  };
  for (const auto &c : cases) {
    dMatrix3 R;
    dRFromAxisAndAngle(R, c.axis[0], c.axis[1], c.axis[2], c.angle);
    dBodySetRotation(b, R);
    EXPECT_NEAR(pose_lean_angle(b), c.lean, 1e-6f) << c.angle;
  }
  // Lean measured about the heading: turned 90 degrees and rolled right.
  dMatrix3 yaw, roll, R;
  dRFromAxisAndAngle(yaw, 0, 1, 0, M_PI / 2);
  dRFromAxisAndAngle(roll, 0, 0, 1, -0.3);
  dMultiply0(R, yaw, roll, 3, 3, 3);
  dBodySetRotation(b, R);
  EXPECT_NEAR(pose_lean_angle(b), -0.3f, 1e-6f);
}

TEST(Pose, SteerVelocityPush) {
  ode_world w;
  dBodyID b = dBodyCreate(w.world);
  const float zero[3] = {0, 0, 0};
  dBodySetLinearVel(b, 0.2, 0, 0);
  pose_steer_velocity(b, 100, zero);
  const dReal *f = dBodyGetForce(b);
  EXPECT_EQ(f[0], 0);
  dBodySetLinearVel(b, 3, 4, 0);
  pose_steer_velocity(b, 100, zero);
  EXPECT_NEAR(f[0], -60, 1e-4);
  EXPECT_EQ(f[1], 0);
  EXPECT_EQ(f[2], 0);
  // Toward a target: error (0, 0, 1) at 1 ft/s gives 0.6 of the force.
  dBodySetForce(b, 0, 0, 0);
  const float target[3] = {0, 0, -1};
  dBodySetLinearVel(b, 0, 0, 0);
  pose_steer_velocity(b, 1000, target);
  EXPECT_NEAR(f[2], -600, 1e-3);
}
