// ".shp" collision shapes: the input read as a shape file. The cache keeps
// nothing, so every input is read afresh and nothing piles up.
#include "fuzz_support.h"
#include "sim/shape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = false;
  if (!ready) {
    fuzz::home();
    shape_cache_set_limit(0);
    ready = true;
  }
  std::string path = fuzz::write("x.shp", data, size);
  if (shape_load(path.c_str())) abort();  // a cache of no room keeps nothing
  return 0;
}
