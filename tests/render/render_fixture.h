// A GL window for the renderer's tests (run under a virtual display) with
// the probe run and the renderer installed, and helpers for fixture files.
#pragma once
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/message_log.h"
#include "world/world_services.h"
#include "j6j7_encode.h"
#include "platform/velk_log.h"
#include "platform/velk_window.h"
#include "render/gl_caps.h"
#include "render/render_install.h"
#include "render/view.h"
#include "support/kv_test.h"
#include "world/image.h"

class RenderGl : public ::testing::Test {
 protected:
  velk_window *window = nullptr;
  void SetUp() override {
    setenv("VELK_LOGFILE", log_path().c_str(), 1);
    window = velk_gl_window_open("Kestrova test", 64, 64, 24, 8, 24, 0, 0);
    ASSERT_NE(window, nullptr);
    render_install();
    render_gl_start(0);
  }
  void TearDown() override {
    render_reset();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    if (window) velk_gl_window_close(window);
  }
  static std::string log_path() { return kv_test_home() + "/test.log"; }
  // Closes the log (for good, in this process) and gives its text.
  static std::string log_text() {
    velk_log(nullptr);
    return kv_test_read_file(log_path());
  }
};

namespace render_fixture {

// Writes a file into the test's data folder; its virtual name is "@" + name.
inline void write(const std::string &name, const std::string &bytes) {
  ASSERT_TRUE(kv_test_write_file(kv_test_home() + "/" + name, bytes));
}

// w x h pixels of c channels where pixel (x, y) is (x, y, x + y, 200).
inline std::vector<uint8_t> pattern(int32_t w, int32_t h, int32_t c) {
  std::vector<uint8_t> p(static_cast<size_t>(w) * h * c);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int32_t k = 0; k < c; ++k) {
        const int v[4] = {x, y, x + y, 200};
        p[(static_cast<size_t>(y) * w + x) * c + k] = static_cast<uint8_t>(v[k] & 255);
      }
  return p;
}

inline void write_png(const std::string &name, int32_t w, int32_t h, int32_t c) {
  std::vector<uint8_t> p = pattern(w, h, c);
  if (c == 4) {
    ASSERT_TRUE(image_write_png_rgba(("@" + name).c_str(), p.data(), w, h));
  } else {
    // The RGB writer takes rows bottom first.
    std::vector<uint8_t> flipped(p.size());
    for (int32_t y = 0; y < h; ++y)
      std::copy(p.begin() + static_cast<ptrdiff_t>(y) * w * 3, p.begin() + static_cast<ptrdiff_t>(y + 1) * w * 3,
                flipped.begin() + static_cast<ptrdiff_t>(h - 1 - y) * w * 3);
    ASSERT_TRUE(image_write_png_rgb(("@" + name).c_str(), flipped.data(), w, h));
  }
}

inline std::string ppm(int32_t w, int32_t h) {
  std::vector<uint8_t> p = pattern(w, h, 3);
  return "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n" +
         std::string(reinterpret_cast<const char *>(p.data()), p.size());
}

inline std::string j6j7(int32_t w, int32_t h, int32_t c) {
  std::vector<uint8_t> p = pattern(w, h, c);
  return j6j7_encode(p.data(), w, h, c);
}

// Size of a level of a texture and its pixels as RGBA.
inline std::vector<uint8_t> read_texture(uint32_t id, int32_t level, int32_t *w, int32_t *h) {
  GLint width = 0, height = 0;
  glBindTexture(GL_TEXTURE_2D, id);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
  std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  if (!out.empty()) glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  if (w) *w = width;
  if (h) *h = height;
  return out;
}

// A camera at `camera` looking along heading `yaw` (radians from -z toward
// +x) and `pitch` (up from level): its rotation R (columns right, up, back,
// as render_scene takes it), also stored in the viewer.
inline void aim_camera(float yaw, float pitch, const float camera[3], float R[9]) {
  const float f[3] = {std::sin(yaw) * std::cos(pitch), std::sin(pitch), -std::cos(yaw) * std::cos(pitch)};
  float rt[3] = {-f[2], 0, f[0]};
  const float rl = std::sqrt(rt[0] * rt[0] + rt[2] * rt[2]);
  rt[0] /= rl;
  rt[2] /= rl;
  const float up[3] = {rt[1] * f[2] - rt[2] * f[1], rt[2] * f[0] - rt[0] * f[2], rt[0] * f[1] - rt[1] * f[0]};
  const float rotation[9] = {rt[0], up[0], -f[0], rt[1], up[1], -f[1], rt[2], up[2], -f[2]};
  for (int k = 0; k < 9; ++k) R[k] = render_viewer.rotation[k] = rotation[k];
  for (int k = 0; k < 3; ++k) render_viewer.position[k] = camera[k];
}

// Every message-log line written since mark, oldest first.
inline std::vector<std::string> messages_since(int32_t mark) {
  std::vector<std::string> lines;
  for (int32_t k = mark; k != message_log.next; k = (k + 1) % MESSAGE_LOG_LINES) lines.push_back(message_log.lines[k]);
  return lines;
}

inline int count_of(const std::vector<std::string> &lines, const std::string &text) {
  int n = 0;
  for (const std::string &line : lines) n += line == text;
  return n;
}

}  // namespace render_fixture
