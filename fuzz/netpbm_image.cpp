// PPM and PGM images: the input read by the colour reader (by its first
// word) and by the grey reader.
#include <cstdlib>

#include "core/vfs.h"
#include "fuzz_support.h"
#include "world/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string path = fuzz::write("x.ppm", data, size);
  uint8_t *pixels = nullptr;
  int32_t w = 0, h = 0;
  if (vfs_stream *s = vfs_open(path.c_str(), "rb")) {
    if (image_read_any(s, &pixels, &w, &h)) free(pixels);
    vfs_close(s);
  }
  if (vfs_stream *s = vfs_open(path.c_str(), "rb")) {
    if (image_read_pgm(s, &pixels, &w, &h)) free(pixels);
    vfs_close(s);
  }
  return 0;
}
