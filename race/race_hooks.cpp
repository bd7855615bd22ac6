/*
 * Fills the hook table and the network record with defaults that let a race run with no robot
 * control, sound, demo or connection. A static object runs both resets during static
 * initialisation; calling race_hooks_reset_headless later replaces the whole table, so entries
 * from other modules must be set after it. The small functions at the top do nothing, return zero
 * or null, log text, or hand out a fixed robot roster. The last functions interpret the network
 * record for the rest of the race.
 */
#include "race/race_hooks.h"

#include <cstdio>
#include <ctime>

#include "core/render_services.h"
#include "platform/velk_log.h"
#include "race/frame.h"
#include "race/snapshot.h"
#include "sim/rider.h"
#include "world/track_load.h"

namespace {

void log_loading(const char *text) { velk_log("%.200s\n", text); }
void no_rider_hook(rider *) {}
float no_progress(const rider *) { return 0.0f; }
void nothing() {}
int no_demo() { return 0; }
void *no_voice(rider *, const char *) { return nullptr; }
void no_voice_free(void *) {}
void no_camera(const float *) {}
void purge_textures() {
  // The pointer is tested at call time, so a renderer attached after the reset is still used.
  if (render.texture_purge) render.texture_purge();
}
void purge_models() {
  if (render.model_purge) render.model_purge();
}
int64_t calendar_seconds() { return (int64_t)time(nullptr); }

// A stand-in robot roster until the robot riders fill theirs in: numbers
// 2..81 on a spread of two- and four-stroke models.
struct stand_in_roster {
  char numbers[RACE_ROSTER_SIZE][8];
  // The number pointers aim into this object's own numbers array, so a copied roster would still
  // point at the old one.
  race_roster_entry entries[RACE_ROSTER_SIZE];
  stand_in_roster() {
    static const char *const bikes[] = {"cr125", "crf250(2008)", "yz125", "yz250f(2008)", "kx250f(2008)",
                                        "crf450(2013)"};
    // Bikes repeat after six entries: index 7 gets number 9 and bike 7 % 6 = 1, the crf250(2008).
    for (int i = 0; i < RACE_ROSTER_SIZE; i++) {
      snprintf(numbers[i], sizeof numbers[i], "%d", i + 2);
      entries[i] = {numbers[i], bikes[i % 6], nullptr, nullptr, nullptr, nullptr};
    }
  }
};

const race_roster_entry *stand_in_entry(int32_t index) {
  static stand_in_roster roster;
  if (index < 0 || index >= RACE_ROSTER_SIZE) index = 0;
  return &roster.entries[index];
}
// Even indices give personality 1, odd ones 3.
const char *stand_in_personality(int32_t index) { return rider_personality_names[1 + (index & 1) * 2]; }

}  // namespace

race_hooks_table race_hooks;
race_net_record race_net;

void race_hooks_reset_headless() {
  // Entries not assigned below stay null, and practice stays 0.
  race_hooks_table h{};
  h.track_load = track_load;
  h.track_unload = track_unload;
  h.track_is_loaded = track_is_loaded;
  h.show_loading = log_loading;
  h.autopilot_tick = no_rider_hook;
  h.autopilot_path_progress = no_progress;
  h.lines_analyze = nothing;
  h.robot_roster = stand_in_entry;
  h.robot_personality = stand_in_personality;
  h.demo_record_start = nothing;
  h.demo_record_stop = nothing;
  h.demo_play_open = no_demo;
  h.demo_play_close = nothing;
  h.demo_write_row = nothing;
  h.demo_write_delayed_frames = nothing;
  h.demo_read_row = nothing;
  h.series_record_event = nothing;
  h.engine_sound_create = no_voice;
  h.engine_sound_free = no_voice_free;
  h.player = {"1", "crf450(2013)", nullptr, nullptr, nullptr, nullptr};
  h.chosen_track = "rabbithill";
  h.setup_apply_to_bike = no_rider_hook;
  h.free_camera_set = no_camera;
  h.texture_purge = purge_textures;
  h.model_purge = purge_models;
  h.clock_seconds = calendar_seconds;
  race_hooks = h;
}

namespace {
// A spectator's view of a remote rider: its frame of that tick from the
// slot's history.
void pose_from_history(rider *r, int32_t slot, int32_t tick) {
  uint8_t frame[BIKE_FRAME_BYTES];
  snapshot_fetch(slot, tick, frame);
  frame_unpack(r, frame, 5, 1);
}
}  // namespace

void race_net_reset() {
  race_net_record n{};
  n.socket = -1;
  n.own_slot = RACE_SLOTS;
  n.own_start_gate = RACE_SLOTS;
  n.pose_from_snapshot = pose_from_history;
  race_net = n;
}

namespace {
struct startup_defaults {
  startup_defaults() {
    race_hooks_reset_headless();
    race_net_reset();
  }
} defaults_at_start;
}  // namespace

int race_networked() { return race_net.socket >= 0; }

// Also 1 after a reset, when offline, because own_start_gate is then RACE_SLOTS; pair it with
// race_networked where that matters.
int race_spectating() { return race_net.own_start_gate < 0 || race_net.own_start_gate >= RACE_SLOTS; }

int32_t race_net_local_slot() {
  int32_t s = race_net.own_slot;
  return (s >= 0 && s < RACE_SLOTS) ? s : -1;
}
