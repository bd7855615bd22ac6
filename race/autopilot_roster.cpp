/*
 * Builds the table of robot riders and answers lookups by roster index, where index 0 is rider
 * number 20. The first request for an entry builds the whole table, joining the bike ranges and
 * texture codes into finished strings; later requests only return pointers into it. Personality
 * names come from the rider number alone and don't touch the table.
 */
#include <cstdio>
#include <cstring>

#include "race/autopilot.h"

// Riders refer to these rows by position, so the order matters: autopilot_tick_part leaves a rider
// with personality 0 alone, and autopilot_pick uses row 0 for an index out of range.
const autopilot_personality autopilot_personalities[AUTOPILOT_PERSONALITIES] = {
    {"empty", 0, 0, 0.0f, 0.0f, 0.0f},  {"olen", 0, 0, 1.0f, 0.2f, 0.4f},  {"dorvan", 2, 1, 10.0f, 0.2f, 0.4f},
    {"tovik", 1, 0, 10.0f, 0.0f, 0.1f}, {"tester", 3, 3, 1.0f, 0.2f, 0.4f},
};

namespace {

// Textures of robots 20..79: R rider body, H head, B bike, W wheels, with
// the variant digit; "-" none.
const char *const texture_codes[60] = {
    "R1H1",   "R2H2", "R3H3", "R1B1W1", "R1",     "R2H1", "R3H2", "R1H2B1W1", "R1H3", "R2H1",
    "R3",     "R1H1B1W1", "R1H2", "R2H3", "R3H1", "R1B1W1", "R1H1", "R2H2", "R3H3", "H1",
    "R1H1",   "R2H2", "R3H3", "-",      "R1H2",   "R2H3", "R3H1", "H1",       "R1H3", "R2H1",
    "R3H2",   "-",    "R1H1", "R2H2",   "R3H3",   "H1",   "R1H2", "R2H3",     "R3H1", "-",
    "R1H3",   "R2H1", "R3H2", "H1",     "R1H1",   "R2H2", "R3H3", "-",        "R1H2", "R2H3",
    "R3H1",   "H1",   "R1H3", "R2H1",   "R3H2",   "-",    "R1H1", "R2H2",     "R3H3", "-",
};

struct roster_group {
  int32_t first, last;
  const char *bike;
};
// Both ends are inclusive, and the ranges cover 20 to 99 without gap or overlap; a number outside
// them would keep an empty bike name.
const roster_group groups[] = {
    {20, 24, "kx125"},  {25, 29, "yz125"},  {30, 34, "cr125"},  {35, 39, "rm125"},
    {40, 44, "crf250"}, {45, 49, "kx250f"}, {50, 53, "rmz250"}, {54, 58, "yz250f"},
    {59, 59, "yz250f_se(2006)"}, {60, 64, "crf250"}, {65, 69, "kx250f"}, {70, 74, "rmz250"},
    {75, 78, "yz250f"}, {79, 79, "yz250f_se(2006)"}, {80, 84, "crf250"}, {85, 89, "kx250f"},
    {90, 94, "yz250f"}, {95, 99, "rmz250"},
};

struct roster_table {
  char numbers[RACE_ROSTER_SIZE][4];
  // The entries point into these buffers, so a copied table would still refer to the original's
  // strings.
  char names[RACE_ROSTER_SIZE][4][40];
  race_roster_entry entries[RACE_ROSTER_SIZE];
  roster_table() {
    for (int32_t i = 0; i < RACE_ROSTER_SIZE; i++) {
      const int32_t number = 20 + i;
      snprintf(numbers[i], sizeof numbers[i], "%d", number);
      const char *bike = "";
      for (const roster_group &g : groups)
        if (number >= g.first && number <= g.last) bike = g.bike;
      char code[16];
      // texture_codes has 60 items, so only indices 0 to 59 may read it.
      if (number < 80) {
        snprintf(code, sizeof code, "%s", texture_codes[i]);
      } else {
        static const int32_t alt1[] = {80, 82, 84, 85, 87, 89, 90, 92, 94, 95, 97, 99};
        bool first = false;
        for (int32_t a : alt1) first = first || a == number;
        snprintf(code, sizeof code, "%s", first ? "R1H1B1W1" : "R2H2B2W2");
      }
      race_roster_entry &e = entries[i];
      e = {numbers[i], bike, nullptr, nullptr, nullptr, nullptr};
      // Reads letter and digit pairs: number 23 has "R1B1W1", giving "@rider_body-alt1.png",
      // "@kx125-alt1.png" and "@wheels-alt1.png" with no head texture. A lone "-" ends the loop at
      // once, leaving all four null.
      for (const char *c = code; c[0] && c[1]; c += 2) {
        int variant = c[1] - '0';
        switch (c[0]) {
          case 'R':
            snprintf(names[i][0], sizeof names[i][0], "@rider_body-alt%d.png", variant);
            e.rider_texture = names[i][0];
            break;
          case 'H':
            snprintf(names[i][1], sizeof names[i][1], "@rider_head-alt%d.png", variant);
            e.head_texture = names[i][1];
            break;
          case 'B':
            snprintf(names[i][2], sizeof names[i][2], "@%s-alt%d.png", bike, variant);
            e.bike_texture = names[i][2];
            break;
          case 'W':
            snprintf(names[i][3], sizeof names[i][3], "@wheels-alt%d.png", variant);
            e.wheel_texture = names[i][3];
            break;
        }
      }
    }
  }
};

const roster_table &roster() {
  static const roster_table table;
  return table;
}

int32_t clamp_index(int32_t i) { return i < 0 ? 0 : (i >= RACE_ROSTER_SIZE ? RACE_ROSTER_SIZE - 1 : i); }

}  // namespace

const race_roster_entry *autopilot_roster_entry(int32_t index) { return &roster().entries[clamp_index(index)]; }

const char *autopilot_roster_personality(int32_t index) {
  // Clamping comes first, so index -5 counts as number 20 and gets "dorvan".
  int32_t number = 20 + clamp_index(index);
  if (number >= 40 && number <= 59) return "olen";
  if (number >= 80) return "tovik";
  return "dorvan";
}
