// trackgen FOLDER: writes the default track "rabbithill" into FOLDER (which
// must exist). Deterministic: the same bytes on every run.
#include <cstdio>

#include "rabbithill.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: trackgen FOLDER\n");
    return 2;
  }
  rabbithill_build build;
  rabbithill_prepare(&build, argv[1]);
  return rabbithill_write_all(build) ? 0 : 1;
}
