// Compositing of the terrain's textures: the ground type of every tile-map
// cell, the decals over it and the baked lighting, made into one texture per
// region of level-N nodes. In memory (texture method 1) or on the GPU
// (methods 2 and 3, see render/ground_textures.h).
#pragma once
#include <cstdint>

struct terrain_state;

struct ground_point {
  float x, y;
};

// Composites the region of size x size level-N nodes from node (x, z) into
// the terrain's composite buffer: texture_size^2 RGB pixels (row r is world
// z, columns world x), then, with mipmaps, each next level averaged from the
// one before down to 1 x 1 behind it. Adds the ground cells and decals drawn
// to decals_drawn. 0 when the region or texture size is unusable.
int ground_composite_soft_buffer(terrain_state *terrain, int32_t x, int32_t z, int32_t size, int mipmaps);
// The same, uploaded into the texture (level 0, and the mip levels with the
// ground mipmaps setting).
void ground_composite_soft(terrain_state *terrain, uint32_t texture, int32_t x, int32_t z, int32_t size);

// Fills the convex quadrilateral with vertices top (smallest y), left,
// bottom (largest y) and right, in pixel units, of a side x side RGB buffer,
// sampling the RGBA source affinely: the texel position at pixel centre p is
// (p.x - origin.x) * step_x + (p.y - origin.y) * step_y. Bilinear when it
// magnifies along some direction, else nearest; a triangle repeats a vertex.
void ground_raster_quad(uint8_t *pixels, int32_t side, const uint8_t *texels, int32_t width, int32_t height,
                        ground_point top, ground_point left, ground_point bottom, ground_point right,
                        ground_point origin, ground_point step_x, ground_point step_y);
