// HUD figures and texts, computed from the race state.
#include "render/hud.h"

#include <cmath>
#include <cstdio>

#include "race/gates.h"
#include "race/race_state.h"

// Turns race state, gate times and frame times into plain numbers and short texts, keeping no
// state of its own. Texts go into the caller's buffer through snprintf, which cuts them to its
// size. Clock and lap texts share one split, made from whole milliseconds so that the fields
// agree: 83.4567 s becomes 83456 ms, printed as 1:23.456 with tenths 4.
hud_time hud_time_split(double seconds) {
  hud_time t{0, 0, 0, 0};
  if (!(seconds > 0)) return t;  // negative or NaN
  const double cap = 99999.0 * 60;
  const int64_t ms = static_cast<int64_t>((seconds < cap ? seconds : cap) * 1000);
  t.minutes = static_cast<int32_t>(ms / 60000);
  t.seconds = static_cast<int32_t>(ms / 1000 % 60);
  t.millis = static_cast<int32_t>(ms % 1000);
  t.tenths = t.millis / 100;
  return t;
}

void hud_lap_time_text(char *out, size_t room, double seconds) {
  const hud_time t = hud_time_split(seconds);
  snprintf(out, room, "%d:%02d.%03d", t.minutes, t.seconds, t.millis);
}

int32_t hud_best_lap(const rider *r) {
  if (!r) return 0;
  const int32_t laps = lap_and_gate(r);
  if (laps <= 1) return 0;
  int32_t best = 2;
  for (int32_t n = 3; n <= laps; ++n) {
    // A time of 0 means unknown and gives way to the next lap; equal times keep the earlier lap.
    const float b = lap_time(r, best), t = lap_time(r, n);
    if (b == 0)
      best = n;
    else if (t != 0 && t < b)
      best = n;
  }
  return best;
}

int32_t hud_gap_ticks(const results_entry *order, int32_t count, int32_t i, int32_t j) {
  if (!order || i < 0 || j < 0 || i >= count || j >= count) return 0;
  const results_entry &a = order[i], &b = order[j];
  int32_t ti, tj;
  if (a.gates == b.gates) {
    ti = a.tick;
    tj = b.tick;
  } else {
    // With 12 and 9 gates passed, the last common gate has index 8.
    const int32_t k = (a.gates < b.gates ? a.gates : b.gates) - 1;
    ti = gate_time(race_slot_rider(a.slot), k);
    tj = gate_time(race_slot_rider(b.slot), k);
  }
  return ti > 0 && tj > 0 ? tj - ti : 0;
}

int32_t hud_partner(int32_t i) { return i > 0 ? i - 1 : 1; }

void hud_race_length_text(char *out, size_t room) {
  if (race_state.race_ticks > 0) {
    // Rounds to the nearest minute: 12800 ticks are 100 s, shown as 2.
    const int32_t m = static_cast<int32_t>(race_state.race_ticks * (1.0 / 128) * (1.0 / 60) + 0.5);
    if (race_state.laps > 0)
      snprintf(out, room, "%d minutes + %d laps", m, race_state.laps);
    else
      snprintf(out, room, "%d minutes", m);
  } else {
    snprintf(out, room, "%d laps", race_state.laps);
  }
}

void hud_clock_text(char *out, size_t room, int32_t race_tick, int32_t drop_tick) {
  // Subtracted in 64 bits so that distant ticks cannot overflow.
  const int64_t ticks = static_cast<int64_t>(race_tick) - drop_tick;
  const hud_time t = hud_time_split(ticks > 0 ? ticks * (1.0 / 128) : 0);
  snprintf(out, room, "Time - %d:%02d.%d ", t.minutes, t.seconds, t.tenths);
}

int32_t hud_fps(double frame_time_max) {
  if (!(frame_time_max > 0)) return 0;
  const double fps = 1 / frame_time_max;
  // The cap keeps the cast within int32_t; 0.016 s gives 62.
  return fps < 1e6 ? static_cast<int32_t>(fps) : 1000000;
}

int32_t hud_order_position(const results_entry *order, int32_t count, int32_t slot) {
  for (int32_t i = 0; i < count; ++i)
    if (order[i].slot == slot) return i;
  return count;
}
