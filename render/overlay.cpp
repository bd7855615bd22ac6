// The overlay plane's extents and the perspective that puts it over the window.
#include "render/overlay.h"

#include <GL/gl.h>

#include <cmath>

#include "world/track.h"

// Turns a window size and field of view into the frustum's half-extents at distance 1, keeps them
// in these two globals and loads the matching projection, so that overlays drawn at that distance
// can fit the window.
float view_half_width = 1;
float view_half_height = 0.75f;

// With fov 90, t is 1: 1600 x 900 gives 1.333 by 0.75, and 800 x 600 gives 1 by 0.75. A zero
// height takes the second branch, which avoids dividing by it.
void overlay_view_extents(float width, float height, float fov, float *half_width, float *half_height) {
  const float t = std::tan(fov * 3.14159265358979323846f / 360);
  if (height > 0 && width / height > 4.0f / 3.0f) {
    *half_height = 0.75f * t;
    *half_width = *half_height * width / height;
  } else {
    *half_width = t;
    *half_height = width > 0 ? t * height / width : 0.75f * t;
  }
}

void overlay_set_projection(int32_t width, int32_t height, float fov, float near_plane, float far_plane) {
  glViewport(0, 0, width, height);
  overlay_view_extents(static_cast<float>(width), static_cast<float>(height), fov, &view_half_width,
                       &view_half_height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // glFrustum wants extents at the near plane, hence the scaling by its distance.
  glFrustum(-near_plane * view_half_width, near_plane * view_half_width, -near_plane * view_half_height,
            near_plane * view_half_height, near_plane, far_plane);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void overlay_window_size(int32_t *width, int32_t *height) {
  GLint v[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, v);
  *width = v[2];
  *height = v[3];
}

void overlay_set_track_projection(int32_t width, int32_t height, float fov) {
  float near_plane = track.lighting.near_plane, far_plane = track.lighting.far_plane;
  // The negated tests also send NaN to the defaults.
  if (!(near_plane > 0)) near_plane = 0.5f;
  if (!(far_plane > near_plane)) far_plane = near_plane > 10000 ? near_plane * 2 : 10000;
  overlay_set_projection(width, height, fov, near_plane, far_plane);
}
