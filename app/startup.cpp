// Start-up as far as the game has it: find the game data (the base archive
// checked against the digest built with it), point the log at the user
// folder, set up the physics world and load the chosen track without a
// window; then shut down in order.
#include "app/startup.h"

#include "app/app_install.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base_archive_digest.h"
#include "core/message_log.h"
#include "core/ripemd160.h"
#include "platform/velk_error_box.h"
#include "platform/velk_log.h"
#include "platform/velk_options.h"
#include "core/vfs.h"
#include "sim/object_grid.h"
#include "sim/physics_world.h"
#include "world/track.h"
#include "world/track_load.h"
#include "world/world_services.h"

namespace {

const char *const default_track = "rabbithill";

// "--track NAME" or "--track=NAME"; other options are not known yet.
int parse_options(int argc, char **argv, const char **track_name) {
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    if (strcmp(arg, "--") == 0) break;
    if (strcmp(arg, "--track") == 0 && i + 1 < argc) {
      *track_name = argv[++i];
    } else if (strncmp(arg, "--track=", 8) == 0) {
      *track_name = arg + 8;
    } else {
      fprintf(stderr, "Unknown option %.200s\n", arg);
      return 0;
    }
  }
  return 1;
}

}  // namespace

int kestrova_main(int argc, char **argv) {
  const char *track_name = default_track;
  if (!parse_options(argc, argv, &track_name)) return 1;
  if (!vfs_startup(KV_BASE_ARCHIVE_DIGEST)) {
    velk_error_box("Problem starting Kestrova", "Can't find game data\n");
    return 1;
  }
  velk_log("Options: sound-rate %d, sound-channels %d, threaded %d\n", velk_option_int("sound-rate", 22050),
           velk_option_int("sound-channels", 16), velk_option_bool("threaded", 0));
  if (!vfs_name_is_safe(track_name) || strlen(track_name) >= sizeof track.folder_name) {
    fprintf(stderr, "Bad track name %.200s\n", track_name);
    velk_log(nullptr);
    return 1;
  }

  app_install_services();
  physics_world_open();
  int loaded = track_load(track_name);
  if (loaded) {
    char hex[41];
    ripemd160_to_hex(track.digest, hex);
    msg_printf("Loaded track \"%.200s\" (%.200s), digest %s", track.display_name, track.folder_name, hex);
  } else {
    msg_printf("Can't load track \"%.200s\"", track_name);
  }
  printf("%s\n", loaded ? "Track loaded; the race, window and sound are not part of the game yet."
                        : "The track could not be loaded; see lastlog.txt in the user folder.");

  track_unload();
  object_grid_scratch_free();
  physics_world_close();
  velk_log(nullptr);
  return loaded ? 0 : 1;
}
