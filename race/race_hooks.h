// What the race asks of the parts of the game that sit beside or above it:
// the robot riders, demos, points series, race client, engine sound, the
// shell's menus and the loading screen, and the track loader. Each is a
// function pointer or a plain value with a headless default ("none": no
// robot control, no demo, no series, offline), so a race runs in tests and
// tools without them. The owning code fills in its entries at start-up.
#pragma once
#include <cstdint>

#include "race/race_state.h"

struct rider;

struct race_hooks_table {
  // Track loading (the track record's folder name is set before load);
  // the world's track_load, track_unload and track_is_loaded.
  int (*track_load)();
  void (*track_unload)();
  int (*track_is_loaded)();
  // Draws a loading screen with the text; default: logs it only.
  void (*show_loading)(const char *text);

  // Robot riders.
  void (*autopilot_tick)(rider *r);
  float (*autopilot_path_progress)(const rider *r);
  void (*lines_analyze)();
  // The 80 roster entries with their personality names.
  const race_roster_entry *(*robot_roster)(int32_t index);
  const char *(*robot_personality)(int32_t index);
  int32_t practice;  // "--practice": every robot gets "tester"

  // Demos (race/demo.h by default).
  void (*demo_record_start)();
  void (*demo_record_stop)();
  int (*demo_play_open)();  // 1 when the playback demo opened (sets play_* fields)
  void (*demo_play_close)();
  void (*demo_write_row)();
  void (*demo_write_delayed_frames)();
  void (*demo_read_row)();

  // Points series (race/series.h by default).
  void (*series_record_event)();

  // The installed tracks: the index of a folder name in the track list
  // (exact match), or -1. Default: the folders of the file index that hold
  // a "terrain.hf".
  int32_t (*track_list_find)(const char *name);

  // Engine voice of a slot (null when none).
  void *(*engine_sound_create)(rider *r, const char *bike_texture);
  void (*engine_sound_free)(void *voice);
  // Volume factor of a slot's engine voice (demo playback: 1 when its frame
  // was read, 0 when the read came up short).
  void (*engine_voice_set_volume)(int32_t slot, float factor);

  // The shell: the local player's choices, the chosen track, the bike-setup
  // menu and the free camera.
  race_roster_entry player;
  const char *chosen_track;
  void (*setup_apply_to_bike)(rider *r);
  void (*free_camera_set)(const float position[3]);
  // Texture and model purges of older generations.
  void (*texture_purge)();
  void (*model_purge)();
  // Calendar seconds written in the results file.
  int64_t (*clock_seconds)();
};
extern race_hooks_table race_hooks;
void race_hooks_reset_headless();

// Network values the race client writes and the race reads. Offline while
// `socket` is negative.
struct race_net_record {
  int32_t socket;
  int32_t own_slot;        // 160 when none
  int32_t own_start_gate;  // 160 when spectating
  int32_t last_rx_tick[RACE_SLOTS];
  int32_t drop_tick;
  const char *track;
  int32_t terrain_edited_reload;
  race_roster_entry roster[RACE_SLOTS];
  race_lineup lineup;  // the server's lineup: race_reset knows it by its address
  // Poses a frame-driven rider from its snapshot ring at the given tick.
  void (*pose_from_snapshot)(rider *r, int32_t slot, int32_t tick);
};
extern race_net_record race_net;
// Back to offline with no local slot.
void race_net_reset();

// 1 in a network race.
int race_networked();
// 1 while the local client only watches (its start gate is out of range).
int race_spectating();
// The local slot when it names a slot, else -1.
int32_t race_net_local_slot();
