// The player's settings and the settings file "@config" in the user folder:
// read once at start-up (after the defaults and the graphics preset are in
// place, before the command line), written once at shutdown.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/config_values.h"

constexpr int32_t CONFIG_GATE_SLOTS = 40;
constexpr int32_t CONFIG_SERVER_HISTORY = 16;
constexpr int32_t CONFIG_BINDINGS = 20;
// A server history entry holds at most this many characters (a whole server
// name).
constexpr size_t CONFIG_SERVER_HISTORY_LENGTH = 127;

struct config_record {
  int32_t xres, yres, draw_fps, draw_time, draw_ping, spy;
  std::string track;           // the configured track's folder, as read
  std::string track_selected;  // the track chosen in the game, as written
  config_choice record, skill;
  config_number minutes, laps;
  config_choice slots[CONFIG_GATE_SLOTS];
  config_number ghost_fade_distance;
  config_choice time_trial_abort;
  config_choice video_mode;
  int32_t video_mode_current;  // the mode last switched to (not stored)
  std::vector<std::pair<int32_t, int32_t>> video_mode_size;  // (0, 0) for the first two options
  config_text server_name;
  std::string server_history[CONFIG_SERVER_HISTORY];
  config_number ground_detail, ground_texture_detail;
  config_choice ground_texture_dim, ground_mipmaps, texture_compress, render_texture, use_shader, use_fbo;
  config_number roost_density;
  config_choice lens_flare, reflections, hide_rider, rigid_camera;
  config_number model_detail, model_texture_detail, fov, first_person_height, first_person_angle,
      third_person_height, third_person_distance, volume;
  config_choice playback_mode;
  int32_t billboard_optimize_lookahead, message_lines;
  // Threads the simulation steps on: 1..8, 0 for the game's own choice (the
  // command line's "--sim-threads" wins over it).
  int32_t sim_threads;
  control_binding bindings[CONFIG_BINDINGS];
};

extern config_record config;

// The default race server's host name.
extern const char *const CONFIG_DEFAULT_SERVER;

// Every setting to its built-in default (the Compatibility graphics preset
// included; the video modes only "Default Fullscreen" and "Windowed").
void config_reset();

// The twelve graphics settings from one preset column: 0 Compatibility,
// 1 High FPS, 2 Normal, 3 High Detail.
void config_graphics_preset(int32_t preset);
// 1 when all twelve graphics settings equal that preset column (numbers in
// single precision, choices by option).
int config_graphics_preset_matches(int32_t preset);

// The settings file key and menu label of binding k (0..19).
const char *config_binding_key(int32_t k);
const char *config_binding_label(int32_t k);

// Reads "@config" if it exists and applies every line it understands.
void config_read();
// Applies one key=value pair as the settings file reader does.
void config_apply(const char *key, const char *value);
// The whole settings text as config_write writes it.
std::string config_text_build();
// Writes "@config" whole, through a temporary file and a rename.
void config_write();

// Fills a binding from its settings text: "(k)name" or a plain name is a
// key; "(min,max)name" an axis. Returns 1.
int config_parse_binding(control_binding *b, const char *text);
