// The points series screens drawn with the real fonts: the rectangles the
// drawing stores are the ones the headless layout gives (hidden items
// included), the standings table is drawn below the buttons in two blocks,
// and no GL error is left behind. With KV_SERIES_PICTURES set, each screen
// is kept as a picture in that folder.
#include <gtest/gtest.h>

#include <GL/gl.h>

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
#include "core/vfs.h"
#include "race/race_services.h"
#include "race/series.h"
#include "race/series_fixture.h"
#include "render/font.h"
#include "support/kv_test.h"
#include "world/image.h"

namespace {

using namespace series_fixture;

class SeriesPictures : public ShellPictureGl {
 protected:
  void start(int32_t w, int32_t h) {
    // Nine single-event rounds, robots 20 to 24.
    std::string t = "\"Nine Round Cup\"\n5 Expert\n20 21 22 23 24\n9\n";
    for (int e = 0; e < 9; e++)
      t += "\"Round " + std::to_string(e + 1) + "\" rabbithill 0 1\n" + numbers({10, 8, 6, 4, 2, 1}) +
           numbers({25, 20, 16, 13, 11, 10});
    ASSERT_TRUE(kv_test_write_file(kv_test_home() + "/Kestrova/nine.series", t));
    std::string standings;
    for (int e = 0; e < 9; e++) standings += std::to_string(1 + e % 6) + " 2 3 4 5 " + std::to_string(6 - e % 6) + " \n";
    ASSERT_TRUE(kv_test_write_file(kv_test_home() + "/Kestrova/nine.series_standings", standings));
    ASSERT_NO_FATAL_FAILURE(open_with_fonts(w, h));
    track_list_set({{"rabbithill", "Rabbit Hill"}});
    race_services_reset();
    race_services.track_list_find = track_list_find;
    series_load_all();
    config_reset();
    setup_reset();
    menu_reset();
  }
  void TearDown() override {
    series_free_all();
    OverlayGl::TearDown();
  }
  void draw(int32_t id) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    main_loop.menu_screen = id;
    menu_state.item = 0;
    menu_draw_frame(width, height);
    glFinish();
  }
  void keep(const char *name) {
    const char *folder = std::getenv("KV_SERIES_PICTURES");
    if (!folder) return;
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    const std::string path = std::string(folder) + "/" + name + "_" + std::to_string(width) + "x" +
                             std::to_string(height) + ".png";
    EXPECT_EQ(image_write_png_rgb(path.c_str(), rgb.data(), width, height), 1) << path;
  }
  void expect_layout_matches(int32_t id) {
    menu_screen_record *r = menu_screen_get(id);
    ASSERT_TRUE(r);
    std::vector<widget_rect> drawn;
    for (const menu_item &i : r->items) drawn.push_back(i.rect);
    menu_layout(id, width, height);
    for (size_t k = 0; k < drawn.size(); k++) {
      const widget_rect &a = drawn[k], &b = r->items[k].rect;
      EXPECT_TRUE(a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1)
          << id << " item " << k << ": drawn " << a.x0 << "," << a.y0 << "," << a.x1 << "," << a.y1 << " laid out "
          << b.x0 << "," << b.y0 << "," << b.x1 << "," << b.y1;
    }
  }
  // Rows of the window (from the top) with a pixel of text between x0 and
  // x1 (brighter than any band over the backdrop).
  int32_t bright_rows(int32_t y0, int32_t y1, int32_t x0, int32_t x1) {
    int32_t rows = 0;
    for (int32_t y = y0; y < y1; y++) {
      bool bright = false;
      for (int32_t x = x0; x < x1 && !bright; x++) bright = grey(x, y) > 140;
      rows += bright;
    }
    return rows;
  }
};

TEST_F(SeriesPictures, ListAndStandingsAt640x480) {
  start(640, 480);
  ASSERT_EQ(series_count(), 1);
  ASSERT_EQ(series_at(0)->completed, 9);
  draw(MENU_SERIES_LIST);
  keep("series_list");
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  expect_layout_matches(MENU_SERIES_LIST);
  const menu_screen_record *list = menu_screen_get(MENU_SERIES_LIST);
  EXPECT_EQ(list->items[1].rect.x0, -1);   // "Prev Page" on page 0
  EXPECT_EQ(list->items[3].rect.x0, -1);   // an empty row
  EXPECT_EQ(list->items[22].rect.x0, -1);  // "Next Page" on the last page
  EXPECT_GT(list->items[2].rect.x1, list->items[2].rect.x0);

  series_select(0);
  draw(MENU_STANDINGS);
  keep("standings");
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  expect_layout_matches(MENU_STANDINGS);
  EXPECT_STREQ(menu_screen_get(MENU_STANDINGS)->title, "Nine Round Cup");
  // Below the last button (15 pixels a line): a line's gap, the heading,
  // then at two-thirds size (10 pixels a line) block 1's header and six
  // riders, half a line, block 2's header and six riders.
  const widget_rect &last = menu_screen_get(MENU_STANDINGS)->items[3].rect;
  const int32_t below = last.y1 + 15;
  EXPECT_EQ(bright_rows(last.y1 + 2, below - 2, 40, 600), 0);
  EXPECT_GT(bright_rows(below, below + 15, 40, 600), 3);         // the heading
  EXPECT_GT(bright_rows(below + 15, below + 85, 40, 600), 30);   // block 1
  EXPECT_GT(bright_rows(below + 90, below + 160, 40, 600), 30);  // block 2
  EXPECT_EQ(bright_rows(below + 165, height - 20, 40, 600), 0);  // nothing after
}

}  // namespace
