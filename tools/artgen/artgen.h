// The pieces of the art generator: an RGBA canvas, the separator fonts
// rendered through FreeType, and the drawn images.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// RGBA, rows top to bottom.
struct art_canvas {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
  void resize(int32_t w, int32_t h, const uint8_t fill[4]);
  uint8_t *at(int32_t x, int32_t y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
  // Composes a colour over the pixel with coverage a (0..1).
  void blend(int32_t x, int32_t y, const uint8_t colour[3], float a);
};

// A FreeType face at one pixel size, optionally squeezed horizontally.
struct art_face;
art_face *art_face_open(const char *path, int32_t pixel_size, float x_scale);
void art_face_close(art_face *face);

// Builds a separator font image with the characters in list order, lines
// wrapped at `width` pixels. White glyphs with coverage in alpha.
int art_font_image(art_face *face, const char *characters, int32_t width, art_canvas *out);
// Draws text (no wrapping) with its top-left at (x, y) in the colour.
void art_draw_text(art_face *face, art_canvas *canvas, int32_t x, int32_t y, const char *text,
                   const uint8_t colour[3]);
// Width in pixels of the text, and the face's line height.
int32_t art_text_width(art_face *face, const char *text);
int32_t art_line_height(art_face *face);

// The drawn images; each returns 0 when the write fails.
int art_write_hud_images(const std::string &folder, art_face *regular, art_face *bold, art_face *title_face);
int art_write_roost(const std::string &folder);
int art_write_white(const std::string &folder);
// The default starting gate's model, texture and contact shape.
int art_write_startgate(const std::string &folder);
