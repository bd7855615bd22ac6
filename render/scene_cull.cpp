// Whether a sphere can show in the current view: tested against the six
// planes of the frustum render_set_projection set up, seen from the viewer
// render_scene stored. Only a sphere wholly outside one plane is out of
// view, so nothing that could put a pixel on the screen is left out.
#include <cmath>

#include "render/scene.h"
#include "render/view.h"

int scene_sphere_in_view(const float centre[3], float radius) {
  const float *P = render_viewer.position, *R = render_viewer.rotation;
  const float d[3] = {centre[0] - P[0], centre[1] - P[1], centre[2] - P[2]};
  // Camera coordinates as the model-view matrix makes them (the rotation's
  // transpose); its columns' lengths scale the radius alike.
  float eye[3], gain = 0.0f;
  for (int c = 0; c < 3; ++c) {
    eye[c] = R[c] * d[0] + R[3 + c] * d[1] + R[6 + c] * d[2];
    gain = std::fmax(gain, std::sqrt(R[c] * R[c] + R[3 + c] * R[3 + c] + R[6 + c] * R[6 + c]));
  }
  // A little room for rounding in the driver's clipping.
  const float r = radius * gain * 1.001f + 0.01f;
  double n, f;
  view_planes(&n, &f);
  const float depth = -eye[2];
  if (depth + r < (float)n || depth - r > (float)f) return 0;
  const float hw = view_half_width, hh = view_half_height;
  // The side planes pass through the eye: x = hw * depth and y = hh * depth.
  const float sw = std::sqrt(1.0f + hw * hw), sh = std::sqrt(1.0f + hh * hh);
  if ((eye[0] - hw * depth) / sw > r || (-eye[0] - hw * depth) / sw > r) return 0;
  if ((eye[1] - hh * depth) / sh > r || (-eye[1] - hh * depth) / sh > r) return 0;
  return 1;
}
