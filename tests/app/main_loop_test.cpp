// The main loop on a real window (velk_gl_window_open): frames are
// presented while no track is loaded (the title), and a close request of
// the window ends the loop.
#include <gtest/gtest.h>

#include "app/frame_pacing.h"
#include "app/main_loop.h"
#include "app/options.h"
#include "platform/velk_input.h"
#include "platform/velk_keys.h"
#include "platform/velk_window.h"
#include "world/track_load.h"

namespace {

TEST(MainLoopWindow, TitleFramesUntilTheWindowIsClosed) {
  velk_window *window = velk_gl_window_open("Kestrova test", 64, 48, 24, 0, 16, 0, 0);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(track_is_loaded(), 0);
  static app_options options;
  main_loop.options = &options;
  main_loop.window = window;
  main_loop.clock = frame_clock_platform();
  main_loop.pacing.last = main_loop.clock.now(nullptr);
  for (int i = 0; i < 3; i++) ASSERT_EQ(main_loop_pass(), 1);
  EXPECT_EQ(main_loop.view_mode, VIEW_TITLE);
  EXPECT_GE(main_loop.frames, 1);
  EXPECT_GE(main_loop.steps, 3);
  velk_event_post_now(window, VELK_CODE_CLOSE, 1);
  EXPECT_EQ(main_loop_run(), 0);
  EXPECT_EQ(main_loop.quit_requested, 1);
  velk_gl_window_close(window);
}

}  // namespace
