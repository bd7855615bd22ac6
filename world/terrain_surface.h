// The surface steps of a terrain load and save: texture method, shading and
// shadows, the renderer's set-up and the decals. terrain_load and
// terrain_save call them in their order; each returns 1, or 0 after its own
// message when the load (or save) must fail.
#pragma once
#include <cstdint>

struct terrain_state;

// Chooses the texture method and the per-pixel lighting flag.
int terrain_surface_choose_method(terrain_state *terrain, int32_t requested_method);
// Reads "shadingx2.ppm" or "shading.ppm", then "shadows.pgm".
int terrain_surface_load_shading(terrain_state *terrain, const char *folder);
// Per-pixel lighting data, low-detail, window and tile textures, tile stamps.
int terrain_surface_setup_renderer(terrain_state *terrain);
// Reads "decals" when present.
int terrain_surface_load_decals(terrain_state *terrain, const char *folder);
// Writes "shading.ppm" and "shadingx2.ppm" into the folder.
int terrain_surface_save_shading(terrain_state *terrain, const char *folder);
// Writes "decals" when the record has a decal list.
int terrain_surface_save_decals(terrain_state *terrain, const char *folder);
// Deletes the GL objects and frees the decal lists (terrain_free frees the
// arrays itself).
void terrain_surface_free(terrain_state *terrain);
