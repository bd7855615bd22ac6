// The loading screen by its pixels: the title image cropped to 2:1 on a 4:3
// and on a 21:9 window, the message on the top line (logged; an empty one
// neither drawn nor logged), the version label, and the screen shown while
// the default track loads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "overlay_fixture.h"
#include "platform/velk_log.h"
#include "render/font.h"
#include "render/hud_draw.h"
#include "render/texture.h"
#include "support/kv_test.h"
#include "world/image.h"
#include "world/track.h"
#include "world/track_load.h"
#include "world/world_services.h"

namespace {

using rgb = std::array<int, 3>;

std::string log_path() { return kv_test_home() + "/test.log"; }

class Loading : public OverlayGl {
 protected:
  void SetUp() override { setenv("VELK_LOGFILE", log_path().c_str(), 1); }
  // A 64 x 64 title: white columns 0-9 and 54-63 (just under a sixth of
  // the width each), red rows 0-8 and 55-63, grey inside; sampled nearest
  // so that the crop shows exactly.
  void title() {
    std::vector<uint8_t> p(64 * 64 * 4);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        uint8_t *q = &p[(y * 64 + x) * 4];
        const bool side = x <= 9 || x >= 54, edge = y <= 8 || y >= 55;
        q[0] = side || edge ? 255 : 128;
        q[1] = q[2] = side ? 255 : edge ? 0 : 128;
        q[3] = 255;
      }
    ASSERT_TRUE(image_write_png_rgba("@title.png", p.data(), 64, 64));
    hud_draw_load_images();
    ASSERT_NE(hud_draw_title_texture(), 0u);
    glBindTexture(GL_TEXTURE_2D, hud_draw_title_texture());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  // A font whose every glyph is an opaque white square half a line wide.
  void solid_font() {
    std::vector<uint8_t> p(16 * 16 * 4, 255);
    p[0] = 255, p[1] = 0, p[2] = 255;  // separators
    p[15 * 4] = 255, p[15 * 4 + 1] = 0, p[15 * 4 + 2] = 255;
    ASSERT_TRUE(image_write_png_rgba("@solid.png", p.data(), 16, 16));
    font_build(&main_font, "@solid.png", "A");
    ASSERT_NE(main_font.pixels, nullptr);
    main_font.texture = texture_create(main_font.pixels, 16, 16, 4);
    free(main_font.pixels);
    main_font.pixels = nullptr;
  }
 public:
  // RGB rows from the top of the window, x0..x1 by y0..y1.
  std::vector<uint8_t> region(int x0, int y0, int x1, int y1) {
    std::vector<uint8_t> out;
    for (int y = y0; y < y1; ++y) {
      std::vector<uint8_t> row(static_cast<size_t>(x1 - x0) * 3);
      glReadPixels(x0, height - 1 - y, x1 - x0, 1, GL_RGB, GL_UNSIGNED_BYTE, row.data());
      out.insert(out.end(), row.begin(), row.end());
    }
    return out;
  }
  int white_in(int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; y += 2)
      for (int x = x0; x < x1; x += 2) n += at(x, y) == rgb{255, 255, 255};
    return n;
  }
};

// 4:3: the middle two thirds of the width, the full height.
TEST_F(Loading, FourByThreeShowsTheMiddleOfTheTitle) {
  open(640, 480);
  title();
  hud_draw_loading_screen("");
  glFinish();
  EXPECT_EQ(at(1, 240), (rgb{128, 128, 128}));
  EXPECT_EQ(at(638, 240), (rgb{128, 128, 128}));
  EXPECT_EQ(at(320, 240), (rgb{128, 128, 128}));
  // The red rows cover the top 480 x 9/64 = 67.5 pixels.
  EXPECT_EQ(at(320, 2), (rgb{255, 0, 0}));
  EXPECT_EQ(at(320, 64), (rgb{255, 0, 0}));
  EXPECT_EQ(at(320, 72), (rgb{128, 128, 128}));
  EXPECT_EQ(at(320, 477), (rgb{255, 0, 0}));
}

// 21:9 (1260 x 540): the full width, 1/14 of the height cut at the top and
// the bottom, so the red rows show 540 x (9/64 - 1/14) / (6/7) = 43.6 pixels.
TEST_F(Loading, WideWindowShowsTheFullWidth) {
  open(1260, 540);
  title();
  hud_draw_loading_screen("");
  glFinish();
  EXPECT_EQ(at(1, 270), (rgb{255, 255, 255}));
  EXPECT_EQ(at(1258, 270), (rgb{255, 255, 255}));
  EXPECT_EQ(at(630, 270), (rgb{128, 128, 128}));
  EXPECT_EQ(at(630, 2), (rgb{255, 0, 0}));
  EXPECT_EQ(at(630, 42), (rgb{255, 0, 0}));
  EXPECT_EQ(at(630, 48), (rgb{128, 128, 128}));
  EXPECT_EQ(at(630, 537), (rgb{255, 0, 0}));
}

// The message: white glyphs on the top line (25 lines to the window, 19.2
// pixels each) and one log line; an empty message neither. The version
// label ends at the bottom-right corner.
TEST_F(Loading, MessageLineAndVersionLabel) {
  open(640, 480);
  title();
  solid_font();
  hud_draw_loading_screen("");
  glFinish();
  EXPECT_EQ(white_in(0, 0, 100, 19), 0);
  hud_draw_loading_screen("AAAA");
  glFinish();
  // Four glyphs 15/16 of a line wide: about 72 pixels.
  EXPECT_GT(white_in(0, 1, 60, 18), 200);
  EXPECT_EQ(white_in(90, 1, 200, 18), 0);
  EXPECT_EQ(white_in(0, 22, 100, 40), 0);
  velk_log(nullptr);
  const std::string log = kv_test_read_file(log_path());
  EXPECT_NE(log.find("AAAA\n"), std::string::npos);
  size_t count = 0;
  for (size_t p = log.find("AAAA"); p != std::string::npos; p = log.find("AAAA", p + 1)) ++count;
  EXPECT_EQ(count, 1u);
}

// The default track loads with the renderer installed: the loading screen
// is drawn inside the load's frame with the generated title and font, its
// message on the top line.
TEST_F(Loading, ShownWhileTheDefaultTrackLoads) {
  ASSERT_FALSE(kv_test_data_dir().empty());
  setenv("KV_HOME", kv_test_data_dir().c_str(), 1);
  open(640, 480);
  font_load_all();
  hud_draw_load_images();
  ASSERT_NE(main_font.texture, 0u);
  ASSERT_NE(hud_draw_title_texture(), 0u);
  static std::vector<std::string> messages;
  static std::vector<int> top_line_changed, lower_changed;
  static Loading *self;
  self = this;
  messages.clear();
  world_services.hud_draw_loading_screen = [](const char *text) {
    // The same frame drawn without and with the message: only the top
    // line differs.
    hud_draw_loading_screen("");
    glFinish();
    const std::vector<uint8_t> plain = self->region(0, 0, 320, 60);
    hud_draw_loading_screen(text);
    glFinish();
    const std::vector<uint8_t> shown = self->region(0, 0, 320, 60);
    int top = 0, lower = 0;
    for (size_t i = 0; i < plain.size(); i += 3) {
      const bool differs = plain[i] != shown[i] || plain[i + 1] != shown[i + 1] || plain[i + 2] != shown[i + 2];
      (i / 3 / 320 < 20 ? top : lower) += differs;
    }
    messages.push_back(text);
    top_line_changed.push_back(top);
    lower_changed.push_back(lower);
  };
  track_load_settings.window = window;
  track_load_settings.fov_degrees = 90;
  ASSERT_EQ(track_load("rabbithill"), 1);
  track_unload();
  track_load_settings.window = nullptr;
  ASSERT_EQ(messages, std::vector<std::string>{"Loading track..."});
  EXPECT_GT(top_line_changed[0], 50);
  EXPECT_EQ(lower_changed[0], 0);

  // The version label: the bottom line (480 / 16 = 30 pixels) at the right
  // edge differs from the title drawn alone; its left half does not.
  hud_draw_loading_screen("");
  glFinish();
  const std::vector<uint8_t> with_label = region(0, 450, 640, 480);
  glLoadIdentity();
  glTranslatef(0, 0, -1);
  hud_draw_splash_quad(hud_draw_title_texture(), -2 * view_half_height, view_half_height, 2 * view_half_height,
                       -view_half_height);
  glFinish();
  const std::vector<uint8_t> title_only = region(0, 450, 640, 480);
  int left = 0, right = 0;
  for (size_t i = 0; i < with_label.size(); i += 3) {
    const bool differs = with_label[i] != title_only[i] || with_label[i + 1] != title_only[i + 1];
    (i / 3 % 640 < 320 ? left : right) += differs;
  }
  EXPECT_EQ(left, 0);
  EXPECT_GT(right, 100);
  // Its last glyph ends at the right edge: the last 12 columns change.
  int edge = 0;
  for (size_t i = 0; i < with_label.size(); i += 3)
    if (i / 3 % 640 >= 628) edge += with_label[i] != title_only[i];
  EXPECT_GT(edge, 0);
}

}  // namespace
