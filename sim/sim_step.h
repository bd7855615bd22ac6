// The fixed simulation step shared by the bike and rider dynamics.
#pragma once

// Seconds per simulation step (one race tick).
constexpr double SIM_DT = 1.0 / 128.0;
constexpr float SIM_PI = 3.14159265358979323846f;
