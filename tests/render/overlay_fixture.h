// A GL window of a chosen size for overlay drawing tests, with the overlay
// projection set and helpers that read pixels by window row (top = 0).
#pragma once
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cstdint>

#include "platform/velk_window.h"
#include "render/gl_caps.h"
#include "render/overlay.h"
#include "render/render_install.h"

class OverlayGl : public ::testing::Test {
 protected:
  velk_window *window = nullptr;
  int32_t width = 0, height = 0;
  void open(int32_t w, int32_t h) {
    width = w;
    height = h;
    window = velk_gl_window_open("Kestrova test", w, h, 24, 8, 24, 0, 0);
    ASSERT_NE(window, nullptr);
    render_install();
    render_gl_start(0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // As the game draws: back faces culled (screen_setup), no depth test.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glDisable(GL_DEPTH_TEST);
    overlay_set_projection(w, h, 90, 0.5f, 100);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  void TearDown() override {
    render_reset();
    if (window) {
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
      velk_gl_window_close(window);
    }
  }
  // RGB of the pixel in column x, row y counted from the window's top.
  std::array<int, 3> at(int32_t x, int32_t y) {
    uint8_t p[4] = {0, 0, 0, 0};
    glReadPixels(x, height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
  }
  int grey(int32_t x, int32_t y) { return at(x, y)[0]; }
};
