// The projection's extents: a wide window keeps the vertical extent of a
// 4:3 view, a narrower one keeps the horizontal field of view; and what
// render_set_projection leaves in GL.
#include <gtest/gtest.h>

#include <cmath>

#include "render/view.h"
#include "render_fixture.h"
#include "world/track.h"

TEST(ViewExtents, TableOfWindows) {
  const float t110 = std::tan(55.0f * 3.14159265f / 180.0f), t90 = 1.0f;
  struct Case {
    float w, h, fov, hw, hh;
  } cases[] = {
      {640, 480, 110, t110, 0.75f * t110},
      {1280, 720, 110, 0.75f * t110 * 1280 / 720, 0.75f * t110},
      {1280, 1024, 110, t110, t110 * 1024 / 1280},
      {800, 800, 90, t90, t90},
      {1920, 480, 90, 0.75f * 4.0f, 0.75f},
  };
  for (const Case &c : cases) {
    float hw = 0, hh = 0;
    view_extents(c.w, c.h, c.fov, &hw, &hh);
    EXPECT_NEAR(hw, c.hw, 1e-5f) << c.w << "x" << c.h;
    EXPECT_NEAR(hh, c.hh, 1e-5f) << c.w << "x" << c.h;
  }
}

TEST(ViewExtents, NoWindowGivesFiniteExtents) {
  float hw = 0, hh = 0;
  view_extents(0, 0, 90, &hw, &hh);
  EXPECT_TRUE(std::isfinite(hw) && std::isfinite(hh));
  EXPECT_GT(hh, 0.0f);
}

class ViewGl : public RenderGl {};

TEST_F(ViewGl, ProjectionSetsViewportFrustumAndIdentityModelView) {
  track.lighting.near_plane = 2.0f;
  track.lighting.far_plane = 1000.0f;
  render_set_projection(64, 48, 90);
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  EXPECT_EQ(vp[2], 64);
  EXPECT_EQ(vp[3], 48);
  EXPECT_NEAR(view_half_width, 1.0f, 1e-6f);
  EXPECT_NEAR(view_half_height, 0.75f, 1e-6f);
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  float m[16], p[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], (i % 5 == 0) ? 1.0f : 0.0f);
  glGetFloatv(GL_PROJECTION_MATRIX, p);
  // A frustum with l = -n hw, r = n hw: p[0] = 2n / (r - l) = 1 / hw.
  EXPECT_NEAR(p[0], 1.0f / view_half_width, 1e-5f);
  EXPECT_NEAR(p[5], 1.0f / view_half_height, 1e-5f);
  // p[10] = -(f + n) / (f - n)
  EXPECT_NEAR(p[10], -1002.0f / 998.0f, 1e-5f);
}

// Points wholly outside one plane of the view (1) or not (0), for a camera
// looking down -z from the origin and for one turned to look along +x from
// elsewhere; a set of points is out only when all lie outside the same plane.
TEST(ViewCull, PointsOutsideOnePlaneOfTheView) {
  track.lighting.near_plane = 1.0f;
  track.lighting.far_plane = 1000.0f;
  view_half_width = 1.0f;
  view_half_height = 0.75f;
  const float nan = std::nanf("");
  struct Case {
    const char *what;
    bool turned;
    int32_t count;
    float p[2][3];
    int out;
  } cases[] = {
      {"ahead", false, 1, {{0, 0, -10}}, 0},
      {"just in right", false, 1, {{9.9f, 0, -10}}, 0},
      {"just out right", false, 1, {{10.1f, 0, -10}}, 1},
      {"just out left", false, 1, {{-10.1f, 0, -10}}, 1},
      {"just in top", false, 1, {{0, 7.45f, -10}}, 0},
      {"just out top", false, 1, {{0, 7.55f, -10}}, 1},
      {"just out bottom", false, 1, {{0, -7.55f, -10}}, 1},
      {"before the near plane", false, 1, {{0, 0, -0.9f}}, 1},
      {"just past the near plane", false, 1, {{0, 0, -1.01f}}, 0},
      {"behind", false, 1, {{0, 0, 5}}, 1},
      {"beyond the far plane", false, 1, {{0, 0, -1010}}, 1},
      {"within the far plane", false, 1, {{0, 0, -990}}, 0},
      {"out on both sides: spans the view", false, 2, {{10.5f, 0, -10}, {-10.5f, 0, -10}}, 0},
      {"out right and top: may cross the corner", false, 2, {{10.5f, 0, -10}, {0, 7.6f, -10}}, 0},
      {"both out right", false, 2, {{10.5f, 0, -10}, {12, 3, -10}}, 1},
      {"NaN", false, 1, {{nan, 0, -10}}, 0},
      {"turned: ahead", true, 1, {{110, 5, 50}}, 0},
      {"turned: out right", true, 1, {{110, 5, 60.5f}}, 1},
      {"turned: in left", true, 1, {{110, 5, 40.5f}}, 0},
      {"turned: behind", true, 1, {{90, 5, 50}}, 1},
  };
  for (const Case &c : cases) {
    // Columns right, up, back: looking down -z, or along +x (right +z).
    const float level[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, turned[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
    const float *R = c.turned ? turned : level;
    for (int k = 0; k < 9; ++k) render_viewer.rotation[k] = R[k];
    const float at[3] = {100, 5, 50}, origin[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) render_viewer.position[k] = c.turned ? at[k] : origin[k];
    EXPECT_EQ(view_points_out_of_view(c.p, c.count), c.out) << c.what;
  }
  view_reset();
  track.lighting = track_lighting{};
}
