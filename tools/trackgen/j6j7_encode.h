// J6 (RGB) and J7 (RGBA) encoding: the inverse of the game's predictive
// decoder, for data makers and test fixtures.
#pragma once
#include <cstdint>
#include <string>

// The whole file: "J6"/"J7", a comment line, width, height, one line feed
// and the residual body. channels is 3 (J6) or 4 (J7); pixels are rows top
// to bottom.
std::string j6j7_encode(const uint8_t *pixels, int32_t width, int32_t height, int32_t channels);
