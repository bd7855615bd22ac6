// Whether a sphere can show in the view: the six planes of the frustum the
// projection sets up, seen from the viewer, as a table of spheres just in
// and just out of each, a turned camera, the planes' fallbacks, and NaN or
// infinite input kept in view.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "render/scene.h"
#include "render/view.h"
#include "world/track.h"

namespace {

class SceneCull : public ::testing::Test {
 protected:
  void SetUp() override {
    view_reset();
    view_half_width = 1.0f;  // 90 degrees across
    view_half_height = 0.5f;
    track.lighting.near_plane = 1.0f;
    track.lighting.far_plane = 1000.0f;
  }
  void TearDown() override { view_reset(); }
};

TEST_F(SceneCull, SpheresAgainstEachPlane) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // The identity camera at the origin looks along -z; a side plane at depth
  // d is x = d (half-width 1), a sphere's distance from it (x - d) / sqrt 2.
  const float s2 = std::sqrt(2.0f), s5 = std::sqrt(1.25f);
  struct sphere_case {
    float x, y, z, r;
    int in;
  } cases[] = {
      {0, 0, -10, 1, 1},                  // straight ahead
      {0, 0, 10, 1, 0},                   // behind
      {0, 0, 0, 0.9f, 0},                 // round the eye, short of the near plane
      {0, 0, 0, 1.5f, 1},                 // round the eye, through the near plane
      {10 + 2 * s2 + 0.1f, 0, -10, 2, 0},  // beyond the right plane
      {10 + 2 * s2 - 0.1f, 0, -10, 2, 1},  // just reaching it
      {-10 - 2 * s2 - 0.1f, 0, -10, 2, 0},  // left
      {-10 - 2 * s2 + 0.1f, 0, -10, 2, 1},
      {0, 5 + 2 * s5 + 0.1f, -10, 2, 0},  // above (half-height 0.5)
      {0, 5 + 2 * s5 - 0.1f, -10, 2, 1},
      {0, -5 - 2 * s5 - 0.1f, -10, 2, 0},  // below
      {0, -5 - 2 * s5 + 0.1f, -10, 2, 1},
      {0, 0, -1002, 1.9f, 0},             // beyond the far plane
      {0, 0, -1001.5f, 1.9f, 1},          // reaching back through it
      {nan, 0, -10, 1, 1},                // NaN: drawn as before
      {0, 0, 10, nan, 1},
      {0, 0, 10, inf, 1},                 // everywhere
  };
  for (const sphere_case &c : cases) {
    const float centre[3] = {c.x, c.y, c.z};
    EXPECT_EQ(scene_sphere_in_view(centre, c.r), c.in) << c.x << " " << c.y << " " << c.z << " r " << c.r;
  }
}

TEST_F(SceneCull, TheViewerIsPlacedAndTurned) {
  // At (100, 5, 100), turned to look along -x: the back axis is +x, the
  // right axis -z (columns right, up, back).
  const float R[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
  for (int k = 0; k < 9; ++k) render_viewer.rotation[k] = R[k];
  render_viewer.position[0] = 100;
  render_viewer.position[1] = 5;
  render_viewer.position[2] = 100;
  const float ahead[3] = {80, 5, 100}, behind[3] = {120, 5, 100}, right[3] = {90, 5, 85}, left_out[3] = {90, 5, 115};
  EXPECT_EQ(scene_sphere_in_view(ahead, 1), 1);
  EXPECT_EQ(scene_sphere_in_view(behind, 1), 0);
  EXPECT_EQ(scene_sphere_in_view(right, 1), 0);     // 15 ft right at depth 10
  EXPECT_EQ(scene_sphere_in_view(right, 4), 1);     // reaching 5/sqrt 2 back in
  EXPECT_EQ(scene_sphere_in_view(left_out, 1), 0);  // 15 ft left
}

TEST_F(SceneCull, UnusablePlanesFallBackAsTheProjectionDoes) {
  // Near 0 and far below it: near 1, far near + 10000.
  track.lighting.near_plane = 0.0f;
  track.lighting.far_plane = -5.0f;
  double n = 0, f = 0;
  view_planes(&n, &f);
  EXPECT_EQ(n, 1.0);
  EXPECT_EQ(f, 10001.0);
  const float close[3] = {0, 0, -0.5f}, far_in[3] = {0, 0, -9999}, far_out[3] = {0, 0, -10003};
  EXPECT_EQ(scene_sphere_in_view(close, 0.25f), 0);
  EXPECT_EQ(scene_sphere_in_view(far_in, 1), 1);
  EXPECT_EQ(scene_sphere_in_view(far_out, 1), 0);
}

}  // namespace
