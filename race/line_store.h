// The racing lines of the loaded track: per timed gate section up to 45
// recorded runs with the statistics of the robots that rode them, kept from
// one run of the program to the next in one text file per robot skill
// ("lines_novice", "lines_amateur", "lines_expert" in the track folder).
#pragma once
#include <cstdint>

struct vfs_stream;

enum {
  LINES_SLOTS = 45,
  LINES_COST_MODES = 3,
  LINES_SAMPLE_TICKS = 32,
  LINES_FAILURE_TICKS = 640,  // 5 s charged per share of failed runs
  LINES_MAX_SAMPLES = 1 << 16,  // longest run a file may give (4.5 hours)
  LINES_STAT_MAX = 100000000,
  LINES_COUNT_MAX = 65535,
};

struct lines_sample {
  float x, y, z;
  float speed;  // ft/s, negative when neither wheel touched the ground
  float lean;   // radians
};
static_assert(sizeof(lines_sample) == 20, "a racing-line sample is five floats");

struct lines_slot {
  lines_sample *samples;
  int32_t count;  // 0: empty
  int32_t time_next, time_after;
  int32_t tests;
  int32_t best_next, best_after;
  int32_t total_next, total_after;
  int32_t failures;
  int32_t last_picked;
  int32_t serial;
};

struct line_database_record {
  int32_t first_sections, normal_sections;  // Fs, Ns
  lines_slot (*sections)[LINES_SLOTS];      // Fs + Ns; null without timing gates
  int32_t *best_line_table;                 // LINES_COST_MODES rows of Fs + Ns
};

extern line_database_record line_database;
extern int32_t line_serial_counter;
extern int32_t lines_file_index;  // 0..2, -1 none
extern int32_t learn_flag;        // "--learn"
extern const char *const lines_file_names[3];

// Makes the empty tables for Ft and Nt timed sections (freeing old ones);
// the serial counter starts again at 0.
void lines_tables_make(int32_t first_sections, int32_t normal_sections);
// Frees the tables and every slot's samples.
void lines_tables_free();
// Fs + Ns.
int32_t lines_section_count();
// Table position of absolute section s.
int32_t lines_section_index(int32_t s);
// The 45 slots at a table position, or null when out of range.
lines_slot *lines_section(int32_t position);
// best_line_table entry (cost mode 0..2, position), or null.
int32_t *lines_best_entry(int32_t mode, int32_t position);

void lines_clear_slot(lines_slot *slot);
void lines_read_slot(vfs_stream *stream, lines_slot *slot);
void lines_write(const char *file_name);
void lines_unload();
void lines_load(int32_t skill);
void lines_prune();
void lines_reset_picks();
int32_t lines_time_estimate(const lines_slot *slot);
int32_t lines_pick_to_evict(const lines_slot slots[LINES_SLOTS]);
// Number of slots j whose path crosses that of slot i (both with 2+ samples).
int32_t lines_crossings(const lines_slot slots[LINES_SLOTS], int32_t i);
// lines_crossings of every slot at once, in time about linear in the samples
// (a grid over the segments); the pruning uses it.
void lines_crossing_counts(const lines_slot slots[LINES_SLOTS], int32_t counts[LINES_SLOTS]);
