// Start-up's one place where the service tables are filled. Each folder
// above another serves it through the lower folder's table
// (world_services, sim_services, race_services), and fills its entries from
// one `<folder>_install()` in `<folder>/<folder>_install.cpp`. They run here
// in layer order, so an upper folder's entry replaces a lower one's.
#include "app/app_install.h"

#include "app/controls.h"
#include "app/main_loop.h"
#include "app/setup.h"
#include "app/track_list.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/vfs.h"
#include "editor/editor_install.h"
#include "net/net.h"
#include "race/race_install.h"
#include "race/race_services.h"
#include "render/ground_draw.h"
#include "render/render_install.h"
#include "sim/sim_install.h"
#include "sim/sim_services.h"
#include "sound/sound_install.h"
#include "world/terrain.h"
#include "world/world_services.h"

// The track's name for people: the first line of its "desc" file. Only that
// line is read, so a huge (or hostile) file costs nothing.
const char *app_track_display_name(const char *folder) {
  static char name[256];
  char path[300];
  snprintf(path, sizeof path, "@%.255s/desc", folder);
  vfs_stream *stream = vfs_open(path, "rb");
  if (!stream) return nullptr;
  const char *line = vfs_gets(stream, name, sizeof name);
  vfs_close(stream);
  if (!line) return nullptr;
  name[strcspn(name, "\r\n")] = 0;
  return name[0] ? name : nullptr;
}

void app_install() {
  world_services.display_name = app_track_display_name;
  race_services.track_list_find = track_list_find;
  race_services.setup_apply_to_bike = setup_apply_to_bike;
  net_services.menu_screen = [] { return (int)main_loop.menu_screen; };
  net_services.track_installed = [](const char *name) { return track_list_find(name) >= 0 ? 1 : 0; };
  // Tab out of the editor: the terrain's errors and shades brought up to date at once.
  controls_hooks.ground_full_update = [] { ground_full_update(&world_terrain); };
}

void app_install_services() {
  world_services_reset();
  sim_services_reset();
  race_services_reset();
  net_services_reset();

  // In layer order. Each later folder's installer goes in its place here:
  sim_install();    // sim/: statues' shapes, placement, the statue grid, particles
  race_install();   // race/: line tables, the gate count and the finish rule
  net_install();     // net/: the race client back at start-up, the stock shapes' check
  sound_install();   // sound/: engine voices
  render_install();  // render/: textures (models, fog, the loading screen,
                     // the terrain's GL set-up and the rut deform join it)
  app_install();    // app/: the track list (display names, the index of a folder)
  editor_install();  // editor/: the editor's start and end
}
