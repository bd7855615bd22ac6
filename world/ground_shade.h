// Baked terrain lighting after height edits, the rut deformation kernel and
// the face normal under a point; free of GL (the renderer uploads the shade
// pieces flagged here).
#pragma once

struct terrain_state;
struct track_lighting;

// Recomputes the shading (and per-pixel light data) over the inclusive grid
// rectangle clamped to the grid, then flags what lies over it.
void ground_reshade(terrain_state *terrain, const track_lighting *light, int gx0, int gz0, int gx1, int gz1);
// Flags the texture tiles (software compositing) or the shade pieces (GPU
// compositing) over the grid rectangle for rebuilding.
void ground_mark_dirty(terrain_state *terrain, int gx0, int gz0, int gx1, int gz1);
// Gives the textures over the inclusive grid rectangle the current frame
// stamp where they are clean: the tiles, and the window cells of levels
// min_texture_level..5 at the windows' current position.
void ground_mark_textures(terrain_state *terrain, int gx0, int gz0, int gx1, int gz1);
// Raises (amount > 0) or lowers the heights within radius of (x, z) by a
// smooth bump, reshades every point whose normal the change reaches, and
// raises the edit generation.
void ground_deform(terrain_state *terrain, const track_lighting *light, float x, float z, float radius, float amount);
// Normal of the terrain triangle under (x, z), not normalised, y >= 0; on
// flat ground (0, cell size squared, 0).
void ground_face_normal_at(const terrain_state *terrain, float x, float z, float out[3]);
