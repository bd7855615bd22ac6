/*
 * Decides from the finished picture which lights are visible and draws their sprite chains over
 * it. flare_draw works in two passes: the first projects each light, reads back its pixel and
 * depth and stores a fade, and the second draws the lights whose fade is above zero. The passes
 * must stay apart, because sprites already drawn would brighten the pixels that later lights are
 * judged by. Positions are measured on the plane one unit in front of the eye, which is also where
 * the sprites are drawn.
 */
#include "render/flare.h"

#include <cmath>
#include <vector>

#include "render/gl_caps.h"
#include "render/scene.h"
#include "render/view.h"
#include "world/track.h"

namespace {

float clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

// Ramps from 0 at either edge to 1 at m inside it: half = 0.8, m = 0.02 and s = 0.79 give 0.01 /
// 0.02 = 0.5.
float edge(float s, float half, float m) {
  if (s < m - half) return clamp01((s + half) / m);
  if (s > half - m) return clamp01((half - s) / m);
  return 1.0f;
}

}  // namespace

int32_t flare_project(const float e[3], float hw, float hh, int32_t width, int32_t height, float *sx, float *sy,
                      int32_t *px, int32_t *py) {
  const float ahead = -e[2];
  if (!(ahead > 0.0f)) return 0;  // behind the eye (or on it): never in view
  if (!(std::fabs(e[0]) <= hw * ahead) || !(std::fabs(e[1]) <= hh * ahead)) return 0;
  *sx = -e[0] / e[2];
  *sy = -e[1] / e[2];
  *px = (int32_t)((float)width * clamp01((*sx + hw) / (2.0f * hw)));
  *py = (int32_t)((float)height * clamp01((*sy + hh) / (2.0f * hh)));
  // A light exactly on the right or top edge scales to px = width or py = height, one past the
  // last pixel, and is rejected here with the outputs already written.
  return *px >= 0 && *px < width && *py >= 0 && *py < height;
}

float flare_linear_depth(float depth, float n, float f) {
  // Inverts the perspective depth mapping: 0 gives the near plane and 1 the far. With n = 1, f =
  // 101 and depth 0.99, z is 101 / 2 = 50.5 and the result 0.495.
  const float z = n * f / (f - depth * (f - n));
  return (z - n) / (f - n);
}

int32_t flare_unoccluded(int32_t vector_kind, float lin, float distance, float n, float f) {
  if (vector_kind) return lin >= 0.4f;
  // A point light beyond the far plane clamps to 1, so it counts as seen only where the depth is
  // that of the far plane.
  return lin >= clamp01((distance - n) / (f - n));
}

float flare_edge_fade(float sx, float sy, float hw, float hh) {
  const float m = (hw < hh ? hw : hh) / 32.0f;
  const float fx = edge(sx, hw, m), fy = edge(sy, hh, m);
  return fx < fy ? fx : fy;
}

void flare_draw(const float c[3], const float R[9]) {
  const int32_t count = track.flares.count;
  if (count <= 0 || !scene_settings.lens_flare) return;
  track_flare *flares = growable_array_items<track_flare>(&track.flares);
  const float n = track.lighting.near_plane, f = track.lighting.far_plane;
  const int32_t W = view_window_width, H = view_window_height;
  // Static so that its storage is reused from call to call; assign still resets every entry to 0.
  static std::vector<float> visibility;
  visibility.assign((size_t)count, 0.0f);
  const int32_t measured = count;
  for (int32_t i = 0; i < measured; ++i) {
    track_flare &fl = flares[i];
    visibility[i] = 0.0f;
    fl.visibility = 0;
    float v[3];
    // A vector flare is a direction, so the camera's position does not enter into it; a point
    // flare is a place in the world.
    for (int k = 0; k < 3; ++k) v[k] = fl.kind == TRACK_FLARE_POINT ? fl.vector[k] - c[k] : fl.vector[k];
    // e = R^T v
    const float e[3] = {R[0] * v[0] + R[3] * v[1] + R[6] * v[2], R[1] * v[0] + R[4] * v[1] + R[7] * v[2],
                        R[2] * v[0] + R[5] * v[1] + R[8] * v[2]};
    float sx, sy;
    int32_t px, py;
    if (!flare_project(e, view_half_width, view_half_height, W, H, &sx, &sy, &px, &py)) continue;
    fl.screen[0] = sx;
    fl.screen[1] = sy;
    uint8_t rgb[3] = {0, 0, 0};
    glReadPixels(px, py, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    // The light itself must have been drawn nearly white at this pixel. Testing colour first saves
    // the depth read for the others.
    if (!(rgb[0] > 223 && rgb[1] > 223 && rgb[2] > 223)) continue;
    float depth = 1.0f;
    glReadPixels(px, py, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    // The distance passed is the depth along the view axis, not the straight-line distance,
    // because that is what the depth buffer measures.
    if (!flare_unoccluded(fl.kind == TRACK_FLARE_VECTOR, flare_linear_depth(depth, n, f), -e[2], n, f)) continue;
    visibility[i] = flare_edge_fade(sx, sy, view_half_width, view_half_height);
    fl.visibility = visibility[i] > 0.0f ? 1 : 0;
  }
  glEnable(GL_BLEND);
  // The sprites add to the picture. Their alpha is fixed at 1, so the fade works by scaling the
  // colour below.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glDepthMask(GL_FALSE);
  for (int32_t i = 0; i < measured; ++i) {
    const track_flare &fl = flares[i];
    if (!(visibility[i] > 0.0f)) continue;
    const float sx = fl.screen[0], sy = fl.screen[1];
    // Limited to the size of the element arrays, whatever count the track gives.
    const int32_t elements = fl.element_count < TRACK_FLARE_ELEMENTS ? fl.element_count : TRACK_FLARE_ELEMENTS;
    for (int32_t k = 0; k < elements; ++k) {
      glBindTexture(GL_TEXTURE_2D, fl.element_textures[k]);
      ++render_stats.texture_changes;
      const float a = fl.element_values[k][0], b = fl.element_values[k][1], size = fl.element_sizes[k];
      glColor4f(visibility[i] * fl.element_colours[k][0], visibility[i] * fl.element_colours[k][1],
                visibility[i] * fl.element_colours[k][2], 1.0f);
      // The centre is b times the light's position plus a times that position turned a quarter
      // clockwise. With a = 0, b = 1 sits on the light, 0 on the screen's centre and -1 opposite
      // the light.
      const float cx = a * sy + b * sx, cy = -a * sx + b * sy;
      glBegin(GL_QUADS);
      glTexCoord2f(0, 1);
      glVertex3f(cx - size, cy + size, -1.0f);
      glTexCoord2f(0, 0);
      glVertex3f(cx - size, cy - size, -1.0f);
      glTexCoord2f(1, 0);
      glVertex3f(cx + size, cy - size, -1.0f);
      glTexCoord2f(1, 1);
      glVertex3f(cx + size, cy + size, -1.0f);
      glEnd();
    }
  }
  // Depth writes must come back on, since glClear also obeys this mask and would leave the old
  // depth in place.
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}
