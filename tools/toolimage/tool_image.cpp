/*
 * Puts generated bytes on disk and builds box meshes as text. A PPM image is assembled whole in
 * memory and then handed to the plain text writer, which goes through the vfs stream; the
 * replacing writer works with C stdio on a temporary file instead. The box model builder touches
 * no file and returns its text to the caller.
 */
#include "tool_image.h"

#include <cstdio>

#include "core/vfs.h"

int tool_write_text(const std::string &path, const std::string &text) {
  vfs_stream *stream = vfs_open(path.c_str(), "wb");
  if (!stream) return 0;
  size_t written = vfs_write(stream, text.data(), text.size());
  // vfs_close comes first in the test, so the stream is closed even after a short write.
  return vfs_close(stream) && written == text.size();
}

int tool_write_ppm(const std::string &path, const uint8_t *rgba, int32_t width, int32_t height) {
  // A negative size would become a huge size_t in the pixel count; a zero size passes and gives a
  // header without pixels.
  if (width < 0 || height < 0) return 0;
  std::string text = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  const size_t pixels = (size_t)width * (size_t)height;
  text.reserve(text.size() + 3 * pixels);
  for (size_t k = 0; k < pixels; k++) text.append(reinterpret_cast<const char *>(rgba + 4 * k), 3);
  return tool_write_text(path, text);
}

int tool_write_replacing(const std::string &path, const std::string &bytes) {
  const std::string temporary = path + ".tmp";
  FILE *f = std::fopen(temporary.c_str(), "wb");
  if (!f) return 0;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Buffered bytes may fail to reach the disk only at the close, so its result counts too; with
  // fclose on the left it runs even when the write failed.
  ok = std::fclose(f) == 0 && ok;
  if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(temporary.c_str());
  return ok;
}

std::string tool_box_model(const std::vector<tool_box> &boxes, const std::string &material,
                           std::string (*number)(float), bool v_down) {
  // Per face: the axis it faces, its sign, and the two axes its uv follow.
  static const int faces[6][4] = {{0, 1, 2, 1}, {0, -1, 2, 1}, {1, 1, 0, 2}, {1, -1, 0, 2}, {2, 1, 0, 1}, {2, -1, 0, 1}};
  static const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  std::string vertices, triangles;
  int count = 0, tris = 0;
  for (const tool_box &b : boxes)
    for (const auto &f : faces) {
      const int axis = f[0], sign = f[1], u_axis = f[2], v_axis = f[3];
      // Faces share no vertices, since each needs its own normal and uv; base is the index of this
      // face's first corner.
      const int base = count;
      for (const auto &corner : corners) {
        float p[3], n[3] = {0, 0, 0};
        p[axis] = sign > 0 ? b.max[axis] : b.min[axis];
        p[u_axis] = corner[0] > 0 ? b.max[u_axis] : b.min[u_axis];
        p[v_axis] = corner[1] > 0 ? b.max[v_axis] : b.min[v_axis];
        n[axis] = static_cast<float>(sign);
        vertices += number(p[0]) + " " + number(p[1]) + " " + number(p[2]) + " " + number(n[0]) + " " + number(n[1]) +
                    " " + number(n[2]) + " " + number(corner[0]) + " " + number(v_down ? 1 - corner[1] : corner[1]) +
                    "\n";
        ++count;
      }
      // (u, v, normal) is right-handed when v follows u in axis order.
      const bool right_handed = ((u_axis + 1) % 3 == v_axis) == (sign > 0);
      const std::string a = std::to_string(base), b1 = std::to_string(base + 1), c = std::to_string(base + 2),
                        d = std::to_string(base + 3);
      // For the +x face u is z and v is y: (2 + 1) % 3 is 0, not 1, so right_handed is false and
      // the corners go a, c, b to face outward.
      if (right_handed)
        triangles += a + " " + b1 + " " + c + "\n" + a + " " + c + " " + d + "\n";
      else
        triangles += a + " " + c + " " + b1 + "\n" + a + " " + d + " " + c + "\n";
      tris += 2;
    }
  return "JM1\n" + material + " " + std::to_string(count) + " " + std::to_string(tris) + "\n" + vertices + triangles;
}
