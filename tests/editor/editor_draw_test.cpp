// The editor's frame by pixels on a 640 x 480 window: the brush outline at
// the brush radius (and the inner one at Radius x Focus), the capsule of a
// locked point, the snap cell, a gradient's handle rings, and the panel's
// darkened strip down the left.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <array>

#include "editor_fixture.h"
#include "platform/velk_window.h"
#include "render/overlay.h"
#include "render/render_install.h"
#include "world/terrain_shading.h"

using namespace editor_fixture;

namespace {

class EditorDraw : public ::testing::Test {
 protected:
  velk_window *window = nullptr;
  void SetUp() override {
    window = velk_gl_window_open("Kestrova test", 640, 480, 24, 8, 24, 0, 0);
    ASSERT_NE(window, nullptr);
    render_install();
    render_gl_start(0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    overlay_set_projection(640, 480, 90, 0.5f, 100);
    glClearColor(0, 0, 0, 1);
    open();
    editor_panel.zoom.value = 0;  // 128 ft over 480 lines: 3.75 pixels a foot
    editor_panel.focus.value = 0.5;
    editor_panel.radius.value = 64;
  }
  void TearDown() override {
    close();
    render_reset();
    if (window) {
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
      velk_gl_window_close(window);
    }
  }
  std::array<int, 3> at(int32_t x, int32_t y) {
    uint8_t p[4] = {0, 0, 0, 0};
    glReadPixels(x, 479 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
  }
  bool white_near(int32_t x, int32_t y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (at(x + dx, y + dy)[0] > 200) return true;
    return false;
  }
  void draw() {
    editor_draw();
    glFinish();
  }
};

}  // namespace

TEST_F(EditorDraw, TheBrushOutlineLiesAtTheRadiusInPixels) {
  widget_pointer = {400, 240};
  draw();
  // Radius 64 pixels, Focus 0.5: outlines at 64 and 32 pixels from the pointer.
  EXPECT_TRUE(white_near(400 + 64, 240));
  EXPECT_TRUE(white_near(400, 240 - 64));
  EXPECT_TRUE(white_near(400 - 32, 240));
  EXPECT_FALSE(white_near(400, 240));
  EXPECT_FALSE(white_near(400 + 48, 240));
  EXPECT_FALSE(white_near(400 + 80, 240));
}

TEST_F(EditorDraw, ALockedPointDrawsACapsule) {
  editor_panel.focus.value = 0;
  float x, z;
  editor_screen_to_world(300, 240, &x, &z);
  editor_state.locked_point[0] = x;
  editor_state.locked_point[1] = z;
  widget_pointer = {500, 240};
  draw();
  // The straight sides run 64 pixels above and below the line between them.
  EXPECT_TRUE(white_near(400, 240 - 64));
  EXPECT_TRUE(white_near(400, 240 + 64));
  EXPECT_TRUE(white_near(500 + 64, 240));
  EXPECT_TRUE(white_near(300 - 64, 240));
  EXPECT_FALSE(white_near(400, 240));
}

TEST_F(EditorDraw, TheSnapCellIsOutlined) {
  editor_state.current_tool = EDITOR_SNAP;
  editor_panel.strength.value = 3;  // 8 ft cells: 30 pixels
  // The pointer over world (69.3, 69.9), in the cell 64..72 on both axes:
  // pixels 320..350 across and 240..270 down.
  widget_pointer = {340, 262};
  draw();
  EXPECT_TRUE(white_near(320, 255));
  EXPECT_TRUE(white_near(350, 255));
  EXPECT_TRUE(white_near(335, 240));
  EXPECT_TRUE(white_near(335, 270));
  EXPECT_FALSE(white_near(335, 255));
}

TEST_F(EditorDraw, GradientHandlesAreRingsAtTheirEnds) {
  editor_state.current_tool = EDITOR_PLACEMENT;
  editor_panel.zoom.value = 2;  // 15 pixels a foot; the overlay unit is 1 ft
  editor_new_gradient();  // from (64, 64) to (114, 64)
  editor_gradient *g = editor_gradient_selected();
  g->x1 = 72;
  widget_pointer = {0, 0};
  draw();
  // The second end at 8 ft right of the centre: 120 pixels; its ring of
  // radius 0.5 ft has a white band 7.5 pixels out, the middle is left dark.
  EXPECT_TRUE(white_near(320 + 120 + 7, 240) || white_near(320 + 120 + 8, 240));
  EXPECT_LT(at(320 + 120, 240 - 3)[0], 100);
  // The line between the ends is drawn.
  EXPECT_TRUE(white_near(320 + 60, 240));
}

TEST_F(EditorDraw, ThePanelDarkensTheLeftStrip) {
  glClearColor(1, 1, 1, 1);
  widget_pointer = {600, 400};
  draw();
  // 21 of 64 units: 157 pixels; a gap between rows shows the half-black background.
  const int inside = at(1, 470)[0], outside = at(300, 470)[0];
  EXPECT_NEAR(inside, 128, 10);
  EXPECT_EQ(outside, 255);
}

TEST_F(EditorDraw, DecalArrowsNearThePointerAndHideDifferent) {
  editor_state.current_tool = EDITOR_DECALS;
  editor_panel.zoom.value = 2;  // 15 pixels a foot, the overlay unit 1 ft
  terrain_state &t = world_terrain;
  growable_array_create(&t.decals, sizeof(terrain_decal), 4);
  for (auto &row : t.decal_grid)
    for (auto &cell : row) growable_array_create(&cell, sizeof(int32_t), 4);
  growable_array_create(&t.decal_scratch_a, sizeof(int32_t), 4);
  growable_array_create(&t.decal_scratch_b, sizeof(int32_t), 4);
  terrain_decal d = {};
  d.x = 64, d.z = 64, d.size = 1, d.aspect = 1, d.cosine = 1, d.texture = 7;
  growable_array_append(&t.decals, &d);
  d.x = 68, d.texture = 8;
  growable_array_append(&t.decals, &d);
  decal_grid_rebuild(&t);
  widget_pointer = {320, 240};
  draw();
  // Each arrow: a ring at the decal and one 4 ft up the screen (angle 0
  // points along -z), its shaft between; the selected (0) is white-banded.
  EXPECT_TRUE(white_near(320, 240 - 60 + 7) || white_near(320, 240 - 60 - 7));
  // The other one's shaft: a grey band with a black middle.
  auto brightest = [&](int32_t x0, int32_t x1, int32_t y) {
    int most = 0;
    for (int32_t x = x0; x <= x1; ++x) most = std::max(most, at(x, y)[0]);
    return most;
  };
  EXPECT_GT(brightest(374, 386, 240 - 30), 100);
  // Hide different: only decals like the selected one.
  editor_panel.hide_different.current = 1;
  draw();
  EXPECT_TRUE(white_near(320, 240 - 60 + 7) || white_near(320, 240 - 60 - 7));
  EXPECT_LT(brightest(374, 386, 240 - 30), 30);
  terrain_decals_free(&t);
}

TEST_F(EditorDraw, EveryToolsFrameDrawsWithoutAGlError) {
  // A gate to label, a statue and a billboard to mark, a gradient to show.
  track_objects_create();
  track_checkpoint gate = {{64, 0, 64}, {1, 0, 0}, 10, 0};
  track.checkpoints = &gate;
  track.checkpoint_count = 1;
  editor_new_gradient();
  for (int32_t tool = 0; tool < EDITOR_TOOLS; ++tool) {
    editor_state.current_tool = tool;
    draw();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "tool " << tool;
  }
  track.checkpoints = nullptr;
  track.checkpoint_count = 0;
  track_objects_free();
}
