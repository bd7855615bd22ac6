// The terrain's level of detail, free of GL: per-node errors computed a
// budget at a time, the choice of the nodes present in a frame's mesh, and
// the walk that turns the chosen nodes into triangle fans handed to a sink
// (the renderer draws them; tests check them).
//
// The height grid of S = 2 * 2^N + 1 points is covered by a complete
// quadtree: level L has 2^L x 2^L nodes of half size h = (S - 1) >> (L + 1)
// cells, node (L, x, z) centred on grid point ((2x + 1)h, (2z + 1)h) and
// numbered (4^L - 1) / 3 + z * 2^L + x.
#pragma once
#include <cstdint>

struct terrain_state;

// Index of node (level, x, z) in the level-order numbering.
int64_t ground_lod_node_index(int32_t level, int32_t x, int32_t z);
// Nodes in a tree of exponent N: (4^(N+1) - 1) / 3.
int64_t ground_lod_node_count(int32_t exponent);

// Advances the error pass by about `budget` work units. 1 when the errors
// read by the selection are those of the current heights, 0 when it stopped
// with work left. An edit made while a pass is under way is picked up by the
// next pass.
int ground_lod_errors_step(terrain_state *terrain, int32_t budget);

// Grid cell of a viewer coordinate: floor(v / cell size), bounded so that a
// NaN or far-away viewer gives a usable cell.
int32_t ground_lod_viewer_cell(float v, float cell_size);
// Origin of texture level t's 4 x 4 window along one axis, in level-(N - t)
// node units, from the viewer's cell.
int32_t ground_lod_window_origin(int32_t viewer_cell, int32_t t, int32_t exponent);

// Builds the frame's mesh into the present-node bits: the viewer cell, view
// octant and polygon count are set from the viewer fields, the forced
// levels and the texture windows are marked, then the error-driven choice
// runs from the root.
void ground_lod_prepare(terrain_state *terrain);
// Sets the bits of the present nodes under (level, x, z) by error against
// horizontal distance.
void ground_lod_select(terrain_state *terrain, int32_t level, int32_t x, int32_t z);
// 1 when node (level, x, z) is present in this frame's mesh.
int ground_lod_present(const terrain_state *terrain, int32_t level, int32_t x, int32_t z);

// One triangle fan: the node it belongs to and its vertices as grid points,
// the node's centre first, then the emitted rim vertices.
struct ground_fan {
  int32_t level, x, z;
  int32_t count;  // vertices, centre included (2..10)
  int32_t points[10][2];
};
struct ground_fan_sink {
  void *context;
  void (*fan)(void *context, const ground_fan *fan);
};

// Walks the mesh built by ground_lod_prepare from the node, farthest first,
// skipping what lies wholly behind the viewer, and hands every fan to the
// sink; each emitted rim vertex counts one in ground_polygons.
void ground_lod_draw_node(terrain_state *terrain, int32_t level, int32_t x, int32_t z, const ground_fan_sink *sink);
// Part or all of a node's fan (first rim index, rim vertex count): corners
// always, edge midpoints only where the neighbour of the same level is
// present or outside. Nothing for a count below 1.
void ground_lod_fan(terrain_state *terrain, int32_t level, int32_t x, int32_t z, int32_t first, int32_t count,
                    const ground_fan_sink *sink);

// Advances the frame stamp: INT_MAX goes to 1, never to 0 or below.
void ground_lod_advance_stamp(terrain_state *terrain);
