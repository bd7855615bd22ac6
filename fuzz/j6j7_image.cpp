// The game's own J6/J7 images: the input read with 3 and with 4 channels.
#include <cstdlib>
#include <cstring>

#include "core/vfs.h"
#include "fuzz_support.h"
#include "world/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string path = fuzz::write("x.j7", data, size);
  uint8_t *pixels = nullptr;
  int32_t w = 0, h = 0;
  if (image_load_rgba(path.c_str(), &pixels, &w, &h)) free(pixels);
  if (vfs_stream *s = vfs_open(path.c_str(), "rb")) {
    char magic[16];
    if (vfs_scanf(s, "%15s", magic) == 1 && image_read_j6j7(magic, s, &pixels, &w, &h, 3)) free(pixels);
    vfs_close(s);
  }
  return 0;
}
