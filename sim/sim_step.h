// The fixed simulation step shared by the bike and rider dynamics.
#pragma once

// Seconds per simulation step (one race tick).
constexpr double SIM_DT = 1.0 / 128.0;
constexpr float SIM_PI = 3.14159265358979323846f;

#include <cstdint>

// The race tick counter and the tick of the gate drop, which the race tick
// keeps here for the per-rider dynamics (both 0 until a race runs).
extern int32_t sim_tick;
extern int32_t sim_drop_tick;
