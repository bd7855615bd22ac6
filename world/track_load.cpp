// Whole-track load and unload in the order the pieces depend on each other:
// lighting before the terrain (its per-pixel lighting depends on the dynamic
// lighting flag), flaggers after the timing gates (they name checkpoints),
// and the particle and flagger billboards before the first file billboard.
#include "world/track_load.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/ripemd160.h"
#include "core/shell_values.h"
#include "core/vfs.h"
#include "core/xmalloc.h"
#include "platform/velk_log.h"
#include "platform/velk_window.h"
#include "world/terrain.h"
#include "world/track.h"
#include "world/world_services.h"

// Fills the program-wide track record and the world terrain from one folder while a digest runs
// alongside. The load is a fixed series of numbered steps, each reported through the world
// services; small helpers build a track file's path, pass it to a reader or to the digest, and
// free it. The loaded flag drops at the start and rises only after the digest has been stored, so
// a refused name or a failed terrain leaves it at 0. Unloading closes the editor before the lists
// and the terrain go.
track_load_settings_record track_load_settings = {nullptr, 110.0f, 0, 0};

static int track_loaded = 0;

int track_is_loaded() { return track_loaded; }

int32_t track_texture_method(int32_t render_method) {
  static const int32_t methods[TRACK_RENDER_METHODS] = {1, 2, 3, 2, 3};
  // An entry outside the table is treated as entry 0 and gives method 1; entries 1 and 3 both give
  // 2, entries 2 and 4 both give 3.
  if (render_method < 0 || render_method >= TRACK_RENDER_METHODS) render_method = 0;
  return methods[render_method];
}

void track_hash_file(ripemd160_context *digest, const char *path) {
  vfs_stream *stream = vfs_open(path, "rb");
  if (!stream) return;
  // The digest does not depend on how the bytes are split into blocks, so this size can change
  // without changing the result.
  unsigned char block[1024];
  size_t got;
  while ((got = vfs_read(stream, block, sizeof block)) > 0) ripemd160_update(digest, block, got);
  vfs_close(stream);
}

static void hash_track_file(ripemd160_context *digest, const char *name) {
  char *path = track_file_path(name);
  track_hash_file(digest, path);
  free(path);
}

void track_hash_shapes(ripemd160_context *digest) {
  const track_statue *statues = growable_array_items<track_statue>(&track.statues);
  for (int32_t i = 0; i < track.statues.count; ++i) {
    // A statue whose shape did not load is passed over here, so its shape file adds nothing to the
    // digest.
    if (!statues[i].shape) continue;
    const char *name = world_services.shape_file_name(statues[i].shape);
    if (!name) continue;
    bool seen = false;
    // Looking only at earlier statues keeps the first use of each file: shapes a, b, a feed a,
    // then b. The comparison is by file name, so two instances of one shape count as the same.
    for (int32_t k = 0; k < i && !seen; ++k) {
      if (!statues[k].shape) continue;
      const char *earlier = world_services.shape_file_name(statues[k].shape);
      seen = earlier && strcmp(earlier, name) == 0;
    }
    if (!seen) track_hash_file(digest, name);
  }
}

static void step_done(int32_t step) {
  world_services.step_done(step);
}

// Reads one track file by its name in the folder.
static void read_track_file(void (*reader)(const char *), const char *name) {
  char *path = track_file_path(name);
  reader(path);
  free(path);
}

static void set_display_name() {
  const char *listed = world_services.display_name(track.folder_name);
  const char *name = listed ? listed : track.folder_name;
  // snprintf must not read from the buffer it writes, so the copy is skipped when the service
  // hands back the record's own display name. The limit of 255 characters plus the terminator
  // fills the field exactly.
  if (name != track.display_name) snprintf(track.display_name, sizeof track.display_name, "%.255s", name);
}

int track_load(const char *folder_name) {
  track_loaded = 0;
  // The longest accepted name has 255 characters, since the terminator must fit in the 256-byte
  // field too.
  if (!folder_name || strlen(folder_name) >= sizeof track.folder_name) {
    velk_log("Track folder name refused: \"%.200s\"\n", folder_name ? folder_name : "");
    track.folder_name[0] = 0;
    track.display_name[0] = 0;
    return 0;
  }
  // Through a copy: the name may be the record's own.
  char wanted[sizeof track.folder_name];
  memcpy(wanted, folder_name, strlen(folder_name) + 1);
  memcpy(track.folder_name, wanted, strlen(wanted) + 1);
  set_display_name();
  step_done(1);

  // The order of the updates is part of the result: ground files, "timing_gates", "statues", then
  // the shape files. Moving one of these calls changes the digest of an unchanged track, and
  // players with different builds would no longer match.
  ripemd160_context digest;
  ripemd160_init(&digest);
  step_done(2);

  track_objects_create();
  step_done(3);

  if (track_load_settings.window) {
    // The frame is ended only when one was begun; with no frame the load goes on without a loading
    // screen.
    if (velk_frame *frame = velk_frame_begin(track_load_settings.window)) {
      world_services.render_set_projection(frame->width, frame->height, track_load_settings.fov_degrees);
      world_services.hud_draw_loading_screen("Loading track...");
      velk_frame_end(track_load_settings.window);
    }
  }
  step_done(4);

  static const char *const ground_files[] = {"terrain.hf", "terrain.png", "texturelist", "tilemap", "tileinfo"};
  for (const char *name : ground_files) hash_track_file(&digest, name);
  step_done(5);

  size_t folder_length = strlen(track.folder_name);
  // The two extra bytes hold the "@" and the terminator: "dunes" needs 7 bytes for "@dunes".
  char *folder = static_cast<char *>(xmalloc(folder_length + 2));
  folder[0] = '@';
  memcpy(folder + 1, track.folder_name, folder_length + 1);
  if (debug_level != 0) velk_log("Loading '%.900s'\n", folder);
  step_done(6);

  read_track_file(track_lighting_read, "lighting");
  step_done(7);

  int terrain_ok = terrain_load(&world_terrain, folder, track_texture_method(track_load_settings.render_method));
  free(folder);
  if (!terrain_ok) {
    // Step 8 and later are not reported on this path, and the loaded flag is still 0 from the
    // start of the call.
    track.folder_name[0] = 0;
    track.display_name[0] = 0;
    return 0;
  }
  step_done(8);

  terrain_log_texture_memory("after hf creation");
  step_done(9);

  hash_track_file(&digest, "timing_gates");
  read_track_file(track_timing_gates_read, "timing_gates");
  step_done(10);

  // Each particle node is given the index of its own untextured 1 by 1 billboard. The terrain must
  // be loaded by now, because adding a billboard asks for the ground height.
  for (int32_t node = 0; node < TRACK_PARTICLE_BILLBOARDS; ++node)
    world_services.particle_billboard_set(node, track_billboard_add(0, 0, 0, 1, 1, nullptr));
  step_done(11);

  track_flaggers_reset();
  read_track_file(track_flaggers_read, "flaggers");
  terrain_log_texture_memory("after flagger creation");
  step_done(12);

  // What was added so far, such as the particle billboards, lies below these marks, and the
  // writers start at them. The two readers take their marks again when they begin.
  track.first_file_statue = track.statues.count;
  track.first_file_billboard = track.billboards.count;
  step_done(13);

  read_track_file(track_billboards_read, "billboards");
  terrain_log_texture_memory("after billboard creation");
  step_done(14);

  hash_track_file(&digest, "statues");
  read_track_file(track_statues_read, "statues");
  terrain_log_texture_memory("after statue creation");
  step_done(15);

  char *map = track_file_path("map.png");
  track.map_texture = world_services.texture_load(map);
  free(map);
  step_done(16);

  // The grid holds statue indices, so it is rebuilt once the statues from the file are in the
  // list.
  world_services.statue_grid_rebuild();
  step_done(17);

  if (track_load_settings.editor_enabled)
    world_services.editor_open(track_load_settings.window, &world_terrain);
  step_done(18);

  // Must follow the statue reader, since the shape names are taken from the loaded statues.
  track_hash_shapes(&digest);
  step_done(19);

  // The digest is closed before the cameras are read, so "cameras" has no part in it; the finished
  // bytes are copied into the record below.
  ripemd160_final(&digest);
  step_done(20);

  read_track_file(track_cameras_read, "cameras");
  step_done(21);

  memcpy(track.digest, digest.digest, sizeof track.digest);
  track_loaded = 1;
  step_done(22);
  return 1;
}

void track_unload() {
  velk_log("Deallocating track\n");
  // The same setting decides both opening and closing, so it has to keep its value while a track
  // is loaded for the two calls to pair.
  if (track_load_settings.editor_enabled) world_services.editor_close();
  // Timing gates, the statue grid, the statues' shapes, then the flares,
  // statues, billboards, sort buffer and flaggers.
  track_objects_free();
  terrain_free(&world_terrain);
  track_loaded = 0;
  velk_log("Finished deallocating track\n");
}
