/*
 * Paints small RGBA pictures in memory and turns boxes and spheres into model and shape text. A
 * canvas is made first with a fill colour, drawing calls then overwrite its pixels in order
 * without blending, so later shapes cover earlier ones, and a writer hands the finished bytes or
 * text to the image and tool helpers.
 */
#include "track_art.h"

#include <cmath>
#include <cstdio>

#include "core/vfs.h"
#include "world/image.h"
#include "tool_image.h"
#include "track_ground.h"

art_canvas art_canvas_make(int32_t width, int32_t height, art_colour fill) {
  art_canvas c;
  c.width = width;
  c.height = height;
  c.rgba.resize(static_cast<size_t>(width) * height * 4);
  for (size_t k = 0; k < c.rgba.size(); k += 4) {
    c.rgba[k] = fill.r;
    c.rgba[k + 1] = fill.g;
    c.rgba[k + 2] = fill.b;
    c.rgba[k + 3] = fill.a;
  }
  return c;
}

// Clips to the canvas, so callers may draw partly or wholly outside it. The colour replaces the
// old pixel, alpha included.
static void put(art_canvas *c, int32_t x, int32_t y, art_colour colour) {
  if (x < 0 || y < 0 || x >= c->width || y >= c->height) return;
  uint8_t *p = &c->rgba[(static_cast<size_t>(y) * c->width + x) * 4];
  p[0] = colour.r;
  p[1] = colour.g;
  p[2] = colour.b;
  p[3] = colour.a;
}

void art_rect(art_canvas *c, int32_t x0, int32_t y0, int32_t x1, int32_t y1, art_colour colour) {
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) put(c, x, y, colour);
}

// Tests pixel centres, hence the 0.5, over a box one pixel larger than the radii so that
// truncation loses no edge pixel. Both radii must be nonzero.
void art_ellipse(art_canvas *c, float cx, float cy, float rx, float ry, art_colour colour) {
  for (int32_t y = static_cast<int32_t>(cy - ry) - 1; y <= static_cast<int32_t>(cy + ry) + 1; ++y)
    for (int32_t x = static_cast<int32_t>(cx - rx) - 1; x <= static_cast<int32_t>(cx + rx) + 1; ++x) {
      float u = (x + 0.5f - cx) / rx, v = (y + 0.5f - cy) / ry;
      if (u * u + v * v <= 1) put(c, x, y, colour);
    }
}

void art_grain(art_canvas *c, float cell, float amount, uint32_t seed) {
  for (int32_t y = 0; y < c->height; ++y)
    for (int32_t x = 0; x < c->width; ++x) {
      uint8_t *p = &c->rgba[(static_cast<size_t>(y) * c->width + x) * 4];
      // Fully transparent pixels keep their fill colour, but partly transparent ones are grained
      // too.
      if (p[3] == 0) continue;
      float f = 1 + amount * ground_noise(static_cast<float>(x), static_cast<float>(y), cell, seed);
      for (int k = 0; k < 3; ++k) {
        float v = p[k] * f;
        p[k] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
      }
    }
}

art_canvas art_glow(int32_t size, art_colour colour, float sharpness) {
  art_canvas c = art_canvas_make(size, size, {colour.r, colour.g, colour.b, 0});
  for (int32_t y = 0; y < size; ++y)
    for (int32_t x = 0; x < size; ++x) {
      float u = (x + 0.5f) / size * 2 - 1, v = (y + 0.5f) / size * 2 - 1;
      float d = std::sqrt(u * u + v * v);
      // Beyond the inscribed circle alpha is 0. A sharpness above 1 gathers the glow at the
      // centre: halfway out, 2.5 leaves about 0.18 of the alpha and 0.6 about 0.66.
      float a = d >= 1 ? 0 : std::pow(1 - d, sharpness);
      c.rgba[(static_cast<size_t>(y) * size + x) * 4 + 3] = static_cast<uint8_t>(a * colour.a + 0.5f);
    }
  return c;
}

int art_write_png(const std::string &path, const art_canvas &canvas) {
  return image_write_png_rgba(path.c_str(), canvas.rgba.data(), canvas.width, canvas.height);
}

int art_write_ppm(const std::string &path, const art_canvas &canvas) {
  return tool_write_ppm(path, canvas.rgba.data(), canvas.width, canvas.height);
}

int art_write_text(const std::string &path, const std::string &text) { return tool_write_text(path, text); }

static std::string number(float v) {
  char text[32];
  snprintf(text, sizeof text, "%g", v);
  return text;
}

std::string art_box_model(const std::vector<art_box> &boxes) {
  return tool_box_model(boxes, "16 1 0.2 0.2 0.2", number, true);
}

// The sphere count comes first, then one line of seven numbers for each sphere.
std::string art_shape(const std::vector<art_sphere> &spheres) {
  std::string text = std::to_string(spheres.size()) + "\n";
  for (const art_sphere &s : spheres)
    text += number(s.x) + " " + number(s.y) + " " + number(s.z) + " " + number(s.radius) + " " + number(s.friction) +
            " " + number(s.spring) + " " + number(s.damper) + "\n";
  return text;
}
