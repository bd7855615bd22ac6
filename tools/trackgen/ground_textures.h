// Procedural, seamlessly tiling ground textures for the default track.
#pragma once
#include <cstdint>
#include <vector>

// RGB pixels, size x size, rows top to bottom, for a ground type of
// track_ground.h.
std::vector<uint8_t> ground_texture_make(int32_t ground_type, int32_t size);
