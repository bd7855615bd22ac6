// Scrambled files: the input as "x.scram" and as "y.gz.scram" (gzip inside
// the scrambled stream), read whole through the file layer.
#include <cstdlib>

#include "core/vfs.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  for (const char *name : {"x.scram", "y.gz.scram"}) {
    std::string path = fuzz::write(name, data, size);
    path.resize(path.find('.'));
    free(vfs_load(path.c_str(), nullptr));
    fuzz::remove_file(name);
  }
  return 0;
}
