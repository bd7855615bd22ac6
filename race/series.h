// Points series: championships of several events on given tracks against a
// fixed set of robot riders, each defined by a ".series" text file of the
// game data. The player's finishing positions are kept in a "_standings"
// file of the user folder, one line per completed event, so a series goes
// on across runs. Events give points by finishing position; an event that
// closes a round ranks the riders by the points since the previous round.
//
// Series riders are indexed 0..N: i < N the robot numbered robot_numbers[i],
// N the player.
#pragma once
#include <cstdint>

enum {
  SERIES_RIDERS = 160,
  SERIES_MAX_ROBOTS = 159,
  SERIES_FILE_POINTS = 40,  // points and overall points read per event
  SERIES_MAX_EVENTS = 1000,
  SERIES_MENU_ENTRIES = 20,
  SERIES_NAME_MAX = 1023,
  // Riders a series event puts on the start gates (the longer gate order
  // and the points tables have this many places): 39 robots and the player.
  SERIES_GATE_RIDERS = 40,
};

struct series_event {
  const char *name;  // interned
  int32_t track;     // index in the track list
  int32_t minutes, laps;
  int32_t points[SERIES_RIDERS];          // by finishing position (0 = first)
  int32_t overall_points[SERIES_RIDERS];  // by overall rank; entry 0 nonzero: the event closes a round
  int32_t results[SERIES_RIDERS];         // finishing position of each series rider
  int32_t ranks[SERIES_RIDERS];           // overall rank after a round-closing event, else 0
};

struct series_record {
  const char *name;            // interned
  const char *standings_path;  // "@" + listed file name + "_standings", interned
  int32_t event_count;
  series_event *events;
  int32_t completed;
  int32_t skill;  // 0 Novice, 1 Amateur, 2 Expert
  int32_t robot_count;
  int32_t robot_numbers[SERIES_RIDERS];
};

// Loads every ".series" file of the file index and its standings; a bad
// file is not listed. Returns 1.
int series_load_all();
// Records the active event's result and rewrites the standings; only the
// first call after an event was started does anything.
void series_record_event();
// Ranks of every completed event from the results.
void series_compute_ranks(series_record *s);
// The robots of a series that ride its events: the first robot_count, at
// most SERIES_GATE_RIDERS - 1; the others stay unplaced (loading warns once
// for a file that asks for more).
int32_t series_racing_robots(const series_record *s);
// Frees every series (back to none loaded).
void series_free_all();

int32_t series_count();
series_record *series_at(int32_t index);  // null out of range
// The series the menus show and the one whose event is being raced.
int32_t series_selected();
void series_select(int32_t index);
// Starts an event of a series (the front end: the selected series and its
// completed count); -1, -1 for none.
void series_set_active(int32_t series, int32_t event);
int32_t series_active_series();
int32_t series_active_event();
// The series menu's first page: names of the first 20 series, "" beyond.
const char *series_menu_entry(int32_t index);
