// Files the data generators write through the game's file layer: text, and
// images as binary PPM. 1 on success.
#pragma once
#include <cstdint>
#include <string>

int tool_write_text(const std::string &path, const std::string &text);
// A binary PPM (P6, maximum 255) of the colour of RGBA pixels, rows top to
// bottom; the alpha is left out.
int tool_write_ppm(const std::string &path, const uint8_t *rgba, int32_t width, int32_t height);
// The bytes written to the real path's ".tmp" and renamed into place, so a
// failed write leaves the file that was there (and no ".tmp").
int tool_write_replacing(const std::string &path, const std::string &bytes);
