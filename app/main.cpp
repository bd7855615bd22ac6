#include <cstring>

#include "app/startup.h"
#include "editor/editor_install.h"
#include "platform/velk_window.h"

int main(int argc, char **argv) {
  // "--window-test": open the game's window, present one frame and close it;
  // the exit status tells whether that worked.
  if (argc == 2 && strcmp(argv[1], "--window-test") == 0)
    return velk_window_open_close_check("Kestrova", 320, 240, 24) ? 0 : 1;
  return kestrova_main(argc, argv, editor_install);
}
