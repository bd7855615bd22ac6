// The editor's view over the default track by its pixels: the terrain fills
// the field's square and nothing outside it, its detail follows the pointer
// (the viewer fields, nothing culled), the texture level is only lowered for
// the terrain's own drawing, and the statues show over the ground.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <vector>

#include "app/main_loop.h"
#include "editor/editor.h"
#include "editor/editor_install.h"
#include "platform/velk_window.h"
#include "render/rabbithill_gl_fixture.h"
#include "render/render_install.h"
#include "world/terrain.h"
#include "world/track_load.h"

using namespace rabbithill_fixture;
using namespace rabbithill_gl_fixture;

namespace {

const int32_t W = 640, H = 480;

struct frame {
  std::vector<uint8_t> rgb = std::vector<uint8_t>(W * H * 3);
  // Window pixel (x, y), y down from the top.
  const uint8_t *at(int32_t x, int32_t y) const { return &rgb[((H - 1 - y) * W + x) * 3]; }
  bool magenta(int32_t x, int32_t y) const {
    const uint8_t *p = at(x, y);
    return p[0] == 255 && p[1] == 0 && p[2] == 255;
  }
};

frame draw() {
  frame f;
  glClearColor(1, 0, 1, 1);
  editor_draw();
  glFinish();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, f.rgb.data());
  return f;
}

}  // namespace

TEST(EditorDrawTerrain, TheDefaultTrackIsDrawnInTheEditorView) {
  velk_window *window = velk_gl_window_open("Kestrova test", W, H, 24, 8, 24, 0, 0);
  ASSERT_NE(window, nullptr);
  {
    rabbithill_on_gl scope;
    editor_install();
    track_load_settings.editor_enabled = 1;
    ASSERT_TRUE(rabbithill_load_composited());
    terrain_state *t = &world_terrain;
    main_loop.drawable_width = W;
    main_loop.drawable_height = H;
    editor_open(nullptr, t);
    // Zoom -1: the field's square spans the middle half of the window's
    // height, 240 x 240 pixels around the centre, right of the panel.
    editor_panel.zoom.value = -1;
    editor_state.current_tool = EDITOR_PLACEMENT;  // no overlay without gradients
    widget_pointer = {500, 100};
    t->min_texture_level = 2;
    const frame f = draw();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Ground everywhere inside the square (a margin for the edges), the
    // clear colour outside it.
    int32_t ground = 0, inside = 0;
    for (int32_t y = 125; y < 355; y += 5)
      for (int32_t x = 205; x < 435; x += 5) {
        ++inside;
        ground += !f.magenta(x, y);
      }
    EXPECT_EQ(ground, inside);
    for (int32_t y = 0; y < H; y += 7) {
      EXPECT_TRUE(f.magenta(W - 1 - y / 7, y)) << y;  // right of the field
      if (y < 115 || y > 365) {
        EXPECT_TRUE(f.magenta(320, y)) << y;
      }
    }
    // Not a flat fill: the composited tiles and their shading vary.
    int32_t distinct = 0;
    for (int32_t x = 206; x < 435; x += 4) distinct += f.at(x, 240)[1] != f.at(205, 240)[1];
    EXPECT_GT(distinct, 10);
    EXPECT_GT(t->ground_polygons, 0);
    // The viewer is the cursor point, nothing culled; the level is back.
    float px, pz;
    editor_screen_to_world(500, 100, &px, &pz);
    EXPECT_FLOAT_EQ(t->viewer_state[0], px);
    EXPECT_FLOAT_EQ(t->viewer_state[2], pz);
    for (int k = 3; k < 6; ++k) EXPECT_EQ(t->viewer_state[k], 0.0f);
    EXPECT_EQ(t->min_texture_level, 2);

    // The statues: close up on the first one, its frame differs from the
    // same frame with the statue list hidden.
    ASSERT_GT(track.statues.count, 0);
    const track_statue &s = growable_array_items<track_statue>(&track.statues)[0];
    ASSERT_NE(s.model, nullptr);
    editor_panel.zoom.value = 4;  // a 16th of the field over the window's height
    editor_state.view_centre[0] = s.x;
    editor_state.view_centre[1] = s.z;
    const frame with = draw();
    const int32_t count = track.statues.count;
    track.statues.count = 0;
    const frame without = draw();
    track.statues.count = count;
    int32_t changed = 0;
    for (int32_t y = H / 2 - 60; y < H / 2 + 60; ++y)
      for (int32_t x = W / 2 - 60; x < W / 2 + 60; ++x)
        for (int c = 0; c < 3; ++c) changed += with.at(x, y)[c] != without.at(x, y)[c] ? 1 : 0;
    EXPECT_GT(changed, 50);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    editor_close();
    track_unload();
  }
  render_reset();
  velk_gl_window_close(window);
}
