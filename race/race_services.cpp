#include "race/race_services.h"

#include <cstdio>
#include <ctime>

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
  if (index < 0 || index >= RACE_ROSTER_SIZE) index = 0;
  return &roster.entries[index];
}
const char *stand_in_personality(int32_t index) { return rider_personality_names[1 + (index & 1) * 2]; }

const race_services_table headless = {
    track_load,
    track_unload,
    track_is_loaded,
    log_loading,
    no_rider_hook,
    no_progress,
    nothing,
    stand_in_entry,
    stand_in_personality,
    nothing,
    nothing,
    no_demo,
    nothing,
    nothing,
    nothing,
    nothing,
    nothing,
    no_voice,
    no_voice_free,
    no_rider_hook,
    no_camera,
    calendar_seconds,
    pose_from_history,
};

}  // namespace

race_services_table race_services = headless;
race_settings_record race_settings = {{"1", "crf450(2013)", nullptr, nullptr, nullptr, nullptr}, "rabbithill", 0};

void race_services_reset() { race_services = headless; }
