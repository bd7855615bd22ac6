// Gzip streams: the input as "x.gz", read through the file layer (members,
// trailers, the inflate cap) in small pieces and whole.
#include <cstdlib>

#include "core/vfs.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string path = fuzz::write("x.gz", data, size);
  path.resize(path.size() - 3);
  if (vfs_stream *s = vfs_open(path.c_str(), "rb")) {
    char buffer[700];
    while (vfs_read(s, buffer, sizeof buffer) > 0) {
    }
    vfs_close(s);
  }
  free(vfs_load(path.c_str(), nullptr));
  return 0;
}
