/*
 * Turns window size, field of view and the track's clip distances into the GL projection, and
 * tests points against the same view volume. render_set_projection stores the half extents that
 * view_points_out_of_view later reads, so it must run before the test whenever the window or field
 * of view changes. The test also depends on render_viewer holding the current camera.
 */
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
  // fov is the full horizontal angle of a 4:3 view. Wider windows keep its height and gain width:
  // at fov 90, 1920x1080 gives 1.333 by 0.75.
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
  // The negated tests also catch NaN. The near plane is settled first because the far one is
  // compared with it.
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
  // The extents are for distance 1, while glFrustum wants them at the near plane, hence the factor
  // n.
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

// Returns 1 only when all points lie outside one same plane, so 0 does not prove that something is
// visible. A count of 0 returns 1.
int view_points_out_of_view(const float (*points)[3], int32_t count) {
  const float *P = render_viewer.position, *R = render_viewer.rotation;
  double n, f;
  view_planes(&n, &f);
  const float hw = view_half_width, hh = view_half_height;
  // Each plane's bit is set while every point so far is outside it.
  int32_t outside = 63;
  for (int32_t i = 0; i < count && outside; ++i) {
    const float d[3] = {points[i][0] - P[0], points[i][1] - P[1], points[i][2] - P[2]};
    float e[3];
    // Multiplies by the transposed rotation to get right, up and back components. The third points
    // backward, so depth is its negative.
    for (int c = 0; c < 3; ++c) e[c] = R[c] * d[0] + R[3 + c] * d[1] + R[6 + c] * d[2];
    const float depth = -e[2];
    int32_t o = 0;
    // A little slack for the driver's clipping and rounding.
    const float s = 0.001f * (std::fabs(depth) + 1.0f);
    if (e[0] - hw * depth > s) o |= 1;
    if (-e[0] - hw * depth > s) o |= 2;
    if (e[1] - hh * depth > s) o |= 4;
    if (-e[1] - hh * depth > s) o |= 8;
    if (depth < (float)n * 0.999f - s) o |= 16;
    if (depth > (float)f * 1.001f + s) o |= 32;
    outside &= o;
  }
  return outside != 0;
}
