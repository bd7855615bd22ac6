// Ground types: the input read as a "tileinfo" and as a legacy
// "texturelist" into an empty terrain record.
#include <cstring>

#include "core/vfs.h"
#include "fuzz_support.h"
#include "world/ground_types.h"
#include "world/terrain.h"
#include "world/world_services.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = false;
  if (!ready) {
    fuzz::home();
    world_services_reset();
    ready = true;
  }
  std::string path = fuzz::write("tileinfo", data, size);
  for (int legacy = 0; legacy < 2; ++legacy) {
    static terrain_state t;
    memset(&t, 0, sizeof t);
    terrain_reset(&t);
    if (vfs_stream *s = vfs_open(path.c_str(), "rb")) {
      if (legacy) texturelist_parse(&t, s);
      else tileinfo_parse(&t, s);
      vfs_close(s);
    }
    terrain_free(&t);
  }
  return 0;
}
