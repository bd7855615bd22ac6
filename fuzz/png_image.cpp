// PNG images with a ".info" companion: the first input byte says how many of
// the last bytes are the ".info" text; the rest is the PNG, read as colour
// (texture options, custom mip sheets), as 16-bit grey and as RGBA.
#include <cstdlib>

#include "fuzz_support.h"
#include "world/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  size_t info = data[0] < size - 1 ? data[0] : size - 1;
  std::string path = fuzz::write("x.png", data + 1, size - 1 - info);
  fuzz::write("x.png.info", data + size - info, info);
  uint8_t *pixels = nullptr;
  char *text = nullptr;
  int32_t w = 0, h = 0, channels = 0;
  if (image_read_png(path.c_str(), &pixels, &w, &h, &channels, &text)) free(pixels);
  free(text);
  if (image_read_png_grey16(path.c_str(), &pixels, &w, &h)) free(pixels);
  if (image_load_rgba(path.c_str(), &pixels, &w, &h)) free(pixels);
  return 0;
}
