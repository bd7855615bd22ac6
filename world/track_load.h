// Loading and unloading the whole track: the terrain, lighting, timing gates,
// billboards, statues and flaggers, the map, the cameras and the track
// digest, a RIPEMD-160 over the game-relevant files (the terrain and ground
// files, "timing_gates", "statues" and the statues' shape files) that network
// play compares. The caller sets `track.folder_name` first.
#pragma once
#include <cstdint>

struct velk_window;
struct terrain_state;
struct ripemd160_context;

enum {
  // Billboards made at every load for the particle pool's nodes.
  TRACK_PARTICLE_BILLBOARDS = 2000,
  // The "Terrain Rendering Method" entries.
  TRACK_RENDER_METHODS = 5,
};

// What the shell sets for the loader; read at every load.
struct track_load_settings_record {
  velk_window *window;    // the loading screen is drawn when a frame can be begun; null: none
  float fov_degrees;      // "Field Of View"
  int32_t render_method;  // "Terrain Rendering Method", 0..4
};
extern track_load_settings_record track_load_settings;

// Services of the layers above. Until they are filled in (and in tests):
// no track list (the folder name is shown), no editor, the statue grid only
// emptied, no shape names and no particle pool.
struct track_load_services_table {
  // The track list's display name of a folder, or null when it is not listed.
  const char *(*display_name)(const char *folder);
  // The editor's start and end; called only while `editor_enabled` is set.
  void (*editor_open)(velk_window *window, terrain_state *terrain);
  void (*editor_close)();
  int32_t editor_enabled;  // "--editor"
  // Empties the statue grid and adds every statue to it.
  void (*statue_grid_rebuild)();
  // File name of a statue's shape instance.
  const char *(*shape_file_name)(const void *shape);
  // Hands pool node `node` its billboard.
  void (*particle_billboard_set)(int32_t node, int32_t billboard);
  // Called after each numbered step of a load (1..22) that ran; for profiling.
  void (*step_done)(int32_t step);
};
extern track_load_services_table track_load_services;
void track_load_services_reset_headless();

// Loads the track named by track.folder_name: 1 when loaded; 0 when its
// terrain failed, with the folder and display names cleared (the lists made
// so far stay until track_unload).
int track_load();
// Frees what the load made (also after a failed load). Textures and models
// stay with their managers.
void track_unload();
// 1 from a successful track_load until the next track_unload or load.
int track_is_loaded();
// Feeds every distinct shape file of the statues, in statue order, to the digest.
void track_hash_shapes(ripemd160_context *digest);
// Feeds the whole file (decoded) to the digest; nothing when it cannot be opened.
void track_hash_file(ripemd160_context *digest, const char *path);
// The terrain texture method of a "Terrain Rendering Method" entry.
int32_t track_texture_method(int32_t render_method);
