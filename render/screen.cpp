/*
 * Thin wrappers over whole-window GL calls; they keep no state of their own and need a current GL
 * context.
 */
#include "render/screen.h"

#include <GL/gl.h>

void screen_setup(int flat_shading) {
  glClearColor(0.196078f, 0.6f, 0.8f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_CULL_FACE);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (flat_shading) glShadeModel(GL_FLAT);
}

void screen_clear() {
  glClearColor(0.196078f, 0.6f, 0.8f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void screen_read_rgb(int32_t width, int32_t height, uint8_t *rgb) {
  // Packs rows without padding: a row 5 pixels wide takes 15 bytes, where GL's default alignment
  // of 4 would write 16.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb);
}

void screen_finish() { glFinish(); }
