// Files the data generators write through the game's file layer: text, and
// images as binary PPM. 1 on success.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

int tool_write_text(const std::string &path, const std::string &text);
// A binary PPM (P6, maximum 255) of the colour of RGBA pixels, rows top to
// bottom; the alpha is left out.
int tool_write_ppm(const std::string &path, const uint8_t *rgba, int32_t width, int32_t height);
// The bytes written to the real path's ".tmp" and renamed into place, so a
// failed write leaves the file that was there (and no ".tmp").
int tool_write_replacing(const std::string &path, const std::string &bytes);

// A ".jm" model of boxes (each min and max corner in the object's frame):
// one mesh whose line starts with `material` (shininess, w, r g b) before
// the vertex and triangle counts; every face's uv runs over the whole
// image, its triangles counter-clockwise seen from outside. `number` writes
// each vertex value; with `v_down` a face's v runs from 1 at its first
// corner's row down to 0, else from 0 up to 1.
struct tool_box {
  float min[3], max[3];
};
std::string tool_box_model(const std::vector<tool_box> &boxes, const std::string &material,
                           std::string (*number)(float), bool v_down);
