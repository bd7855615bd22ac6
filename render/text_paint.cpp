// Digits painted over an image with the digit fonts' glyphs.
#include "render/text_paint.h"

#include <cstring>

// Works out how wide and tall the digits of a text are in one of two fonts, picks the font that
// suits the image width, then blends the glyphs centred over the image pixel by pixel. Measuring
// and painting both go through glyph_of, so they agree on which characters count and how far each
// one advances. The font table must be filled before painting; without pixels in the first font
// nothing is painted.
text_paint_font text_paint_fonts[2];

namespace {

struct glyph_span {
  int32_t x0, y0, x1, y1;  // font pixels
};

// Scales the texture-coordinate box to whole font pixels, truncating: on a font 256 wide, 0.5 to
// 0.75 becomes columns 128 to 192, the right end exclusive. Returns 0 and leaves span alone for a
// non-digit.
int glyph_of(const text_paint_font &font, char c, glyph_span *span) {
  if (c < '0' || c > '9') return 0;
  const float *box = font.boxes[c - '0'];
  span->x0 = static_cast<int32_t>(box[0] * font.width);
  span->x1 = static_cast<int32_t>(box[2] * font.width);
  span->y0 = static_cast<int32_t>(box[1] * font.height);
  span->y1 = static_cast<int32_t>(box[3] * font.height);
  return 1;
}

void measure(const text_paint_font &font, const char *text, int32_t *width, int32_t *height) {
  *width = *height = 0;
  glyph_span g;
  for (const char *p = text; *p; ++p)
    if (glyph_of(font, *p, &g)) {
      *width += g.x1 - g.x0;
      if (g.y1 - g.y0 > *height) *height = g.y1 - g.y0;
    }
}

// The negated test also sends NaN to 0; fractions are cut, so 127.5 gives 127.
uint8_t to_byte(float v) {
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return static_cast<uint8_t>(v);
}

}  // namespace

int32_t text_paint_font_for(int32_t width, const char *text) {
  int32_t text_width = 0, text_height = 0;
  measure(text_paint_fonts[TEXT_PAINT_NUMBERS], text, &text_width, &text_height);
  // Text may overhang by an eighth before the condensed font is tried: width 100 accepts up to 112
  // pixels.
  if (9 * width / 8 >= text_width) return TEXT_PAINT_NUMBERS;
  return text_paint_fonts[TEXT_PAINT_NUMBERS_CONDENSED].pixels ? TEXT_PAINT_NUMBERS_CONDENSED : TEXT_PAINT_NUMBERS;
}

void text_paint_image(uint8_t *pixels, int32_t width, int32_t height, float r, float g, float b, float a,
                      const char *text) {
  if (!pixels || !text || !text_paint_fonts[TEXT_PAINT_NUMBERS].pixels) return;
  const text_paint_font &font = text_paint_fonts[text_paint_font_for(width, text)];
  int32_t text_width = 0, text_height = 0;
  measure(font, text, &text_width, &text_height);
  // Negative when the text is wider than the image; the bounds tests below then clip both ends.
  int32_t x = width / 2 - text_width / 2;
  const int32_t y = height / 2 - text_height / 2;
  const float colour[3] = {r, g, b};
  glyph_span span;
  for (const char *p = text; *p; ++p) {
    if (!glyph_of(font, *p, &span)) continue;
    for (int32_t fy = span.y0; fy < span.y1; ++fy) {
      const int32_t dy = y + fy - span.y0;
      if (fy < 0 || fy >= font.height || dy < 0 || dy >= height) continue;
      for (int32_t fx = span.x0; fx < span.x1; ++fx) {
        const int32_t dx = x + fx - span.x0;
        if (fx < 0 || fx >= font.width || dx < 0 || dx >= width) continue;
        const uint8_t *src = font.pixels + (static_cast<size_t>(fy) * font.width + fx) * 4;
        uint8_t *dst = pixels + (static_cast<size_t>(dy) * width + dx) * 4;
        const float A = src[3] / 255.0f * a;
        for (int k = 0; k < 3; ++k)
          dst[k] = to_byte((src[k] / 255.0f * colour[k] * A + dst[k] / 255.0f * (1 - A)) * 255);
        // Coverage composes as "over": the glyph's own alpha plus what shows
        // through it, so antialiased edges keep their weight.
        dst[3] = to_byte((A + dst[3] / 255.0f * (1 - A)) * 255);
      }
    }
    x += span.x1 - span.x0;
  }
}
