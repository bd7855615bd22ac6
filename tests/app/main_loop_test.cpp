// The main loop on a real window (velk_gl_window_open): frames are
// presented while no track is loaded (the title), and a close request of
// the window ends the loop.
#include <gtest/gtest.h>

#include "app/frame_pacing.h"
#include "app/main_loop.h"
#include "app/options.h"
#include "app/startup.h"
#include "platform/velk_input.h"
#include "platform/velk_keys.h"
#include "platform/velk_window.h"
#include "world/track_load.h"

namespace {

TEST(MainLoopWindow, TitleFramesUntilTheWindowIsClosed) {
  velk_window *window = velk_gl_window_open("Kestrova test", 64, 48, 24, 0, 16, 0, 0);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(track_is_loaded(), 0);
  // Static because main_loop still holds this pointer after the test returns.
  static app_options options;
  main_loop.options = &options;
  main_loop.window = window;
  main_loop.clock = frame_clock_platform();
  // Needs the clock assigned just above; it gives the first pass a starting time from the same
  // clock.
  main_loop.pacing.last = main_loop.clock.now(nullptr);
  for (int i = 0; i < 3; i++) ASSERT_EQ(main_loop_pass(), 1);
  EXPECT_EQ(main_loop.view_mode, VIEW_TITLE);
  EXPECT_GE(main_loop.frames, 1);
  EXPECT_GE(main_loop.steps, 3);
  // Posted before main_loop_run, which needs the close event waiting for it in order to return.
  velk_event_post_now(window, VELK_CODE_CLOSE, 1);
  EXPECT_EQ(main_loop_run(), 0);
  EXPECT_EQ(main_loop.quit_requested, 1);
  velk_gl_window_close(window);
}

}  // namespace

namespace {

struct fake_window {
  int drawable_after;  // looks that fail first
  int looks = 0, sleeps = 0;
  velk_frame frame{};
};

TEST(StartupWindow, WaitsForTheWindowAndGivesUpAfter162Looks) {
  auto begin = [](void *c) -> velk_frame * {
    auto *w = static_cast<fake_window *>(c);
    // The count goes up on failed looks too. With drawable_after 4 it compares 0, 1, 2 and 3 and
    // fails, then 4 gives the frame on the fifth look, after four sleeps.
    return w->looks++ >= w->drawable_after ? &w->frame : nullptr;
  };
  auto sleep = [](void *c, int32_t s, int32_t us) {
    auto *w = static_cast<fake_window *>(c);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(us, 62500);
    w->sleeps++;
  };
  fake_window soon{4};
  EXPECT_EQ(startup_wait_drawable(begin, sleep, &soon), 1);
  EXPECT_EQ(soon.sleeps, 4);
  // The 0 has no effect here, since counting does not read drawable_after.
  fake_window never{0};
  auto counting = [](void *c) -> velk_frame * {
    static_cast<fake_window *>(c)->looks++;
    return nullptr;
  };
  EXPECT_EQ(startup_wait_drawable(counting, sleep, &never), 0);
  EXPECT_EQ(never.looks, 162);
  // One fewer than the looks, as no sleep follows the last one: 161 x 62500 us is about 10
  // seconds, which the fake does not wait.
  EXPECT_EQ(never.sleeps, 161);
}

}  // namespace
