// The points series list and standings screens, and starting a series event.
#include "app/series_screen.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "app/config.h"
#include "app/main_loop.h"
#include "app/menu.h"
#include "app/menu_draw.h"
#include "app/menu_keys.h"
#include "app/setup.h"
#include "core/heap_sort.h"
#include "race/race_services.h"
#include "race/race_state.h"
#include "race/series.h"
#include "render/text.h"
#include "render/widget_draw.h"

series_screen_state_record series_screen_state;

namespace {

constexpr float B = 0.125f;
constexpr float WIDE = 41.99667f;
constexpr int32_t LIST_ITEMS = 23;  // Back, Prev Page, 20 rows, Next Page
// Item numbers on the list screen are fixed: 0 Back, 1 Prev Page, 2 to 21 the rows, 22 Next Page.
// Row r is item r + 2 throughout, and series_screen_build has to push the items in this order.
constexpr int32_t NEXT_PAGE = LIST_ITEMS - 1;

// Start gates (0-based) in the order the riders take them: up to 14 robots
// on every second gate from the seventh, more from the middle outwards.
const int32_t gate_order_short[] = {6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34};
// Holds each of the gates 0 to 39 once: from gate 10 it alternates outwards to 0 and 20, then runs
// on upwards. A repeated gate would make one rider overwrite another in the lineup.
const int32_t gate_order_long[SERIES_GATE_RIDERS] = {10, 9,  11, 8,  12, 7,  13, 6,  14, 5,  15, 4,  16, 3,
                                                     17, 2,  18, 1,  19, 0,  20, 21, 22, 23, 24, 25, 26, 27,
                                                     28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39};
// Fourteen robots and the human exactly fill the 15 gates of the short order.
constexpr int32_t SHORT_ORDER_ROBOTS = 14;

// Rounds up, so 41 series at 20 rows take 3 pages. An empty list still counts as one page, which
// keeps the page clamp in menu_key_series_list at 0.
int32_t pages() {
  const int32_t n = series_count();
  return n <= 0 ? 1 : (n + MENU_PAGE_ROWS - 1) / MENU_PAGE_ROWS;
}
// The last page as the list screen decides it: (count - 1) div 20.
bool on_last_page() { return (series_count() - 1) / MENU_PAGE_ROWS == series_screen_state.page; }

const char *row_name(int32_t r) {
  const series_record *s = series_at(series_screen_state.page * MENU_PAGE_ROWS + r);
  return s ? s->name : nullptr;
}

// Both the label lookup and the key handling ask this, so an item without a label cannot stay
// selected. Item 0 is never hidden, which lets the search in menu_key_series_list end.
bool list_item_hidden(int32_t item) {
  if (item == 1) return series_screen_state.page == 0;
  if (item >= 2 && item < NEXT_PAGE) return !row_name(item - 2);
  if (item == NEXT_PAGE) return on_last_page();
  return false;
}

void go_to(int32_t screen) {
  // The item number belongs to the screen being left, and the next one may have fewer items, so
  // selection starts again at the first.
  menu_state.item = 0;
  main_loop.menu_screen = screen;
}

bool pressed(const menu_item &i, uint32_t code) {
  widget_button b{i.label, i.rect};
  return widget_button_pressed(&b, code) != 0;
}

// Entry k of a 160-entry table of an event, 0 outside it.
int32_t at(const int32_t *table, int32_t k) { return k >= 0 && k < SERIES_RIDERS ? table[k] : 0; }

// One round of a series: its first and closing events.
struct round_span {
  // Both are indices into the series' events and both are inclusive, so a round of one event has
  // first equal to last.
  int32_t first, last;
};

std::string format(const char *f, int32_t a) {
  char t[64];
  snprintf(t, sizeof t, f, a);
  return t;
}

// The cell of rider i in a round.
std::string round_cell(const series_record *s, const round_span &r, int32_t i) {
  const series_event &e = s->events[r.last];
  const int32_t done = s->completed;
  // Two lookups: ranks gives the rider's 0-based rank in the round, and overall_points gives the
  // points for that rank. The closing event carries both tables for the whole round.
  const int32_t p = at(e.overall_points, at(e.ranks, i));
  const int32_t heats = r.last - r.first + 1;
  char t[96];
  // Results are 0-based and shown from 1: heat results 0 and 2 with 47 points read "47 (1-3)".
  // After only the first heat the cell is "- (1-)".
  if (heats == 2) {
    const int32_t a = at(s->events[r.first].results, i) + 1, b = at(e.results, i) + 1;
    if (r.last < done) snprintf(t, sizeof t, "%d (%d-%d)", p, a, b);
    else if (r.first < done) snprintf(t, sizeof t, "- (%d-)", a);
    else snprintf(t, sizeof t, "-");
  } else if (heats == 3) {
    // A three-heat round shows nothing until its closing event is completed; there is no partial
    // form as with two heats.
    const int32_t a = at(s->events[r.first].results, i) + 1, b = at(s->events[r.first + 1].results, i) + 1,
                  c = at(e.results, i) + 1;
    if (r.last < done) snprintf(t, sizeof t, "%d (%d-%d-%d)", p, a, b, c);
    else snprintf(t, sizeof t, "-");
  } else {
    // Any other number of heats shows just the overall rank, again counted from 1.
    if (r.last < done) snprintf(t, sizeof t, "%d (%d)", p, at(e.ranks, i) + 1);
    else snprintf(t, sizeof t, "-");
  }
  return t;
}

// Where the table starts, in frame units of the menu projection: 2.333334
// right of and 2 below the last button ("Reset Points").
constexpr float TABLE_X = 2.333334f, TABLE_Y = -1 - B - 6.125f - 2;
constexpr float TABLE_SCALE = 2.0f / 3.0f;

void draw_table(const series_record *s) {
  float c[2], sc[2];
  widget_push_menu_projection(32, TABLE_X, TABLE_Y, c, sc);
  widget_fill_rect(0, 0, 0, 0.5f, 0, 0, 38, 1);
  text_draw_centered_shadow(1, 1, 1, 1, 0, 38, series_screen_heading(s).c_str());
  widget_pop_projection();
  // The table at two-thirds size: the same area in 1.5 times the units.
  widget_push_menu_projection(32 / TABLE_SCALE, TABLE_X / TABLE_SCALE, TABLE_Y / TABLE_SCALE, c, sc);
  // The heading fills y 0 to 1 above the origin, so one step down puts the first header row
  // directly beneath it.
  widget_advance(c, sc, 0, -1);
  const std::vector<series_table_block> blocks = series_screen_table(s, setup.number.text.c_str());
  for (size_t b = 0; b < blocks.size(); b++) {
    const series_table_block &block = blocks[b];
    // Rows are one unit high, so stepping 1.5 leaves a half-unit gap between blocks.
    if (b > 0) widget_advance(c, sc, 0, -1.5f);
    // 57 units at two-thirds size equal the heading's 38, so the bars line up with it.
    widget_fill_rect(0, 0, 0, 0.5f, 0, 0, 57, 1);
    text_draw_centered_shadow(1, 1, 1, 1, 0, 3, "No.");
    text_draw_centered_shadow(1, 1, 1, 1, 3, 6, "Total");
    // Round columns are 6 wide and start after No. and Total: column 2 spans 18 to 24. The cells
    // below use the same sums and must keep matching.
    for (size_t k = 0; k < block.headers.size(); k++)
      text_draw_centered_shadow(1, 1, 1, 1, 6 + 6.0f * k, 12 + 6.0f * k, block.headers[k].c_str());
    for (size_t n = 0; n < block.rows.size(); n++) {
      const series_table_row &row = block.rows[n];
      widget_advance(c, sc, 0, -1);
      if (n % 2 == 1) widget_fill_rect(1, 1, 1, 0.25f, 0, 0, 57, 1);
      if (row.player) text_draw_centered_shadow(0.75f, 0.75f, 1, 1, 0, 3, row.number.c_str());
      else text_draw_centered_shadow(1, 1, 1, 1, 0, 3, row.number.c_str());
      for (size_t k = 0; k < row.cells.size(); k++)
        text_draw_centered_shadow(1, 1, 1, 1, 6 + 6.0f * k, 12 + 6.0f * k, row.cells[k].c_str());
      text_draw_centered_shadow(1, 1, 1, 1, 3, 6, row.total_text.c_str());
    }
  }
  widget_pop_projection();
}

}  // namespace

void series_screen_reset() { series_screen_state = series_screen_state_record{}; }

void series_screen_build(menu_screen_record *list, menu_screen_record *standings) {
  auto button = [](const char *label, float x, float y, float width) {
    menu_item i{};
    i.kind = MENU_ITEM_BUTTON;
    i.label = label;
    i.projection = MENU_PROJ_FRAME;
    i.x = x;
    i.y = y;
    i.width = width;
    return i;
  };
  list->title = "Points Series";
  list->items = {button("Back to Main Menu", 0, -2, 15), button("Prev Page", 0.33f, -4, WIDE)};
  for (int32_t r = 0; r < MENU_PAGE_ROWS; r++) {
    // Rows are built without a label, since the series names depend on the page;
    // series_screen_list_label supplies them by item number.
    menu_item i = button(nullptr, 0.33f, -5.375f - 1.25f * r, WIDE);
    i.index = r;
    list->items.push_back(i);
  }
  list->items.push_back(button("Next Page", 0.33f, -5.375f - 1.25f * (MENU_PAGE_ROWS - 1) - 1.375f, WIDE));
  menu_item enter = button("Enter Next Event", 0, -3.375f, 15);
  enter.kind = MENU_ITEM_GO;
  standings->title = "";
  standings->items = {button("Back to Points Series List", 0, -2, 15), enter,
                      button("Practice Next Event", 0, -4.75f, 15), button("Reset Points", 0, -6.125f, 15)};
}

const char *series_screen_list_label(int32_t item) {
  if (item < 0 || item >= LIST_ITEMS || list_item_hidden(item)) return nullptr;
  static const char *const fixed[] = {"Back to Main Menu", "Prev Page"};
  if (item < 2) return fixed[item];
  if (item == NEXT_PAGE) return "Next Page";
  return row_name(item - 2);
}

// The higher total comes first; on equal totals the lower last_place, meaning the better latest
// rank, comes first. Comparing instead of subtracting avoids overflow.
int32_t menu_compare_standings(const void *a, const void *b) {
  const series_standing *x = static_cast<const series_standing *>(a), *y = static_cast<const series_standing *>(b);
  if (x->total != y->total) return y->total > x->total ? 1 : -1;
  return x->last_place < y->last_place ? -1 : x->last_place > y->last_place ? 1 : 0;
}

std::string series_screen_heading(const series_record *s) {
  if (!s) return "";
  char t[1024];
  // The 900-character limit leaves room in the 1024-byte buffer for the fixed words around the
  // name.
  if (s->completed < s->event_count) snprintf(t, sizeof t, "Next Event: %.900s", s->events[s->completed].name);
  else snprintf(t, sizeof t, "%.900s Final Standings", s->name);
  return t;
}

// Builds one block per group of SERIES_BLOCK_ROUNDS rounds. Every block recounts from the first
// event, so its totals and row order are the standings at the end of that block, not of the whole
// series.
std::vector<series_table_block> series_screen_table(const series_record *s, const char *player_number) {
  std::vector<series_table_block> blocks;
  if (!s || s->robot_count < 0 || s->robot_count >= SERIES_RIDERS) return blocks;
  const int32_t N = s->robot_count;
  for (int32_t b = 0;; b++) {
    series_table_block block;
    block.first_round = SERIES_BLOCK_ROUNDS * b;
    std::vector<series_standing> entries;
    // Riders 0 to N - 1 are the robots and rider N is the player, which is why the guard above
    // needs N to be below SERIES_RIDERS.
    for (int32_t i = 0; i <= N; i++) entries.push_back({i, 0, 0});
    std::vector<round_span> rounds;
    int32_t k = 0, first = 0;
    // With no events the inner loop never runs, so the end must be noted here or the outer loop
    // would not stop.
    bool reached_end = s->event_count == 0;
    for (int32_t ev = 0; ev < s->event_count; ev++) {
      // Noted before any continue or break. When the last event also fills a block, no empty block
      // follows it.
      if (ev == s->event_count - 1) reached_end = true;
      const series_event &e = s->events[ev];
      // An event whose first place earns no overall points does not close a round; it counts as a
      // heat of the round that the next scoring event closes. If event 0 has 0 there and event 1
      // has 25, the first round spans events 0 to 1.
      if (e.overall_points[0] == 0) continue;
      // Rounds of earlier blocks get no column here but still add to the totals below.
      if (k >= block.first_round) {
        block.headers.push_back(format("Rd %d", k + 1));
        rounds.push_back({first, ev});
      }
      // Rounds still to come get a header but add no points.
      if (ev < s->completed)
        for (series_standing &t : entries) {
          // Overwritten round by round, so the tie-break ends up with the rank from the latest
          // completed round counted.
          t.last_place = at(e.ranks, t.rider);
          t.total += at(e.overall_points, t.last_place);
        }
      k++;
      first = ev + 1;
      if (k == block.first_round + SERIES_BLOCK_ROUNDS) break;
    }
    heap_sort(entries.data(), static_cast<int32_t>(entries.size()), sizeof(series_standing), menu_compare_standings);
    for (const series_standing &t : entries) {
      series_table_row row;
      row.rider = t.rider;
      row.total = t.total;
      row.last_place = t.last_place;
      row.player = t.rider == N;
      row.number = row.player ? (player_number ? player_number : "") : format("%d", s->robot_numbers[t.rider]);
      for (const round_span &r : rounds) row.cells.push_back(round_cell(s, r, t.rider));
      row.total_text = format("%d", t.total);
      block.rows.push_back(row);
    }
    blocks.push_back(block);
    if (reached_end) break;
  }
  return blocks;
}

void menu_draw_series_list() { menu_draw_framed(MENU_SERIES_LIST); }

void menu_draw_standings() {
  const series_record *s = series_at(series_selected());
  // The title is set before the frame is drawn, because the selected series can differ from one
  // draw to the next.
  if (menu_screen_record *screen = menu_screen_get(MENU_STANDINGS)) screen->title = s ? s->name : "";
  menu_draw_framed(MENU_STANDINGS);
  if (s) draw_table(s);
}

void menu_key_series_list(uint32_t code) {
  menu_screen_record *screen = menu_screen_get(MENU_SERIES_LIST);
  if (!screen) return;
  int32_t &item = menu_state.item;
  int32_t direction = 1;
  if (code == menu_keys.down) {
    item++;
  } else if (code == menu_keys.up) {
    item--;
    direction = -1;
  }
  // Skips hidden items in the direction of travel. With three series on the only page, down from
  // item 4 runs through 5 to 21, turns round at the hidden item 22 and comes back to 4. It runs
  // for every key, since a page change can hide the button that was just pressed.
  while (list_item_hidden(item)) {
    if (item == NEXT_PAGE) direction = -1;  // from "Next Page" back upwards
    item += direction;
  }
  if (item < 0) item = 0;
  if (item > NEXT_PAGE) item = NEXT_PAGE;
  menu_item &i = screen->items[item];
  if (!pressed(i, code)) return;
  if (item == 0) {
    go_to(MENU_MAIN);
  } else if (item == 1 || item == NEXT_PAGE) {
    int32_t p = series_screen_state.page + (item == 1 ? -1 : 1);
    if (p > pages() - 1) p = pages() - 1;
    if (p < 0) p = 0;
    series_screen_state.page = p;
  } else if (row_name(item - 2)) {
    // On page 2, item 5 is series 2 * 20 + 5 - 2 = 43.
    series_select(series_screen_state.page * MENU_PAGE_ROWS + item - 2);
    go_to(MENU_STANDINGS);
  }
}

void menu_key_standings(uint32_t code) {
  menu_screen_record *screen = menu_screen_get(MENU_STANDINGS);
  if (!screen) return;
  int32_t &item = menu_state.item;
  if (code == menu_keys.down) item++;
  else if (code == menu_keys.up) item--;
  if (item < 0) item = 0;
  if (item > 3) item = 3;
  if (!pressed(screen->items[item], code)) return;
  const int32_t selected = series_selected();
  series_record *s = series_at(selected);
  switch (item) {
    case 0: go_to(MENU_SERIES_LIST); break;
    case 1:
      if (series_active_series() == selected) break;  // already entered: its result is still to come
      main_loop.menu_screen = MENU_NONE;
      // The series becomes active only if the race really started, and is recorded with the event
      // it was started for.
      if (menu_start_series_event() && s) series_set_active(selected, s->completed);
      break;
    case 2:
      main_loop.menu_screen = MENU_NONE;
      // Starts the same race as "Enter Next Event" but does not mark the series active.
      menu_start_series_event();
      break;
    case 3:
      // Points are counted only up to completed, so this alone empties the standings and makes the
      // first event the next one.
      if (s) s->completed = 0;
      break;
  }
}

// Returns 0 and changes nothing when no series is selected or no event is left; otherwise it
// starts the next event and returns 1. It does not touch completed or the active series, which is
// left to the caller.
int menu_start_series_event() {
  series_record *s = series_at(series_selected());
  if (!s || s->completed >= s->event_count || s->completed < 0) return 0;
  const series_event &e = s->events[s->completed];
  const int32_t N = s->robot_count, robots = series_racing_robots(s);
  const bool long_order = robots > SHORT_ORDER_ROBOTS;
  const int32_t *order = long_order ? gate_order_long : gate_order_short;
  const int32_t gates = long_order ? SERIES_GATE_RIDERS : static_cast<int32_t>(sizeof gate_order_short / sizeof(int32_t));
  race_lineup lineup{};
  // With no earlier result to go by, the robots take entries 0 upwards in list order and the human
  // the one after them.
  if (s->completed == 0) {
    for (int32_t i = 0; i < robots; i++) lineup.entries[i] = LINEUP_SERIES_ROBOT + s->robot_numbers[i];
    lineup.entries[robots] = LINEUP_HUMAN;
  } else {
    // The previous event's last finisher takes the first gate of the order.
    const series_event &before = s->events[s->completed - 1];
    auto place = [&](int32_t i) {
      const int32_t p = before.results[i];
      // A result outside 0 to N counts as last place. Left as it is, it would match no p below and
      // the rider would be missing from the lineup.
      return p < 0 || p > N ? N : p;
    };
    int32_t next = 0;
    // With two robots placed 0 and 2 and the human placed 1, the second robot gets gate 6, the
    // human gate 8 and the first robot gate 10. Riders sharing a place go robots first, then the
    // human. The test on next keeps reads inside the chosen order.
    for (int32_t p = N; p >= 0; p--) {
      for (int32_t i = 0; i < robots; i++)
        if (place(i) == p && next < gates) lineup.entries[order[next++]] = LINEUP_SERIES_ROBOT + s->robot_numbers[i];
      if (place(N) == p && next < gates) lineup.entries[order[next++]] = LINEUP_HUMAN;
    }
  }
  // An event track outside the option list leaves the current track choice as it is.
  if (e.track >= 0 && static_cast<size_t>(e.track) < menu_state.track.options.size()) {
    menu_state.track.index = e.track;
    if (const char *folder = menu_track_folder()) {
      race_settings.chosen_track = folder;
      config.track_selected = folder;
    }
  }
  // Any connection is dropped before the local race is set up.
  menu_actions.disconnect();
  // A hostile length cannot overflow the tick count.
  double ticks = static_cast<double>(e.minutes) * 60 * 128;
  // One minute is 7680 ticks, so 10 minutes give 76800. From 279621 minutes on the product exceeds
  // INT32_MAX, and converting such a double to int32_t would be undefined.
  if (ticks > INT32_MAX) ticks = INT32_MAX;
  if (ticks < INT32_MIN) ticks = INT32_MIN;
  menu_actions.race_reset(&lineup, 0, config.record.index, static_cast<int32_t>(ticks), e.laps, s->skill);
  return 1;
}
