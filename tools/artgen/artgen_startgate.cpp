// The default starting gate for tracks whose slots name no gate of their
// own: "startgate.jm" (a panel with two ribs and its hinge tube, modelled
// in the dropped pose: flat, reaching from the hinge back toward the
// riders, +z), "startgate.ppm" (painted steel) and "startgate.shp" (six
// contact spheres along the panel).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "artgen.h"
#include "tool_image.h"

namespace {

std::string number(float v) {
  char text[32];
  snprintf(text, sizeof text, "%.4g", static_cast<double>(v) == 0 ? 0.0 : static_cast<double>(v));
  return text;
}

}  // namespace

int art_write_startgate(const std::string &folder) {
  // The race raises a closed gate about its hinge, so the rest pose is the
  // dropped one; the panel's far end stands about 0.9 ft up when closed.
  const std::vector<tool_box> parts = {
      {{-1.45f, 0, 0.05f}, {1.45f, 0.12f, 1.62f}},     // panel
      {{-1.4f, 0.12f, 0.45f}, {1.4f, 0.2f, 0.57f}},    // rib
      {{-1.4f, 0.12f, 1.05f}, {1.4f, 0.2f, 1.17f}},    // rib
      {{-1.5f, -0.1f, -0.12f}, {1.5f, 0.06f, 0.08f}},  // hinge tube
  };
  int ok = tool_write_text(folder + "/startgate.jm", tool_box_model(parts, "24 1 0.35 0.35 0.35", number, false));

  std::string shape = "6\n";
  for (float z : {1.3f, 0.5f})
    for (float x : {-1.0f, 0.0f, 1.0f}) shape += number(x) + " 0.08 " + number(z) + " 0.3 0.5 40000 3000\n";
  ok &= tool_write_text(folder + "/startgate.shp", shape);

  // Painted steel: orange with darker bands across and a worn light rim.
  const int32_t size = 64;
  std::vector<uint8_t> rgba;
  rgba.reserve(4 * size * size);
  for (int32_t y = 0; y < size; ++y)
    for (int32_t x = 0; x < size; ++x) {
      int r = 222, g = 132, b = 28;
      if ((y / 8) % 2 == 1) r -= 40, g -= 30, b -= 8;
      if (x < 2 || y < 2 || x >= size - 2 || y >= size - 2) r = 200, g = 200, b = 196;
      // A fixed dither so the paint is not flat.
      const int n = ((x * 7 + y * 13) ^ (x * y)) % 9 - 4;
      for (int c : {r + n, g + n, b + n, 255}) rgba.push_back(static_cast<uint8_t>(c));
    }
  ok &= tool_write_ppm(folder + "/startgate.ppm", rgba.data(), size, size);
  return ok;
}
