// Turning a normalised lineup into riders: who rides each slot (the local
// player, a robot from the roster, a rider of the network race or of the
// playback demo), on which bike, and where on the start grid.
#pragma once
#include <cstdint>

struct rider;
struct race_lineup;

// Creates, places and prepares the riders of every slot. `server` says the
// lineup came from the race server.
void lineup_create_riders(const race_lineup *lineup, int server);
// Grid position of position index p: x, z and heading.
void lineup_grid_position(int32_t p, float *x, float *z, float *heading);
// Stands the rider at (x, z) with the heading on the terrain, raised in
// 0.25 ft steps from the grid height until it touches nothing.
void race_place_rider(rider *r, float x, float z, float heading);
// Frees a slot's voice and rider and empties it.
void lineup_clear_slot(int32_t slot);
