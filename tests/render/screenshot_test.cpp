// Screenshot numbering from the files present, the picture written upright
// and readable by libpng, and a failed write reported as a failure.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/message_log.h"
#include "core/vfs.h"
#include "render/screenshot.h"
#include "render_fixture.h"

namespace {

TEST(ScreenshotNumber, FromTheListedNames) {
  struct {
    std::vector<const char *> names;
    int32_t first;
  } cases[] = {
      {{"screenshot004.png", "screenshot011.png", "track/screenshot050.png"}, 12},
      {{}, 1},
      {{"screenshots.txt", "ascreenshot900.png", "screenshot7-old.png"}, 8},
      {{"screenshot99999999999999999999.png"}, 1000000000},
  };
  for (auto &c : cases) {
    screenshot_reset();
    c.names.push_back(nullptr);
    EXPECT_EQ(screenshot_take_number(c.names.data()), c.first);
    EXPECT_EQ(screenshot_take_number(nullptr), c.first + 1);
  }
  screenshot_reset();
  EXPECT_EQ(screenshot_take_number(nullptr), 1);
}

class Screenshots : public RenderGl {
 protected:
  // Red over the top half, blue below.
  void paint() {
    glViewport(0, 0, 64, 64);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 32, 64, 32);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(0, 0, 64, 32);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glFinish();
  }
};

TEST_F(Screenshots, WrittenUprightAndNumbered) {
  paint();
  ASSERT_TRUE(screenshot_save(64, 64));
  EXPECT_STREQ(msg_line_back(1), "Saved \"screenshot001.png\"");
  uint8_t *pixels = nullptr;
  int32_t w = 0, h = 0, channels = 0;
  ASSERT_TRUE(image_read_png("@screenshot001.png", &pixels, &w, &h, &channels, nullptr));
  ASSERT_EQ(w, 64);
  ASSERT_EQ(h, 64);
  ASSERT_EQ(channels, 3);
  EXPECT_EQ(pixels[0], 255);  // first row in the file: the top, red
  EXPECT_EQ(pixels[2], 0);
  const uint8_t *last = pixels + (63 * 64) * 3;
  EXPECT_EQ(last[0], 0);
  EXPECT_EQ(last[2], 255);
  free(pixels);
  ASSERT_TRUE(screenshot_save(64, 64));
  ASSERT_NE(vfs_base_folder(0), nullptr);
  EXPECT_TRUE(kv_test_file_exists(std::string(vfs_base_folder(0)) + "screenshot002.png"));
}

TEST_F(Screenshots, AFailedWriteIsNotReportedAsSaved) {
  paint();
  // A folder where the file should go: the write cannot open it.
  ASSERT_NE(vfs_base_folder(0), nullptr);
  ASSERT_TRUE(std::filesystem::create_directories(std::string(vfs_base_folder(0)) + "screenshot001.png"));
  screenshot_next = 1;
  EXPECT_FALSE(screenshot_save(64, 64));
  EXPECT_STREQ(msg_line_back(1), "Could not save \"screenshot001.png\"");
  EXPECT_EQ(screenshot_next, 2);
}

}  // namespace
