// The rest of the default track's folder besides its ground: the starting
// gate, timing gates and lap sequences, statues and billboards (written by
// the game's own writers), flaggers, shadows, decals, lighting, cameras, the
// map, the description, and the models, shapes and textures they name.
#pragma once
#include <string>
#include <vector>

#include "rabbithill.h"

// Where the objects stand, worked out from the circuit (nothing written).
struct furniture_gate {
  float x, z, dx, dz, radius;
  float distance;  // along the circuit
};
struct furniture_plan {
  std::vector<furniture_gate> checkpoints;  // in riding order; the last is the finish line
  float gate_distance;                      // the starting gate's place on the start straight
};
furniture_plan furniture_plan_make(const rabbithill_build &build);
// Trees in clumps on the land away from the circuit.
struct furniture_tree {
  float x, z, height;
  int pine;
};
std::vector<furniture_tree> furniture_trees(const rabbithill_build &build);

// The textures, models and shapes the track files name.
int rabbithill_write_object_art(const rabbithill_build &build);
// "timing_gates", "statues" and "billboards" through the track writers.
int rabbithill_write_objects(const rabbithill_build &build);
int rabbithill_write_flaggers(const rabbithill_build &build);
// "shadows.pgm": terrain shadows of the sun that the shading was baked with.
int rabbithill_write_shadows(const rabbithill_build &build);
// "decals" through the terrain's decal writer.
int rabbithill_write_decals(const rabbithill_build &build);
int rabbithill_write_lighting(const rabbithill_build &build);
int rabbithill_write_cameras(const rabbithill_build &build);
int rabbithill_write_map(const rabbithill_build &build);
int rabbithill_write_desc(const rabbithill_build &build);

// The sun direction (towards the sun, normalised) of the baked lighting.
extern const float rabbithill_sun[3];
