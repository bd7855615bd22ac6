// Camera arithmetic: the average ground height over a disc, the rider
// view's eye and tilt, the chase camera's weights and rotation (also
// straight overhead), and statues turning to face the camera.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/camera.h"
#include "world/terrain.h"
#include "world/track.h"

namespace {

struct Grid {
  std::vector<float> h;
  terrain_state t{};
  Grid(int32_t n, float cell, float (*height)(int32_t i, int32_t j)) : h((size_t)n * n) {
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = 0; i < n; ++i) h[(size_t)j * n + i] = height(i, j);
    t.heights = h.data();
    t.grid_size = n;
    t.cell_spacing = cell;
  }
};

TEST(CameraGround, PlaneGivesItsHeightForAnyRadius) {
  Grid g(16, 2.0f, [](int32_t, int32_t) { return 7.5f; });
  for (float r : {0.0f, 0.5f, 3.0f, 10.0f, 100.0f}) EXPECT_NEAR(camera_average_ground_height(&g.t, 15.0f, 13.0f, r), 7.5f, 1e-4f) << r;
}

TEST(CameraGround, StepAveragesBetweenItsLevels) {
  // Heights 0 for x < 16 ft, 10 from there on.
  Grid g(32, 1.0f, [](int32_t i, int32_t) { return i < 16 ? 0.0f : 10.0f; });
  const float mid = camera_average_ground_height(&g.t, 15.5f, 16.0f, 4.0f);
  EXPECT_NEAR(mid, 5.0f, 0.6f);
  const float low = camera_average_ground_height(&g.t, 13.0f, 16.0f, 4.0f);
  const float high = camera_average_ground_height(&g.t, 18.0f, 16.0f, 4.0f);
  EXPECT_GT(low, 0.0f);
  EXPECT_LT(low, mid);
  EXPECT_GT(high, mid);
  EXPECT_LT(high, 10.0f);
}

TEST(CameraGround, BeyondTheEdgeRepeatsTheEdge) {
  Grid g(8, 1.0f, [](int32_t i, int32_t j) { return (float)(i + 10 * j); });
  // Far beyond the corner (7, 7) only the corner's height is seen.
  EXPECT_FLOAT_EQ(camera_average_ground_height(&g.t, 500.0f, 500.0f, 10.0f), 77.0f);
  EXPECT_FLOAT_EQ(camera_average_ground_height(&g.t, -500.0f, -500.0f, 10.0f), 0.0f);
  // NaN or huge positions give a height of the grid, not a crash.
  EXPECT_TRUE(std::isfinite(camera_average_ground_height(&g.t, NAN, 1e30f, 10.0f)));
}

TEST(CameraRiderView, EyeAndTilt) {
  float eye[3];
  camera_rider_eye_point(0.0f, eye);
  EXPECT_EQ(eye[0], 0.0f);
  EXPECT_EQ(eye[1], 0.5f);
  EXPECT_EQ(eye[2], -0.4f);
  camera_rider_eye_point(1.0f, eye);
  EXPECT_FLOAT_EQ(eye[1], 1.0583829879760742f);
  EXPECT_FLOAT_EQ(eye[2], -1.1933695077896118f);
  // Identity rotation looks along -z; tilted 40 degrees it looks down.
  float R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  camera_tilt_down(R, 40.0f);
  const float look[3] = {-R[2], -R[5], -R[8]};
  EXPECT_NEAR(look[1], -std::sin(40.0f * 3.14159265f / 180), 1e-6f);
  EXPECT_NEAR(look[2], -std::cos(40.0f * 3.14159265f / 180), 1e-6f);
  EXPECT_NEAR(look[0], 0.0f, 1e-7f);
  float I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  camera_tilt_down(I, 0.0f);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(I[k], (k % 4 == 0) ? 1.0f : 0.0f);
}

TEST(CameraChase, DirectionWeightsBySpeed) {
  const float f[3] = {0, 0, -1};
  struct Case {
    float vx, expect_x, expect_z;
    int32_t rigid;
  } cases[] = {
      {5.0f, 0.0f, -1.0f, 0},    // below 10 ft/s: the heading
      {20.0f, 10.0f, -0.5f, 0},  // w = 0.5: halfway to the velocity
      {30.0f, 30.0f, 0.0f, 0},   // from 30 ft/s: the direction of travel
      {40.0f, 0.0f, -1.0f, 1},   // rigid: always the heading
  };
  for (const Case &c : cases) {
    const float v[3] = {c.vx, 25.0f, 0.0f};  // the vertical part never counts
    float d[3];
    camera_chase_direction(f, v, c.rigid, d);
    EXPECT_NEAR(d[0], c.expect_x, 1e-5f) << c.vx;
    EXPECT_NEAR(d[2], c.expect_z, 1e-5f) << c.vx;
  }
}

TEST(CameraChase, OffsetBehindAndZeroDirection) {
  const float T[3] = {10, 3, 20}, d[3] = {0, 0, -2};
  float C[3];
  camera_chase_offset(T, d, 10.0f, -1.0f, C);
  EXPECT_FLOAT_EQ(C[0], 10.0f);
  EXPECT_FLOAT_EQ(C[2], 30.0f);
  const float zero[3] = {0, 0, 0};
  camera_chase_offset(T, zero, 10.0f, -1.0f, C);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(C[k], T[k]);
}

TEST(CameraChase, LookAtBuildsAnOrthonormalFrameEvenOverhead) {
  struct Case {
    float eye[3], target[3];
  } cases[] = {{{0, 5, 10}, {0, 0, 0}}, {{3, 5, -7}, {1, 1, 1}}, {{0, 9, 0}, {0, 0, 0}}, {{2, 2, 2}, {2, 2, 2}}};
  for (const Case &c : cases) {
    float R[9];
    camera_look_at(c.eye, c.target, R);
    for (float v : R) ASSERT_TRUE(std::isfinite(v));
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) {
        float dot = 0;
        for (int k = 0; k < 3; ++k) dot += R[k * 3 + a] * R[k * 3 + b];
        EXPECT_NEAR(dot, a == b ? 1.0f : 0.0f, 1e-5f);
      }
    EXPECT_EQ(R[1 * 3 + 0], 0.0f);  // the right axis stays horizontal
  }
  // Behind and above the target, the camera looks at it.
  const float eye[3] = {0, 5, 10}, target[3] = {0, 0, 0};
  float R[9];
  camera_look_at(eye, target, R);
  const float look[3] = {-R[2], -R[5], -R[8]};
  const float len = std::sqrt(125.0f);
  EXPECT_NEAR(look[1], -5 / len, 1e-6f);
  EXPECT_NEAR(look[2], -10 / len, 1e-6f);
}

TEST(CameraFace, TurnsBeyondItsDistanceAndKeepsTheLastFacingWithin) {
  track_statue s{};
  s.face_distance = 16.0f;  // angle 4
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) s.orientation[a][b] = a == b ? 1.0f : 0.0f;
  const float far[3] = {20, 0, 0};
  ASSERT_EQ(camera_face_statue(&s, far, 0.0f, 1.0f), 1);
  // The model's z axis points at the camera, y stays up.
  EXPECT_NEAR(s.orientation[0][2], 1.0f, 1e-6f);
  EXPECT_NEAR(s.orientation[2][2], 0.0f, 1e-6f);
  EXPECT_EQ(s.orientation[1][1], 1.0f);
  const float near[3] = {0, 0, 10};
  EXPECT_EQ(camera_face_statue(&s, near, 0.0f, 1.0f), 0);
  EXPECT_NEAR(s.orientation[0][2], 1.0f, 1e-6f);  // still facing +x
  // Straight above: no NaN is stored.
  const float above[3] = {0, 100, 0};
  EXPECT_EQ(camera_face_statue(&s, above, 0.0f, 1.0f), 0);
  for (auto &row : s.orientation)
    for (float v : row) EXPECT_TRUE(std::isfinite(v));
  // An ordinary statue never turns.
  track_statue plain{};
  EXPECT_EQ(camera_face_statue(&plain, far, 0.0f, 1.0f), 0);
}

}  // namespace
