// The simulation's entries in the world's service table: collision shapes
// for statues, their orientation on the terrain, the statue grid, shape file
// names for the track digest and the particle pool's billboards. Start-up
// calls it once, after the tables are reset.
#pragma once

void sim_install();
