// The sky drawn after the terrain, only where the terrain left the depth as
// cleared, gives the same frame as the sky drawn first: the default track
// from cameras looking level, up, down and along the terrain's edge, with
// fog, byte for byte.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <vector>

#include "app/config.h"
#include "app/main_loop.h"
#include "app/options.h"
#include "app/setup.h"
#include "platform/velk_window.h"
#include "race/race_reset.h"
#include "render/camera.h"
#include "render/ground_draw.h"
#include "render/rabbithill_gl_fixture.h"
#include "render/render_install.h"
#include "render/scene.h"
#include "render/screen.h"
#include "render/shader.h"
#include "render/view.h"
#include "world/terrain.h"
#include "world/track.h"

using namespace rabbithill_fixture;

namespace {

constexpr int32_t W = 320, H = 240;

// The fixture opens its window with velk_gl_window_open, so these tests
// take their turn at the display.
class FrameSky : public rabbithill_gl_fixture::RabbithillWindow {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(open_race_window(W, H, 0, 16));
    config_reset();
    setup_reset();
    view_window_width = W;
    view_window_height = H;
    race_reset(nullptr, 0, 0, 0, 1000, 0);
  }
  void TearDown() override {
    scene_settings.sky_first = 0;
    close_race_window();
  }
  // One scene from eye toward target, over a colour that neither the sky
  // nor the terrain has (bottom row first).
  std::vector<uint8_t> draw(const float eye[3], const float target[3], int sky_first) {
    std::vector<uint8_t> rgb((size_t)W * H * 3);
    velk_frame *f = velk_frame_begin(window);
    EXPECT_NE(f, nullptr);
    if (!f) return rgb;
    glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    float R[9];
    camera_look_at(eye, target, R);
    scene_settings.sky_first = sky_first;
    render_scene(eye, R, 90.0f, -1);
    screen_read_rgb(W, H, rgb.data());
    velk_frame_end(window);
    return rgb;
  }
};

TEST_F(FrameSky, TheSkyAfterTheTerrainDrawsTheSameFrame) {
  ASSERT_GT(track.fog_density, 0.0f);  // the fog is switched round the late sky
  const terrain_state &t = world_terrain;
  const float side = (float)(t.grid_size - 1) * t.cell_spacing, mid = side / 2;
  const float ground = t.heights[(size_t)(t.grid_size / 2) * t.grid_size + t.grid_size / 2];
  struct view {
    const char *what;
    float eye[3], target[3];
    bool sky;  // some of the frame is sky
  } views[] = {
      {"level", {mid, ground + 6, mid}, {mid + 100, ground + 6, mid - 40}, true},
      {"up", {mid, ground + 6, mid}, {mid + 100, ground + 80, mid}, true},
      {"down", {mid, ground + 40, mid}, {mid + 10, ground, mid + 5}, false},
      {"over the edge", {side - 30, t.max_height + 30, 30}, {side + 500, t.max_height, -500}, true},
      {"high above", {mid, t.max_height + 900, mid}, {side, ground, side}, true},
  };
  GLint bits = 0;
  for (const view &v : views) {
    // The terrain's textures are kept up a piece a frame: a few frames to
    // build them here, then the two frames compared without the upkeep.
    for (int k = 0; k < 24; ++k) draw(v.eye, v.target, 1);
    const scene_ground_hooks_record hooks = scene_ground_hooks;
    scene_ground_hooks.update_textures = [] {};
    const std::vector<uint8_t> first = draw(v.eye, v.target, 1), late = draw(v.eye, v.target, 0);
    EXPECT_EQ(draw(v.eye, v.target, 1), first) << v.what << ": the frame is not repeatable";
    scene_ground_hooks = hooks;
    glGetIntegerv(GL_DEPTH_BITS, &bits);
    double n, f;
    view_planes(&n, &f);
    const float lo[3] = {0, t.min_height, 0}, hi[3] = {side, t.max_height, side};
    // Every view here lets the sky wait for the terrain: the depth bound and
    // the scene's other conditions hold, so the second frame really drew the
    // sky late (else the two frames would be the same frame twice).
    EXPECT_EQ(scene_depth_below_clear(v.eye, lo, hi, n, f, bits), 1) << v.what;
    EXPECT_TRUE(scene_ground_hooks.draw == ground_draw_scene && ground_draw_ready(&t)) << v.what;
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING)) << v.what;
    EXPECT_EQ(shader_state.current_slot, SHADER_NONE) << v.what;
    size_t differing = 0, sky = 0;
    for (size_t k = 0; k < first.size(); k += 3) {
      if (first[k] != late[k] || first[k + 1] != late[k + 1] || first[k + 2] != late[k + 2]) ++differing;
      if (first[k + 2] > first[k] + 40 && first[k + 2] > 150) ++sky;
    }
    EXPECT_EQ(differing, 0u) << v.what;
    if (v.sky) EXPECT_GT(sky, first.size() / 3 / 20) << v.what;
    else EXPECT_EQ(sky, 0u) << v.what;
  }
}

TEST(SceneDepthBelowClear, TheFarthestCornerAgainstTheBuffersSteps) {
  const float lo[3] = {0, 11, 0}, hi[3] = {2048, 70, 2048};
  struct row {
    float camera[3];
    double near_plane, far_plane;
    int32_t bits;
    int expected;
  } rows[] = {
      {{1024, 50, 1024}, 0.25, 6000, 24, 1},    // the middle: 1.3e-4 from the cleared depth
      {{1024, 50, 1024}, 0.25, 6000, 16, 1},    // still four 16-bit steps away
      {{0, 50, 0}, 0.25, 6000, 24, 1},          // a corner: 4.5e-5 away
      {{0, 50, 0}, 0.25, 6000, 16, 0},          // under four 16-bit steps
      {{0, 50, 0}, 0.25, 6000, 32, 1},
      {{0, 50, 0}, 0.25, 2900, 24, 0},          // the far corner just inside the far plane
      {{0, 50, 0}, 0.25, 2800, 24, 0},          // beyond it
      {{-5000, 50, 0}, 0.25, 6000, 24, 0},      // far outside the box
      {{1024, 50, 1024}, 0.0, 6000, 24, 0},     // no near plane
      {{1024, 50, 1024}, 10.0, 5.0, 24, 0},     // planes out of order
      {{1024, 50, 1024}, 0.25, 6000, 0, 0},     // no depth buffer
      {{NAN, 50, 1024}, 0.25, 6000, 24, 0},
      {{1024, INFINITY, 1024}, 0.25, 6000, 24, 0},
  };
  for (const row &r : rows)
    EXPECT_EQ(scene_depth_below_clear(r.camera, lo, hi, r.near_plane, r.far_plane, r.bits), r.expected)
        << r.camera[0] << " " << r.camera[1] << " " << r.near_plane << " " << r.far_plane << " " << r.bits;
  // A box round the camera so small that its corners lie within the near plane.
  const float tiny_lo[3] = {0, 0, 0}, tiny_hi[3] = {0.1f, 0.1f, 0.1f}, inside[3] = {0.05f, 0.05f, 0.05f};
  EXPECT_EQ(scene_depth_below_clear(inside, tiny_lo, tiny_hi, 0.25, 6000, 24), 1);
}

}  // namespace
