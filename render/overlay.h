// The 2D overlay plane: every overlay (HUD, menus, loading screen) draws at
// distance 1 in front of the eye, where x from -view_half_width to
// view_half_width and y from -view_half_height to view_half_height cover
// the window.
#pragma once
#include <cstdint>

extern float view_half_width;
extern float view_half_height;

// The frustum's half-extents at distance 1 for a window and a field of
// view in degrees: a window wider than 4:3 keeps the vertical extent of a
// 4:3 view, others keep fov as the horizontal field of view.
void overlay_view_extents(float width, float height, float fov, float *half_width, float *half_height);
// Viewport, perspective frustum (near and far planes given), the extents
// stored, model-view selected and set to identity.
void overlay_set_projection(int32_t width, int32_t height, float fov, float near_plane, float far_plane);
// The viewport's size in pixels.
void overlay_window_size(int32_t *width, int32_t *height);
// The same with the track lighting's near and far planes (0.5 and 10000
// ft while none are read): the projection entry of the world's services.
void overlay_set_track_projection(int32_t width, int32_t height, float fov);
