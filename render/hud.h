// The race HUD's figures and texts: best lap, gaps, race length, clock and
// frame-rate lines, and the viewed rider's place in the running order.
#pragma once
#include <cstddef>
#include <cstdint>

struct rider;
struct results_entry;

// A duration split for printing (ms = trunc(s x 1000)); negative and
// non-finite durations print as 0, huge ones stop at 99999 minutes.
struct hud_time {
  int32_t minutes, seconds, millis, tenths;
};
hud_time hud_time_split(double seconds);
// "%d:%02d.%03d".
void hud_lap_time_text(char *out, size_t room, double seconds);

// Lap number of the rider's best lap (the first lap never counts), 0 for
// none.
int32_t hud_best_lap(const rider *r);
// Ticks of entry j minus entry i at their last common gate, 0 when either
// time is unknown or an index is outside the order's count.
int32_t hud_gap_ticks(const results_entry *order, int32_t count, int32_t i, int32_t j);
// The entry compared with entry i: the one ahead, the second for the leader.
int32_t hud_partner(int32_t i);
// "%d minutes + %d laps", "%d minutes" or "%d laps" for the race.
void hud_race_length_text(char *out, size_t room);
// "Time - %d:%02d.%d " of the race clock since the gate drop.
void hud_clock_text(char *out, size_t room, int32_t race_tick, int32_t drop_tick);
// trunc(1 / slowest frame time); 0 when no frame was timed.
int32_t hud_fps(double frame_time_max);
// Index of the slot's running-order entry, or count when it has none.
int32_t hud_order_position(const results_entry *order, int32_t count, int32_t slot);
