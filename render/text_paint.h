// Painting digits into an image with the digit fonts, for number plates.
#pragma once
#include <cstdint>

// One digit font: its RGBA level-0 pixels and the glyph box of each of the
// characters "0123456789" (left, top, right, bottom in texture coordinates).
struct text_paint_font {
  const uint8_t *pixels;  // null: the font is not loaded
  int32_t width, height;
  float boxes[10][4];
};
enum { TEXT_PAINT_NUMBERS = 0, TEXT_PAINT_NUMBERS_CONDENSED = 1 };
// "@numbers.png" and "@numbers-condensed.png", filled by the font loader.
extern text_paint_font text_paint_fonts[2];

// Paints the digits centred into level 0 of an RGBA image in the colour
// (r, g, b, a as 0..1). Characters other than digits take no room.
void text_paint_image(uint8_t *pixels, int32_t width, int32_t height, float r, float g, float b, float a,
                      const char *text);
// The font text_paint_image would use for the text on an image that wide.
int32_t text_paint_font_for(int32_t width, const char *text);
