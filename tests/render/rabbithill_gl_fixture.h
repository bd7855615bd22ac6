// The default track's race set up for drawing with the real renderer (under
// the virtual display): over a GL window a test has open, the renderer
// installed and started and the placeholder textures made with the leak
// check paused; or a window of the test's own opened with the race, the
// renderer and the screen on it.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "platform/velk_window.h"
#include "race/rabbithill_fixture.h"
#include "render/gl_fixture.h"
#include "render/render_install.h"
#include "render/screen.h"
#include "world/track_load.h"

namespace rabbithill_gl_fixture {

// The race fixture's services, then the renderer's over them.
struct rabbithill_on_gl : rabbithill_fixture::race_on_rabbithill {
  rabbithill_on_gl() { gl_fixture::renderer_start(); }
};

// Loads the default track with software compositing: the ground images stay
// in memory and the pixels are the same on every driver.
inline bool rabbithill_load_composited() {
  track_load_settings.render_method = 0;
  return track_load("rabbithill") != 0;
}

// A window of a test's size and bits with the default track's race on it,
// the renderer installed and started and the screen set up as the game does
// (the placeholder filter left as the renderer installs it). A fixture opens
// it in SetUp under ASSERT_NO_FATAL_FAILURE and closes it in TearDown.
class RabbithillWindow : public ::testing::Test {
 protected:
  void open_race_window(int32_t width, int32_t height, int32_t alpha_bits, int32_t depth_bits) {
    window = velk_gl_window_open("Kestrova test", width, height, 24, alpha_bits, depth_bits, 0, 0);
    ASSERT_NE(window, nullptr);
    race.reset(new rabbithill_fixture::race_on_rabbithill);
    render_install();
    render_gl_start(0);
    screen_setup(0);
  }
  void close_race_window() {
    race.reset();
    render_reset();
    if (window) velk_gl_window_close(window);
    window = nullptr;
  }
  velk_window *window = nullptr;
  std::unique_ptr<rabbithill_fixture::race_on_rabbithill> race;
};

}  // namespace rabbithill_gl_fixture
