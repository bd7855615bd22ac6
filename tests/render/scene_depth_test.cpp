// The depth buffer size the scene's late sky checks is taken when the
// renderer starts on a window: a window with another depth size (here none
// and 24 bits) gets its own.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include "platform/velk_window.h"
#include "render/render_install.h"
#include "render/scene.h"

namespace {

// GL's own depth size of a window opened asking for `bits`, and the scene's.
void depth_of_window(int32_t bits, GLint *gl_bits, int32_t *scene_bits) {
  velk_window *w = velk_gl_window_open("Kestrova test", 64, 64, 24, 0, bits, 0, 0);
  ASSERT_NE(w, nullptr);
  render_gl_start(0);
  glGetIntegerv(GL_DEPTH_BITS, gl_bits);
  *scene_bits = scene_depth_bits();
  velk_gl_window_close(w);
}

TEST(SceneDepthBits, EachWindowGetsItsOwn) {
  render_install();
  GLint gl0 = -1, gl24 = -1;
  int32_t scene0 = -1, scene24 = -1;
  ASSERT_NO_FATAL_FAILURE(depth_of_window(0, &gl0, &scene0));
  ASSERT_NO_FATAL_FAILURE(depth_of_window(24, &gl24, &scene24));
  EXPECT_EQ(scene0, gl0);
  EXPECT_EQ(scene24, gl24);
  // Back to no depth buffer: not the last window's size.
  int32_t again = -1;
  GLint gl_again = -1;
  ASSERT_NO_FATAL_FAILURE(depth_of_window(0, &gl_again, &again));
  EXPECT_EQ(again, gl_again);
  render_reset();
  if (gl0 == gl24) GTEST_SKIP() << "the display gave both windows " << gl0 << " depth bits";
}

}  // namespace
