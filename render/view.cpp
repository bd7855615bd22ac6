#include "render/view.h"

#include <cmath>

#include "render/gl_caps.h"
#include "world/track.h"

render_viewer_record render_viewer = {{0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}};
int32_t view_window_width = 640, view_window_height = 480;

void view_extents(float width, float height, float fov, float *half_width, float *half_height) {
  const float t = std::tan(fov * 3.14159265358979323846f / 360.0f);
  if (!(width > 0.0f) || !(height > 0.0f)) {
    // No window: a 4:3 view, so nothing divides by zero.
    *half_width = t;
    *half_height = 0.75f * t;
    return;
  }
  if (width / height > 4.0f / 3.0f) {
    *half_height = 0.75f * t;
    *half_width = *half_height * width / height;
  } else {
    *half_width = t;
    *half_height = t * height / width;
  }
}

void view_planes(double *near_plane, double *far_plane) {
  double n = track.lighting.near_plane, f = track.lighting.far_plane;
  if (!(n > 0.0)) n = 1.0;
  if (!(f > n)) f = n + 10000.0;
  *near_plane = n;
  *far_plane = f;
}

void render_set_projection(float width, float height, float fov) {
  glViewport(0, 0, (GLsizei)width, (GLsizei)height);
  view_extents(width, height, fov, &view_half_width, &view_half_height);
  double n, f;
  view_planes(&n, &f);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-n * view_half_width, n * view_half_width, -n * view_half_height, n * view_half_height, n, f);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void view_reset() {
  render_viewer = render_viewer_record{{0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}};
  view_half_width = 1.0f;
  view_half_height = 0.75f;
  view_window_width = 640;
  view_window_height = 480;
}
