// The drawn images: the tachometer dial, the gear atlas, the pitboard, the
// title picture, the roost particle and the plain white texture.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "artgen.h"
#include "world/image.h"

namespace {

const double pi = 3.14159265358979323846;

int write(const art_canvas &c, const std::string &path) {
  if (image_write_png_rgba(path.c_str(), c.rgba.data(), c.width, c.height)) return 1;
  fprintf(stderr, "artgen: cannot write %s\n", path.c_str());
  return 0;
}

// Coverage of a pixel centre by a disc (one pixel of soft edge).
float disc(double px, double py, double cx, double cy, double r) {
  const double d = std::hypot(px - cx, py - cy);
  return static_cast<float>(std::clamp(r - d + 0.5, 0.0, 1.0));
}

// Coverage by a thick segment from (ax, ay) to (bx, by).
float segment(double px, double py, double ax, double ay, double bx, double by, double half) {
  const double vx = bx - ax, vy = by - ay;
  double t = ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy);
  t = std::clamp(t, 0.0, 1.0);
  const double d = std::hypot(px - (ax + t * vx), py - (ay + t * vy));
  return static_cast<float>(std::clamp(half - d + 0.5, 0.0, 1.0));
}

// Deterministic noise: a small linear congruential generator.
struct lcg {
  uint32_t s;
  float next() {
    s = s * 1664525u + 1013904223u;
    return static_cast<float>(s >> 8) / 16777216.0f;
  }
};

const uint8_t transparent[4] = {255, 255, 255, 0};

// The dial: 0 to 16000 rpm over 270 degrees clockwise, 0 at down-left, the
// red zone from 13000. The needle and the gear are drawn by the game.
int tach(const std::string &folder, art_face *bold) {
  const int32_t n = 256;
  art_canvas c;
  c.resize(n, n, transparent);
  const double cx = n / 2.0, cy = n / 2.0, r = n / 2.0 - 2;
  const uint8_t rim[3] = {200, 200, 200}, face[3] = {20, 20, 24}, tick[3] = {240, 240, 240}, red[3] = {220, 30, 20};
  for (int32_t y = 0; y < n; ++y)
    for (int32_t x = 0; x < n; ++x) {
      c.blend(x, y, rim, disc(x + 0.5, y + 0.5, cx, cy, r) * 0.9f);
      c.blend(x, y, face, disc(x + 0.5, y + 0.5, cx, cy, r - 5) * 0.85f);
    }
  for (int32_t k = 0; k <= 32; ++k) {  // a tick every 500 rpm
    const double rpm = k * 500.0;
    const double a = (rpm / 16000.0 * 270.0 - 135.0) * pi / 180.0;  // clockwise from up
    const double sx = std::sin(a), sy = -std::cos(a);
    const double outer = r - 9, inner = k % 2 ? r - 19 : r - 29;
    const uint8_t *colour = rpm >= 13000 ? red : tick;
    const double half = k % 2 ? 1.2 : 2.2;
    for (int32_t y = 0; y < n; ++y)
      for (int32_t x = 0; x < n; ++x)
        c.blend(x, y, colour,
                segment(x + 0.5, y + 0.5, cx + sx * inner, cy + sy * inner, cx + sx * outer, cy + sy * outer, half));
    if (k % 4 == 0) {  // labels in thousands every 2000 rpm
      char label[8];
      snprintf(label, sizeof label, "%d", k / 2);
      const double lr = r - 46;
      const int32_t w = art_text_width(bold, label), h = art_line_height(bold);
      art_draw_text(bold, &c, static_cast<int32_t>(std::lround(cx + sx * lr - w / 2.0)),
                    static_cast<int32_t>(std::lround(cy + sy * lr - h / 2.0)), label, colour);
    }
  }
  return write(c, folder + "/tach.png");
}

// 3 x 3 cells, row by row from the top-left, for gears 1 to 9.
int shifter(const std::string &folder, art_face *bold) {
  const int32_t cell = 64;
  art_canvas c;
  c.resize(cell * 3, cell * 3, transparent);
  const uint8_t white[3] = {255, 255, 255};
  for (int32_t g = 0; g < 9; ++g) {
    char label[4];
    snprintf(label, sizeof label, "%d", g + 1);
    const int32_t x0 = (g % 3) * cell, y0 = (g / 3) * cell;
    const int32_t w = art_text_width(bold, label), h = art_line_height(bold);
    art_draw_text(bold, &c, x0 + (cell - w) / 2, y0 + (cell - h) / 2, label, white);
  }
  return write(c, folder + "/shifter.png");
}

// The board fills rows 48 to 224 of 256 (the part the game shows): a
// light face inside a dark frame.
int pitboard(const std::string &folder) {
  const int32_t n = 256, top = 48, bottom = 224;
  art_canvas c;
  c.resize(n, n, transparent);
  for (int32_t y = top; y < bottom; ++y)
    for (int32_t x = 0; x < n; ++x) {
      const int32_t edge = std::min({x, n - 1 - x, y - top, bottom - 1 - y});
      uint8_t *p = c.at(x, y);
      const uint8_t v = edge < 6 ? 30 : 235;
      p[0] = p[1] = v;
      p[2] = edge < 6 ? 30 : 210;
      p[3] = edge < 6 ? 255 : 235;
    }
  return write(c, folder + "/pitboard.png");
}

// 2:1 title picture: an evening sky over a hill with the game's name.
int title(const std::string &folder, art_face *title_face) {
  const int32_t w = 512, h = 256;
  const uint8_t opaque[4] = {0, 0, 0, 255};
  art_canvas c;
  c.resize(w, h, opaque);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t *p = c.at(x, y);
      const double t = y / static_cast<double>(h);
      const double hill = h * (0.72 - 0.08 * std::sin(x * 2 * pi / w * 1.5) - 0.04 * std::sin(x * 2 * pi / w * 4.0));
      if (y > hill) {
        p[0] = static_cast<uint8_t>(90 - 30 * t);
        p[1] = static_cast<uint8_t>(60 - 20 * t);
        p[2] = static_cast<uint8_t>(35 - 10 * t);
      } else {
        p[0] = static_cast<uint8_t>(40 + 200 * t);
        p[1] = static_cast<uint8_t>(60 + 90 * t);
        p[2] = static_cast<uint8_t>(140 - 60 * t);
      }
    }
  const char *name = "KESTROVA";
  const int32_t tw = art_text_width(title_face, name), th = art_line_height(title_face);
  const uint8_t shadow[3] = {0, 0, 0}, white[3] = {255, 255, 255};
  art_draw_text(title_face, &c, (w - tw) / 2 + 4, (h - th) / 2 - 36, name, shadow);
  art_draw_text(title_face, &c, (w - tw) / 2, (h - th) / 2 - 40, name, white);
  for (size_t i = 3; i < c.rgba.size(); i += 4) c.rgba[i] = 255;
  return write(c, folder + "/title.png");
}

}  // namespace

int art_write_hud_images(const std::string &folder, art_face *regular, art_face *bold, art_face *title_face) {
  return tach(folder, regular) & shifter(folder, bold) & pitboard(folder) & title(folder, title_face);
}

// A soft clump of dirt: brown with a rough, fading edge.
int art_write_roost(const std::string &folder) {
  const int32_t n = 64;
  art_canvas c;
  c.resize(n, n, transparent);
  lcg rng{12345u};
  for (int32_t y = 0; y < n; ++y)
    for (int32_t x = 0; x < n; ++x) {
      const double d = std::hypot(x + 0.5 - n / 2.0, y + 0.5 - n / 2.0) / (n / 2.0);
      const float grain = rng.next();
      const float a = static_cast<float>(std::clamp(1.0 - d, 0.0, 1.0)) * (0.6f + 0.4f * grain);
      uint8_t *p = c.at(x, y);
      p[0] = static_cast<uint8_t>(110 + 40 * grain);
      p[1] = static_cast<uint8_t>(80 + 30 * grain);
      p[2] = static_cast<uint8_t>(50 + 20 * grain);
      p[3] = static_cast<uint8_t>(std::lround(std::min(1.0f, a * 1.5f) * 255));
    }
  return write(c, folder + "/roost.png");
}

int art_write_white(const std::string &folder) {
  const uint8_t white[4] = {255, 255, 255, 255};
  art_canvas c;
  c.resize(4, 4, white);
  return write(c, folder + "/colors/white.png");
}
