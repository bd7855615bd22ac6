// Bitmap fonts built from images whose separator pixels divide the glyphs:
// the main font for all text on screen and two digit fonts for number
// plates.
#pragma once
#include <cstdint>

struct font {
  uint32_t texture;  // GL texture (main font only; 0 otherwise)
  uint8_t *pixels;   // cleaned RGBA image with its mip chain, or null
  int32_t width, height;
  float boxes[256][4];  // left, top, right, bottom in texture coordinates
  float advances[256];  // glyph width / glyph height
};

extern font main_font;
extern font numbers_font;
extern font numbers_condensed_font;

// Builds the font from the image with the characters in list order. A
// missing or unreadable image leaves the font empty (no boxes, advances 2/3).
void font_build(font *f, const char *image_name, const char *characters);
// The three fonts: "@font.png" (uploaded, pixels freed), "@numbers.png" and
// "@numbers-condensed.png" (pixels kept, handed to the plate painter).
void font_load_all();
// Frees the fonts' pixels and empties the records.
void font_reset();
