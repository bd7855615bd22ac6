// The widget kit's arithmetic: menu layout and hit rectangles in window
// pixels at 4:3 and 16:9, hit testing, the slider's pointer mapping and
// clamping, text editing, and the choice's wrap-around.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "app/widget.h"

namespace {

const uint32_t ENTER = 0x101c, KP_ENTER = 0x111c, LEFT = 0x114b, RIGHT = 0x114d, SELECT = 0x200;

class Widgets : public ::testing::Test {
 protected:
  void SetUp() override {
    widget_keys = {ENTER, KP_ENTER, LEFT, RIGHT, SELECT};
    widget_pointer = {-100, -100};
  }
};

// Half-extents at distance 1 as the scene projection gives them for a
// window: 4:3 and taller keep the horizontal field, wider keep 0.75 t high.
void halves(float w, float h, float fov, float *hw, float *hh) {
  const float t = std::tan(fov * 3.14159265358979f / 360);
  if (w / h > 4.0f / 3.0f) {
    *hh = 0.75f * t;
    *hw = *hh * w / h;
  } else {
    *hw = t;
    *hh = t * h / w;
  }
}

TEST_F(Widgets, RectanglesAt640x480And16x9) {
  float hw, hh;
  halves(640, 480, 90, &hw, &hh);
  widget_layout l = widget_menu_layout(hw, hh, 640, 480, 32, 2, -3);
  EXPECT_FLOAT_EQ(l.pixels[0], 15);
  EXPECT_FLOAT_EQ(l.pixels[1], -15);
  EXPECT_NEAR(l.cursor[0], 2, 1e-6);
  EXPECT_NEAR(l.cursor[1], -3, 1e-5);
  widget_rect r = widget_rect_at(l.cursor, l.pixels, widget_button_width);
  EXPECT_EQ(r.x0, 30);
  EXPECT_EQ(r.y0, 30);
  EXPECT_EQ(r.x1, 255);
  EXPECT_EQ(r.y1, 45);

  // 1280 x 720: the 4:3 area (960 pixels wide) sits between 160-pixel
  // margins and the rectangle includes the left margin.
  halves(1280, 720, 90, &hw, &hh);
  l = widget_menu_layout(hw, hh, 1280, 720, 32, 0, -2);
  EXPECT_FLOAT_EQ(l.pixels[0], 22.5f);
  r = widget_rect_at(l.cursor, l.pixels, 32 * 4.0f / 3.0f);
  EXPECT_NEAR(r.x0, 160, 1);
  EXPECT_NEAR(r.x1, 1120, 1);
  EXPECT_EQ(r.y0, 22);  // trunc(-1 x -22.5)
  EXPECT_EQ(r.y1, 45);
  EXPECT_FLOAT_EQ(l.translate[0], -4.0f / 3.0f * hh);
  EXPECT_FLOAT_EQ(l.scale, 2 * hh / 32);

  // A tall window (480 x 640): the area is centred vertically.
  halves(480, 640, 90, &hw, &hh);
  l = widget_menu_layout(hw, hh, 480, 640, 32, 0, 0);
  r = widget_rect_at(l.cursor, l.pixels, 1);
  EXPECT_FLOAT_EQ(l.pixels[0], 11.25f);
  EXPECT_NEAR(r.y1, (640 - 360) / 2, 1);
}

TEST_F(Widgets, HitTestingIsStrictAndFirstMatchWins) {
  widget_rect a{10, 10, 20, 20}, b{0, 0, 100, 100}, hidden{};
  widget_hide(&hidden);
  const widget_rect *list[] = {&hidden, &a, &b, nullptr};
  struct {
    int32_t x, y;
    int expected;
  } cases[] = {{15, 15, 1}, {10, 15, 2}, {20, 15, 2}, {15, 20, 2}, {50, 50, 2}, {-1, -1, -1}, {100, 50, -1}};
  for (const auto &c : cases) {
    widget_pointer = {c.x, c.y};
    EXPECT_EQ(widget_hit_index(list), c.expected) << c.x << "," << c.y;
  }
  const widget_rect *empty[] = {nullptr};
  EXPECT_EQ(widget_hit_index(empty), -1);

  widget_button button{"Go", {10, 10, 20, 20}};
  widget_pointer = {50, 50};
  EXPECT_TRUE(widget_button_pressed(&button, ENTER));
  EXPECT_TRUE(widget_button_pressed(&button, 32));
  EXPECT_FALSE(widget_button_pressed(&button, SELECT));
  widget_pointer = {15, 15};
  EXPECT_TRUE(widget_button_pressed(&button, SELECT));
  EXPECT_FALSE(widget_button_pressed(&button, 'x'));
}

TEST_F(Widgets, ChoiceWrapsAround) {
  const char *const options[] = {"No", "Yes", "Maybe"};
  widget_choice c{"Q", options, 3, 2, {0, 0, 10, 10}};
  widget_choice_key(&c, RIGHT);
  EXPECT_EQ(c.current, 0);
  widget_choice_key(&c, LEFT);
  EXPECT_EQ(c.current, 2);
  widget_choice_key(&c, LEFT);
  EXPECT_EQ(c.current, 1);
  widget_choice_key(&c, 'q');
  EXPECT_EQ(c.current, 1);
  c.current = 7;  // out of range: repaired by the wrap
  widget_choice_key(&c, ENTER);
  EXPECT_EQ(c.current, 0);
  EXPECT_TRUE(widget_choice_set(&c, "Yes"));
  EXPECT_EQ(c.current, 1);
  EXPECT_FALSE(widget_choice_set(&c, "yes"));
  EXPECT_EQ(c.current, 1);
}

TEST_F(Widgets, SliderPointerMappingAndClamp) {
  widget_number n{"Volume", 10, 0.125, 0, 45, {0, 0, 1000, 100}, 200, 600};
  struct {
    int32_t px;
    double expected;
  } clicks[] = {{400, 22.5}, {190, 0}, {184, 10}, {615, 45}, {616, 10}, {200, 0}, {600, 45}};
  for (const auto &c : clicks) {
    n.value = 10;
    widget_pointer = {c.px, 50};
    widget_slider_key(&n, SELECT);
    EXPECT_DOUBLE_EQ(n.value, c.expected) << c.px;
  }
  // Dragging works like a click; the pointer outside the rect does nothing.
  widget_pointer = {400, 50};
  widget_slider_key(&n, WIDGET_DRAG_CODE);
  EXPECT_DOUBLE_EQ(n.value, 22.5);
  widget_pointer = {400, 150};
  widget_slider_key(&n, SELECT);
  EXPECT_DOUBLE_EQ(n.value, 22.5);

  n.value = 45;
  widget_slider_key(&n, RIGHT);
  EXPECT_DOUBLE_EQ(n.value, 45);
  widget_number f{"Fov", 0.1, 0.1, 0, 1, {}, 0, 0};
  widget_slider_key(&f, RIGHT);
  EXPECT_DOUBLE_EQ(f.value, static_cast<double>(0.2f));  // stored in single precision

  // Text to number: scanned, clamped, and never a non-finite value.
  struct {
    const char *text;
    int ok;
    double value;
  } texts[] = {{"12.5", 1, 12.5}, {"-3", 1, 0}, {"1e9", 1, 45}, {"abc", 0, 7}, {"nan", 0, 7},
               {"inf", 0, 7},    {"", 0, 7},   {"1e40", 0, 7}};
  for (const auto &t : texts) {
    n.value = 7;
    EXPECT_EQ(widget_number_set(&n, t.text), t.ok) << t.text;
    EXPECT_DOUBLE_EQ(n.value, t.value) << t.text;
  }
  n.value = 7;
  EXPECT_FALSE(widget_number_clamp(&n, std::nan("")));
  EXPECT_DOUBLE_EQ(n.value, 7);
}

TEST_F(Widgets, TextEdits) {
  struct edit {
    const char *start;
    int32_t max, cursor, insert;
    uint32_t keys[4];
    const char *result;
    int32_t cursor_after;
  } edits[] = {
      {"abc", 3, 0, 1, {'x'}, "xab", 1},             // full insert field: the last character falls off
      {"abc", 3, 3, 1, {'x'}, "abc", 3},             // cursor at max length: nothing
      {"999", 3, 3, 0, {LEFT, LEFT, LEFT, '1'}, "199", 1},
      {"ab", 5, 0, 1, {8}, "ab", 0},                 // backspace at 0
      {"ab", 5, 2, 1, {127}, "ab", 2},               // delete at the end
      {"abcd", 5, 2, 1, {8}, "acd", 1},
      {"abcd", 5, 1, 1, {127}, "acd", 1},
      {"ab", 5, 2, 0, {'c'}, "abc", 3},              // overwrite at the end extends
      {"ab", 5, 1, 1, {'Z'}, "aZb", 2},
      {"ab", 5, 1, 1, {300, 7}, "ab", 1},            // above 255, not printable
      {"ab", 5, 0, 1, {LEFT, RIGHT, RIGHT, RIGHT}, "ab", 2},
  };
  for (const edit &e : edits) {
    char buffer[16] = {};
    strcpy(buffer, e.start);
    widget_text t{"Name", e.max, buffer, e.cursor, e.insert, {}};
    for (uint32_t k : e.keys)
      if (k) widget_text_key(&t, k);
    EXPECT_STREQ(buffer, e.result) << e.start << " -> " << e.result;
    EXPECT_EQ(t.cursor, e.cursor_after) << e.start << " -> " << e.result;
    for (int32_t i = static_cast<int32_t>(strlen(buffer)); i < 16; ++i) EXPECT_EQ(buffer[i], 0) << i;
  }
}

TEST_F(Widgets, TextSetTruncatesZeroFillsAndClampsTheCursor) {
  char buffer[8];
  memset(buffer, 'q', sizeof buffer);
  widget_text t{"Name", 5, buffer, 0, 1, {}};
  EXPECT_TRUE(widget_text_set(&t, "long name"));
  EXPECT_STREQ(buffer, "long ");
  t.cursor = 5;
  EXPECT_TRUE(widget_text_set(&t, "ab"));
  EXPECT_STREQ(buffer, "ab");
  for (int i = 2; i <= 5; ++i) EXPECT_EQ(buffer[i], 0) << i;
  EXPECT_EQ(t.cursor, 2);
  // Typing after the shorter text lands right behind it.
  widget_text_key(&t, 'c');
  EXPECT_STREQ(buffer, "abc");
}

}  // namespace
