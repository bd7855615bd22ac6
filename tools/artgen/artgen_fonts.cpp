// Glyph rendering through FreeType and the separator font layout: each line
// of glyphs starts with a separator pixel in column 0 of its top row, every
// glyph has a separator above its left column, and one more follows the
// last glyph of the line. A glyph's cell leaves its top row and left column
// empty so that no artwork can be taken for a separator.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "artgen.h"

namespace {

FT_Library library = nullptr;
const uint8_t separator[4] = {255, 0, 255, 255};
const uint8_t clear[4] = {255, 255, 255, 0};
const uint8_t white[3] = {255, 255, 255};

}  // namespace

struct art_face {
  FT_Face face = nullptr;
  int32_t ascent = 0, descent = 0;
};

void art_canvas::resize(int32_t w, int32_t h, const uint8_t fill[4]) {
  width = w;
  height = h;
  rgba.assign(static_cast<size_t>(w) * h * 4, 0);
  for (size_t i = 0; i < rgba.size(); i += 4) memcpy(&rgba[i], fill, 4);
}

void art_canvas::blend(int32_t x, int32_t y, const uint8_t colour[3], float a) {
  if (x < 0 || y < 0 || x >= width || y >= height || a <= 0) return;
  a = std::min(a, 1.0f);
  uint8_t *p = at(x, y);
  const float below = p[3] / 255.0f;
  const float out = a + below * (1 - a);
  for (int k = 0; k < 3; ++k) {
    const float c = (colour[k] * a + p[k] * below * (1 - a)) / (out > 0 ? out : 1);
    p[k] = static_cast<uint8_t>(std::lround(std::min(255.0f, c)));
  }
  p[3] = static_cast<uint8_t>(std::lround(out * 255));
}

art_face *art_face_open(const char *path, int32_t pixel_size, float x_scale) {
  if (!library && FT_Init_FreeType(&library)) return nullptr;
  art_face *f = new art_face;
  if (FT_New_Face(library, path, 0, &f->face) || FT_Set_Pixel_Sizes(f->face, 0, static_cast<FT_UInt>(pixel_size))) {
    fprintf(stderr, "artgen: cannot open the font %s\n", path);
    delete f;
    return nullptr;
  }
  FT_Matrix m = {static_cast<FT_Fixed>(std::lround(x_scale * 65536)), 0, 0, 0x10000};
  FT_Set_Transform(f->face, &m, nullptr);
  f->ascent = static_cast<int32_t>((f->face->size->metrics.ascender + 63) >> 6);
  f->descent = static_cast<int32_t>((-f->face->size->metrics.descender + 63) >> 6);
  return f;
}

void art_face_close(art_face *face) {
  if (!face) return;
  FT_Done_Face(face->face);
  delete face;
}

int32_t art_line_height(art_face *face) { return face->ascent + face->descent; }

namespace {

// Renders one character; returns its advance in whole pixels (0 on failure).
int32_t render_glyph(art_face *f, unsigned char c) {
  if (FT_Load_Char(f->face, c, FT_LOAD_RENDER)) return 0;
  return static_cast<int32_t>((f->face->glyph->advance.x + 32) >> 6);
}

// Copies the rendered glyph with its pen at (x, baseline), clipped to the
// columns [x0, x1) and rows [y0, y1).
void put_glyph(art_face *f, art_canvas *canvas, int32_t x, int32_t baseline, const uint8_t colour[3], int32_t x0,
               int32_t x1, int32_t y0, int32_t y1) {
  const FT_GlyphSlot g = f->face->glyph;
  const FT_Bitmap &b = g->bitmap;
  for (unsigned row = 0; row < b.rows; ++row)
    for (unsigned col = 0; col < b.width; ++col) {
      const int32_t px = x + g->bitmap_left + static_cast<int32_t>(col);
      const int32_t py = baseline - g->bitmap_top + static_cast<int32_t>(row);
      if (px < x0 || px >= x1 || py < y0 || py >= y1) continue;
      const uint8_t v = b.buffer[row * static_cast<unsigned>(b.pitch) + col];
      canvas->blend(px, py, colour, v / 255.0f);
    }
}

// The glyph's ink extent left of its pen and right of its advance, so that
// the cell holds all of it.
void ink_overhang(art_face *f, int32_t advance, int32_t *left, int32_t *right) {
  const FT_GlyphSlot g = f->face->glyph;
  *left = std::max(0, -g->bitmap_left);
  *right = std::max(0, g->bitmap_left + static_cast<int32_t>(g->bitmap.width) - advance);
}

}  // namespace

int art_font_image(art_face *f, const char *characters, int32_t width, art_canvas *out) {
  const int32_t line = 1 + art_line_height(f);  // the separator row on top
  struct cell {
    int32_t x, y, w, pen;
  };
  std::vector<cell> cells;
  int32_t x = 0, y = 0;
  for (const char *p = characters; *p; ++p) {
    const int32_t advance = render_glyph(f, static_cast<unsigned char>(*p));
    int32_t left = 0, right = 0;
    ink_overhang(f, advance, &left, &right);
    const int32_t w = 1 + left + advance + right;  // the separator column first
    if (x + w + 1 > width) {
      x = 0;
      y += line;
    }
    cells.push_back({x, y, w, x + 1 + left});
    x += w;
  }
  // The height is padded to a power of two; a separator in column 0 ends
  // the last line where the padding starts, so the padding is never a glyph.
  int32_t height = 1;
  while (height < y + line) height *= 2;
  out->resize(width, height, clear);
  if (height > y + line) memcpy(out->at(0, y + line), separator, 4);
  size_t i = 0;
  for (const char *p = characters; *p; ++p, ++i) {
    const cell &c = cells[i];
    render_glyph(f, static_cast<unsigned char>(*p));
    put_glyph(f, out, c.pen, c.y + 1 + f->ascent, white, c.x + 1, c.x + c.w, c.y + 1, c.y + line);
    memcpy(out->at(c.x, c.y), separator, 4);
    // The separator after the glyph closes the line when the next glyph
    // starts a new one (or there is none).
    if (i + 1 == cells.size() || cells[i + 1].y != c.y) memcpy(out->at(c.x + c.w, c.y), separator, 4);
  }
  return 1;
}

int32_t art_text_width(art_face *f, const char *text) {
  int32_t w = 0;
  for (const char *p = text; *p; ++p) w += render_glyph(f, static_cast<unsigned char>(*p));
  return w;
}

void art_draw_text(art_face *f, art_canvas *canvas, int32_t x, int32_t y, const char *text, const uint8_t colour[3]) {
  for (const char *p = text; *p; ++p) {
    const int32_t advance = render_glyph(f, static_cast<unsigned char>(*p));
    put_glyph(f, canvas, x, y + f->ascent, colour, 0, canvas->width, 0, canvas->height);
    x += advance;
  }
}
