// Small procedural art for the default track's objects: an RGBA canvas with
// a few drawing steps, and writers for PNG (RGBA), binary PPM, ".jm" box
// models and ".shp" sphere shapes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tool_image.h"

struct art_canvas {
  int32_t width, height;
  std::vector<uint8_t> rgba;  // rows top to bottom
};

struct art_colour {
  uint8_t r, g, b, a;
};

art_canvas art_canvas_make(int32_t width, int32_t height, art_colour fill);
void art_rect(art_canvas *c, int32_t x0, int32_t y0, int32_t x1, int32_t y1, art_colour colour);
// Filled ellipse centred on (cx, cy) with radii rx, ry.
void art_ellipse(art_canvas *c, float cx, float cy, float rx, float ry, art_colour colour);
// Multiplies the colour of every opaque pixel by 1 + amount x noise (grain).
void art_grain(art_canvas *c, float cell, float amount, uint32_t seed);
// Alpha falling off from the centre: a soft round glow of the colour.
art_canvas art_glow(int32_t size, art_colour colour, float sharpness);

// Writers through the game's file layer; 1 on success.
int art_write_png(const std::string &path, const art_canvas &canvas);
int art_write_ppm(const std::string &path, const art_canvas &canvas);
int art_write_text(const std::string &path, const std::string &text);

// A ".jm" model of boxes (each min and max corner in the object's frame),
// one lit mesh with the box faces' uv running 0..1.
using art_box = tool_box;
std::string art_box_model(const std::vector<art_box> &boxes);

struct art_sphere {
  float x, y, z, radius, friction, spring, damper;
};
std::string art_shape(const std::vector<art_sphere> &spheres);
