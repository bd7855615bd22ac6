// modelgen DATA_FOLDER: writes the stock bike, wheel and rider models with
// their textures into the data folder.
// modelgen --statues DATA_FOLDER TRACK: writes the track's statues (hay
// bale, tower, with variants) and their textures into DATA_FOLDER/TRACK.
#include <cstdio>
#include <cstring>
#include <string>

#include "modelgen.h"

int main(int argc, char **argv) {
  if (argc == 2) {
    const std::string folder = argv[1];
    int ok = modelgen_write_models(folder, modelgen_stock_models());
    ok &= modelgen_write_images(folder, modelgen_stock_images());
    return ok ? 0 : 1;
  }
  if (argc == 4 && std::strcmp(argv[1], "--statues") == 0) {
    const std::string folder = argv[2], track = argv[3];
    int ok = modelgen_write_models(folder, modelgen_statue_models(track));
    ok &= modelgen_write_images(folder, modelgen_statue_images(track));
    return ok ? 0 : 1;
  }
  std::fprintf(stderr, "usage: modelgen DATA_FOLDER | modelgen --statues DATA_FOLDER TRACK\n");
  return 2;
}
