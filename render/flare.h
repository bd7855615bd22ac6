// Lens flares: a chain of additive sprites drawn over the finished scene
// while a bright light (the sun, a lamp) shows on screen and is not hidden.
#pragma once
#include <cstdint>

// Measures each flare (pixel colour and depth read back) and draws the
// visible ones. Model-view identity and depth comparison GL_ALWAYS.
void flare_draw(const float camera[3], const float rotation[9]);

// Camera-space e (x right, y up, z back) to the unit-plane position (sx, sy)
// and the window pixel; 0 when outside the frustum or the window.
int32_t flare_project(const float e[3], float half_width, float half_height, int32_t width, int32_t height,
                      float *sx, float *sy, int32_t *px, int32_t *py);
// A depth-buffer value in 0..1 to a linear depth over near..far.
float flare_linear_depth(float depth, float near_plane, float far_plane);
// Whether the light is seen: a vector flare in front of 0.4 of the range,
// a point flare where nothing nearer than itself was drawn.
int32_t flare_unoccluded(int32_t vector_kind, float linear_depth, float distance, float near_plane, float far_plane);
// The fade near the screen's edges (0..1).
float flare_edge_fade(float sx, float sy, float half_width, float half_height);
