// Without a display the window does not open (SDL's stand-in drivers would
// otherwise give a window nobody sees), and the mode list is empty.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdlib>
#include <cstring>

#include "platform/velk_display_modes.h"
#include "platform/velk_window.h"

namespace {

// True when, with no display named, SDL still finds a real screen (a
// console driver); the test then has nothing to show.
bool real_screen_without_display() {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  const char *d = SDL_GetCurrentVideoDriver();
  bool real = d && strcmp(d, "offscreen") != 0 && strcmp(d, "dummy") != 0;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return real;
}

TEST(VelkNoDisplay, WindowDoesNotOpenAndNoModesAreListed) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  if (real_screen_without_display()) GTEST_SKIP() << "a console video driver is available";
  EXPECT_EQ(nullptr, velk_gl_window_open("Kestrova test", 160, 120, 24, 0, 16, 0, 0));
  EXPECT_EQ(0, velk_window_open_close_check("Kestrova test", 160, 120, 24));
  const velk_display_mode *modes = velk_display_modes();
  ASSERT_NE(nullptr, modes);
  EXPECT_EQ(0, modes[0].width);
  int32_t w, h;
  EXPECT_EQ(0, velk_display_desktop_size(&w, &h));
  EXPECT_EQ(640, w);
  EXPECT_EQ(480, h);
}

}  // namespace
