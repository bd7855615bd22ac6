// Font building: the separator colour is the top-left pixel; lines of
// glyphs start at separator rows in column 0, glyphs at separator columns
// in the line's top row.
#include "render/font.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "render/text_paint.h"
#include "render/texture.h"
#include "world/image.h"

font main_font;
font numbers_font;
font numbers_condensed_font;

namespace {

const uint8_t *pixel(const uint8_t *p, int32_t w, int32_t x, int32_t y) {
  return p + (static_cast<size_t>(y) * w + x) * 4;
}

int is_separator(const uint8_t *p, int32_t w, int32_t x, int32_t y, const uint8_t sep[4]) {
  return memcmp(pixel(p, w, x, y), sep, 4) == 0;
}

// First column > x in row y with a separator, or the width.
int32_t next_column(const uint8_t *p, int32_t w, int32_t x, int32_t y, const uint8_t sep[4]) {
  for (++x; x < w; ++x)
    if (is_separator(p, w, x, y, sep)) return x;
  return w;
}

// First row > y with a separator in column 0, or the height.
int32_t next_row(const uint8_t *p, int32_t w, int32_t h, int32_t y, const uint8_t sep[4]) {
  for (++y; y < h; ++y)
    if (is_separator(p, w, 0, y, sep)) return y;
  return h;
}

void clear_record(font *f) {
  f->texture = 0;
  f->pixels = nullptr;
  f->width = f->height = 0;
  memset(f->boxes, 0, sizeof f->boxes);
  for (float &a : f->advances) a = 2.0f / 3.0f;
}

// Hands a digit font's pixels and boxes to the plate painter.
void share_digits(const font &f, text_paint_font *out) {
  out->pixels = f.pixels;
  out->width = f.width;
  out->height = f.height;
  for (int d = 0; d < 10; ++d) memcpy(out->boxes[d], f.boxes[static_cast<unsigned char>('0' + d)], sizeof out->boxes[d]);
}

}  // namespace

void font_build(font *f, const char *image_name, const char *characters) {
  clear_record(f);
  uint8_t *p = nullptr;
  int32_t w = 0, h = 0;
  if (!image_load_rgba(image_name, &p, &w, &h) || !p || w < 1 || h < 1) {
    free(p);
    return;
  }
  uint8_t sep[4];
  memcpy(sep, p, 4);
  int32_t x0 = 0, y0 = 0;
  int32_t next = next_column(p, w, 0, 0, sep);
  int32_t bottom = next_row(p, w, h, 0, sep);
  for (const char *c = characters; *c; ++c) {
    if (next == w) {  // the line is used up
      y0 = bottom == h ? 0 : bottom;
      x0 = 0;
      next = next_column(p, w, 0, y0, sep);
      bottom = next_row(p, w, h, y0, sep);
    }
    const unsigned char code = static_cast<unsigned char>(*c);
    f->boxes[code][0] = static_cast<float>(x0) / w;
    f->boxes[code][1] = static_cast<float>(y0) / h;
    f->boxes[code][2] = static_cast<float>(next) / w;
    f->boxes[code][3] = static_cast<float>(bottom) / h;
    f->advances[code] = static_cast<float>(next - x0) / static_cast<float>(bottom - y0);
    x0 = next;
    next = next_column(p, w, x0, y0, sep);
  }
  f->advances[static_cast<unsigned char>(' ')] = f->advances[static_cast<unsigned char>('-')];
  // Only the separator pixels become transparent; the artwork stays.
  static const uint8_t clear[4] = {255, 255, 255, 0};
  for (int32_t y = 0; y < h; ++y) {
    if (y != 0 && !is_separator(p, w, 0, y, sep)) continue;
    for (int32_t x = 1; x < w; ++x)
      if (is_separator(p, w, x, y, sep)) memcpy(p + (static_cast<size_t>(y) * w + x) * 4, clear, 4);
    if (y != 0) memcpy(p + static_cast<size_t>(y) * w * 4, clear, 4);
  }
  memcpy(p, clear, 4);
  image_build_mips_rgba(p, w, h);
  f->pixels = p;
  f->width = w;
  f->height = h;
}

void font_load_all() {
  char printable[95];
  for (int c = '!'; c <= '~'; ++c) printable[c - '!'] = static_cast<char>(c);
  printable[94] = 0;
  font_build(&main_font, "@font.png", printable);
  if (main_font.pixels) {
    main_font.texture = texture_create(main_font.pixels, main_font.width, main_font.height, 4);
    free(main_font.pixels);
    main_font.pixels = nullptr;
  }
  font_build(&numbers_font, "@numbers.png", "0123456789");
  font_build(&numbers_condensed_font, "@numbers-condensed.png", "0123456789");
  share_digits(numbers_font, &text_paint_fonts[TEXT_PAINT_NUMBERS]);
  share_digits(numbers_condensed_font, &text_paint_fonts[TEXT_PAINT_NUMBERS_CONDENSED]);
}

void font_reset() {
  for (font *f : {&main_font, &numbers_font, &numbers_condensed_font}) {
    free(f->pixels);
    clear_record(f);
  }
  text_paint_fonts[0] = text_paint_fonts[1] = text_paint_font{};
}
