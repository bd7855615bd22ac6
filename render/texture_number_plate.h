// Number-plate textures for the riders.
#pragma once
#include <cstdint>

// A mipmapped RGBA texture of the digits of text on a transparent square,
// white of the painting turned into the background colour and black into
// the foreground (null colours: white and black). Counted like any texture;
// the owner deletes it with texture_delete.
uint32_t texture_create_number_plate(const char *text, int32_t width, int32_t height, const uint8_t background[3],
                                     const uint8_t foreground[3]);
