// The terrain of the loaded track: a square height field on a regular grid
// and everything laid over it (shading, shadows, tile map and ground types,
// decals, and the terrain renderer's bookkeeping). There is one terrain
// record in the program (`terrain`), all zero until `terrain_load` fills it.
//
// Grid: exponent N, S = 2 * 2^N + 1 points per side, point (i, j) at world
// (i * g, height, j * g); heights[j * S + i]. The tile map has 2^N x 2^N
// tiles of 2 x 2 cells; the renderer's texture tiles are 128 cells wide.
#pragma once
#include <cstdint>

#include "core/growable_array.h"
#include "world/ground_types.h"

struct vfs_stream;

enum {
  // The renderer needs at least one texture tile of 128 cells per side.
  TERRAIN_MIN_EXPONENT = 6,
  // Keeps the height grid and what is sized by it (level-of-detail errors,
  // shading, tile map) at sane allocations: N = 11 is 4097 x 4097 points,
  // about 250 MiB in all.
  TERRAIN_MAX_EXPONENT = 11,
  // Largest cell spacing in feet a "terrain.hf" may give.
  TERRAIN_MAX_CELL_SPACING = 10000,
  // Largest height in feet (either sign) a "terrain.hf" may give.
  TERRAIN_MAX_HEIGHT = 1000000,
  TERRAIN_LOD_LEVELS = 6,
  TERRAIN_WINDOWS = 4,
  TERRAIN_DECAL_GRID = 8,
  TERRAIN_COMPOSITE_BYTES = 4 * 1024 * 1024,
  // Renderer window origins that make the renderer rebuild its windows.
  TERRAIN_WINDOW_ORIGIN_NONE = -1000000,
};

struct terrain_state {
  float *heights;                 // S x S, feet, row by row
  float *node_errors_a;           // (4 * (2^N)^2) / 3 each: level-of-detail quadtree errors
  float *node_errors_b;
  int32_t *low_detail_textures;   // V x V GL ids; null with texture method 1
  uint8_t *shading;               // S x S x 3, half scale (128 = full brightness)
  uint8_t *pixel_light;           // S x S x 3; null unless per-pixel lighting
  uint8_t *shadows;               // S x S, 0 lit .. 255 shadowed
  uint8_t *tile_map;              // 2^N x 2^N ground types
  uint8_t *node_split_bits;       // ((4 * (2^N)^2) / 3 + 7) / 8 bytes
  uint8_t *low_detail_dirty;      // (V * V + 7) / 8 bytes
  int32_t *tile_stamps;           // 2^(N-6) x 2^(N-6), -1 = never built
  growable_array decals;          // of terrain_decal; null data without a "decals" file
  growable_array decal_grid[TERRAIN_DECAL_GRID][TERRAIN_DECAL_GRID];  // decal indexes per cell
  growable_array decal_scratch_a;  // renderer's decal query work lists
  growable_array decal_scratch_b;
  int32_t window_textures[TERRAIN_LOD_LEVELS][TERRAIN_WINDOWS][TERRAIN_WINDOWS];
  int32_t window_normal_textures[TERRAIN_LOD_LEVELS][TERRAIN_WINDOWS][TERRAIN_WINDOWS];
  int32_t window_specular_textures[TERRAIN_LOD_LEVELS][TERRAIN_WINDOWS][TERRAIN_WINDOWS];
  int32_t *tile_textures;           // 2^(N-6) x 2^(N-6) GL ids (colour layer)
  int32_t *tile_normal_textures;    // into the tile_textures allocation; null
  int32_t *tile_specular_textures;  //   unless per-pixel lighting
  int32_t render_window_state[32];  // terrain renderer's window bookkeeping
  int32_t texture_size;             // texels per terrain texture side; 128 when unset
  int32_t texture_method;           // 0 unset, 1 TexSubImage, 2 CopyTexSubImage, 3 framebuffer objects
  uint32_t framebuffer;
  int32_t per_pixel_lighting;
  float field_size;    // 2^(N+1) * g
  float cell_spacing;  // g
  float tile_size;     // 2 * g
  float viewer_state[6];  // viewer position, then view direction (zeros: nothing culled)
  float detail;        // level-of-detail factor, copied from the setting at load
  float max_height;    // height range of "terrain.hf" (kept by terrain_save)
  float min_height;
  friction_curve friction_curves[GROUND_TYPE_MAX];
  roll_resist_curve roll_resist_curves[GROUND_TYPE_MAX];
  tileinfo_roost roost_sets[GROUND_TYPE_MAX][GROUND_ROOST_SETS];
  float erode_params[GROUND_TYPE_MAX][GROUND_ERODE_PARAMS];
  float low_detail_texel_scale;
  int32_t grid_exponent;  // N
  int32_t grid_size;      // S
  int32_t window_origin_x;  // renderer's current window position;
  int32_t window_origin_z;  //   TERRAIN_WINDOW_ORIGIN_NONE after load and free
  int32_t ground_textures[GROUND_TYPE_MAX];
  uint8_t *ground_images[GROUND_TYPE_MAX];  // owned by the texture manager
  int32_t ground_image_widths[GROUND_TYPE_MAX];
  int32_t ground_image_heights[GROUND_TYPE_MAX];
  int32_t transition_codes[GROUND_TYPE_MAX];
  int32_t ground_type_count;
  int32_t render_words_a[3];
  int32_t low_detail_count;  // V
  // Resume state of the renderer's incremental error pass.
  int32_t lod_pass_working;  // >= 0: generation complete; -g: generation g under way
  float lod_pass_accumulator;
  int32_t lod_pass_level;
  int32_t lod_pass_x;
  int32_t lod_pass_z;
  int32_t lod_pass_row;     // next row within the node's current triangle
  int32_t lod_pass_second;  // 1 once the node's first triangle is finished
  int32_t lod_pass_budget;  // budget left when the pass last stopped
  // Raised by one on every height edit; 1 after a load.
  int32_t edit_generation;
  // Viewer bookkeeping of the terrain drawing: the viewer's grid cell, the
  // signs of the view direction (bit 0 x, bit 1 y, bit 2 z), rim vertices
  // emitted by the last drawing and the frame stamp (0 after a load, then
  // 1..INT_MAX).
  int32_t viewer_cell_x;
  int32_t viewer_cell_z;
  int32_t view_octant;
  int32_t ground_polygons;
  int32_t frame_stamp;
  // Texture windows of levels 0..5, [level][row][column]: 1 when the cell's
  // textures are built for the window's current position; 0 clean, > 0 the
  // frame stamp since which the cell is dirty.
  int32_t window_ready[TERRAIN_LOD_LEVELS][TERRAIN_WINDOWS][TERRAIN_WINDOWS];
  int32_t window_stamps[TERRAIN_LOD_LEVELS][TERRAIN_WINDOWS][TERRAIN_WINDOWS];
  int32_t min_texture_level;  // finest window level drawn and built (0..6)
  int32_t decals_drawn;       // ground-cell quads and decals composited this frame
  int32_t low_detail_cursor;  // the next low-detail (shade) piece the uploader examines
  uint8_t composite_buffer[TERRAIN_COMPOSITE_BYTES];
  int32_t render_words_b[4];
  // Editor flags: set when the editor changed the terrain; set by race reset
  // to make the editor refuse changes.
  int32_t edited;
  int32_t editing_locked;
  // Virtual path of the track folder it was loaded from ("@" + folder name);
  // terrain_save writes there. Interned.
  const char *folder;
};

// The program's terrain record.
extern terrain_state world_terrain;

// The "--detail" setting, copied into the record at load (the shell sets it).
extern float terrain_detail_setting;

// Points per side for an exponent: 2 * 2^N + 1.
int32_t terrain_grid_points(int32_t exponent);
// 1 when the exponent and cell spacing make a usable grid.
int terrain_grid_valid(int32_t exponent, float cell_spacing);

// With a non-zero debug level, logs the texture manager's byte count:
// "<bytes> bytes texture memory used <when>\n".
void terrain_log_texture_memory(const char *when);

// Loads the terrain of a track folder ("@" + folder name) with the requested
// texture method (1, 2 or 3). 1 when complete; 0 with the record empty.
int terrain_load(terrain_state *terrain, const char *folder, int32_t texture_method);
// Height in feet at world (x, z); the field continues flat beyond its edges.
float terrain_height_at(const terrain_state *terrain, float x, float z);
// folder + "/" + name (xmalloc storage the caller frees).
char *terrain_file_path(const char *folder, const char *name);
// Opens folder + "/" + name; with required set, a failure prints
// "Can't open '...'" with that path.
vfs_stream *terrain_open_file(const char *folder, const char *name, const char *mode, int required);
// The terrain writers write name + ".new" in the folder and then rename it
// over name with this, so a failed write leaves the old file as it was.
// 1 when renamed.
int terrain_replace_file(const char *folder, const char *name);
// Writes the terrain files into the folder it was loaded from; 1 when every
// file was written.
int terrain_save(terrain_state *terrain);
// Releases everything and resets the record.
void terrain_free(terrain_state *terrain);
// Resets the record to its empty state (no arrays are freed).
void terrain_reset(terrain_state *terrain);

// Reads the heights of a "terrain.hf" into an empty record (steps up to the
// height grid of a load); used by terrain_load and by tools. 1 on success.
int terrain_load_heights(terrain_state *terrain, const char *folder);
// Writes "terrain.hf" and "terrain.png" (both under temporary names, then
// renamed), updating min_height and max_height. 1 on success; 0 with nothing
// written when a height is not finite or beyond TERRAIN_MAX_HEIGHT, which
// the loader would refuse.
int terrain_save_heights(terrain_state *terrain);
