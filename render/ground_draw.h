// Drawing of the terrain: the frame's level-of-detail mesh as textured
// triangle fans, one composited texture per node, and the per-frame upkeep
// of the error pass and the shade pieces.
//
// A scene draws the terrain for a viewer in this order:
//   ground_set_viewer(&world_terrain, position, forward);
//   ground_update_textures(&world_terrain);  // may change viewport and matrices
//   ... set the viewport, projection and modelview of the view ...
//   ground_draw(&world_terrain);
// and the main loop calls ground_frame_update once per displayed frame.
#pragma once
#include <cstdint>

struct terrain_state;

struct ground_draw_settings_record {
  int32_t no_vertex_arrays;  // "--novertexarrays": fans in immediate mode
};
extern ground_draw_settings_record ground_draw_settings;

// The viewer fields: position, and the view direction (the negated third
// column of the camera rotation; zeros cull nothing).
void ground_set_viewer(terrain_state *terrain, const float position[3], const float forward[3]);
// Draws the terrain for the viewer set (current GL context, the view's
// projection and modelview set, the textures kept up this frame). With
// vertex arrays, fans are drawn in batches, one call per run of fans with
// the same textures.
void ground_draw(terrain_state *terrain);
// 1 when ground_draw draws the terrain (its height field, split bits,
// errors and tiles are there); 0 when it would draw nothing.
int ground_draw_ready(const terrain_state *terrain);
// Per displayed frame: the error pass under a budget of 8000, then at most
// one shade piece uploaded.
void ground_frame_update(terrain_state *terrain);
// After the editor's view: the error pass to its end, one shade piece, and
// every window texture rebuilt by the next upkeep.
void ground_full_update(terrain_state *terrain);
// Uploads at most limit dirty shade pieces (0: all), flagging the textures
// over each; every piece is examined at most once per call. The number
// uploaded.
int32_t ground_upload_pending(terrain_state *terrain, int32_t limit);
// The scene renderer's two ground hooks for the program's terrain: the
// texture upkeep (before the view's projection) and the drawing, which
// leaves out fans wholly outside the scene's view (render_viewer and the
// projection render_scene set).
void ground_draw_scene_update();
void ground_draw_scene();
// Resets the drawing's process-wide values.
void ground_draw_reset();
