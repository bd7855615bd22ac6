/*
 * Supplies the defaults behind race_services, so a race can run with no upper layer installed. The
 * headless table mixes real track, demo and series functions with small stubs that do nothing or
 * return a neutral value. race_services starts as a copy of it, and a reset copies the whole table
 * back, dropping every replaced entry.
 */
#include "race/race_services.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/velk_log.h"
#include "core/vfs.h"
#include "race/demo.h"
#include "race/frame.h"
#include "race/series.h"
#include "race/snapshot.h"
#include "sim/rider.h"
#include "world/track_load.h"

namespace {

void log_loading(const char *text) { velk_log("%.200s\n", text); }
void no_rider_hook(rider *) {}
float no_progress(const rider *) { return 0.0f; }
void nothing() {}
void no_volume(int32_t, float) {}
int never_places(const rider *) { return 0; }

// Folders of the file index holding a terrain heightfield (any variant).
int32_t installed_track_index(const char *name) {
  if (!name || !name[0]) return -1;
  const char *const *names = vfs_list();
  if (!names) return -1;
  int32_t index = 0;
  const size_t n = strlen(name);
  for (const char *const *p = names; *p; p++) {
    const char *slash = strchr(*p, '/');
    if (!slash) continue;
    const char *file = slash + 1;
    if (strcmp(file, "terrain.hf") != 0 && strcmp(file, "terrain.hf.gz") != 0 && strcmp(file, "terrain.hf.scram") != 0 &&
        strcmp(file, "terrain.hf.gz.scram") != 0)
      continue;
    // Comparing the length as well makes the match exact: "sand" (n = 4) does not match
    // "sandhill/terrain.hf", whose slash is at 8.
    if ((size_t)(slash - *p) == n && strncmp(*p, name, n) == 0) return index;
    index++;
  }
  return -1;
}
void *no_voice(rider *, const char *) { return nullptr; }
void no_voice_free(void *) {}
void no_camera(const float *) {}
int64_t calendar_seconds() { return (int64_t)time(nullptr); }
// A spectator's view of a remote rider: its frame of that tick from the
// slot's history.
void pose_from_history(rider *r, int32_t slot, int32_t tick) {
  uint8_t frame[BIKE_FRAME_BYTES];
  snapshot_fetch(slot, tick, frame);
  frame_unpack(r, frame, 5, 1);
}

// A stand-in robot roster until the robot riders fill theirs in: numbers
// 2..81 on a spread of two- and four-stroke models.
struct stand_in_roster {
  // The entries point into these buffers, so a copied roster would still point at the first one's
  // text.
  char numbers[RACE_ROSTER_SIZE][8];
  race_roster_entry entries[RACE_ROSTER_SIZE];
  stand_in_roster() {
    static const char *const bikes[] = {"cr125", "crf250(2008)", "yz125", "yz250f(2008)", "kx250f(2008)",
                                        "crf450(2013)"};
    for (int i = 0; i < RACE_ROSTER_SIZE; i++) {
      snprintf(numbers[i], sizeof numbers[i], "%d", i + 2);
      entries[i] = {numbers[i], bikes[i % 6], nullptr, nullptr, nullptr, nullptr};
    }
  }
};

const race_roster_entry *stand_in_entry(int32_t index) {
  static stand_in_roster roster;
  // An index out of range gets entry 0, so the result is never null.
  if (index < 0 || index >= RACE_ROSTER_SIZE) index = 0;
  return &roster.entries[index];
}
// Even indexes take name 1, odd ones name 3.
const char *stand_in_personality(int32_t index) { return rider_personality_names[1 + (index & 1) * 2]; }

// Entries are matched to the fields by position, so a new field needs its entry at the same place
// here.
const race_services_table headless = {
    track_load,
    track_unload,
    track_is_loaded,
    log_loading,
    no_rider_hook,
    race_services_whole_tick_in_turn,
    never_places,
    nothing,
    no_progress,
    nothing,
    stand_in_entry,
    stand_in_personality,
    demo_record_start,
    demo_record_stop,
    demo_play_open,
    demo_play_close,
    demo_write_row,
    demo_write_delayed_frames,
    demo_read_row,
    series_record_event,
    no_voice,
    no_voice_free,
    no_rider_hook,
    no_camera,
    calendar_seconds,
    pose_from_history,
    installed_track_index,
    no_volume,
};

}  // namespace

race_services_table race_services = headless;
race_settings_record race_settings = {{"1", "crf450(2013)", nullptr, nullptr, nullptr, nullptr}, "rabbithill", 0};

void race_services_reset() { race_services = headless; }

// A controller known only by its whole tick runs on the stepping thread, in turn.
int32_t race_services_whole_tick_in_turn(rider *r, int32_t stage, int defer) {
  // Handing stage 1 back tells step_first_part that the work is not done; step_rest_in_turn then
  // calls again with defer 0, and the tick runs just once.
  if (defer) return stage;
  race_services.autopilot_tick(r);
  return 0;
}

// Ignores defer: the tick runs at once, and 0 lets the rider's step follow on the same thread.
int32_t race_services_own_rider_tick(rider *r, int32_t, int) {
  race_services.autopilot_tick(r);
  return 0;
}
