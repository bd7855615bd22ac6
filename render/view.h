// The view every drawing shares: the perspective projection with its
// half-extents at unit distance (2D overlays draw in the plane z = -1
// between them), and the viewer record the engine sound and model drawing
// read once a frame.
#pragma once
#include <cstdint>

// Where the scene was last seen from. render_scene writes the position and
// rotation; the view code that calls it writes the velocity.
struct render_viewer_record {
  float position[3];  // feet
  // Row by row; its columns are the camera's right, up and backward axes.
  float rotation[9];
  float velocity[3];  // ft/s
};
extern render_viewer_record render_viewer;

// Half-extents of the frustum at unit distance (view_half_width,
// view_half_height, declared with the overlay plane), kept by
// render_set_projection.
#include "render/overlay.h"

// The half-extents for a window and a field of view (degrees): a window
// wider than 4:3 keeps the vertical extent of a 4:3 view; otherwise fov is
// the horizontal field of view.
void view_extents(float width, float height, float fov, float *half_width, float *half_height);

// Viewport (0, 0, width, height), the perspective frustum with the track's
// near and far planes, the extents stored; model-view selected and identity.
void render_set_projection(float width, float height, float fov);
// The near and far planes render_set_projection uses: the track's, or 1 and
// near + 10000 where those are unusable.
void view_planes(double *near_plane, double *far_plane);

// The drawable size the scene is drawn at (set by the frame drawer).
extern int32_t view_window_width, view_window_height;

void view_reset();
// 1 when every point lies outside one same plane of the current view (the
// viewer render_scene stored, the projection's extents and planes), so a
// shape within their hull draws no pixel; 0 otherwise (also for NaN).
int view_points_out_of_view(const float (*points)[3], int32_t count);
