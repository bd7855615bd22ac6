// The terrain's composited textures: the full-size tiles and, for texture
// levels 0..5, the 4 x 4 windows that follow the viewer. Once per frame the
// upkeep builds what is missing and refreshes the oldest dirty texture,
// compositing in memory (method 1), on the GPU copied from the back buffer
// (method 2) or into a framebuffer object (method 3).
#pragma once
#include <cstdint>

struct terrain_state;

struct ground_textures_settings_record {
  // Size of the drawable method 2 copies from (the window's); while it is
  // smaller than a texture (or 0, unknown) the framebuffer object composites
  // instead, and without one nothing is composited.
  int32_t drawable_width, drawable_height;
};
extern ground_textures_settings_record ground_textures_settings;
// -1 until the first upkeep, then 1 on the driver that needs large decal
// quads split, else 0.
extern int32_t ati_x1270_workaround;

// The per-frame upkeep for the viewer in the record's viewer fields. Leaves
// the viewport, projection, modelview and depth test changed when it
// composited anything.
void ground_update_textures(terrain_state *terrain);
// Texture level (0..5 a window, 6 the tiles) a present node is drawn with:
// the finest whose window covers the node and whose cell there is built.
int32_t ground_texture_level(const terrain_state *terrain, int32_t level, int32_t x, int32_t z);
// Window cell (row, column) of texture level t holding level-N node (x', z'), or
// 0 when the window does not cover it.
int ground_window_cell(const terrain_state *terrain, int32_t t, int32_t xn, int32_t zn, int32_t *row, int32_t *column);

// Composites one texture (its normal and specular layers too with per-pixel
// lighting) over the region of size x size level-N nodes from node (x, z).
// 1 when the texture holds the new composite.
int ground_composite_texture(terrain_state *terrain, const int32_t ids[3], int32_t x, int32_t z, int32_t size);
// GPU compositing into one texture (methods 2 and 3): 0, after "Framebuffer
// error %x" in the message log, when the framebuffer is incomplete.
int ground_begin_composite(terrain_state *terrain, uint32_t texture, int32_t x, int32_t z, int32_t size);
void ground_finish_composite(terrain_state *terrain, uint32_t texture);
void ground_composite_colour(terrain_state *terrain, int32_t x, int32_t z, int32_t size);
void ground_composite_normals(terrain_state *terrain, int32_t x, int32_t z, int32_t size);
void ground_composite_specular(terrain_state *terrain, int32_t x, int32_t z, int32_t size);
// Decals over the region for layer 0 (colour), 1 (normals) or 2 (specular).
void ground_composite_decals(terrain_state *terrain, int32_t x, int32_t z, int32_t size, int32_t layer);
// Binds the shade piece holding grid point (gx, gz) and loads the current
// texture matrix so that coordinates -1..1 span gx .. gx + extent.
void ground_set_shading_matrix(terrain_state *terrain, int32_t gx, int32_t gz, int32_t extent);

// Resets the upkeep's process-wide values.
void ground_textures_reset();
