// The racing-line store: the input as a track's "lines_novice", loaded into
// the tables of three timing gates, pruned and emptied again.
#include <cstring>

#include "race/race_install.h"
#include "fuzz_support.h"
#include "race/line_store.h"
#include "world/track.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = false;
  if (!ready) {
    fuzz::home();
    // The game's tables below the shell: shapes, placement and the statue
    // grid (sim), the racing-line tables (race); textures stay headless.
    race_install_headless();
    strcpy(track.folder_name, "fz");
    track_objects_create();
    static const char gates[] =
        "checkpoints:\n10 [ 0 0 0 ] [ 1 0 0 ]\n10 [ 50 0 0 ] [ 1 0 0 ]\n10 [ 50 0 50 ] [ -1 0 0 ]\n"
        "firstlap:\n0 1 2\nnormallap:\n0 1 2\n";
    std::string path = fuzz::write("fz/timing_gates", reinterpret_cast<const uint8_t *>(gates), strlen(gates));
    track_timing_gates_read(path.c_str());
    if (lines_section_count() != 6) abort();
    ready = true;
  }
  fuzz::write("Kestrova/fz/lines_novice", data, size);
  learn_flag = 0;
  lines_load(0);
  lines_prune();
  lines_unload();
  return 0;
}
