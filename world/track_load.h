// Loading and unloading the whole track: the terrain, lighting, timing gates,
// billboards, statues and flaggers, the map, the cameras and the track
// digest, a RIPEMD-160 over the game-relevant files (the terrain and ground
// files, "timing_gates", "statues" and the statues' shape files) that network
// play compares.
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
  int32_t editor_enabled; // "--editor": the editor opens with each load
};
extern track_load_settings_record track_load_settings;


// Loads the track in the folder (which becomes track.folder_name; it may be
// track.folder_name itself): 1 when loaded; 0 when its terrain failed or the
// name is null or too long, with the folder and display names cleared (the
// lists made so far stay until track_unload).
int track_load(const char *folder);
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
