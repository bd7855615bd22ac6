/*
 * Runs the game as a chain of passes: each draws a frame, measures the time gone by and runs the
 * simulation steps now due. one_step takes the input events belonging to its moment, applies the
 * controls, lets main_loop_step_decide choose between holding, idling and racing, and runs the
 * network and race ticks accordingly. The functions share main_loop, and pass_now must be set from
 * the pacing before the steps run, since they date their events from it.
 */
#include "app/main_loop.h"

#include "app/controls.h"
#include "app/frame_draw.h"
#include "app/menu_input.h"

#include <ode/ode.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/message_log.h"
#include "core/shell_values.h"
#include "core/vfs_stream.h"
#include "platform/velk_audio.h"
#include "platform/velk_input.h"
#include "platform/velk_keys.h"
#include "platform/velk_log.h"
#include "platform/velk_window.h"
#include "net/net.h"
#include "race/lineup.h"
#include "race/race_net.h"
#include "race/race_reset.h"
#include "race/race_state.h"
#include "race/race_tick.h"
#include "render/ground_draw.h"
#include "render/screen.h"
#include "sim/rider.h"
#include "sim/sim_step.h"
#include "sound/engine_sound.h"
#include "sound/sound_state.h"
#include "world/terrain.h"
#include "world/track.h"
#include "world/track_load.h"
#include "world/world_services.h"

main_loop_state main_loop;

namespace {

// Bytes of one mixed block: 690 stereo 8-bit frames (one per step at 88320 Hz).
constexpr size_t AUDIO_BLOCK_BYTES = 690 * 2;

void take_events(double event_time, double now) {
  uint32_t code = 0;
  int32_t pressed = 0;
  const float t = (float)event_time;
  const float whole = std::floor(t);
  menu_input_step_begin();
  const int32_t seconds = (int32_t)whole, microseconds = (int32_t)((t - whole) * 1e6f);
  for (;;) {
    int got = event_time < now ? velk_event_next_until(main_loop.window, &code, &pressed, seconds, microseconds)
                               : velk_event_next(main_loop.window, &code, &pressed);
    if (!got) break;
    // Until the menus' quit screen is in, closing the window quits.
    if (code == VELK_CODE_CLOSE) {
      main_loop.quit_requested = 1;
      continue;
    }
    menu_input_event(code, pressed);
    controls_event(code, pressed);
  }
  controls_step_input();
  // The editor's brushes and drags run once a step, after the step's events.
  if (main_loop.view_mode == VIEW_EDITOR && main_loop.menu_screen < 0) controls_hooks.editor_tool_update();
}

bool bounded_run_over() {
  const app_options *o = main_loop.options;
  // Counts simulated steps rather than wall-clock time, so a limit of 2 seconds ends after 256
  // steps; a limit of 0 or less is off.
  if (o->quit_after_steps > 0 && main_loop.steps >= o->quit_after_steps) return true;
  if (o->quit_after_seconds > 0.0 && (double)main_loop.steps * SIM_DT >= o->quit_after_seconds) return true;
  return false;
}

double pass_now = 0.0;

int one_step(void *) {
  main_loop.steps++;
  const app_options *o = main_loop.options;
  // Gives each step its own moment in wall-clock time. With 20 ms due, the three steps of 7.8125
  // ms get about now - 12.2, now - 4.4 and now + 3.4 ms; the last is not before now, so
  // take_events empties the queue.
  take_events(pass_now - (main_loop.pacing.target - main_loop.pacing.stepped), pass_now);
  main_loop_step_situation s;
  s.online = o->server_address != nullptr;
  s.socket_open = race_networked();
  s.menu_open = main_loop.menu_screen >= 0;
  s.view_was_local_human = main_loop.view_was_local_human;
  if (!track_is_loaded()) main_loop.view_mode = VIEW_TITLE;
  s.view_mode = main_loop.view_mode;
  if (s.online) main_loop.paused = 0;
  s.paused = main_loop.paused;
  if (main_loop.menu_screen < 0 && main_loop.view_mode != VIEW_TITLE) controls_apply((float)SIM_DT);
  main_loop_step_result decided = main_loop_step_decide(&s);
  // Held steps skip the network tick. Otherwise that tick can change the link, the server tick or
  // the track, so the decision is made again on fresh values.
  if (decided != STEP_HELD_BY_MENU && decided != STEP_HELD_BY_EDITOR) {
    net_tick();
    // The client may have connected, started a race or dropped the link.
    s.socket_open = race_networked();
    s.server_tick = net_client.server_tick;
    if (!track_is_loaded()) main_loop.view_mode = s.view_mode = VIEW_TITLE;
    decided = main_loop_step_decide(&s);
  }
  if (decided == STEP_RACES) {
    race_tick();
    // One block per raced step keeps the recorded sound in time with the race; nothing is written
    // when no block comes back.
    if (main_loop.audio && main_loop.audio_file) {
      if (const uint8_t *block = velk_audio_read_block(main_loop.audio))
        vfs_write(main_loop.audio_file, block, AUDIO_BLOCK_BYTES);
    }
  }
  if (bounded_run_over()) {
    velk_log("Stopping after %lld steps\n", (long long)main_loop.steps);
    main_loop.quit_requested = 1;
    return 0;
  }
  return !main_loop.quit_requested;
}

// Fast-forward: when the leader has done the race's laps, the lineup moves
// one slot up and the next race starts.
void warp_rotate() {
  if (!main_loop.options->warp || main_loop.view_mode == VIEW_TITLE || race_state.running_count <= 0) return;
  int32_t lap = main_loop_leader_lap(race_state.running_order[0].gates, track.first_lap_count, track.normal_lap_count);
  if (lap < race_state.final_lap) return;
  race_lineup next{};
  // Slot k's entry moves to k + 1 and the last wraps to 0; a second lineup is filled so that no
  // entry is overwritten before it is read.
  for (int32_t k = 0; k < RACE_SLOTS; k++) next.entries[(k + 1) % RACE_SLOTS] = main_loop.lineup.entries[k];
  main_loop.lineup = next;
  race_reset(&main_loop.lineup, 0, main_loop.record_demo, 0, race_state.laps, main_loop.skill);
}

}  // namespace

main_loop_step_result main_loop_step_decide(const main_loop_step_situation *s) {
  if (!s->online && s->menu_open && s->view_was_local_human) return STEP_HELD_BY_MENU;
  if (s->view_mode == VIEW_EDITOR && !s->online) return STEP_HELD_BY_EDITOR;
  const int32_t paused = s->online ? 0 : s->paused;
  // With a socket open, racing waits until the server has reported tick 1 or later; a pause counts
  // only offline.
  if (paused || s->view_mode == VIEW_TITLE || (s->socket_open && s->server_tick < 1)) return STEP_NO_RACE;
  return STEP_RACES;
}

int32_t main_loop_leader_lap(int32_t gates, int32_t first_lap_gates, int32_t normal_lap_gates) {
  if (gates < first_lap_gates) return 0;
  // Avoids dividing by zero below. With 10 gates in the first lap and 8 in the others, 9 gates
  // give lap 0, 10 give 1 and 18 give 2.
  if (normal_lap_gates <= 0) return 1;
  return (gates - first_lap_gates) / normal_lap_gates + 1;
}

int main_loop_pass() {
  if (main_loop.quit_requested) return 0;
  // The terrain's error pass and shade uploads keep up with ruts and edits.
  ground_frame_update(&world_terrain);
  // Shows the state left by the previous pass's steps; a failure to present ends the loop.
  if (!frame_draw()) return 0;
  frame_pacing_inputs in;
  in.lock_fps = main_loop.options->lock_fps;
  in.warp = main_loop.options->warp;
  in.online = race_networked();
  in.server_tick = net_client.server_tick;
  in.tick = race_state.tick;
  in.drop_tick = race_state.drop_tick;
  double dt = frame_pacing_measure(&main_loop.pacing, &in, &main_loop.clock);
  pass_now = main_loop.pacing.last;
  controls_pointer_frame();
  sim_clock += dt;
  menu_input_frame_read();
  main_loop.menu_changed = 0;
  frame_pacing_run_steps(&main_loop.pacing, one_step, nullptr);
  warp_rotate();
  if (main_loop.view_mode == VIEW_TITLE) return 1;
  if (track_is_loaded()) world_services.terrain_lod_errors_step(&world_terrain, 8000);
  msg_expire();
  return 1;
}

int main_loop_run() {
  while (main_loop_pass()) {
  }
  return 0;
}
