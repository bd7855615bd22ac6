// The main loop: one pass per displayed frame (draw, measure the time, run
// the fixed steps it pays for, per-frame upkeep) until the program is told
// to quit or presenting a frame fails.
#pragma once
#include <cstdint>

#include "app/frame_pacing.h"
#include "app/options.h"
#include "race/race_state.h"

struct velk_window;
struct vfs_stream;

enum {
  VIEW_RIDER = 0,
  VIEW_EDITOR = 2,
  VIEW_CHASE = 3,
  VIEW_SPECTATOR = 4,
  VIEW_TITLE = 5,
};

// What the loop shares with the shell's other parts (menus, console, the
// frame drawer).
struct main_loop_state {
  const app_options *options = nullptr;
  velk_window *window = nullptr;
  void *audio = nullptr;
  vfs_stream *audio_file = nullptr;
  frame_clock clock = {nullptr, nullptr, nullptr};
  frame_pacing pacing;
  int32_t view_mode = VIEW_TITLE;
  int32_t menu_screen = 0;  // -1: no menu open
  int32_t paused = 0;
  int32_t quit_requested = 0;
  int32_t menu_changed = 0;
  // Whether the viewed rider was the local human at the start of the frame.
  int32_t view_was_local_human = 0;
  int32_t drawable_width = 0, drawable_height = 0;
  int64_t steps = 0;        // simulation steps run
  int64_t frames = 0;       // frames presented
  int64_t video_frames = 0; // frames written to the video stream
  // The lineup the races start with (the New Race screen's, later).
  race_lineup lineup = {};
  int32_t skill = 0;
  int32_t record_demo = 0;
};
extern main_loop_state main_loop;

// What decides whether a step runs the race.
struct main_loop_step_situation {
  int32_t online;               // a server address was given
  int32_t socket_open;          // the race client's socket is open
  int32_t menu_open;            // menu_screen >= 0
  int32_t view_was_local_human;
  int32_t view_mode;
  int32_t paused;
  int32_t server_tick;          // newest server tick (online)
};
enum main_loop_step_result {
  STEP_HELD_BY_MENU,    // offline, a menu over the local human's race
  STEP_HELD_BY_EDITOR,  // offline in the editor view
  STEP_NO_RACE,         // paused, the title screen, or online before the first server tick
  STEP_RACES,
};
main_loop_step_result main_loop_step_decide(const main_loop_step_situation *s);

// The leader's lap for the fast-forward rotation: 0 below the first-lap
// gate count F, else (gates - F) / N + 1.
int32_t main_loop_leader_lap(int32_t gates, int32_t first_lap_gates, int32_t normal_lap_gates);

// Runs passes until quit_requested or a failed frame end; 0.
int main_loop_run();
// One pass; 0 when the loop ends.
int main_loop_pass();
