// The "Mouse" device behind the default mouse-* aliases: its axes sum the
// motion since they were last read, its buttons arrive as device codes once
// bound. SDL events are pushed as the display would deliver them.
#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/velk_input.h"
#include "platform/velk_window.h"

namespace {

class VelkMouse : public testing::Test {
 protected:
  void SetUp() override {
    window = velk_gl_window_open("Kestrova test", 160, 120, 24, 0, 16, 0, 0);
    ASSERT_NE(nullptr, window);
  }
  void TearDown() override { velk_gl_window_close(window); }
  void push_motion(int dx, int dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    e.motion.timestamp = SDL_GetTicks();
    SDL_PushEvent(&e);
  }
  void push_button(int button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = (Uint8)button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.timestamp = SDL_GetTicks();
    SDL_PushEvent(&e);
  }
  // Pumps the window (through the event ring) and keeps device codes.
  std::vector<std::pair<uint32_t, int32_t>> device_events() {
    std::vector<std::pair<uint32_t, int32_t>> out;
    uint32_t code;
    int32_t pressed;
    while (velk_event_next(window, &code, &pressed))
      if (code >= 0x10000) out.push_back({code, pressed});
    return out;
  }
  velk_window *window = nullptr;
};

TEST_F(VelkMouse, DefaultAliasesNameItsAxesAndButtons) {
  velk_axis *x = velk_axis_open(window, "mouse-x");
  velk_axis *y = velk_axis_open(window, "mouse-y");
  ASSERT_NE(nullptr, x);
  ASSERT_NE(nullptr, y);
  uint32_t left = 0, right = 0, middle = 0;
  ASSERT_EQ(1, velk_key_code(window, &left, "mouse-left"));
  ASSERT_EQ(1, velk_key_code(window, &right, "mouse-right"));
  ASSERT_EQ(1, velk_key_code(window, &middle, "mouse-middle"));
  EXPECT_EQ(right, left + 1);
  EXPECT_EQ(middle, left + 2);
  EXPECT_STREQ("Mouse button 0", velk_key_name(window, left));
  velk_axis_close(x);
  velk_axis_close(y);
}

TEST_F(VelkMouse, AxesSumMotionSinceTheirLastRead) {
  velk_axis *x = velk_axis_open(window, "mouse-x");
  velk_axis *y = velk_axis_open(window, "mouse-y");
  ASSERT_NE(nullptr, x);
  push_motion(5, -2);
  push_motion(7, -3);
  device_events();
  EXPECT_EQ(12, velk_axis_read(x));
  EXPECT_EQ(0, velk_axis_read(x));  // read once, then reset
  EXPECT_EQ(-5, velk_axis_read(y));
  push_motion(-4, 1);
  device_events();
  EXPECT_EQ(-4, velk_axis_read(x));
  EXPECT_EQ(1, velk_axis_read(y));
  velk_axis_close(x);
  velk_axis_close(y);
  // Closed, motion is not kept for a later opening.
  push_motion(100, 100);
  device_events();
  x = velk_axis_open(window, "mouse-x");
  EXPECT_EQ(0, velk_axis_read(x));
  velk_axis_close(x);
}

TEST_F(VelkMouse, ButtonsArriveOnceBound) {
  push_button(SDL_BUTTON_LEFT, true);
  push_button(SDL_BUTTON_LEFT, false);
  EXPECT_TRUE(device_events().empty());  // not bound yet
  uint32_t left = 0, right = 0;
  ASSERT_EQ(1, velk_key_code(window, &left, "mouse-left"));
  ASSERT_EQ(1, velk_key_code(window, &right, "mouse-right"));
  push_button(SDL_BUTTON_RIGHT, true);
  push_button(SDL_BUTTON_RIGHT, false);
  push_button(SDL_BUTTON_LEFT, true);
  push_button(SDL_BUTTON_X1, true);  // not one of its three
  auto got = device_events();
  ASSERT_EQ(3u, got.size());
  EXPECT_EQ(right, got[0].first);
  EXPECT_EQ(1, got[0].second);
  EXPECT_EQ(right, got[1].first);
  EXPECT_EQ(0, got[1].second);
  EXPECT_EQ(left, got[2].first);
}

TEST_F(VelkMouse, MouseIsNotAnAbsoluteAxis) {
  for (const char *const *n = velk_axis_names(window); *n; ++n) EXPECT_STRNE("Mouse axis 0", *n);
}

}  // namespace
