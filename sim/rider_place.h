// Putting a rider back on the ground: reset to the stock pose, turned to a
// heading and lifted in steps from the terrain's height until no part of it
// touches the ground.
#pragma once

struct rider;

// Resets the rider and stands it at (x, z) facing `heading` (radians about y
// from the stock heading -z), just clear of the ground. The contact tests
// leave contact joints in the world's group; callers outside a race tick
// empty it, callers inside one switch them off.
void rider_place_on_ground(rider *r, float x, float z, float heading);
