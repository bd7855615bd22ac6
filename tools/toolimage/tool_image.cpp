#include "tool_image.h"

#include <cstdio>

#include "core/vfs.h"

int tool_write_text(const std::string &path, const std::string &text) {
  vfs_stream *stream = vfs_open(path.c_str(), "wb");
  if (!stream) return 0;
  size_t written = vfs_write(stream, text.data(), text.size());
  return vfs_close(stream) && written == text.size();
}

int tool_write_ppm(const std::string &path, const uint8_t *rgba, int32_t width, int32_t height) {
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
  ok = std::fclose(f) == 0 && ok;
  if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(temporary.c_str());
  return ok;
}
