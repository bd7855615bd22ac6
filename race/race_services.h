// What the race asks of the parts of the game that sit above it: the robot
// riders, demos, points series, race client, engine sound, the shell's
// menus and the loading screen, and the track loader. One table of
// functions; each upper folder fills its entries from its
// `<folder>_install()`, which start-up calls in layer order, and nothing
// else writes it. The headless default has no null entry ("none": no robot
// control, no demo, no series, offline, the world's own track loader), so a
// race runs in tests and tools without them. The shell's choices are values
// in race_settings; what the race client knows of the network race is in
// race_net (race/race_net.h).
#pragma once
#include <cstdint>

#include "race/race_state.h"

struct rider;

struct race_services_table {
  // Track loading: the world's track_load, track_unload and track_is_loaded.
  int (*track_load)(const char *folder);
  void (*track_unload)();
  int (*track_is_loaded)();
  // Draws a loading screen with the text; default: logs it only.
  void (*show_loading)(const char *text);

  // Robot riders.
  void (*autopilot_tick)(rider *r);
  // The same tick in parts, for stepping riders on several threads: the
  // first call passes stage 1; with `defer` set the work stops before
  // anything that touches what the riders share and returns the stage to go
  // on from (0: done), and the race then goes on with defer 0 on the stepping
  // thread, in slot order. Default: the whole of autopilot_tick, in turn.
  // race_services_own_rider_tick suits a controller that touches only its
  // own rider (it runs anywhere).
  int32_t (*autopilot_tick_part)(rider *r, int32_t stage, int defer);
  // 1 when this tick's robot work may place the rider elsewhere (the race
  // then steps the tick on one thread); default 0.
  int (*autopilot_tick_may_place)(const rider *r);
  // Before the parts run on several threads (the controller's shared
  // lookups made ready); default nothing.
  void (*autopilot_tick_prepare)();
  float (*autopilot_path_progress)(const rider *r);
  void (*lines_analyze)();
  // The 80 roster entries with their personality names.
  const race_roster_entry *(*robot_roster)(int32_t index);
  const char *(*robot_personality)(int32_t index);

  // Demos (headless: race/demo.h).
  void (*demo_record_start)();
  void (*demo_record_stop)();
  int (*demo_play_open)();  // 1 when the playback demo opened (sets play_* fields)
  void (*demo_play_close)();
  void (*demo_write_row)();
  void (*demo_write_delayed_frames)();
  void (*demo_read_row)();

  // Points series (headless: race/series.h).
  void (*series_record_event)();

  // Engine voice of a slot (null when none).
  void *(*engine_sound_create)(rider *r, const char *bike_texture);
  void (*engine_sound_free)(void *voice);

  // The shell: the bike-setup menu and the free camera.
  void (*setup_apply_to_bike)(rider *r);
  void (*free_camera_set)(const float position[3]);
  // Calendar seconds written in the results file.
  int64_t (*clock_seconds)();

  // The race client: poses a frame-driven rider from its snapshot ring at
  // the given tick (headless: the frame of that tick from the slot's history).
  void (*pose_from_snapshot)(rider *r, int32_t slot, int32_t tick);

  // The installed tracks: the index of a folder name in the track list
  // (exact match), or -1. Headless: the folders of the file index that
  // hold a "terrain.hf".
  int32_t (*track_list_find)(const char *name);
  // Volume factor of a slot's engine voice (demo playback: 1 when its
  // frame was read, 0 when the read came up short).
  void (*engine_voice_set_volume)(int32_t slot, float factor);
};
extern race_services_table race_services;
// Restores the headless table.
void race_services_reset();
// An autopilot_tick_part for a controller in autopilot_tick that reads and
// writes only its own rider: the whole tick, on whichever thread.
int32_t race_services_own_rider_tick(rider *r, int32_t stage, int defer);
// The default autopilot_tick_part: a controller known only by its whole
// autopilot_tick waits for its turn (with `defer`) and then runs whole.
int32_t race_services_whole_tick_in_turn(rider *r, int32_t stage, int defer);

// What the shell sets for the race; read at every race reset.
struct race_settings_record {
  race_roster_entry player;  // the local player's choices
  const char *chosen_track;  // the track folder a new race loads
  int32_t practice;          // "--practice": every robot gets "tester"
};
extern race_settings_record race_settings;
