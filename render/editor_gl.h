// The GL side of the track editor's top-down view: the orthographic view
// and camera, the panel's projection, and the flat shapes the overlays are
// made of, all on the plane y = 0 of the current frame. The editor decides
// what to draw; every GL call is here.
#pragma once
#include <cstdint>

// Viewport (the whole window), orthographic box (-hx, hx) x (-hy, hy) with
// depth -1000..1000, depth test on with an always-pass comparison, colour
// and depth cleared, and the camera looking down: rotate 90 degrees about
// +x, translate (0, -1, 0), scale by s, translate (-cx, 0, -cz).
void editor_gl_begin_view(int32_t width, int32_t height, float hx, float hy, float s, float cx, float cz);
// Light 0 on with a local viewer, from the track's lighting: position the
// sun vector (w = 0), ambient, diffuse and specular the sun colour, and the
// light model's ambient the global ambient (alpha 1 each).
void editor_gl_light(const float sun_vector[3], const float ambient[3], const float sun_colour[3],
                     const float global_ambient[3]);
// The statues' passes: depth comparison less-or-equal and alpha test
// passing above 0.75; the end turns both off again (comparison back to
// always-pass) with texturing, lighting and blending off, so the overlays
// after it lie on top.
void editor_gl_statues_begin();
void editor_gl_statues_end();
// Black lines, texturing and lighting off, the frame moved to (x, y, z)
// with the 3x3 orientation (row i, column j maps model to world); pop with
// editor_gl_pop.
void editor_gl_push_wireframe(float x, float y, float z, const float orientation[3][3]);
// Panel projection: identity, translate (-hx, hy, -1), uniform scale 2 hy / 64.
void editor_gl_begin_panel(float hx, float hy);
void editor_gl_colour(float r, float g, float b, float a);
// Blending (source alpha, one minus source alpha) on or off; texturing off.
void editor_gl_blend(int on);
// A flat ring of 64 segments, radius r, band width w, centred at (cx, cz).
void editor_gl_ring(float cx, float cz, float r, float w);
// Points (x, z) pairs on y = 0.
void editor_gl_line_loop(const float *xz, int32_t count);
void editor_gl_lines(const float *xz, int32_t count);
// A polygon (triangle fan) of (x, z) pairs on y = 0.
void editor_gl_polygon(const float *xz, int32_t count);
// Quad from (x0, z0) to (x1, z1) on y = 0.
void editor_gl_quad(float x0, float z0, float x1, float z1);
// Quad in the x-y plane (the panel's frame).
void editor_gl_quad_xy(float x0, float y0, float x1, float y1);
// Pushes the frame translated to (x, 0, z), turned by angle radians about
// +y and scaled by s; pop restores it.
void editor_gl_push(float x, float z, float angle, float s);
void editor_gl_pop();
// Pushes the frame translated by (x, y, 0) (panel rows); pop restores it.
void editor_gl_push_xy(float x, float y);
// Pushes the frame for a label lying flat on the ground at (x, y, z): turned
// -90 degrees about x (text up the screen) and scaled to `size` world units
// per text line.
void editor_gl_push_label(float x, float y, float z, float size);
// The square (0, 0)-(size, size) of the x-y plane textured with the texture
// (texture (0, 0) at its top-left), white, lighting and blending off.
void editor_gl_tile_quad(uint32_t texture, float size);
