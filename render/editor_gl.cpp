// GL for the editor's view: see editor_gl.h.
#include "render/editor_gl.h"

#include <GL/gl.h>

#include <cmath>

void editor_gl_begin_view(int32_t width, int32_t height, float hx, float hy, float s, float cx, float cz) {
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-hx, hx, -hy, hy, -1000, 1000);
  glMatrixMode(GL_MODELVIEW);
  glEnable(GL_DEPTH_TEST);
  // Depth is not written while the depth test is disabled, so the test stays on and passes
  // everything: later shapes cover earlier ones, yet depth is recorded.
  glDepthFunc(GL_ALWAYS);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glLoadIdentity();
  // Vertices meet these calls in reverse order: centred on (cx, cz), scaled, lowered by 1, then
  // turned so that +x is right and -z is up the screen. With s = 2 and centre (10, 5), the point
  // (13, 0, 4) lands at (6, 2).
  glRotatef(90, 1, 0, 0);
  glTranslatef(0, -1, 0);
  glScalef(s, s, s);
  glTranslatef(-cx, 0, -cz);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
}

void editor_gl_light(const float sun_vector[3], const float ambient[3], const float sun_colour[3],
                     const float global_ambient[3]) {
  const float position[4] = {sun_vector[0], sun_vector[1], sun_vector[2], 0};
  const float a[4] = {ambient[0], ambient[1], ambient[2], 1};
  const float sun[4] = {sun_colour[0], sun_colour[1], sun_colour[2], 1};
  const float global[4] = {global_ambient[0], global_ambient[1], global_ambient[2], 1};
  // Only the light is switched on; GL_LIGHTING, which editor_gl_begin_view turns off, is left as
  // it is.
  glEnable(GL_LIGHT0);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
  // GL transforms the position by the model-view matrix current at this call, so the view must
  // already be set up for the sun to point the right way in the world.
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  glLightfv(GL_LIGHT0, GL_AMBIENT, a);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, sun);
  glLightfv(GL_LIGHT0, GL_SPECULAR, sun);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, global);
}

void editor_gl_statues_begin() {
  // Less-or-equal lets nearer statue parts hide farther ones, and the alpha test drops faint
  // texels before they can write depth and hide what is behind them.
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0.75f);
}

void editor_gl_statues_end() {
  glDisable(GL_ALPHA_TEST);
  glDepthFunc(GL_ALWAYS);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glDisable(GL_BLEND);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

void editor_gl_push_wireframe(float x, float y, float z, const float orientation[3][3]) {
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glColor4f(0, 0, 0, 1);
  glPushMatrix();
  glTranslatef(x, y, z);
  float m[16] = {0};
  // GL reads matrices column by column, hence the index c * 4 + r. The translation comes first in
  // the calls, so the model turns about its own origin and is then moved.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m[c * 4 + r] = orientation[r][c];
  m[15] = 1;
  glMultMatrixf(m);
}

void editor_gl_begin_panel(float hx, float hy) {
  glMatrixMode(GL_MODELVIEW);
  // This replaces the world camera instead of pushing it, so no pop brings it back.
  glLoadIdentity();
  glTranslatef(-hx, hy, -1);
  // The origin is the window's top-left corner and the window is 64 units high, with rows going
  // down in negative y: y = -64 maps to hy - 2 hy = -hy.
  const float s = 2 * hy / 64;
  glScalef(s, s, s);
}

void editor_gl_colour(float r, float g, float b, float a) { glColor4f(r, g, b, a); }

void editor_gl_blend(int on) {
  glDisable(GL_TEXTURE_2D);
  if (on) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glDisable(GL_BLEND);
  }
}

void editor_gl_ring(float cx, float cz, float r, float w) {
  const float inner = r - w / 2, outer = r + w / 2;
  glBegin(GL_QUAD_STRIP);
  // Step 64 repeats the angle of step 0 to close the band. A radius of 10 and width of 2 give
  // edges at 9 and 11.
  for (int i = 0; i <= 64; ++i) {
    const float a = static_cast<float>(i) * static_cast<float>(M_PI) / 32;
    const float s = std::sin(a), c = std::cos(a);
    glVertex3f(cx + s * inner, 0, cz + c * inner);
    glVertex3f(cx + s * outer, 0, cz + c * outer);
  }
  glEnd();
}

static void points(GLenum mode, const float *xz, int32_t count) {
  glBegin(mode);
  // The count is in points, so the array must hold twice as many floats; zero draws an empty
  // shape.
  for (int32_t i = 0; i < count; ++i) glVertex3f(xz[2 * i], 0, xz[2 * i + 1]);
  glEnd();
}

void editor_gl_line_loop(const float *xz, int32_t count) { points(GL_LINE_LOOP, xz, count); }
// Each two points make a separate segment; GL ignores an odd last one.
void editor_gl_lines(const float *xz, int32_t count) { points(GL_LINES, xz, count); }
// The fan spreads from the first point, so a convex outline is filled correctly, while a concave
// one may spill outside its edges.
void editor_gl_polygon(const float *xz, int32_t count) { points(GL_TRIANGLE_FAN, xz, count); }

void editor_gl_quad(float x0, float z0, float x1, float z1) {
  // The corners go round the outline; listing them in another order would make the edges cross.
  const float xz[8] = {x0, z0, x1, z0, x1, z1, x0, z1};
  points(GL_QUADS, xz, 4);
}

void editor_gl_quad_xy(float x0, float y0, float x1, float y1) {
  glBegin(GL_QUADS);
  glVertex3f(x0, y0, 0);
  glVertex3f(x1, y0, 0);
  glVertex3f(x1, y1, 0);
  glVertex3f(x0, y1, 0);
  glEnd();
}

void editor_gl_push(float x, float z, float angle, float s) {
  glPushMatrix();
  glTranslatef(x, 0, z);
  // glRotatef takes degrees. A shape is scaled, then turned, then moved, so neither the scale nor
  // the turn shifts its place.
  glRotatef(angle * 180.0f / static_cast<float>(M_PI), 0, 1, 0);
  glScalef(s, s, s);
}

void editor_gl_pop() { glPopMatrix(); }

void editor_gl_push_xy(float x, float y) {
  glPushMatrix();
  glTranslatef(x, y, 0);
}

void editor_gl_push_label(float x, float y, float z, float size) {
  glPushMatrix();
  glTranslatef(x, y, z);
  // This undoes the 90 degree turn of editor_gl_begin_view, so text drawn in the x-y plane faces
  // the camera.
  glRotatef(-90, 1, 0, 0);
  glScalef(size, size, size);
}

void editor_gl_tile_quad(uint32_t texture, float size) {
  glDisable(GL_LIGHTING);
  glDisable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture);
  // The replace mode outlives this call; editor_gl_statues_end is what sets it back to modulate.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glColor4f(1, 1, 1, 1);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 1);
  glVertex3f(0, 0, 0);
  glTexCoord2f(1, 1);
  glVertex3f(size, 0, 0);
  glTexCoord2f(1, 0);
  glVertex3f(size, size, 0);
  glTexCoord2f(0, 0);
  glVertex3f(0, size, 0);
  glEnd();
  glDisable(GL_TEXTURE_2D);
}
