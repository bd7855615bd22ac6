// The console drawn with the real fonts at 640x480: the window darkened to
// a quarter, the newest message on the bottom row, the scroll-back marker
// in its place once scrolled, and the input field below the rows.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>

#include "app/config.h"
#include "app/console.h"
#include "app/main_loop.h"
#include "app/menu.h"
#include "app/menu_draw.h"
#include "app/shell_picture.h"
#include "core/message_log.h"
#include "core/vfs.h"
#include "render/font.h"
#include "support/kv_test.h"

namespace {

class ConsolePicture : public ShellPictureGl {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(open_with_fonts(640, 480));
    config_reset();
    menu_reset();
    console_reset();
    main_loop.menu_screen = MENU_CONSOLE;
  }
  void draw(float r, float g, float b) {
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    menu_draw_frame(width, height);
    glFinish();
  }
  // The brightest red value in a box of pixels (rows from the top).
  int brightest(int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    int best = 0;
    for (int32_t y = y0; y < y1; y++)
      for (int32_t x = x0; x < x1; x++) best = std::max(best, grey(x, y));
    return best;
  }
};

TEST_F(ConsolePicture, OverlayMessagesMarkerAndInput) {
  // The whole window is darkened to a quarter of what was there.
  draw(1, 1, 1);
  EXPECT_NEAR(grey(636, 200), 64, 3);
  EXPECT_NEAR(grey(3, 3), 64, 3);

  // 53 rows of 480/53 pixels; the fiftieth holds the newest message at the
  // left edge, the rows above it the older ones. (The 9-pixel text is
  // drawn at about half brightness.)
  const float unit = 480.0f / 53;
  auto lit = [&](int32_t row, int32_t x0, int32_t x1) {
    return brightest(x0, x1, static_cast<int32_t>(row * unit) + 1, static_cast<int32_t>((row + 1) * unit) - 1);
  };
  msg_print("one");
  msg_print("two");
  msg_print("three");
  draw(0, 0, 0);
  EXPECT_GT(lit(49, 4, 60), 80);
  EXPECT_GT(lit(48, 4, 60), 80);
  EXPECT_GT(lit(47, 4, 60), 80);
  EXPECT_LT(lit(46, 4, 60), 20);
  EXPECT_LT(lit(49, 280, 360), 20);
  // The input field lies below the rows, across the area.
  const widget_rect &in = console_state.input.rect;
  EXPECT_GE(in.y0, static_cast<int32_t>(50 * unit));
  EXPECT_LE(in.y1, 480);
  EXPECT_NEAR(in.x1 - in.x0, 70.666664f * unit, 2);

  // Scrolled back one line: every row shows the line one older, and the
  // bottom row the centred marker instead ("two" is under it).
  console_state.scroll = 1;
  draw(0, 0, 0);
  EXPECT_GT(lit(48, 4, 60), 80);
  EXPECT_LT(lit(47, 4, 60), 20);
  EXPECT_LT(lit(49, 4, 60), 20);
  EXPECT_GT(lit(49, 280, 360), 45);
}

}  // namespace
