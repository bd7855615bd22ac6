/*
 * Loads the championships from their text files, keeps their standings and turns finishing
 * positions into points and ranks. series_load_all reads each definition, then its standings, then
 * computes the ranks, and copies the record into series_state, the state shared by the functions
 * here. An event is started with series_set_active; series_record_event then takes the positions
 * from race_state, recomputes the ranks, clears the active pair and rewrites the standings.
 * Positions are 0-based in memory and 1-based in the file.
 */
#include "race/series.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/intern.h"
#include "core/message_log.h"
#include "core/shell_values.h"
#include "core/vfs.h"
#include "core/vfs_stream.h"
#include "core/xmalloc.h"
#include "platform/velk_log.h"
#include "race/gates.h"
#include "race/race_services.h"
#include "race/race_net.h"
#include "race/race_rules.h"
#include "race/race_state.h"
#include "race/results.h"
#include "sim/rider.h"

namespace {

// Written over a rider's total once it is ranked, so the search for the next best skips it.
constexpr int32_t OUT_OF_RUNNING = -1000000;

// The series code's own state.
struct series_state_record {
  series_record *list;
  int32_t count;
  int32_t selected;
  // -1 in both while no series event is being raced.
  int32_t active_series, active_event;
  const char *menu[SERIES_MENU_ENTRIES];
};
series_state_record series_state = {nullptr, 0, 0, -1, -1, {}};

// The same six characters as the scan set in read_name, so both agree on where a word ends.
int is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A name: a text between double quotes, or a single word; at most 1023
// characters either way. 0 when missing or too long.
int read_name(vfs_stream *f, char out[SERIES_NAME_MAX + 1]) {
  char c = 0;
  // The leading space in the format skips white space, line ends included, before the first
  // character.
  if (vfs_scanf(f, " %c", &c) != 1) return 0;
  if (c == '"') {
    int n = 0, b;
    while ((b = vfs_getc(f)) >= 0 && b != '"') {
      // Fails when a 1024th character arrives, which leaves room for the terminator.
      if (n >= SERIES_NAME_MAX) return 0;
      out[n++] = (char)b;
    }
    out[n] = 0;
    // A text that reaches the end of the file without a closing quote is rejected; an empty pair
    // of quotes is accepted.
    return b == '"';
  }
  out[0] = c;
  out[1] = 0;
  char rest[SERIES_NAME_MAX];
  int got = vfs_scanf(f, "%1022[^ \t\n\v\f\r]", rest);
  // No match means a one-letter word, which out already holds.
  if (got == 1) {
    memcpy(out + 1, rest, strlen(rest) + 1);
    // The first character plus 1022 more is the full 1023, so one character is read ahead to see
    // whether the word goes on. A white space eaten here does no harm, since the reads that follow
    // skip it anyway.
    if (strlen(rest) == SERIES_NAME_MAX - 1) {
      int next = vfs_getc(f);
      if (next >= 0 && !is_space(next)) return 0;  // a longer word
    }
  }
  return 1;
}

int read_int(vfs_stream *f, int32_t *v) { return vfs_scanf(f, "%d", v) == 1; }

// Only the events are owned; the names are interned and stay. Clearing the pointer makes a second
// call harmless.
void free_series(series_record *s) {
  free(s->events);
  s->events = nullptr;
  s->event_count = 0;
}

// One ".series" file into s; 0 (with s's events freed) when it is bad.
int read_series(vfs_stream *f, const char *listed, series_record *s) {
  char text[SERIES_NAME_MAX + 1], word[SERIES_NAME_MAX + 1];
  *s = series_record{};
  if (!read_name(f, text)) return 0;
  s->name = intern_string(text);
  if (debug_level) velk_log("series %.200s (%.200s)\n", listed, s->name);
  int32_t n = 0;
  if (vfs_scanf(f, "%d %1023s", &n, word) != 2) return 0;
  // Returns up to the allocation below need no cleanup, because events is still null.
  if (n < 0 || n > SERIES_MAX_ROBOTS) return 0;
  s->robot_count = n;
  // A word other than Novice or Amateur counts as 2 and is not an error.
  s->skill = strcmp(word, "Novice") == 0 ? 0 : strcmp(word, "Amateur") == 0 ? 1 : 2;
  for (int32_t i = 0; i < n; i++)
    if (!read_int(f, &s->robot_numbers[i])) return 0;
  int32_t e = 0;
  if (!read_int(f, &e) || e < 0 || e > SERIES_MAX_EVENTS) return 0;
  // The zero fill matters: the file gives only the first 40 places of both points tables, so later
  // places earn 0. At least one element is allocated, even for a series without events.
  s->events = static_cast<series_event *>(xcalloc((size_t)(e > 0 ? e : 1), sizeof(series_event)));
  s->event_count = e;
  for (int32_t k = 0; k < e; k++) {
    series_event &ev = s->events[k];
    if (!read_name(f, text)) return free_series(s), 0;
    ev.name = intern_string(text);
    if (!read_name(f, word)) return free_series(s), 0;
    ev.track = race_services.track_list_find(word);
    // One track that is not in the track list rejects the whole series, not just the event.
    if (ev.track < 0) return free_series(s), 0;
    if (debug_level) velk_log("  event %.200s (%.200s)\n", word, ev.name);
    if (vfs_scanf(f, "%d %d", &ev.minutes, &ev.laps) != 2) return free_series(s), 0;
    for (int32_t i = 0; i < SERIES_FILE_POINTS; i++)
      if (!read_int(f, &ev.points[i])) return free_series(s), 0;
    for (int32_t i = 0; i < SERIES_FILE_POINTS; i++)
      if (!read_int(f, &ev.overall_points[i])) return free_series(s), 0;
    if (debug_level) velk_log("  event %.200s (%.200s)\n", word, ev.name);
  }
  return 1;
}

// Events read whole from the standings file; a position outside 1..N+1
// ends the reading like a missing number.
void read_standings(series_record *s) {
  s->completed = 0;
  vfs_stream *f = vfs_open(s->standings_path, "rb");
  if (!f) return;
  int32_t row[SERIES_RIDERS];
  for (int32_t k = 0; k < s->event_count; k++) {
    bool whole = true;
    // The line goes into row first and is copied only when whole, so a broken line leaves its
    // event untouched. With 3 robots it needs 4 numbers, each from 1 to 4; robot_count is at most
    // 159, so row is large enough.
    for (int32_t i = 0; i <= s->robot_count && whole; i++)
      whole = read_int(f, &row[i]) && row[i] >= 1 && row[i] <= s->robot_count + 1;
    if (!whole) break;
    for (int32_t i = 0; i <= s->robot_count; i++) s->events[k].results[i] = row[i] - 1;
    s->completed = k + 1;
  }
  vfs_close(f);
}

// A position outside the field counts as last place, which keeps the index into the points table
// in range.
int32_t result_of(const series_event &e, int32_t i, int32_t riders) {
  int32_t r = e.results[i];
  return (r >= 0 && r < riders) ? r : riders - 1;
}

// Writes the standings under a temporary name, then renames it over the old.
void write_standings(const series_record *s) {
  std::string temp = std::string(s->standings_path) + ".new";
  vfs_stream *f = vfs_open(temp.c_str(), "wb");
  if (!f) return;
  for (int32_t k = 0; k < s->completed && k < s->event_count; k++) {
    for (int32_t i = 0; i <= s->robot_count; i++) vfs_printf(f, "%d ", s->events[k].results[i] + 1);
    vfs_printf(f, "\n");
  }
  // The rename happens only after a successful close, so a failed write leaves the previous
  // standings in place.
  if (vfs_close(f)) vfs_rename(temp.c_str(), s->standings_path);
}

// Ticks the player cut from the course: a run of missed passes shorter than
// the field's average time over it, plus a second.
int64_t player_cut(const rider *r) {
  int64_t cut = 0;
  int32_t t_prev = 0, missed = 0;
  const int32_t n = gate_passes_bounded(r);
  for (int32_t k = 0; k < n; k++) {
    const int32_t t = gate_time(r, k);
    if (t == -1) {
      missed++;
      continue;
    }
    if (missed > 0) {
      const int64_t a = (int64_t)race_section_average_time(k - missed - 1, k) + 128;
      if (a > (int64_t)t - t_prev) cut += a - ((int64_t)t - t_prev);
    }
    t_prev = t;
    missed = 0;
  }
  return cut;
}

}  // namespace

// Pointers handed out by series_at are invalid after this. The menu entries become null, which
// series_menu_entry shows as empty texts.
void series_free_all() {
  for (int32_t i = 0; i < series_state.count; i++) free_series(&series_state.list[i]);
  free(series_state.list);
  series_state = series_state_record{nullptr, 0, 0, -1, -1, {}};
}

int series_load_all() {
  series_free_all();
  const char *const *names = vfs_list();
  int32_t total = 0;
  auto is_series = [](const char *name) {
    size_t n = strlen(name);
    // The name must end in the suffix, so the "_standings" files are not taken for series.
    return n >= 7 && strcmp(name + n - 7, ".series") == 0;
  };
  // Counting first allows a single allocation; files that turn out bad just leave unused records
  // at its end.
  for (const char *const *p = names; p && *p; p++) total += is_series(*p);
  series_state.list = static_cast<series_record *>(xcalloc((size_t)(total > 0 ? total : 1), sizeof(series_record)));
  for (const char *const *p = names; p && *p; p++) {
    if (!is_series(*p)) continue;
    std::string path = std::string("@") + *p;
    vfs_stream *f = vfs_open(path.c_str(), "rb");
    if (!f) continue;
    series_record s;
    const int ok = read_series(f, *p, &s);
    vfs_close(f);
    if (!ok) {
      free_series(&s);
      continue;
    }
    if (s.robot_count > series_racing_robots(&s))
      msg_printf("Warning: series %.200s has %d robots; only the first %d race", *p, s.robot_count,
                 series_racing_robots(&s));
    s.standings_path = intern_string((path + "_standings").c_str());
    // Needs standings_path and the event list, and has to run before the ranks, which are computed
    // from the results read here.
    read_standings(&s);
    series_compute_ranks(&s);
    // Copying the record hands its events array to the list, so s must not be freed here.
    series_state.list[series_state.count++] = s;
  }
  series_state.selected = 0;
  series_state.active_series = series_state.active_event = -1;
  for (int32_t i = 0; i < SERIES_MENU_ENTRIES; i++)
    series_state.menu[i] = i < series_state.count ? series_state.list[i].name : "";
  return 1;
}

void series_compute_ranks(series_record *s) {
  const int32_t riders = s->robot_count + 1;
  int32_t total[SERIES_RIDERS] = {};
  // Cleared for all events first, so events that close no round, or are not completed, keep rank
  // 0.
  for (int32_t k = 0; k < s->event_count; k++) memset(s->events[k].ranks, 0, sizeof s->events[k].ranks);
  for (int32_t k = 0; k < s->completed && k < s->event_count; k++) {
    series_event &e = s->events[k];
    // With points 25, 22, 20 and results 0, 1, 2 then 2, 0, 1, the totals are 45, 47 and 42; if
    // the second event closes the round, the ranks are 1, 0, 2.
    for (int32_t i = 0; i < riders; i++) total[i] += e.points[result_of(e, i, riders)];
    if (e.overall_points[0] == 0) continue;
    for (int32_t rank = 0; rank < riders; rank++) {
      int32_t best = -1;
      for (int32_t i = 0; i < riders; i++) {
        if (total[i] == OUT_OF_RUNNING) continue;
        // Equal totals go to the better finish in the closing event; if that is equal too, the
        // lower index stays ahead.
        if (best < 0 || total[i] > total[best] ||
            (total[i] == total[best] && result_of(e, i, riders) < result_of(e, best, riders)))
          best = i;
      }
      if (best < 0) break;
      e.ranks[best] = rank;
      total[best] = OUT_OF_RUNNING;
    }
    // Ranking has left the OUT_OF_RUNNING marker in the totals, so they must be reset before
    // points are added again.
    for (int32_t i = 0; i < riders; i++) total[i] = 0;  // the next round starts level
  }
}

void series_record_event() {
  const int32_t a = series_state.active_series;
  if (a < 0 || a >= series_state.count) {
    series_state.active_series = series_state.active_event = -1;
    return;
  }
  series_record &s = series_state.list[a];
  // Only the next event in line can be recorded; a mismatch with the completed count drops the
  // active event without touching the results.
  if (s.completed != series_state.active_event || s.completed < 0 || s.completed >= s.event_count) {
    series_state.active_series = series_state.active_event = -1;
    return;
  }
  const int32_t N = s.robot_count;
  series_event &e = s.events[s.completed];
  // Last place is the default for riders that do not turn up in the order.
  for (int32_t i = 0; i <= N; i++) e.results[i] = N;
  const results_entry *order = race_state.results_final ? race_state.final_order : race_state.running_order;
  int32_t count = race_state.running_count;
  if (count < 0) count = 0;
  if (count > RACE_SLOTS) count = RACE_SLOTS;
  // p is the next free series place. It rises only when a series rider is placed, so other riders
  // in the race take no position.
  int32_t p = 0;
  char number[16];
  for (int32_t k = 0; k < count; k++) {
    const int32_t slot = order[k].slot;
    rider *r = race_slot_rider(slot);
    if (!r) continue;
    if (race_slot_kind[slot] == RACE_KIND_LOCAL) {
      // Before the results are final, the player needs to have finished without cutting. In the
      // order robot 0, cutting player, robot 1, the robots get 0 and 1 and the player keeps the
      // last place, 2.
      bool placed = race_state.results_final || (race_check_finished(r) && player_cut(r) == 0);
      if (placed && p <= N) e.results[N] = p++;
    }
    for (int32_t i = 0; i < N; i++) {
      // Numbers are compared as text, so a robot numbered 7 matches "7" but not "07".
      snprintf(number, sizeof number, "%d", s.robot_numbers[i]);
      if (strcmp(number, rider_get_number(r)) == 0) {
        if (p <= N) e.results[i] = p++;
        break;
      }
    }
  }
  // The count goes up before the ranks are computed, otherwise the new event would be left out of
  // them.
  s.completed += 1;
  series_compute_ranks(&s);
  series_state.active_series = series_state.active_event = -1;
  write_standings(&s);
}

int32_t series_racing_robots(const series_record *s) {
  if (!s || s->robot_count <= 0) return 0;
  // 12 robots give 12 and 159 give 39, leaving one gate for the player.
  return s->robot_count < SERIES_GATE_RIDERS - 1 ? s->robot_count : SERIES_GATE_RIDERS - 1;
}

int32_t series_count() { return series_state.count; }
series_record *series_at(int32_t i) { return (i >= 0 && i < series_state.count) ? &series_state.list[i] : nullptr; }
int32_t series_selected() { return series_state.selected; }
void series_select(int32_t i) {
  if (i >= 0 && i < series_state.count) series_state.selected = i;
}
// Takes the values unchecked; series_record_event tests them before use.
void series_set_active(int32_t series, int32_t event) {
  series_state.active_series = series;
  series_state.active_event = event;
}
int32_t series_active_series() { return series_state.active_series; }
int32_t series_active_event() { return series_state.active_event; }
const char *series_menu_entry(int32_t i) {
  return (i >= 0 && i < SERIES_MENU_ENTRIES && series_state.menu[i]) ? series_state.menu[i] : "";
}
