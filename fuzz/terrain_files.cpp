// The terrain of the generated track with one of its files replaced by the
// input (the first byte picks which): heights, ground types, tile map,
// shading, shadows, decals. The replacement goes into the user folder,
// which is read before the data folder.
#include <cstring>

#include "fuzz_support.h"
#include "world/terrain.h"
#include "world/world_services.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = false;
  if (!ready) {
    fuzz::home(KV_FUZZ_DATA_DIR);
    world_services_reset();
    ready = true;
  }
  if (size < 1) return 0;
  static const char *const files[] = {"terrain.hf", "tileinfo", "tilemap", "shading.ppm", "shadows.pgm", "decals",
                                      "terrain.png"};
  const char *file = files[data[0] % (sizeof files / sizeof files[0])];
  std::string name = std::string("Kestrova/rabbithill/") + file;
  fuzz::write(name, data + 1, size - 1);
  static terrain_state t;
  memset(&t, 0, sizeof t);
  terrain_reset(&t);
  terrain_load(&t, "@rabbithill", data[0] / 16 % 3 + 1);
  terrain_free(&t);
  fuzz::remove_file(name);
  return 0;
}
