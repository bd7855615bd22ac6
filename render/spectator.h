// The spectator view (view mode 4): the scene from the keyframe path, the
// selected trackside camera or the free camera, and over a trackside
// camera's picture a ticker of the running order with the gaps to the
// leader and the leader's lap banner (or the chequered flag).
#pragma once
#include <cstdint>

struct results_entry;
struct rider;

enum {
  SPECTATOR_TICKER_BOXES = 64,  // the most boxes one row draws
};

// Draws the spectator view for the current frame.
void render_spectator_view();

// One box of the ticker row: its left edge (text units) and the listed
// entry it shows (-1: the blank box between cycles).
struct spectator_ticker_box {
  float x;
  int32_t entry;
};
// The ticker row at sim_clock `clock` (s) for `listed` entries across a
// screen `width` units wide: it scrolls one 21.5-unit box every 2 s and
// cycles through the entries with one blank box between cycles. Returns
// the number of boxes written (at most room).
int32_t spectator_ticker_row(double clock, int32_t listed, float width, spectator_ticker_box *out, int32_t room);
// Ticks the rider of e is behind the leader (0 when not known or not
// behind): the last-gate ticks when both passed as many gates, else the
// pass times at the last gate both passed.
int32_t spectator_gap_ticks(const results_entry &leader, const rider *leader_rider, const results_entry &e,
                            const rider *r);
// The leader's lap (0-based) from its gate count, with the first-lap and
// normal-lap gate counts.
int32_t spectator_leader_lap(int32_t gates, int32_t first_lap_gates, int32_t normal_lap_gates);
// The lap banner: 0 green (a lap before the last), 1 white (the last lap),
// 2 the chequered flag (finished).
int32_t spectator_banner_kind(int32_t lap, int32_t final_lap);
