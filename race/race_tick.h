// One fixed step (1/128 s) of the whole race: collisions, the world step,
// robot control, the false-start rule and each rider's dynamics, gate
// passes, the starting gates, demo rows and the time-trial laps.
#pragma once
#include <cstdint>

void race_tick();
// The collision list of the last step (riders in the order they were
// collided), for tests and tools.
int32_t race_tick_collision_count();
// Rider pairs of the last step close enough to be tested part by part.
int64_t race_tick_pairs_tested();
