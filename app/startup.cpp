// Start-up as far as the game has it: the log goes to the user folder and the
// platform options are read; then the program ends.
#include "app/startup.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "platform/velk_log.h"
#include "platform/velk_options.h"

namespace {

bool make_folders(const std::string &path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      std::string part = path.substr(0, i);
      if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
  }
  return true;
}

}  // namespace

const char *app_user_folder() {
  static std::string folder;
  if (folder.empty()) {
    const char *xdg = getenv("XDG_DATA_HOME");
    const char *home = getenv("HOME");
    if (xdg && *xdg == '/') folder = std::string(xdg) + "/Kestrova/";
    else folder = std::string(home && *home ? home : ".") + "/.local/share/Kestrova/";
    make_folders(folder.substr(0, folder.size() - 1));
  }
  return folder.c_str();
}

int kestrova_main(int argc, char **argv) {
  (void)argc;
  (void)argv;
  // The path goes in as an argument, so a "%" in it is not a format.
  velk_log("VELK_LOGFILE=%slastlog.txt", app_user_folder());
  velk_log("Kestrova starting\n");
  velk_log("Options: sound-rate %d, sound-channels %d, threaded %d\n", velk_option_int("sound-rate", 22050),
           velk_option_int("sound-channels", 16), velk_option_bool("threaded", 0));
  velk_log("Nothing more to run yet\n");
  velk_log(nullptr);
  return 0;
}
