// The rider's drawable skeleton: two-bone IK (with the reach clamp at
// 0.95 (a + b) and the cases with no bend), the limbs of a rider sitting on
// a standing bike (bone lengths kept, frames orthonormal and right-handed,
// the torso bone between hips and shoulders), the head looking ahead and
// down less steeply at speed, and the reach tilt about the left hip.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "render/pose.h"
#include "sim/ride_fixture.h"
#include "sim/terrain_fixture.h"

namespace {

float distance(const float a[3], const float b[3]) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

TEST(RiderPose, TwoBoneIk) {
  const float root[3] = {1, 2, 3}, pole[3] = {1, 0, 5};
  const float a = 0.9f, b = 1.15f;
  struct {
    float target[3];
    const char *what;
  } cases[] = {{{1, 2, 1.5f}, "reachable"},      {{1, 2, -10}, "too far: clamped"}, {{1.1f, 2.2f, 2.9f}, "too near"},
               {{1, 2, 3}, "on the root"}};
  for (const auto &c : cases) {
    float joint[3];
    pose_two_bone_ik(joint, root, a, c.target, b, pole);
    for (float v : joint) ASSERT_TRUE(std::isfinite(v)) << c.what;
    EXPECT_NEAR(distance(joint, root), a, 1e-4f) << c.what;
  }
  // Reachable: both bones keep their lengths and the joint bends toward the
  // pole (here +z from the root-target line, and down).
  float joint[3];
  pose_two_bone_ik(joint, root, a, cases[0].target, b, pole);
  EXPECT_NEAR(distance(joint, cases[0].target), b, 1e-4f);
  EXPECT_LT(joint[1], root[1]);
  // Beyond 0.95 (a + b) the joint is the one for a target at exactly that
  // distance along the same line.
  const float reach = 0.95f * (a + b);
  const float clamped[3] = {1, 2, 3 - reach};
  float far_joint[3], at_reach[3];
  pose_two_bone_ik(far_joint, root, a, cases[1].target, b, pole);
  pose_two_bone_ik(at_reach, root, a, clamped, b, pole);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(far_joint[k], at_reach[k], 1e-5f);
  EXPECT_NEAR(distance(far_joint, clamped), b, 1e-4f);
  // A target on the root: the chain hangs straight down.
  pose_two_bone_ik(joint, root, a, cases[3].target, b, pole);
  EXPECT_NEAR(joint[1], root[1] - a, 1e-5f);
  // The joint may be written over the pole.
  float shared[3] = {pole[0], pole[1], pole[2]};
  pose_two_bone_ik(shared, root, a, cases[0].target, b, shared);
  pose_two_bone_ik(joint, root, a, cases[0].target, b, pole);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(shared[k], joint[k]);
}

struct seated {
  terrain_fixture ground{2.0f, [](float, float) { return 10.0f; }};
  ride_scene scene;
  rider *r = scene.add(256, 256, 0);
  pose_view view;
  seated() { pose_view_read(r, &view); }
};

float dot3(const float *a, const float *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// u0, u1, u2 unit, at right angles, and u0 x u1 = u2.
void expect_frame(const float f[9], const char *what) {
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(dot3(f + 3 * i, f + 3 * i), 1.0f, 1e-4f) << what;
    for (int j = i + 1; j < 3; ++j) EXPECT_NEAR(dot3(f + 3 * i, f + 3 * j), 0.0f, 1e-4f) << what;
  }
  const float c[3] = {f[1] * f[5] - f[2] * f[4], f[2] * f[3] - f[0] * f[5], f[0] * f[4] - f[1] * f[3]};
  EXPECT_GT(dot3(c, f + 6), 0.999f) << what;
}

TEST(RiderPose, SeatedRiderKeepsItsBoneLengthsOnGripsAndPegs) {
  seated s;
  const bike_info &b = s.r->bike;
  float points[POSE_BONES][3], frames[POSE_BONES][9];
  pose_skeleton(&s.view, points, frames);
  for (int side = 0; side < 2; ++side) {
    float grip[3], peg[3], shoulder[3], hip[3];
    pose_body_point(&s.view.bodies[body_steering], b.grips[side], grip);
    pose_body_point(&s.view.bodies[body_frame], b.pegs[side], peg);
    pose_body_point(&s.view.bodies[body_rider], b.shoulders[side], shoulder);
    pose_body_point(&s.view.bodies[body_rider], b.hips[side], hip);
    EXPECT_NEAR(distance(points[2 + side], shoulder), 0, 1e-5f);
    EXPECT_NEAR(distance(points[6 + side], hip), 0, 1e-5f);
    EXPECT_NEAR(distance(points[side], shoulder), 0.9f, 1e-3f);   // upper arm a
    EXPECT_NEAR(distance(points[side], grip), 1.15f, 1e-3f);      // forearm b
    EXPECT_NEAR(distance(points[4 + side], hip), 1.328f, 1e-3f);  // thigh c
    EXPECT_NEAR(distance(points[4 + side], peg), 1.701f, 1e-3f);  // shin d, foot on the peg
    // Elbows hang out and below the shoulders; knees come forward of the hips.
    EXPECT_LT(points[side][1], shoulder[1]);
    EXPECT_GT(std::fabs(points[side][0] - 256), std::fabs(shoulder[0] - 256));
    EXPECT_LT(points[4 + side][2], hip[2]);
    // Each limb's frame carries its rest axis along the bone: forearm and
    // upper arm along x (from the hand toward the shoulder on the left, the
    // other way on the right), thigh and shin along y (up the leg).
    const float sign = side == 0 ? 1.0f : -1.0f;
    float d[3];
    for (int k = 0; k < 3; ++k) d[k] = sign * (points[side][k] - grip[k]) / 1.15f;
    EXPECT_GT(dot3(d, frames[side]), 0.999f);
    for (int k = 0; k < 3; ++k) d[k] = (hip[k] - points[4 + side][k]) / 1.328f;
    EXPECT_GT(dot3(d, frames[6 + side] + 3), 0.999f);
  }
  for (int k = 0; k < POSE_BONES; ++k) expect_frame(frames[k], "bone");
  // The torso: at the hip centre, u0 the body's right, u1 toward the shoulders.
  const float hip_centre[3] = {0, b.hips[0][1], b.hips[0][2]};
  float hc[3];
  pose_body_point(&s.view.bodies[body_rider], hip_centre, hc);
  EXPECT_NEAR(distance(points[8], hc), 0, 1e-5f);
  EXPECT_NEAR(frames[8][0], 1, 1e-5f);
  EXPECT_GT(frames[8][4], 0.5f);
}

TEST(RiderPose, HeadLooksAheadAndDownLessSteeplyAtSpeed) {
  seated s;
  float position[3], slow[9], fast[9];
  pose_head(&s.view, position, slow);
  float head[3];
  pose_body_point(&s.view.bodies[body_rider], pose_head_point, head);
  EXPECT_NEAR(distance(position, head), 0, 1e-5f);
  expect_frame(slow, "head at rest");
  // The rear axis (third column) points back and up: the face looks ahead
  // and down.
  EXPECT_GT(slow[5], 0.1f);
  EXPECT_GT(slow[8], 0.3f);
  for (int k = 0; k < 3; ++k) s.view.bodies[body_rider].velocity[k] = 0;
  s.view.bodies[body_rider].velocity[2] = -40;  // riding forward (-z) at 40 ft/s
  pose_head(&s.view, position, fast);
  expect_frame(fast, "head at speed");
  EXPECT_LT(fast[5], slow[5]);
}

TEST(RiderPose, ReachTiltTurnsTheDrawnBodyBackAboutTheLeftHip) {
  seated s;
  const bike_info &b = s.r->bike;
  // Moves the drawn body along the line from the chest to the bar centre
  // until the chest is `gap` from it.
  auto chest_to_bar = [&](pose_view *view, float gap) {
    const float chest_local[3] = {0, b.shoulders[0][1], b.shoulders[0][2]},
                bar_local[3] = {0, b.grips[0][1], b.grips[0][2]};
    float chest[3], bar[3];
    pose_body_point(&view->bodies[body_rider], chest_local, chest);
    pose_body_point(&view->bodies[body_steering], bar_local, bar);
    const float now = distance(chest, bar);
    for (int k = 0; k < 3; ++k) view->bodies[body_rider].position[k] += (bar[k] - chest[k]) * (now - gap) / now;
  };
  // No tilt with the chest more than 1.25 ft from the bar.
  pose_view away = s.view;
  chest_to_bar(&away, 1.3f);
  const pose_view kept = away;
  EXPECT_EQ(pose_view_tilt(&away), 0.0f);
  EXPECT_EQ(std::memcmp(&away, &kept, sizeof away), 0);
  // The chest 0.5 ft from the bar centre.
  chest_to_bar(&s.view, 0.5f);
  float hip_before[3], up_before[3];
  pose_body_point(&s.view.bodies[body_rider], b.hips[0], hip_before);
  for (int k = 0; k < 3; ++k) up_before[k] = s.view.bodies[body_rider].rotation[3 * k + 1];
  EXPECT_NEAR(pose_view_tilt(&s.view), 0.75f, 1e-4f);
  float hip_after[3], up_after[3];
  pose_body_point(&s.view.bodies[body_rider], b.hips[0], hip_after);
  for (int k = 0; k < 3; ++k) up_after[k] = s.view.bodies[body_rider].rotation[3 * k + 1];
  EXPECT_NEAR(distance(hip_before, hip_after), 0, 1e-5f);
  EXPECT_NEAR(std::acos(dot3(up_before, up_after)), std::atan(0.375f * 0.75f), 1e-3f);
  // Tilted back: the up axis leans toward the body's rear (+z at rest).
  EXPECT_GT(up_after[2], up_before[2]);
}

}  // namespace
