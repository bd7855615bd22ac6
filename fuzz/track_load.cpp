// The whole load of the generated track with one of its files replaced by
// the input (the first byte picks which). The replacement goes into the
// user folder, which is read before the data folder.
#include <cstdlib>

#include "race/race_install.h"
#include "fuzz_support.h"
#include "sim/object_grid.h"
#include "sim/physics_world.h"
#include "world/track_load.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = false;
  if (!ready) {
    fuzz::home(KV_FUZZ_DATA_DIR);
    // The game's tables below the shell: shapes, placement and the statue
    // grid (sim), the racing-line tables (race); textures stay headless.
    race_install_headless();
    physics_world_open();
    ready = true;
  }
  if (size < 1) return 0;
  static const char *const files[] = {"billboards", "statues",    "timing_gates", "flaggers", "lighting",
                                      "cameras",    "decals",     "desc",         "terrain.hf", "tileinfo",
                                      "tilemap",    "hay.shp",    "startgate.shp", "tower.shp", "shadows.pgm"};
  const char *file = files[data[0] % (sizeof files / sizeof files[0])];
  std::string name = std::string("Kestrova/rabbithill/") + file;
  fuzz::write(name, data + 1, size - 1);
  track_load("rabbithill");
  track_unload();
  object_grid_scratch_free();
  fuzz::remove_file(name);
  return 0;
}
