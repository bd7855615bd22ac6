// Whether a sphere can show in the view: the six planes of the frustum the
// projection sets up, seen from the viewer, as a table of spheres just in
// and just out of each, a turned camera, the planes' fallbacks, and NaN or
// infinite input kept in view; the billboards' quads left out only when
// wholly outside one plane, and the billboard pass sending only the rest.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "render/model_draw.h"
#include "render/scene.h"
#include "render/view.h"
#include "render_fixture.h"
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

track_billboard board(float x, float y, float z, uint32_t texture, float height, float aspect) {
  track_billboard b{};
  b.x = x;
  b.y = y;
  b.z = z;
  b.height = height;
  b.aspect = aspect;
  b.texture = texture;
  b.r = b.g = b.b = b.a = 255;
  return b;
}

// A quad (bottom centre x, y, z; height 2, width 2 unless wider) against the
// planes: at depth 10 the sides are x = +-10, the top and bottom y = +-5.
// It is out only when all four corners lie beyond one same plane, so a quad
// whose centre is out but whose near edge is in stays.
TEST_F(SceneCull, BillboardQuadsOutsideOnePlane) {
  struct quad_case {
    const char *what;
    bool turned;
    float x, y, z, height, aspect;
    int out;
  } cases[] = {
      {"ahead", false, 0, 0, -10, 2, 1, 0},
      {"edge just in right", false, 10.9f, 0, -10, 2, 1, 0},
      {"just out right", false, 11.1f, 0, -10, 2, 1, 1},
      {"edge just in left", false, -10.9f, 0, -10, 2, 1, 0},
      {"just out left", false, -11.1f, 0, -10, 2, 1, 1},
      {"bottom just in top", false, 0, 4.9f, -10, 2, 1, 0},
      {"just out top", false, 0, 5.1f, -10, 2, 1, 1},
      {"top just in bottom", false, 0, -6.9f, -10, 2, 1, 0},
      {"just out bottom", false, 0, -7.1f, -10, 2, 1, 1},
      {"before the near plane", false, 0, 0, -0.9f, 0.2f, 1, 1},
      {"just past the near plane", false, 0, 0, -1.1f, 0.2f, 1, 0},
      {"behind", false, 0, 0, 5, 2, 1, 1},
      {"beyond the far plane", false, 0, 0, -1010, 2, 1, 1},
      {"within the far plane", false, 0, 0, -990, 2, 1, 0},
      {"out on both sides: spans the view", false, 0, 0, -10, 2, 30, 0},
      {"corners out of different planes round the view", false, 0, -20, -10, 40, 3, 0},
      {"turned: ahead", true, 110, 5, 50, 2, 1, 0},
      {"turned: edge just in right", true, 110, 5, 60.9f, 2, 1, 0},
      {"turned: just out right", true, 110, 5, 61.1f, 2, 1, 1},
      {"turned: just out left", true, 110, 5, 38.9f, 2, 1, 1},
      {"turned: behind", true, 90, 5, 50, 2, 1, 1},
  };
  for (const quad_case &c : cases) {
    // Columns right, up, back: looking down -z from the origin, or along +x
    // from (100, 5, 50) with the right axis +z.
    const float level[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, turned[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
    const float *R = c.turned ? turned : level;
    for (int k = 0; k < 9; ++k) render_viewer.rotation[k] = R[k];
    const float at[3] = {100, 5, 50};
    for (int k = 0; k < 3; ++k) render_viewer.position[k] = c.turned ? at[k] : 0.0f;
    const float back[3] = {R[2], R[5], R[8]};
    float r[3];
    ASSERT_EQ(scene_billboards_right(back, r), 1);
    EXPECT_EQ(scene_billboards_out_of_view(board(c.x, c.y, c.z, 1, c.height, c.aspect), r), c.out) << c.what;
  }
}

class SceneBillboardsGl : public RenderGl {};

// The pass sends only the quads in view: the count and the texture binds
// are those of the quads drawn, and the picture has them.
TEST_F(SceneBillboardsGl, QuadsOutOfViewAreNotSentOrCounted) {
  track_objects_free();
  track_objects_create();
  GLuint textures[2];
  glGenTextures(2, textures);
  const uint8_t white[4] = {255, 255, 255, 255};
  for (GLuint t : textures) {
    glBindTexture(GL_TEXTURE_2D, t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  }
  // Farthest first (keys lifted by the width, as the particles' are): a
  // wide red quad in the middle, one above the view with the other texture
  // (in front of the green one as seen from above, so the grouping keeps the
  // order), and a small green one nearer in the middle with the first
  // texture. Drawn: red and green in one run, one bind.
  track_billboard list[3] = {board(0, -4, -60, textures[0], 8, 3), board(0, 20, -12, textures[1], 2, 1),
                             board(0, -0.5f, -8, textures[0], 1, 1)};
  list[0].g = list[0].b = 0;
  list[2].r = list[2].b = 0;
  for (const track_billboard &b : list) growable_array_append(&track.billboards, &b);

  velk_frame *f = velk_frame_begin(window);
  ASSERT_NE(f, nullptr);
  render_set_projection(64, 64, 90);  // half-extents 1 and 1
  for (int k = 0; k < 9; ++k) render_viewer.rotation[k] = k % 4 == 0 ? 1.0f : 0.0f;
  for (float &p : render_viewer.position) p = 0.0f;
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  render_stats.texture_changes = 0;
  const float camera[3] = {0, 0, 0};
  scene_billboards_draw(render_viewer.rotation, camera);
  EXPECT_EQ(render_stats.billboards, 2);
  EXPECT_EQ(render_stats.texture_changes, 1);
  uint8_t px[3][4];
  glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px[0]);
  glReadPixels(36, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px[1]);
  glReadPixels(2, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px[2]);
  EXPECT_EQ(px[0][0], 0);
  EXPECT_EQ(px[0][1], 255);  // green over red
  EXPECT_EQ(px[1][0], 255);
  EXPECT_EQ(px[1][1], 0);  // red alone
  EXPECT_EQ(px[2][0], 0);
  EXPECT_EQ(px[2][1], 0);  // as cleared
  velk_frame_end(window);
  glDeleteTextures(2, textures);
  track_objects_free();
  view_reset();
}

// The pass sends its quads from client arrays, or quad by quad without
// vertex arrays: both draw the same pixels (textures the right way round,
// each quad's own colour, blended in the same order) with the same count
// and binds, and the array path leaves no client array on and the current
// colour and texture coordinates as the quad-by-quad path does (the last
// quad drawn, not the last listed, which is out of view).
TEST_F(SceneBillboardsGl, ArraysDrawWhatQuadByQuadDraws) {
  track_objects_free();
  track_objects_create();
  GLuint textures[2];
  glGenTextures(2, textures);
  // Four texels each, none alike, so a corner sent with another's
  // coordinates shows.
  const uint8_t texels[2][16] = {{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128},
                                 {255, 255, 0, 255, 0, 255, 255, 200, 255, 0, 255, 255, 64, 64, 64, 255}};
  for (int t = 0; t < 2; ++t) {
    glBindTexture(GL_TEXTURE_2D, textures[t]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels[t]);
  }
  // Overlapping quads of both textures, farthest first, each its own
  // colour and opacity; the nearest lies far off to the right, out of view.
  // (Keys lifted by the width, as the particles' are.)
  track_billboard list[5] = {board(-1, -2.5f, -8, textures[0], 4, 1), board(0.5f, -2, -6, textures[1], 3, 1),
                             board(0, -1.5f, -4, textures[0], 2, 0.8f), board(-0.5f, -0.5f, -3, textures[1], 1, 1),
                             board(50, 0, -2, textures[0], 1, 1)};
  const uint8_t colours[5][4] = {{255, 255, 255, 255}, {200, 100, 50, 180}, {90, 255, 180, 120},
                                 {255, 60, 200, 200}, {10, 20, 30, 255}};
  for (int k = 0; k < 5; ++k) {
    list[k].r = colours[k][0];
    list[k].g = colours[k][1];
    list[k].b = colours[k][2];
    list[k].a = colours[k][3];
    growable_array_append(&track.billboards, &list[k]);
  }
  struct drawn_frame {
    std::vector<uint8_t> pixels;
    int32_t count = 0, binds = 0;
    GLboolean arrays[3] = {GL_TRUE, GL_TRUE, GL_TRUE};
    float colour[4] = {0, 0, 0, 0}, uv[4] = {-1, -1, -1, -1};
  } frames[2];
  for (int path = 0; path < 2; ++path) {
    model_draw_settings.no_vertex_arrays = path;
    velk_frame *f = velk_frame_begin(window);
    ASSERT_NE(f, nullptr);
    render_set_projection(64, 64, 90);
    for (int k = 0; k < 9; ++k) render_viewer.rotation[k] = k % 4 == 0 ? 1.0f : 0.0f;
    for (float &p : render_viewer.position) p = 0.0f;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor4f(0.5f, 0.5f, 0.5f, 0.5f);
    glTexCoord2f(0.25f, 0.75f);
    render_stats.texture_changes = 0;
    const float camera[3] = {0, 0, 0};
    scene_billboards_draw(render_viewer.rotation, camera);
    drawn_frame &d = frames[path];
    d.count = render_stats.billboards;
    d.binds = render_stats.texture_changes;
    d.arrays[0] = glIsEnabled(GL_VERTEX_ARRAY);
    d.arrays[1] = glIsEnabled(GL_COLOR_ARRAY);
    d.arrays[2] = glIsEnabled(GL_TEXTURE_COORD_ARRAY);
    glGetFloatv(GL_CURRENT_COLOR, d.colour);
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, d.uv);
    d.pixels.assign(64 * 64 * 4, 0);
    glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, d.pixels.data());
    velk_frame_end(window);
  }
  model_draw_settings.no_vertex_arrays = 0;
  EXPECT_EQ(frames[0].count, 4);
  EXPECT_EQ(frames[1].count, 4);
  EXPECT_GE(frames[0].binds, 2);
  EXPECT_EQ(frames[1].binds, frames[0].binds);
  EXPECT_TRUE(frames[0].pixels == frames[1].pixels) << "the two paths draw different pixels";
  int lit = 0;
  for (size_t k = 0; k < frames[0].pixels.size(); k += 4) lit += frames[0].pixels[k] + frames[0].pixels[k + 1] > 0;
  EXPECT_GT(lit, 200);  // the quads show
  for (int path = 0; path < 2; ++path) {
    for (int a = 0; a < 3; ++a) EXPECT_EQ(frames[path].arrays[a], GL_FALSE) << "path " << path << " array " << a;
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(frames[path].colour[c], colours[3][c] / 255.0f, 1e-3f) << path;
    EXPECT_EQ(frames[path].uv[0], 0.0f);
    EXPECT_EQ(frames[path].uv[1], 0.0f);
  }
  glDeleteTextures(2, textures);
  track_objects_free();
  view_reset();
}

}  // namespace
