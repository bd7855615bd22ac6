/*
 * Checks the list of display modes and the choice of a mode for a wanted size. The first test
 * feeds made-up desktop and system modes to the list builder and compares what comes out, in
 * order. The next ones run the pick on fixed lists that end in an all-zero entry, the same ending
 * the builder must write. The last asks the real display through SDL, so it needs one to be
 * present.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <vector>

#include "platform/velk_display_modes.h"

namespace {

typedef velk_display_mode_found found;

std::vector<velk_display_mode> build(const found *desktop, std::vector<found> modes) {
  // Room for the modes, the desktop in front of them and the closing zero entry. The -1 filling
  // makes sure that the zeros checked below were really written. The returned count leaves the
  // closing entry out.
  std::vector<velk_display_mode> list(modes.size() + 2, velk_display_mode{-1, -1, -1});
  int32_t n = velk_display_modes_build(desktop, modes.data(), int32_t(modes.size()), list.data());
  EXPECT_EQ(0, list[n].width);
  EXPECT_EQ(0, list[n].height);
  EXPECT_EQ(0, list[n].bits_per_pixel);
  list.resize(n);
  return list;
}

struct build_case {
  const char *what;
  bool has_desktop;
  // Used only when has_desktop is set; otherwise the builder gets a null pointer.
  found desktop;
  std::vector<found> modes;
  std::vector<velk_display_mode> want;
};

TEST(VelkDisplayModes, BuildsTheList) {
  // Depths 8, 15, 16, 24 and 32 are kept here, while 4, 12 and 30 are dropped. Modes are the same
  // when width, height and depth agree, whatever the refresh rate: in the second case the desktop
  // and three modes shrink to two entries.
  const build_case cases[] = {
      {"desktop first, then system order", true, {1280, 1024, 32, 60},
       {{640, 480, 32, 60}, {800, 600, 32, 60}}, {{1280, 1024, 32}, {640, 480, 32}, {800, 600, 32}}},
      {"refresh-only repeats and the desktop repeat merge", true, {1024, 768, 32, 60},
       {{1024, 768, 32, 75}, {800, 600, 32, 60}, {800, 600, 32, 85}}, {{1024, 768, 32}, {800, 600, 32}}},
      {"other depths are separate modes", false, {}, {{800, 600, 16, 60}, {800, 600, 32, 60}},
       {{800, 600, 16}, {800, 600, 32}}},
      {"odd depths are left out", false, {},
       {{640, 480, 4, 60}, {640, 480, 8, 60}, {640, 480, 15, 60}, {640, 480, 12, 60}, {640, 480, 24, 60}},
       {{640, 480, 8}, {640, 480, 15}, {640, 480, 24}}},
      {"desktop of an odd depth is not first", true, {1280, 720, 30, 60}, {{1280, 720, 32, 60}},
       {{1280, 720, 32}}},
      {"nothing found", false, {}, {}, {}},
  };
  for (const build_case &c : cases) {
    std::vector<velk_display_mode> got = build(c.has_desktop ? &c.desktop : nullptr, c.modes);
    // Stops on a wrong length, since the loop indexes both lists by the same number.
    ASSERT_EQ(c.want.size(), got.size()) << c.what;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(c.want[i].width, got[i].width) << c.what << " #" << i;
      EXPECT_EQ(c.want[i].height, got[i].height) << c.what << " #" << i;
      EXPECT_EQ(c.want[i].bits_per_pixel, got[i].bits_per_pixel) << c.what << " #" << i;
    }
  }
}

struct pick_case {
  const char *what;
  int32_t w, h;
  int32_t want_w, want_h;
};

TEST(VelkDisplayModes, PicksTheLeastExcess) {
  // The desktop (first) is 1280x1024.
  const velk_display_mode list[] = {{1280, 1024, 32}, {640, 480, 32}, {1024, 768, 32}, {1280, 720, 32},
                                    {800, 600, 16},   {800, 600, 32}, {900, 600, 32},  {0, 0, 0}};
  // Excess is the extra width plus the extra height, counted only for modes at least as large both
  // ways. For 1000x700, 1024x768 has 24 + 68 = 92 and 1280x720 has 280 + 20 = 300. For 850x650,
  // 900x600 is too low, so 1024x768 wins with 174 + 118 = 292.
  const pick_case cases[] = {
      {"1000x700: 1024x768 (excess 92) over 1280x720 (300)", 1000, 700, 1024, 768},
      {"exact fit", 640, 480, 640, 480},
      {"tie (100 each): the earliest listed", 800, 600, 800, 600},
      {"a mode too low does not count however close", 850, 650, 1024, 768},
      {"larger than every mode: the desktop size", 1600, 1200, 1280, 1024},
      {"zero width: the desktop size", 0, 600, 1280, 1024},
      {"zero height: the desktop size", 800, 0, 1280, 1024},
      {"negative size: the desktop size", -5, -5, 1280, 1024},
      {"only the desktop is large enough", 1100, 1000, 1280, 1024},
  };
  for (const pick_case &c : cases) {
    // Starting at -1 exposes a pick that leaves its outputs unwritten.
    int32_t w = -1, h = -1;
    velk_display_mode_pick(list, 1280, 1024, c.w, c.h, &w, &h);
    EXPECT_EQ(c.want_w, w) << c.what;
    EXPECT_EQ(c.want_h, h) << c.what;
  }
}

TEST(VelkDisplayModes, TieGoesToTheEarliestEvenBeforeTheDesktopSizeRule) {
  // Equal excess 200: 900x700 listed before 1000x600.
  const velk_display_mode list[] = {{1920, 1080, 32}, {900, 700, 32}, {1000, 600, 32}, {0, 0, 0}};
  // 900x700 exceeds by 100 + 100 and 1000x600 by 200 + 0, so a later mode must be strictly better
  // to replace an earlier one.
  int32_t w, h;
  velk_display_mode_pick(list, 1920, 1080, 800, 600, &w, &h);
  EXPECT_EQ(900, w);
  EXPECT_EQ(700, h);
}

TEST(VelkDisplayModes, NoListFallsBackToTheDesktopSize) {
  int32_t w, h;
  velk_display_mode_pick(nullptr, 640, 480, 800, 600, &w, &h);
  EXPECT_EQ(640, w);
  EXPECT_EQ(480, h);
  const velk_display_mode empty[] = {{0, 0, 0}};
  velk_display_mode_pick(empty, 1024, 768, 800, 600, &w, &h);
  EXPECT_EQ(1024, w);
  EXPECT_EQ(768, h);
}

TEST(VelkDisplayModes, SystemListStartsWithTheDesktopAndIsKept) {
  // One video session for both questions, so both ask the same display.
  ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
  const velk_display_mode *list = velk_display_modes();
  ASSERT_NE(nullptr, list);
  int32_t dw, dh;
  ASSERT_EQ(1, velk_display_desktop_size(&dw, &dh));  // tests run with a display
  ASSERT_NE(0, list[0].width);
  EXPECT_EQ(dw, list[0].width);
  EXPECT_EQ(dh, list[0].height);
  // The same pointer comes back, so the list belongs to the module and callers must not free it.
  EXPECT_EQ(list, velk_display_modes());
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
