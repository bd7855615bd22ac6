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

struct box {
  float min[3], max[3];
};

std::string number(float v) {
  char text[32];
  snprintf(text, sizeof text, "%.4g", static_cast<double>(v) == 0 ? 0.0 : static_cast<double>(v));
  return text;
}

// One lit mesh of boxes; every face's uv runs over the whole image, its
// triangles counter-clockwise seen from outside.
std::string box_model(const std::vector<box> &boxes) {
  static const int faces[6][4] = {{0, 1, 2, 1}, {0, -1, 2, 1}, {1, 1, 0, 2}, {1, -1, 0, 2}, {2, 1, 0, 1}, {2, -1, 0, 1}};
  std::string vertices, triangles;
  int count = 0, tris = 0;
  for (const box &b : boxes)
    for (const auto &f : faces) {
      const int axis = f[0], sign = f[1], u_axis = f[2], v_axis = f[3];
      const int base = count;
      static const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      for (const auto &corner : corners) {
        float p[3], n[3] = {0, 0, 0};
        p[axis] = sign > 0 ? b.max[axis] : b.min[axis];
        p[u_axis] = corner[0] > 0 ? b.max[u_axis] : b.min[u_axis];
        p[v_axis] = corner[1] > 0 ? b.max[v_axis] : b.min[v_axis];
        n[axis] = static_cast<float>(sign);
        vertices += number(p[0]) + " " + number(p[1]) + " " + number(p[2]) + " " + number(n[0]) + " " + number(n[1]) +
                    " " + number(n[2]) + " " + number(corner[0]) + " " + number(corner[1]) + "\n";
        ++count;
      }
      // (u, v, normal) is right-handed when v follows u in axis order.
      const bool right_handed = ((u_axis + 1) % 3 == v_axis) == (sign > 0);
      const int a = base, b1 = base + 1, c = base + 2, d = base + 3;
      if (right_handed)
        triangles += std::to_string(a) + " " + std::to_string(b1) + " " + std::to_string(c) + "\n" + std::to_string(a) +
                     " " + std::to_string(c) + " " + std::to_string(d) + "\n";
      else
        triangles += std::to_string(a) + " " + std::to_string(c) + " " + std::to_string(b1) + "\n" + std::to_string(a) +
                     " " + std::to_string(d) + " " + std::to_string(c) + "\n";
      tris += 2;
    }
  return "JM1\n24 1 0.35 0.35 0.35 " + std::to_string(count) + " " + std::to_string(tris) + "\n" + vertices + triangles;
}

}  // namespace

int art_write_startgate(const std::string &folder) {
  // The race raises a closed gate about its hinge, so the rest pose is the
  // dropped one; the panel's far end stands about 0.9 ft up when closed.
  const std::vector<box> parts = {
      {{-1.45f, 0, 0.05f}, {1.45f, 0.12f, 1.62f}},     // panel
      {{-1.4f, 0.12f, 0.45f}, {1.4f, 0.2f, 0.57f}},    // rib
      {{-1.4f, 0.12f, 1.05f}, {1.4f, 0.2f, 1.17f}},    // rib
      {{-1.5f, -0.1f, -0.12f}, {1.5f, 0.06f, 0.08f}},  // hinge tube
  };
  int ok = tool_write_text(folder + "/startgate.jm", box_model(parts));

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
