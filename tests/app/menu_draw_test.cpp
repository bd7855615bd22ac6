// Every menu screen drawn with the real fonts at 640x480 and 1280x720: the
// rectangles the drawing stores are the ones the headless layout gives, the
// selected item is drawn light and the others dark, the main menu's notice
// fades out at 10 seconds, and each screen is kept as a picture
// (menu_screens/<screen>_<width>x<height>.png in the test build folder).
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/config.h"
#include "app/main_loop.h"
#include "app/menu.h"
#include "app/menu_draw.h"
#include "app/setup.h"
#include "app/track_list.h"
#include "app/shell_picture.h"
#include "core/shell_values.h"
#include "core/vfs.h"
#include "render/font.h"
#include "support/kv_test.h"
#include "world/image.h"

namespace {

struct screen_name {
  int32_t id;
  const char *name;
};
const screen_name screens[] = {
    {MENU_MAIN, "main"},
    {MENU_NEW_RACE, "new_race"},
    {MENU_CHOOSER, "chooser"},
    {MENU_PLAYBACK, "playback"},
    {MENU_TIME_TRIAL, "time_trial"},
    {MENU_BIKE_SETUP, "bike_setup"},
    {MENU_SUSPENSION, "suspension"},
    {MENU_STABILITY, "stability"},
    {MENU_CONTROLS, "controls"},
    {MENU_GRAPHICS, "graphics"},
    {MENU_ADVANCED_GRAPHICS, "advanced_graphics"},
    {MENU_MULTIPLAYER, "multiplayer"},
    {MENU_QUIT, "quit"},
};

// The fixture opens a window (velk_gl_window_open), so these tests take
// turns on the display.
class MenuPictures : public ShellPictureGl {
 protected:
  void start(int32_t w, int32_t h) {
    ASSERT_NO_FATAL_FAILURE(open_with_fonts(w, h));
    track_list_set({{"rabbithill", "Rabbit Hill"}, {"dunes", "Dunes"}});
    config_reset();
    setup_reset();
    menu_reset();
    menu_set_demos({"demos/one.kvdemo", "demos/two.kvdemo"}, {"one", "two"});
    main_loop.menu_screen = MENU_MAIN;
    sim_clock = 0;
  }
  void draw(int32_t id) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    main_loop.menu_screen = id;
    menu_state.item = 0;
    if (id == MENU_CHOOSER) {
      menu_state.chooser.title = "Choose Track";
      menu_state.chooser.choice = &menu_state.track;
      menu_state.chooser.page.page = 0;
      menu_page_fill(&menu_state.chooser.page, menu_state.track.options.data(),
                     static_cast<int32_t>(menu_state.track.options.size()));
    }
    menu_draw_frame(width, height);
    glFinish();
  }
  void keep(const char *name) {
    const std::string folder = KV_MENU_PICTURES;
    mkdir(folder.c_str(), 0777);
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    const std::string path = folder + "/" + name + "_" + std::to_string(width) + "x" + std::to_string(height) + ".png";
    EXPECT_EQ(image_write_png_rgb(path.c_str(), rgb.data(), width, height), 1) << path;
  }
  void every_screen() {
    for (const screen_name &s : screens) {
      draw(s.id);
      keep(s.name);
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << s.name;
      menu_screen_record *r = menu_screen_get(s.id);
      if (!r) continue;
      std::vector<widget_rect> drawn;
      for (const menu_item &i : r->items) drawn.push_back(i.rect);
      menu_layout(s.id, width, height);
      for (size_t k = 0; k < drawn.size(); k++) {
        const widget_rect &a = drawn[k], &b = r->items[k].rect;
        EXPECT_TRUE(a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1)
            << s.name << " item " << k << ": drawn " << a.x0 << "," << a.y0 << "," << a.x1 << "," << a.y1
            << " laid out " << b.x0 << "," << b.y0 << "," << b.x1 << "," << b.y1;
      }
      // Item 0 is selected: a light box; item 1 an idle (dark) one. Both
      // are read just inside their right ends, clear of the labels.
      const widget_rect &r0 = r->items[0].rect, &r1 = r->items[1].rect;
      EXPECT_GT(grey(r0.x1 - 3, (r0.y0 + r0.y1) / 2), 150) << s.name;
      if (r->items[1].kind == MENU_ITEM_BUTTON) {
        EXPECT_LT(grey(r1.x1 - 3, (r1.y0 + r1.y1) / 2), 110) << s.name;
      }
    }
  }
  // The brightest red value in a band of window rows.
  int brightest(int32_t y0, int32_t y1) {
    int best = 0;
    for (int32_t y = y0; y < y1; y++)
      for (int32_t x = 0; x < width; x += 2) best = std::max(best, grey(x, y));
    return best;
  }
};

TEST_F(MenuPictures, EveryScreenAt640x480) {
  start(640, 480);
  every_screen();
}

TEST_F(MenuPictures, EveryScreenAt1280x720) {
  start(1280, 720);
  every_screen();
}

TEST_F(MenuPictures, MainMenuNoticeFadesAtTenSeconds) {
  start(640, 480);
  // The notice's first line fills rows 37 to 38 of 40 from the top.
  const int32_t y0 = 445, y1 = 455;
  sim_clock = 9;
  draw(MENU_MAIN);
  EXPECT_GT(brightest(y0, y1), 200);
  sim_clock = 10;
  draw(MENU_MAIN);
  EXPECT_LT(brightest(y0, y1), 60);
}

}  // namespace
