// Fills in the services the world's track code asks of the simulation:
// collision shapes for statues, their orientation on the terrain, the
// statue grid, shape file names for the track digest and the particle
// pool's billboards.
#pragma once

void world_hooks_install();
