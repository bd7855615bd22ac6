// The globals of the current race: the 160 rider slots and their kinds, the
// lineup handed to race_reset, the running and final orders and the race's
// timing. Main thread only.
#pragma once
#include <cstdint>

struct rider;
struct vfs_stream;

enum {
  RACE_SLOTS = 160,
  RACE_ROSTER_SIZE = 80,
  RACE_NOT_KNOWN = 1000000,  // lap number or statistic not yet known
  RACE_TIME_TRIAL_TICK = 38400,  // 300 s: a time trial starts long after any drop
  RACE_FIVE_SECOND_TICKS = 640,
  // Most gate passes any loop walks, whatever count a rider record carries
  // (counts may come from a server).
  RACE_GATE_PASS_LIMIT = 1 << 20,
};

// Who moves a slot's rider.
enum {
  RACE_KIND_LOCAL = 0,   // the local human
  RACE_KIND_FRAMES = 1,  // packed frames (network, demo, ghost) and every empty slot
  RACE_KIND_ROBOT = 2,
};

// Lineup values.
enum {
  LINEUP_EMPTY = 0,  // or the next rider of the playback roster
  LINEUP_HUMAN = 1,
  LINEUP_ROBOT = 2,
  LINEUP_ROBOT_125 = 3,
  LINEUP_ROBOT_250 = 4,
  LINEUP_NETWORK = 5,
  LINEUP_SERIES_ROBOT = 1000,  // + roster number
};

struct race_lineup {
  int32_t entries[RACE_SLOTS];
};

// One entry of the running or final order.
struct results_entry {
  int32_t slot;
  int32_t gates;
  int32_t tick;  // tick of the last gate pass (0 when none); carries the penalty in the final order
};

// Six strings naming who rides: number, bike model and four textures.
struct race_roster_entry {
  const char *number;
  const char *bike;
  const char *rider_texture, *head_texture, *bike_texture, *wheel_texture;
};

struct race_state_record {
  int32_t tick;
  int32_t five_second_ticks;
  int32_t drop_tick;
  int32_t race_ticks;  // 0: a lap race
  int32_t laps;
  int32_t halfway_lap, final_lap;
  results_entry running_order[RACE_SLOTS];
  int32_t running_count;
  results_entry final_order[RACE_SLOTS];
  int32_t results_final;
  int32_t time_trial;
  int32_t best_lap_ticks, last_lap_ticks;
  int32_t false_start_hold;
  float start_position[3];
  int32_t watched_slot;
  int32_t force_reload;
  // Demos: owned by the demo code; the race only passes them on.
  vfs_stream *record_file;
  vfs_stream *play_file;
  int32_t play_riders;
  int32_t play_version;
  int32_t play_frames_offset;
  const char *play_track;
  const race_roster_entry *play_roster;
  const char *pending_demo_name;
  const char *playback_path;
  int32_t race_shuffle[RACE_ROSTER_SIZE];
  // The world step's contact joints are still to be emptied (only inside a
  // race tick: from the world step to the riders' steps).
  int32_t contacts_to_empty;
  // Server settings of the network collision filter.
  float off_course_bias;   // seconds
  float off_course_scale;
};

extern race_state_record race_state;
extern rider *race_slots[RACE_SLOTS];
extern int32_t race_slot_kind[RACE_SLOTS];
// Each slot's engine voice (null when none).
extern void *race_slot_voice[RACE_SLOTS];

// The rider of a slot, or null for an empty slot or an index out of range.
rider *race_slot_rider(int32_t slot);
