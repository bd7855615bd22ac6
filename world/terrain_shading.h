// What the terrain's surface steps offer beyond the load and save steps of
// world/terrain_surface.h: the decal record, the GL capabilities and renderer
// settings they read, grid normals and the placeholder textures.
#pragma once
#include <cstdint>

struct terrain_state;

// One decal: a texture laid over the ground.
struct terrain_decal {
  uint8_t *image;             // in-memory RGBA (texture method 1), owned by the texture manager
  int32_t image_width, image_height;
  int32_t texture;            // GL id of the colour (methods 2 and 3)
  int32_t normal_texture;     // 0 unless per-pixel lighting found one
  int32_t specular_texture;
  float x, z;                 // centre, feet
  float angle;                // radians
  float size;                 // extent along z at angle 0, feet
  float aspect;               // extent along x / extent along z
  float sine, cosine;
  const char *name;           // interned name it was read under
};

// Renderer settings the terrain load reads (the shell sets them).
// "Ground Texture Resolution" in texels: 32 << index, 32..512.
extern int32_t terrain_ground_texture_texels;
// "Enable Ground Mipmaps".
extern int terrain_ground_mipmaps;
// The "Terrain Rendering Method" is one of the two "Shaders" entries.
extern int terrain_shader_method_chosen;
// The finest ground texture level drawn and built, from "Ground Texture
// Levels" (10 - levels) or --ground-texture-detail; copied at load.
extern int32_t terrain_min_texture_level;

// Unit normal at a grid point: the normalised sum of the normals of the
// eight triangles fanned around it (edges clamp).
void ground_grid_normal(const terrain_state *terrain, int32_t column, int32_t row, float normal[3]);

// A chequered placeholder texture of the terrain's texture size: squares of
// `square` texels, white ones at `brightness` (0..255). 0 when it could not
// be made.
int32_t terrain_placeholder_texture(const terrain_state *terrain, int32_t square, int32_t brightness);

// Axis-aligned half extents of a decal's footprint: its texture's t axis
// runs along (sin, cos) for size feet, its s axis along (cos, -sin) for
// aspect x size feet.
void decal_half_extents(const terrain_decal *decal, float *hx, float *hz);
// Flags the texture tiles under a decal for rebuilding: clean tiles (stamp 0)
// get decal_frame_stamp, the renderer's current frame stamp.
void decal_mark_dirty(terrain_state *terrain, int32_t decal);
extern int32_t decal_frame_stamp;
// Lays every decal into the 8 x 8 decal grid again (the renderer's
// decal_grid_insert for each, in list order).
void decal_grid_rebuild(terrain_state *terrain);
// Flags the texture tiles under the decal and inserts its index, in order,
// into every grid cell its footprint's box covers (outside the field: the
// border cells).
void decal_grid_insert(terrain_state *terrain, int32_t decal);
// Flags the textures under the decal, then takes its index out of the cells
// its box covers; run it before the record is changed or deleted.
void decal_grid_remove(terrain_state *terrain, int32_t decal);
// Adds delta to every listed index >= first: after a decal is put into (+1)
// or taken out of (-1) the middle of the list.
void decal_grid_shift(terrain_state *terrain, int32_t first, int32_t delta);
// Indexes of the decals listed in the cells the rectangle (world units)
// touches, ascending, once each; owned by the terrain record, valid until
// the next query or grid change.
const struct growable_array *decal_grid_query(terrain_state *terrain, float x0, float z0, float x1, float z1);
// Frees the decal list, its grid and the work lists.
void terrain_decals_free(terrain_state *terrain);
