// The points series screens headless: the standings table's cell strings
// for rounds of one to four heats, sorting, the second block from round 9,
// the list's paging and hidden items, the buttons, the start-gate lineups
// (the short and long gate orders, and a series with more robots than the
// gates hold), and a whole three-event series against robots on the
// default track with the standings screen read after the third event.
// KV_LONG_TEST: three short races on the default track in the sanitizer build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "app/config.h"
#include "app/main_loop.h"
#include "app/menu.h"
#include "app/menu_keys.h"
#include "app/series_screen.h"
#include "app/setup.h"
#include "app/track_list.h"
#include "core/heap_sort.h"
#include "core/message_log.h"
#include "core/vfs.h"
#include "core/xmalloc.h"
#include "race/autopilot.h"
#include "race/race_services.h"
#include "race/race_state.h"
#include "race/series.h"
#include "race/rabbithill_fixture.h"
#include "race/series_fixture.h"
#include "support/kv_test.h"

namespace {

using namespace series_fixture;

const menu_key_codes KEYS = {0x1148, 0x1150, 0x114b, 0x114d, 0x101c, 0x111c,
                             0x1001, 0x1045, 0x2000, 0x2002, 0x1149, 0x1151};
const uint32_t UP = KEYS.up, DOWN = KEYS.down, ENTER = KEYS.enter;

// ---- Series built in memory for the table ----

struct event_spec {
  bool closes;                  // the event closes a round
  std::vector<int32_t> places;  // finishing place (0-based) per rider index
};

// A series of robots numbered 7, 9 (and more) and the player, points by
// place 10, 5, 1 and round points 25, 20, 16, ...
struct memory_series {
  series_record s{};
  explicit memory_series(int32_t robots, const std::vector<event_spec> &events, int32_t completed) {
    s.name = "Memory Cup";
    s.robot_count = robots;
    for (int32_t i = 0; i < robots; i++) s.robot_numbers[i] = 7 + 2 * i;
    s.event_count = static_cast<int32_t>(events.size());
    s.events = static_cast<series_event *>(xcalloc(events.size() + 1, sizeof(series_event)));
    const int32_t points[] = {10, 5, 1}, round_points[] = {25, 20, 16, 13, 11, 10};
    for (size_t k = 0; k < events.size(); k++) {
      series_event &e = s.events[k];
      char name[32];
      snprintf(name, sizeof name, "Event %zu", k + 1);
      e.name = strdup(name);
      for (int32_t p = 0; p < 3; p++) e.points[p] = points[p];
      if (events[k].closes)
        for (int32_t p = 0; p < 6; p++) e.overall_points[p] = round_points[p];
      for (int32_t i = 0; i <= robots; i++) e.results[i] = events[k].places[i];
    }
    s.completed = completed;
    series_compute_ranks(&s);
  }
  ~memory_series() {
    for (int32_t k = 0; k < s.event_count; k++) free(const_cast<char *>(s.events[k].name));
    free(s.events);
  }
};

// Robots 7 and 9 (indexes 0, 1) and the player (index 2). Round 1: one
// event; round 2: two heats; round 3: three heats; round 4: four heats.
std::vector<event_spec> mixed_rounds() {
  return {
      {true, {0, 1, 2}},                                         // round 1
      {false, {1, 2, 0}}, {true, {2, 1, 0}},                     // round 2
      {false, {1, 0, 2}}, {false, {1, 0, 2}}, {true, {1, 0, 2}},  // round 3
      {false, {0, 1, 2}}, {false, {0, 1, 2}}, {false, {0, 1, 2}}, {true, {0, 1, 2}},  // round 4
  };
}

const series_table_row *row_of(const series_table_block &b, int32_t rider) {
  for (const series_table_row &r : b.rows)
    if (r.rider == rider) return &r;
  return nullptr;
}

TEST(SeriesTable, CellStringsForRoundsOfOneToFourHeats) {
  const struct {
    int32_t completed, rider, round;
    const char *cell;
  } cases[] = {
      {0, 0, 0, "-"},           {1, 0, 0, "25 (1)"},        {1, 1, 0, "20 (2)"},       {1, 2, 0, "16 (3)"},
      // Round 2, two heats: after the first heat the first place only.
      {1, 2, 1, "-"},           {2, 2, 1, "- (1-)"},        {2, 0, 1, "- (2-)"},       {2, 1, 1, "- (3-)"},
      // After both: the player won both (25); robots 7 and 9 tie on
      // points, 9 has the better place in the closing heat.
      {3, 2, 1, "25 (1-1)"},    {3, 1, 1, "20 (3-2)"},      {3, 0, 1, "16 (2-3)"},
      // Round 3, three heats: nothing until the third.
      {4, 1, 2, "-"},           {5, 1, 2, "-"},             {6, 1, 2, "25 (1-1-1)"},   {6, 0, 2, "20 (2-2-2)"},
      {6, 2, 2, "16 (3-3-3)"},
      // Round 4, four heats: shown like a round of one.
      {9, 0, 3, "-"},           {10, 0, 3, "25 (1)"},       {10, 2, 3, "16 (3)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "completed " << c.completed << " rider " << c.rider << " round " << c.round);
    memory_series m(2, mixed_rounds(), c.completed);
    std::vector<series_table_block> blocks = series_screen_table(&m.s, "42");
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].headers, (std::vector<std::string>{"Rd 1", "Rd 2", "Rd 3", "Rd 4"}));
    const series_table_row *r = row_of(blocks[0], c.rider);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->cells.size(), 4u);
    EXPECT_EQ(r->cells[c.round], c.cell);
  }
}

TEST(SeriesTable, TotalsCountClosedRoundsAndSortByTotalThenLastPlace) {
  // After the first heat of round 2 the totals are round 1's alone.
  {
    memory_series m(2, mixed_rounds(), 2);
    const series_table_block b = series_screen_table(&m.s, "42")[0];
    ASSERT_EQ(b.rows.size(), 3u);
    EXPECT_EQ(b.rows[0].number, "7");
    EXPECT_EQ(b.rows[0].total_text, "25");
    EXPECT_EQ(b.rows[1].number, "9");
    EXPECT_EQ(b.rows[2].number, "42");  // the player's "Number" setting
    EXPECT_TRUE(b.rows[2].player);
    EXPECT_EQ(b.rows[2].total_text, "16");
  }
  // All done: 7 has 25+16+20+25, 9 has 20+20+25+20, the player 16+25+16+16.
  {
    memory_series m(2, mixed_rounds(), 10);
    const series_table_block b = series_screen_table(&m.s, "42")[0];
    std::vector<std::string> order, totals;
    for (const series_table_row &r : b.rows) {
      order.push_back(r.number);
      totals.push_back(r.total_text);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"7", "9", "42"}));
    EXPECT_EQ(totals, (std::vector<std::string>{"86", "85", "73"}));
  }
  // Equal totals: the better place in the latest completed round first.
  // Robot 7 wins round 1, robot 9 round 2: both 45; 9 ranks first.
  {
    memory_series m(2, {{true, {0, 1, 2}}, {true, {1, 0, 2}}, {true, {0, 1, 2}}}, 2);
    const series_table_block b = series_screen_table(&m.s, "")[0];
    EXPECT_EQ(b.rows[0].number, "9");
    EXPECT_EQ(b.rows[0].total_text, "45");
    EXPECT_EQ(b.rows[1].number, "7");
    EXPECT_EQ(b.rows[1].total_text, "45");
    EXPECT_EQ(b.rows[0].cells[2], "-");
  }
  // The comparator itself, as heap_sort sees it.
  const struct {
    series_standing a, b;
    int sign;
  } pairs[] = {{{0, 50, 3}, {1, 40, 0}, -1}, {{0, 40, 0}, {1, 50, 3}, 1}, {{0, 45, 1}, {1, 45, 0}, 1},
               {{0, 45, 0}, {1, 45, 2}, -1}, {{0, 45, 2}, {1, 45, 2}, 0}};
  for (const auto &p : pairs) {
    const int32_t r = menu_compare_standings(&p.a, &p.b);
    EXPECT_EQ((r > 0) - (r < 0), p.sign);
  }
}

TEST(SeriesTable, NineRoundsMakeASecondBlock) {
  // Nine single-event rounds, robot 7 always first: block 1 holds round 9
  // and its totals count all nine rounds.
  std::vector<event_spec> nine(9, event_spec{true, {0, 1, 2}});
  memory_series m(2, nine, 9);
  std::vector<series_table_block> blocks = series_screen_table(&m.s, "42");
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].headers.size(), 8u);
  EXPECT_EQ(blocks[0].headers[7], "Rd 8");
  EXPECT_EQ(blocks[0].rows[0].total_text, "200");  // 8 x 25
  EXPECT_EQ(blocks[1].first_round, 8);
  EXPECT_EQ(blocks[1].headers, std::vector<std::string>{"Rd 9"});
  ASSERT_EQ(blocks[1].rows.size(), 3u);
  EXPECT_EQ(blocks[1].rows[0].number, "7");
  EXPECT_EQ(blocks[1].rows[0].cells, std::vector<std::string>{"25 (1)"});
  EXPECT_EQ(blocks[1].rows[0].total_text, "225");
  EXPECT_EQ(blocks[1].rows[2].total_text, "144");  // the player: 9 x 16
  // Eight rounds fit one block.
  memory_series eight(2, std::vector<event_spec>(8, event_spec{true, {0, 1, 2}}), 8);
  EXPECT_EQ(series_screen_table(&eight.s, "42").size(), 1u);
}

TEST(SeriesTable, HeadingNamesTheNextEventOrTheFinalStandings) {
  memory_series m(2, mixed_rounds(), 3);
  EXPECT_EQ(series_screen_heading(&m.s), "Next Event: Event 4");
  m.s.completed = 10;
  EXPECT_EQ(series_screen_heading(&m.s), "Memory Cup Final Standings");
}

// ---- Series loaded from files, with the menus ----

// A series file: robots numbered first_number, first_number + 1, ...;
// `events` single-event rounds on rabbithill of 3 minutes and 2 laps.
std::string series_file(const std::string &name, int robots, int first_number, int events,
                        const std::string &skill = "Amateur") {
  std::vector<int> numbered;
  for (int r = 0; r < robots; r++) numbered.push_back(first_number + r);
  std::vector<event_text> rounds;
  for (int e = 0; e < events; e++)
    rounds.push_back({"\"Race " + std::to_string(e + 1) + "\"", "rabbithill", 3, 2, {25, 22, 20, 18, 16},
                      {25, 22, 20, 18, 16}});
  return series_text("\"" + name + "\"", robots, skill, numbered, rounds);
}

struct race_call {
  race_lineup lineup;
  int playback, record;
  int32_t ticks, laps, skill;
};
std::vector<race_call> races;

class SeriesMenus : public ::testing::Test {
 protected:
  void load(const std::vector<std::pair<std::string, std::string>> &files) {
    for (const auto &f : files) ASSERT_TRUE(kv_test_write_file(kv_test_home() + "/" + f.first, f.second));
    vfs_startup("0000000000000000000000000000000000000000");
    track_list_set({{"dunes", "Dunes"}, {"rabbithill", "Rabbit Hill"}});
    race_services_reset();
    race_services.track_list_find = track_list_find;
    ASSERT_EQ(series_load_all(), 1);
    config_reset();
    setup_reset();
    menu_reset();
    menu_keys_set(KEYS);
    races.clear();
    menu_actions.race_reset = [](const race_lineup *l, int playback, int record, int32_t ticks, int32_t laps,
                                 int32_t skill) {
      races.push_back({l ? *l : race_lineup{}, playback, record, ticks, laps, skill});
    };
    menu_actions.disconnect = [] {};
    main_loop.menu_screen = MENU_SERIES_LIST;
    main_loop.menu_changed = 0;
    menu_state.item = 0;
    widget_pointer = {-100, -100};
  }
  void TearDown() override { series_free_all(); }
  void keys(std::initializer_list<uint32_t> codes) {
    for (uint32_t c : codes) menu_key(c);
  }
  // Opens the standings of series k and presses item `item`.
  void press_standings(int32_t k, int32_t item) {
    series_select(k);
    main_loop.menu_screen = MENU_STANDINGS;
    menu_state.item = item;
    menu_key(ENTER);
  }
  series_record *named(const char *name) {
    for (int32_t i = 0; i < series_count(); i++)
      if (strcmp(series_at(i)->name, name) == 0) return series_at(i);
    return nullptr;
  }
  int32_t index_of(const char *name) {
    for (int32_t i = 0; i < series_count(); i++)
      if (strcmp(series_at(i)->name, name) == 0) return i;
    return -1;
  }
};

std::vector<std::string> list_labels() {
  std::vector<std::string> out;
  const menu_screen_record *s = menu_screen_get(MENU_SERIES_LIST);
  for (const menu_item &i : s->items) {
    const char *l = menu_item_label(s, i);
    out.push_back(l ? l : "(hidden)");
  }
  return out;
}

TEST_F(SeriesMenus, OneSeriesShowsOneRowAndNoPaging) {
  load({{"one.series", series_file("Solo Cup", 2, 20, 2)}});
  const menu_screen_record *s = menu_screen_get(MENU_SERIES_LIST);
  ASSERT_TRUE(s);
  EXPECT_STREQ(s->title, "Points Series");
  ASSERT_EQ(s->items.size(), 23u);
  std::vector<std::string> labels = list_labels();
  EXPECT_EQ(labels[0], "Back to Main Menu");
  EXPECT_EQ(labels[1], "(hidden)");
  EXPECT_EQ(labels[2], "Solo Cup");
  for (int k = 3; k < 23; k++) EXPECT_EQ(labels[k], "(hidden)") << k;
  // The hidden items have no rectangle for the pointer.
  menu_layout(MENU_SERIES_LIST, 640, 480);
  EXPECT_EQ(s->items[1].rect.x0, -1);
  EXPECT_EQ(s->items[22].rect.x0, -1);
  EXPECT_GT(s->items[2].rect.x1, s->items[2].rect.x0);
  // The selection passes over hidden items: down from 0 lands on the row,
  // down again turns back from the hidden "Next Page" to it, up goes home.
  keys({DOWN});
  EXPECT_EQ(menu_state.item, 2);
  keys({DOWN});
  EXPECT_EQ(menu_state.item, 2);
  keys({UP});
  EXPECT_EQ(menu_state.item, 0);
  keys({UP});
  EXPECT_EQ(menu_state.item, 0);
  // The row opens its standings; "Back to Points Series List" returns.
  keys({DOWN, ENTER});
  EXPECT_EQ(main_loop.menu_screen, MENU_STANDINGS);
  EXPECT_EQ(series_selected(), 0);
  EXPECT_EQ(menu_state.item, 0);
  keys({ENTER});
  EXPECT_EQ(main_loop.menu_screen, MENU_SERIES_LIST);
  keys({ENTER});
  EXPECT_EQ(main_loop.menu_screen, MENU_MAIN);
}

TEST_F(SeriesMenus, TwentyOneSeriesPageAndTheRowsSelectByPage) {
  std::vector<std::pair<std::string, std::string>> files;
  for (int k = 0; k < 21; k++) {
    char name[32];
    snprintf(name, sizeof name, "s%02d.series", k);
    files.push_back({name, series_file(std::string("Cup ") + name, 1, 20, 1)});
  }
  load(files);
  ASSERT_EQ(series_count(), 21);
  std::vector<std::string> labels = list_labels();
  EXPECT_EQ(labels[1], "(hidden)");
  EXPECT_EQ(labels[21], series_at(19)->name);
  EXPECT_EQ(labels[22], "Next Page");
  // Down past the last row reaches "Next Page"; it turns to page 1.
  for (int k = 0; k < 21; k++) keys({DOWN});
  EXPECT_EQ(menu_state.item, 22);
  keys({ENTER});
  EXPECT_EQ(series_screen_state.page, 1);
  labels = list_labels();
  EXPECT_EQ(labels[1], "Prev Page");
  EXPECT_EQ(labels[2], series_at(20)->name);
  EXPECT_EQ(labels[3], "(hidden)");
  EXPECT_EQ(labels[22], "(hidden)");
  // On the hidden "Next Page" now: any key moves the selection up to the row.
  keys({ENTER});
  EXPECT_EQ(main_loop.menu_screen, MENU_STANDINGS);
  EXPECT_EQ(series_selected(), 20);
  // Back on the list, "Prev Page" returns to page 0 (and stays there).
  main_loop.menu_screen = MENU_SERIES_LIST;
  menu_state.item = 1;
  keys({ENTER});
  EXPECT_EQ(series_screen_state.page, 0);
}

TEST_F(SeriesMenus, FirstEventLineupAndTheNextOneByThePreviousResult) {
  load({{"short.series", series_file("Short Cup", 3, 20, 3)}});
  series_record *s = named("Short Cup");
  ASSERT_TRUE(s);
  config.record.index = 1;
  press_standings(0, 1);  // "Enter Next Event"
  EXPECT_EQ(main_loop.menu_screen, MENU_NONE);
  ASSERT_EQ(races.size(), 1u);
  const race_call &first = races[0];
  // Gates 1 to 3 the robots in order, gate 4 the player.
  EXPECT_EQ(first.lineup.entries[0], 1020);
  EXPECT_EQ(first.lineup.entries[1], 1021);
  EXPECT_EQ(first.lineup.entries[2], 1022);
  EXPECT_EQ(first.lineup.entries[3], LINEUP_HUMAN);
  for (int32_t g = 4; g < RACE_SLOTS; g++) EXPECT_EQ(first.lineup.entries[g], 0) << g;
  EXPECT_EQ(first.ticks, 3 * 60 * 128);
  EXPECT_EQ(first.laps, 2);
  EXPECT_EQ(first.skill, 1);
  EXPECT_EQ(first.record, 1);
  EXPECT_EQ(first.playback, 0);
  EXPECT_EQ(menu_state.track.index, 1);  // the event's track became the Track choice's option
  EXPECT_EQ(race_settings.chosen_track, std::string("rabbithill"));
  EXPECT_EQ(series_active_series(), 0);
  EXPECT_EQ(series_active_event(), 0);
  // While entered, "Enter Next Event" does nothing.
  press_standings(0, 1);
  EXPECT_EQ(races.size(), 1u);
  EXPECT_EQ(main_loop.menu_screen, MENU_STANDINGS);
  // The event's result: robot 21 first, the player second, 22, then 20 last.
  series_set_active(-1, -1);
  s->events[0].results[0] = 3;
  s->events[0].results[1] = 0;
  s->events[0].results[2] = 2;
  s->events[0].results[3] = 1;
  s->completed = 1;
  press_standings(0, 2);  // "Practice Next Event": started, not entered
  ASSERT_EQ(races.size(), 2u);
  EXPECT_EQ(series_active_series(), -1);
  const race_lineup &next = races[1].lineup;
  // The last finisher on gate 7, then every second gate.
  EXPECT_EQ(next.entries[6], 1020);
  EXPECT_EQ(next.entries[8], 1022);
  EXPECT_EQ(next.entries[10], LINEUP_HUMAN);
  EXPECT_EQ(next.entries[12], 1021);
  int32_t used = 0;
  for (int32_t g = 0; g < RACE_SLOTS; g++) used += next.entries[g] != 0;
  EXPECT_EQ(used, 4);
  // "Reset Points": the next event is the first again, in robot order.
  press_standings(0, 3);
  EXPECT_EQ(s->completed, 0);
  EXPECT_EQ(races.size(), 2u);
  press_standings(0, 2);
  ASSERT_EQ(races.size(), 3u);
  EXPECT_EQ(races[2].lineup.entries[0], 1020);
  EXPECT_EQ(races[2].lineup.entries[3], LINEUP_HUMAN);
}

TEST_F(SeriesMenus, LongGateOrderFromTheMiddleOutwards) {
  load({{"long.series", series_file("Long Cup", 20, 30, 2)}});
  series_record *s = named("Long Cup");
  ASSERT_TRUE(s);
  // Robot i finished in place i, the player last (20).
  for (int32_t i = 0; i <= 20; i++) s->events[0].results[i] = i;
  s->completed = 1;
  press_standings(0, 2);
  ASSERT_EQ(races.size(), 1u);
  const race_lineup &l = races[0].lineup;
  EXPECT_EQ(l.entries[10], LINEUP_HUMAN);  // the last finisher in the middle
  EXPECT_EQ(l.entries[9], 30 + 1000 + 19);
  EXPECT_EQ(l.entries[11], 30 + 1000 + 18);
  EXPECT_EQ(l.entries[0], 30 + 1000 + 1);  // 20th of the order
  EXPECT_EQ(l.entries[20], 30 + 1000 + 0);  // the winner on the 21st
}

TEST_F(SeriesMenus, MoreRobotsThanGatesAreBoundedWithOneWarning) {
  load({{"crowd.series", series_file("Crowd Cup", 159, 1, 2)}});
  series_record *s = named("Crowd Cup");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->robot_count, 159);  // the file and its standings keep every robot
  int32_t warnings = 0;
  for (int32_t k = 1; k <= 20; k++)
    warnings += strstr(msg_line_back(k), "crowd.series has 159 robots; only the first 39 race") != nullptr;
  EXPECT_EQ(warnings, 1);
  // The first event: robots 1 to 39 on gates 1 to 39, the player on 40.
  press_standings(0, 1);
  ASSERT_EQ(races.size(), 1u);
  for (int32_t g = 0; g < 39; g++) EXPECT_EQ(races[0].lineup.entries[g], 1000 + 1 + g) << g;
  EXPECT_EQ(races[0].lineup.entries[39], LINEUP_HUMAN);
  for (int32_t g = 40; g < RACE_SLOTS; g++) EXPECT_EQ(races[0].lineup.entries[g], 0) << g;
  // The next event, robot i finished in place i and the player last: 40
  // riders on the 40 gates of the order, each once, none beyond.
  series_set_active(-1, -1);
  for (int32_t i = 0; i <= 159; i++) s->events[0].results[i] = i;
  s->completed = 1;
  press_standings(0, 2);
  ASSERT_EQ(races.size(), 2u);
  const race_lineup &l = races[1].lineup;
  std::vector<int32_t> seen;
  for (int32_t g = 0; g < 40; g++) {
    EXPECT_NE(l.entries[g], 0) << g;
    seen.push_back(l.entries[g]);
  }
  for (int32_t g = 40; g < RACE_SLOTS; g++) EXPECT_EQ(l.entries[g], 0) << g;
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
  EXPECT_EQ(l.entries[10], LINEUP_HUMAN);  // the player, last, on the first gate of the order
  EXPECT_EQ(l.entries[9], 1000 + 39);      // the worst of the racing robots next
  EXPECT_EQ(l.entries[39], 1000 + 1);      // the winner on the last
}

TEST_F(SeriesMenus, AFinishedSeriesStartsNothing) {
  load({{"done.series", series_file("Done Cup", 2, 20, 1)}});
  series_record *s = named("Done Cup");
  ASSERT_TRUE(s);
  s->completed = 1;
  EXPECT_EQ(series_screen_heading(s), "Done Cup Final Standings");
  for (int32_t item : {1, 2}) {
    press_standings(0, item);
    EXPECT_EQ(main_loop.menu_screen, MENU_NONE) << item;
  }
  EXPECT_TRUE(races.empty());
  EXPECT_EQ(series_active_series(), -1);
  EXPECT_EQ(menu_start_series_event(), 0);
}

TEST_F(SeriesMenus, StandingsItemsAndTitle) {
  load({{"one.series", series_file("Solo Cup", 2, 20, 2)}});
  const menu_screen_record *s = menu_screen_get(MENU_STANDINGS);
  ASSERT_TRUE(s);
  ASSERT_EQ(s->items.size(), 4u);
  EXPECT_STREQ(s->items[0].label, "Back to Points Series List");
  EXPECT_STREQ(s->items[1].label, "Enter Next Event");
  EXPECT_EQ(s->items[1].kind, MENU_ITEM_GO);
  EXPECT_STREQ(s->items[2].label, "Practice Next Event");
  EXPECT_STREQ(s->items[3].label, "Reset Points");
  // Clamped navigation over the four items.
  main_loop.menu_screen = MENU_STANDINGS;
  menu_state.item = 0;
  for (int k = 0; k < 6; k++) menu_key(DOWN);
  EXPECT_EQ(menu_state.item, 3);
  for (int k = 0; k < 6; k++) menu_key(UP);
  EXPECT_EQ(menu_state.item, 0);
}

// ---- A whole series against robots on the default track ----

using namespace rabbithill_fixture;

// Runs the race until its result is final (every rider classified), the
// player ridden by the test controller; false after 200 s of racing.
bool ride_to_the_finish() {
  rider *player = nullptr;
  for (int32_t s = 0; s < RACE_SLOTS; s++)
    if (race_slots[s] && race_slot_kind[s] == RACE_KIND_LOCAL) player = race_slots[s];
  if (!player) return false;
  controller_reset();
  controller_setup(player);
  const int32_t limit = race_state.drop_tick + 128 * 200;
  while (race_state.tick < limit && !race_state.results_final) {
    follow_gates(player);
    race_tick();
  }
  return race_state.results_final != 0;
}

// Places (1-based) per rider of each event, from the standings file.
std::vector<std::vector<int>> standings_rows(const std::string &text, int riders) {
  std::vector<std::vector<int>> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::vector<int> row;
    int v;
    while (l >> v) row.push_back(v);
    EXPECT_EQ(static_cast<int>(row.size()), riders) << line;
    rows.push_back(row);
  }
  return rows;
}

TEST(SeriesRace, ThreeEventsAgainstRobotsAndTheStandingsAfterwards) {
  race_on_rabbithill scope;
  autopilot_install();
  // Two robots and the player, three one-lap events, each its own round.
  std::string t = "\"Rabbit Triple\"\n2 Novice\n20 21\n3\n";
  for (int e = 0; e < 3; e++)
    t += "\"Heat " + std::to_string(e + 1) + "\" rabbithill 0 1\n" + numbers({10, 6, 3}) + numbers({25, 20, 16});
  ASSERT_TRUE(kv_test_write_file(kv_test_home() + "/Kestrova/triple.series", t));
  track_list_set({{"rabbithill", "Rabbit Hill"}});
  race_services.track_list_find = track_list_find;
  ASSERT_EQ(series_load_all(), 1);
  ASSERT_EQ(series_count(), 1);
  config_reset();
  setup_reset();
  setup.number.text = "5";
  menu_reset();
  menu_keys_set(KEYS);
  menu_actions.disconnect = [] {};
  race_state.tick = 0;
  series_record *s = series_at(0);
  for (int32_t event = 0; event < 3; event++) {
    SCOPED_TRACE(event);
    series_select(0);
    main_loop.menu_screen = MENU_STANDINGS;
    menu_state.item = 1;
    menu_key(ENTER);  // "Enter Next Event"
    ASSERT_EQ(main_loop.menu_screen, MENU_NONE);
    ASSERT_EQ(series_active_series(), 0);
    ASSERT_EQ(series_active_event(), event);
    int32_t riders = 0;
    for (int32_t slot = 0; slot < RACE_SLOTS; slot++) riders += race_slots[slot] != nullptr;
    EXPECT_EQ(riders, 3);
    // The first event in robot order on gates 1 to 3; later ones by the
    // previous result, its last finisher on gate 7 and its winner on 11.
    const char *robot_number[] = {"20", "21"};
    auto on_gate = [&](int32_t rider_index) -> std::string {
      return rider_index == 2 ? "player" : robot_number[rider_index];
    };
    auto at_slot = [](int32_t slot) -> std::string {
      if (!race_slots[slot]) return "empty";
      return race_slot_kind[slot] == RACE_KIND_LOCAL ? "player" : rider_get_number(race_slots[slot]);
    };
    if (event == 0) {
      EXPECT_EQ(at_slot(0), "20");
      EXPECT_EQ(at_slot(1), "21");
      EXPECT_EQ(at_slot(2), "player");
    } else {
      for (int32_t i = 0; i < 3; i++) {
        const int32_t place = s->events[event - 1].results[i];
        EXPECT_EQ(at_slot(6 + 2 * (2 - place)), on_gate(i)) << "place " << place;
      }
    }
    ASSERT_TRUE(ride_to_the_finish()) << "tick " << race_state.tick;
    // The result was recorded as the race was classified.
    EXPECT_EQ(s->completed, event + 1);
    EXPECT_EQ(series_active_series(), -1);
  }
  bool ok = false;
  const std::string file = kv_test_read_file(kv_test_home() + "/Kestrova/triple.series_standings", &ok);
  ASSERT_TRUE(ok);
  std::vector<std::vector<int>> rows = standings_rows(file, 3);
  ASSERT_EQ(rows.size(), 3u);
  // Each event's places are 1, 2, 3 in some order.
  for (const std::vector<int> &r : rows) {
    std::vector<int> sorted = r;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{1, 2, 3}));
  }
  // The standings screen's strings from the file: every round is one event
  // with falling points, so a rider's round place is its finishing place.
  EXPECT_EQ(series_screen_heading(s), "Rabbit Triple Final Standings");
  std::vector<series_table_block> blocks = series_screen_table(s, setup.number.text.c_str());
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].headers, (std::vector<std::string>{"Rd 1", "Rd 2", "Rd 3"}));
  const int round_points[] = {25, 20, 16};
  struct expected_row {
    int total, last;
    std::string number;
    std::vector<std::string> cells;
  };
  std::vector<expected_row> expected;
  const char *numbers_of[] = {"20", "21", "5"};
  for (int i = 0; i < 3; i++) {
    expected_row e{0, 0, numbers_of[i], {}};
    for (int k = 0; k < 3; k++) {
      const int place = rows[k][i];
      e.total += round_points[place - 1];
      e.last = place - 1;
      e.cells.push_back(std::to_string(round_points[place - 1]) + " (" + std::to_string(place) + ")");
    }
    expected.push_back(e);
  }
  std::stable_sort(expected.begin(), expected.end(), [](const expected_row &a, const expected_row &b) {
    return a.total != b.total ? a.total > b.total : a.last < b.last;
  });
  ASSERT_EQ(blocks[0].rows.size(), 3u);
  for (int n = 0; n < 3; n++) {
    SCOPED_TRACE(n);
    const series_table_row &r = blocks[0].rows[n];
    EXPECT_EQ(r.number, expected[n].number);
    EXPECT_EQ(r.cells, expected[n].cells);
    EXPECT_EQ(r.total_text, std::to_string(expected[n].total));
    std::printf("%s: %s %s %s = %s\n", r.number.c_str(), r.cells[0].c_str(), r.cells[1].c_str(), r.cells[2].c_str(),
                r.total_text.c_str());
  }
  // A fourth press starts nothing: the series is over.
  main_loop.menu_screen = MENU_STANDINGS;
  menu_state.item = 1;
  menu_key(ENTER);
  EXPECT_EQ(series_active_series(), -1);
  EXPECT_EQ(s->completed, 3);
}

}  // namespace
