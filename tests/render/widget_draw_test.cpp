// Widgets drawn in the overlay plane and read back by their pixels: the
// menu area on a 4:3 and a 16:9 window, boxes where the hit rectangles say,
// border density, the slider's bar and the text cursor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "overlay_fixture.h"
#include "render/font.h"
#include "render/widget_draw.h"

namespace {

class Widgets : public OverlayGl {};

// One blended layer of frame colour c at alpha a over black, and two.
int once(float c, float a) { return static_cast<int>(c * a * 255 + 0.5f); }
int twice(float c, float a) { return static_cast<int>((c * a + (1 - a) * c * a) * 255 + 0.5f); }

TEST_F(Widgets, ButtonBoxMatchesItsRectangleAt640x480) {
  open(640, 480);
  float cursor[2], scale[2];
  widget_push_menu_projection(32, 2, -3, cursor, scale);
  EXPECT_FLOAT_EQ(scale[0], 15);
  EXPECT_FLOAT_EQ(scale[1], -15);
  EXPECT_FLOAT_EQ(cursor[0], 2);
  EXPECT_NEAR(cursor[1], -3, 1e-5);
  widget_button idle{"", {0, 0, 0, 0}}, selected{"", {0, 0, 0, 0}};
  widget_draw_button(&idle, 0, cursor, scale, 10, 0);
  widget_advance(cursor, scale, 0, -2);
  widget_draw_button(&selected, 1, cursor, scale, 10, 0);
  widget_pop_projection();
  glFinish();

  EXPECT_EQ(idle.rect.x0, 30);
  EXPECT_EQ(idle.rect.y0, 30);
  EXPECT_EQ(idle.rect.x1, 180);
  EXPECT_EQ(idle.rect.y1, 45);
  EXPECT_EQ(selected.rect.y0, 60);
  EXPECT_EQ(selected.rect.y1, 75);

  // Inside: one layer; the border (about 1.9 pixels outside the rect): two.
  EXPECT_NEAR(grey(100, 37), once(0.5f, 0.25f), 2);
  EXPECT_NEAR(grey(29, 37), twice(0.5f, 0.25f), 2);
  EXPECT_NEAR(grey(181, 37), twice(0.5f, 0.25f), 2);
  EXPECT_NEAR(grey(100, 29), twice(0.5f, 0.25f), 2);
  EXPECT_NEAR(grey(100, 45), twice(0.5f, 0.25f), 2);
  EXPECT_EQ(grey(26, 37), 0);
  EXPECT_EQ(grey(184, 37), 0);
  EXPECT_EQ(grey(100, 26), 0);
  EXPECT_NEAR(grey(100, 67), once(0.9f, 0.8f), 2);
  // Blending is off after a draw.
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(Widgets, WideWindowCentresTheAreaWithMargins) {
  open(1280, 720);
  float cursor[2], scale[2];
  widget_push_menu_projection(32, 0, 0, cursor, scale);
  EXPECT_FLOAT_EQ(scale[0], 22.5f);
  EXPECT_NEAR(cursor[0] * scale[0], 160, 1e-3);
  widget_button b{"", {0, 0, 0, 0}};
  widget_advance(cursor, scale, 0, -2);
  widget_draw_button(&b, 1, cursor, scale, 4 * 32.0f / 3, 0);  // the area's whole width
  widget_pop_projection();
  glFinish();
  EXPECT_EQ(b.rect.x0, 160);
  EXPECT_EQ(b.rect.x1, 1120);
  EXPECT_EQ(b.rect.y0, 22);
  EXPECT_EQ(b.rect.y1, 45);
  EXPECT_NEAR(grey(165, 35), once(0.9f, 0.8f), 2);
  EXPECT_NEAR(grey(1115, 35), once(0.9f, 0.8f), 2);
  EXPECT_EQ(grey(150, 35), 0);
  EXPECT_EQ(grey(1130, 35), 0);
}

TEST_F(Widgets, ToggleStylesFollowTheStateBit) {
  open(640, 480);
  float cursor[2], scale[2];
  widget_push_menu_projection(32, 0, -2, cursor, scale);
  widget_button set{"", {}}, clear{"", {}};
  widget_draw_toggle(&set, 0, cursor, scale, 5, 0, 3);
  widget_advance(cursor, scale, 0, -2);
  widget_draw_toggle(&clear, 0, cursor, scale, 5, 0, 2);
  widget_pop_projection();
  glFinish();
  EXPECT_NEAR(grey(30, (set.rect.y0 + set.rect.y1) / 2), once(0.2f, 0.25f), 2);
  EXPECT_NEAR(grey(30, (clear.rect.y0 + clear.rect.y1) / 2), once(0.3f, 0.25f), 2);
}

TEST_F(Widgets, SliderBarFillsToTheValue) {
  open(640, 480);
  float cursor[2], scale[2];
  widget_push_menu_projection(32, 1, -4, cursor, scale);
  widget_number n{"", 22.5, 0.125, 0, 45, {}, 0, 0};
  widget_draw_slider(&n, 1, cursor, scale, 20, 0, 0.5f);
  widget_pop_projection();
  glFinish();
  // The bar runs from 10.125 to 21 units right of the origin (15 px a unit).
  EXPECT_EQ(n.bar_x0, static_cast<int32_t>((1 + 10.125f) * 15));
  EXPECT_EQ(n.bar_x1, 21 * 15);
  EXPECT_EQ(n.rect.x0, 15);
  EXPECT_EQ(n.rect.x1, 21 * 15);
  const int y = (n.rect.y0 + n.rect.y1) / 2;
  const int quarter = n.bar_x0 + (n.bar_x1 - n.bar_x0) / 4;
  const int three_quarters = n.bar_x0 + 3 * (n.bar_x1 - n.bar_x0) / 4;
  // Filled: opaque black over the frame; the rest: the selected frame.
  EXPECT_EQ(grey(quarter, y), 0);
  EXPECT_NEAR(grey(three_quarters, y), once(0.9f, 0.8f), 2);

  // A value beyond the range fills the bar and no more; NaN fills nothing.
  glClear(GL_COLOR_BUFFER_BIT);
  widget_push_menu_projection(32, 1, -4, cursor, scale);
  n.value = 90;
  widget_draw_slider(&n, 0, cursor, scale, 20, 0, 0.5f);
  widget_advance(cursor, scale, 0, -2);
  widget_number nan_value = n;
  nan_value.value = std::nan("");
  widget_draw_slider(&nan_value, 0, cursor, scale, 20, 0, 0.5f);
  widget_pop_projection();
  glFinish();
  EXPECT_NEAR(grey(three_quarters, y), 0.9f * 0.8f * 255 + 0.2f * once(0.5f, 0.25f), 3);
  EXPECT_EQ(grey(n.bar_x1 + 5, y), 0);
  EXPECT_NEAR(grey(quarter, (nan_value.rect.y0 + nan_value.rect.y1) / 2), once(0.5f, 0.25f), 2);
}

// With glyphs half a unit wide: the cursor covers the character at its
// position, or one space at the end, and nothing past the end.
TEST_F(Widgets, TextCursorCoversItsCharacter) {
  open(640, 480);
  memset(&main_font, 0, sizeof main_font);
  for (float &a : main_font.advances) a = 0.5f;
  float cursor[2], scale[2];
  widget_push_menu_projection(32, 0, -2, cursor, scale);
  widget_draw_text_cursor("abc", 1, 1, 1, 2);
  widget_advance(cursor, scale, 0, -2);
  widget_draw_text_cursor("abc", 1, 1, 1, 3);
  widget_advance(cursor, scale, 0, -2);
  widget_draw_text_cursor("abc", 1, 1, 1, 4);
  widget_draw_text_cursor("abc", 1, 1, 1, -1);
  widget_pop_projection();
  glFinish();
  // Row 1 at 15..30 px: the quad over x 1.0..1.5 units = 15..22.5 px.
  EXPECT_EQ(grey(18, 22), 255);
  EXPECT_EQ(grey(12, 22), 0);
  EXPECT_EQ(grey(25, 22), 0);
  // Row 2 at 45..60: the end position, 1.5..2.0 units.
  EXPECT_EQ(grey(25, 52), 255);
  EXPECT_EQ(grey(18, 52), 0);
  // Row 3: nothing.
  for (int x = 0; x < 60; x += 3) EXPECT_EQ(grey(x, 82), 0) << x;
  memset(&main_font, 0, sizeof main_font);
}

// A label longer than its box grows the box; the rect keeps the width asked.
TEST_F(Widgets, LongLabelGrowsTheBoxNotTheRect) {
  open(640, 480);
  memset(&main_font, 0, sizeof main_font);
  for (float &a : main_font.advances) a = 0.5f;
  float cursor[2], scale[2];
  widget_push_menu_projection(32, 0, -2, cursor, scale);
  widget_button b{"abcdefgh", {}};  // 4 units of text in a 2-unit box
  widget_draw_button(&b, 1, cursor, scale, 2, 0);
  widget_pop_projection();
  glFinish();
  EXPECT_EQ(b.rect.x1, 30);
  EXPECT_NEAR(grey(50, 22), once(0.9f, 0.8f), 2);
  EXPECT_EQ(grey(70, 22), 0);
  memset(&main_font, 0, sizeof main_font);
}

TEST_F(Widgets, TextProjectionPutsLinesUnderTheTop) {
  open(640, 480);
  widget_push_text_projection(24);  // 20 pixels a line
  widget_fill_rect(1, 1, 1, 1, 0, 0, 2, 1);
  widget_pop_projection();
  glFinish();
  EXPECT_EQ(grey(10, 10), 255);
  EXPECT_EQ(grey(10, 25), 0);
  EXPECT_EQ(grey(50, 10), 0);
}

}  // namespace
