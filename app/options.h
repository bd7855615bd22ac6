// The command line: the option matcher, the table of options and what they
// set. Parsing is pure: it fills an app_options record and reports an
// error's standard-error text, so start-up decides what to print and tests
// can check every text and exit status.
#pragma once
#include <cstdint>
#include <string>

// The argument cursor: what is left of the argument vector.
struct option_cursor {
  int remaining;  // arguments not yet consumed
  char **next;    // the next argument
  int ended;      // "--" was consumed: no option matches any more
};

// Skips the program name (no arguments when the count is below 1).
option_cursor option_cursor_make(int argc, char **argv);
// 1 when the next argument is the option, consuming it. A null value
// pointer means a flag (exact match only). With a value pointer: "NAME X"
// gives X, "NAME=X" gives X, a NAME standing last gives a null value (still
// 1); an argument "--" is consumed, ends the options and gives 0.
int option_match(option_cursor *cursor, const char *name, const char **value);

// The run-time values that the renderers and the simulation read
// (defaults: before the settings file).
struct run_settings_record {
  int32_t xres = 640, yres = 480;
  int32_t flat_shading = 0;
  int32_t no_vertex_arrays = 0;
  int32_t roost_frequency = 1000;  // 0..1000
  int32_t debug_level = 0;
  int32_t practice_mode = 0;
  int32_t texture_detail_drop = 0;  // 0..4 from the command line
  int32_t min_texture_level = 0;
  int32_t ground_texture_size = 128;
  int32_t use_ground_mipmaps = 1;
  int32_t terrain_shaders = 1;
  int32_t shaders_in_use = 1;
  int32_t texture_compress_mode = 1;
  int32_t reflections_enabled = 1;
  float erosion = 0.0f;              // 0..100
  float lod_detail_divisor = 0.02f;  // > 0
  float lod_bias = 0.0f;
  float lod_scale = 1.0f;            // 1e-6..1e6
};

// Everything else the command line sets.
struct app_options {
  run_settings_record run;
  int32_t line_learning = 0;
  int32_t no_sound = 0;
  int32_t no_mmx = 0;
  int32_t warp = 0;
  float lock_fps = 0.0f;  // frames per second; 0 or less: off
  double fake_lag = 0.0;  // seconds, 0..1
  int32_t fake_loss = 0;  // percent, 0..100
  std::string record_audio;  // file path; empty: none
  int32_t record_video = 0;
  int32_t rotate_lineup = 0;
  int32_t editor = 0;
  int32_t hidden_pause = 0;
  int32_t hidden_hud = 0;
  int32_t depth = 16;
  int32_t draw_fps = 0, draw_time = 0, draw_ping = 0, draw_render_stats = 0;
  int32_t draw_fps_set = 0, draw_time_set = 0, draw_ping_set = 0;
  int32_t width_set = 0, height_set = 0;
  int32_t accurate_skip = 0;
  const char *track_pending = nullptr;
  const char *playback_path = nullptr;
  const char *server_address = nullptr;
  const char *password = nullptr;
  float chase_center[3] = {0.0f, 2.52f, 0.52f};
  int32_t sim_threads = 0;  // 1..8 from "sim_threads" in the settings or "--sim-threads"; 0: the measured default
  int32_t open_home = 0;
  int32_t glfinish = 0;
  int32_t print_orientation = 0;
  // Bounded runs: stop after this many simulation steps or seconds of
  // simulated time (0: never).
  int64_t quit_after_steps = 0;
  double quit_after_seconds = 0.0;
};

enum options_result {
  OPTIONS_RUN = -1,      // go on with start-up
  OPTIONS_FAILED = 1,    // exit status 1; the error text says why
  OPTIONS_OPEN_HOME = 0  // "--open-home": open the user folder, exit 0
};

// Parses the arguments into options (which holds its defaults or the
// settings file's values on entry). On OPTIONS_FAILED, *error holds the
// exact text for the standard error stream; texts that are only notices
// ("--bikes doesn't do anything anymore") are appended to *notices.
options_result options_parse(int argc, char **argv, app_options *options, std::string *error, std::string *notices);
