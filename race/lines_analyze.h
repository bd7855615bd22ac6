// Chaining racing lines over gate sections: which line of one section can
// follow which line of the next (both ride one curve), what a line costs
// under each of the four cost modes, and the cheapest chain of compatible
// lines by dynamic programming, over a few sections for a robot's pick or
// over whole laps for the best-line table.
#pragma once
#include <cstdint>

#include "race/line_store.h"

enum {
  LINES_IMPOSSIBLE = 100000000,
  LINES_UNTESTED_COST = 1000000,
  LINES_NO_SLOT = LINES_SLOTS,  // back pointer "none"
};

struct lines_point {
  float x, y, z;
};

// Centre of the circle through A, B and C in the x-z plane (y is A's);
// nearly collinear points give a centre far out on AB's perpendicular.
lines_point autopilot_circumcentre(lines_point A, lines_point B, lines_point C);

// 1 when line `next` can follow line `cur` (of the section before it).
int lines_compatible(const lines_slot *cur, const lines_slot *next);
// Compatibility of every slot of a section against every slot of the next.
void lines_compatibility_table(const lines_slot cur[LINES_SLOTS], const lines_slot next[LINES_SLOTS],
                               uint8_t table[LINES_SLOTS][LINES_SLOTS]);

// Cost of a line in ticks under a cost mode (anything but 0..2 is the
// exploring mode 3).
int32_t lines_cost(const lines_slot *slot, int32_t mode);

typedef uint8_t lines_back_table[LINES_SLOTS][LINES_SLOTS];

// Fills cost[k][m] with the cheapest sum of section costs from slot k of
// absolute section s0 through section s0 + n - 1, ending on a line that
// slot m of section s0 + n can follow, and the n - 1 back-pointer tables.
void lines_link_sections(lines_back_table *back, int32_t cost[LINES_SLOTS][LINES_SLOTS], int32_t s0, int32_t n,
                         int32_t mode);
// The best-line table row of a cost mode for the whole track.
void lines_best_chain(int32_t *row, int32_t mode);
// Rows 0..2 of the best-line table, when the track has sections.
void lines_analyze();
