// The ruts' ground deformation as the game runs it with a renderer: the
// heights dug exactly as without one (so that physics, demos and network
// peers agree bit for bit), then the shading redone over what the dig
// reached and the level-of-detail errors flagged for recomputation.
#pragma once

struct terrain_state;

void ground_rut_deform(terrain_state *terrain, float x, float z, float radius, float amount);
