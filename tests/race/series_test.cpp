// Points series: loading ".series" files (bad ones are not listed), the
// standings file, recording an event's result and the round ranks.
#include "race/series.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "race/results.h"
#include "race_fixture.h"
#include "series_fixture.h"
#include "support/kv_test.h"

using namespace race_fixture;
using namespace series_fixture;

namespace {

int32_t known_track(const char *name) {
  if (strcmp(name, "rabbithill") == 0) return 0;
  if (strcmp(name, "hillside") == 0) return 1;
  return -1;
}

void write_data(const std::string &name, const std::string &text) {
  ASSERT_TRUE(kv_test_write_file(kv_test_home() + "/" + name, text));
}
std::string standings_file(const std::string &series_file) {
  return kv_test_home() + "/Kestrova/" + series_file + "_standings";
}

const series_record *find_series(const char *name) {
  for (int32_t i = 0; i < series_count(); i++)
    if (strcmp(series_at(i)->name, name) == 0) return series_at(i);
  return nullptr;
}

struct series_scope {
  series_scope() {
    race_services_reset();
    race_services.track_list_find = known_track;
  }
  ~series_scope() { series_free_all(); }
};

const event_text plain_event{"Opener", "rabbithill", 5, 3, {25, 20, 16}, {}};

}  // namespace

TEST(SeriesLoad, GoodFilesAreListedAndBadOnesDropped) {
  series_scope scope;
  write_data("good.series", series_text("\"Summer Cup\"", 2, "Pro", {7, 9},
                                        {plain_event, {"\"The Hill\"", "hillside", 4, 2, {10, 8}, {50, 40, 30}}}));
  write_data("novice.series", series_text("Novice_Cup", 0, "Novice", {}, {plain_event}));
  write_data("notrack.series", series_text("NoTrack", 1, "Expert", {3}, {{"E", "nowhere", 5, 3, {1}, {}}}));
  write_data("toomany.series", series_text("TooMany", 160, "Expert", std::vector<int>(160, 5), {plain_event}));
  write_data("negative.series", series_text("Negative", -1, "Expert", {}, {plain_event}));
  write_data("hugecount.series", "HugeCount\n1 Expert\n4\n2000000000\n");
  write_data("negativecount.series", "NegativeCount\n1 Expert\n4\n-2\n");
  std::string cut = series_text("CutShort", 1, "Amateur", {4}, {plain_event});
  write_data("cutshort.series", cut.substr(0, cut.size() - 30));
  write_data("quote.series", "\"Never closed\n1 Expert\n");
  write_data("notaseries.Series", series_text("WrongCase", 0, "Expert", {}, {plain_event}));
  ASSERT_EQ(series_load_all(), 1);

  EXPECT_EQ(series_count(), 2);
  const series_record *s = find_series("Summer Cup");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->skill, 2);  // "Pro" is not a known word
  EXPECT_EQ(s->robot_count, 2);
  EXPECT_EQ(s->robot_numbers[1], 9);
  ASSERT_EQ(s->event_count, 2);
  EXPECT_STREQ(s->events[0].name, "Opener");
  EXPECT_STREQ(s->events[1].name, "The Hill");
  EXPECT_EQ(s->events[1].track, 1);
  EXPECT_EQ(s->events[1].minutes, 4);
  EXPECT_EQ(s->events[1].laps, 2);
  EXPECT_EQ(s->events[0].points[0], 25);
  EXPECT_EQ(s->events[0].points[40], 0);  // beyond the file's 40
  EXPECT_EQ(s->events[1].overall_points[2], 30);
  EXPECT_EQ(s->completed, 0);
  EXPECT_STREQ(s->standings_path, "@good.series_standings");
  const series_record *n = find_series("Novice_Cup");
  ASSERT_TRUE(n);
  EXPECT_EQ(n->skill, 0);
  // The menu's first page and the selection.
  EXPECT_EQ(series_selected(), 0);
  EXPECT_EQ(series_active_series(), -1);
  EXPECT_STRNE(series_menu_entry(0), "");
  EXPECT_STREQ(series_menu_entry(2), "");
  EXPECT_STREQ(series_menu_entry(25), "");
}

TEST(SeriesLoad, StandingsReadWholeEventsOnly) {
  const struct {
    const char *what;
    const char *standings;
    int32_t completed;
  } cases[] = {
      {"one and a half lines", "2 1 3 \n1 3 \n", 1},
      {"two lines", "2 1 3 \n3 2 1 \n", 2},
      {"numbers without regard to lines", "2 1\n3 3 2 1", 2},
      {"a position out of range", "2 1 3 \n4 1 2 \n", 1},
      {"a position of 0", "0 1 3 \n", 0},
      {"a huge position", "2 1 99999999999 \n", 0},
      {"not a number", "x y z\n", 0},
      {"more lines than events", "2 1 3 \n3 2 1 \n1 2 3 \n1 2 3 \n", 3},
  };
  for (const auto &c : cases) {
    series_scope scope;
    write_data("cup.series", series_text("Cup", 2, "Expert", {5, 6}, {plain_event, plain_event, plain_event}));
    ASSERT_TRUE(kv_test_write_file(standings_file("cup.series"), c.standings));
    series_load_all();
    ASSERT_EQ(series_count(), 1) << c.what;
    const series_record *s = series_at(0);
    EXPECT_EQ(s->completed, c.completed) << c.what;
    if (c.completed >= 1) {
      EXPECT_EQ(s->events[0].results[0], 1) << c.what;
      EXPECT_EQ(s->events[0].results[2], 2) << c.what;
    }
  }
}

TEST(SeriesRanks, TiesGoToTheBetterPositionAndRoundsStartLevel) {
  series_scope scope;
  // Two events per round: the first closes none, the second does.
  write_data("rounds.series",
             series_text("Rounds", 2, "Expert", {5, 6},
                         {{"A", "rabbithill", 5, 3, {10, 6, 0}, {}},
                          {"B", "rabbithill", 5, 3, {10, 6, 0}, {100, 50, 20}},
                          {"C", "rabbithill", 5, 3, {10, 6, 0}, {100, 50, 20}}}));
  // Event A: robot 5 first, the player second, robot 6 last.
  // Event B: robot 6 first, robot 5 second, the player last.
  //   totals after the round: robot 5 16, robot 6 10, player 6.
  // Event C: the player first, robot 6 second, robot 5 last: the round
  //   starts level, so the player leads.
  ASSERT_TRUE(kv_test_write_file(standings_file("rounds.series"), "1 3 2 \n2 1 3 \n3 2 1 \n"));
  series_load_all();
  const series_record *s = series_at(0);
  ASSERT_EQ(s->completed, 3);
  EXPECT_EQ(s->events[0].ranks[0], 0);  // no round closed: all 0
  EXPECT_EQ(s->events[0].ranks[2], 0);
  EXPECT_EQ(s->events[1].ranks[0], 0);
  EXPECT_EQ(s->events[1].ranks[1], 1);
  EXPECT_EQ(s->events[1].ranks[2], 2);
  EXPECT_EQ(s->events[2].ranks[2], 0);
  EXPECT_EQ(s->events[2].ranks[1], 1);
  EXPECT_EQ(s->events[2].ranks[0], 2);

  // Equal totals in a round of one event: the better position in it wins.
  series_free_all();
  write_data("rounds.series", series_text("Tie", 1, "Expert", {5},
                                          {{"A", "rabbithill", 5, 3, {10, 10}, {100, 50}}}));
  ASSERT_TRUE(kv_test_write_file(standings_file("rounds.series"), "2 1 \n"));
  series_load_all();
  s = series_at(0);
  EXPECT_EQ(s->events[0].ranks[1], 0);  // the player was first
  EXPECT_EQ(s->events[0].ranks[0], 1);
}

TEST(SeriesRecord, AFinishedEventWritesTheStandings) {
  series_scope scope;
  race_scope riders;
  three_gate_track();
  fresh_race(1);
  race_services.track_list_find = known_track;
  write_data("cup.series", series_text("Cup", 2, "Expert", {5, 6}, {plain_event, plain_event}));
  series_load_all();
  series_set_active(0, 0);
  rider *player = riders.add(0, "1"), *a = riders.add(1, "5"), *b = riders.add(2, "6");
  race_slot_kind[1] = race_slot_kind[2] = RACE_KIND_ROBOT;
  set_passes(a, {100, 200, 300, 400});
  set_passes(player, {110, 210, 310, 410});
  set_passes(b, {120, 220, 320, 420});
  results_update();
  ASSERT_EQ(race_state.results_final, 1);
  EXPECT_EQ(kv_test_read_file(standings_file("cup.series")), "1 3 2 \n");
  EXPECT_EQ(series_at(0)->completed, 1);
  EXPECT_EQ(series_active_series(), -1);
  // Only the first call after the start does anything.
  series_record_event();
  EXPECT_EQ(series_at(0)->completed, 1);
  // An event index that is not the next one is not recorded.
  series_set_active(0, 0);
  series_record_event();
  EXPECT_EQ(series_at(0)->completed, 1);
  EXPECT_EQ(series_active_series(), -1);
  // A series index out of range is cleared.
  series_set_active(7, 1);
  series_record_event();
  EXPECT_EQ(series_active_series(), -1);
}

TEST(SeriesRecord, APlayerWhoQuitIsLastAndTheRobotsKeepTheirRunningOrder) {
  series_scope scope;
  race_scope riders;
  three_gate_track();
  fresh_race(3);
  race_services.track_list_find = known_track;
  write_data("cup.series", series_text("Cup", 2, "Expert", {5, 6}, {plain_event}));
  series_load_all();
  rider *player = riders.add(0, "1"), *a = riders.add(1, "5"), *b = riders.add(2, "6");
  race_slot_kind[1] = race_slot_kind[2] = RACE_KIND_ROBOT;
  set_passes(player, {100, 200, 300, 400});  // leading, but not finished
  set_passes(b, {110, 210});
  set_passes(a, {120});
  results_update();
  ASSERT_EQ(race_state.results_final, 0);
  series_set_active(0, 0);
  series_record_event();  // the race is left before the end
  EXPECT_EQ(kv_test_read_file(standings_file("cup.series")), "2 1 3 \n");
  // The standings are read back by the next run.
  series_free_all();
  series_load_all();
  EXPECT_EQ(series_at(0)->completed, 1);
  EXPECT_EQ(series_at(0)->events[0].results[2], 2);
  // Recording beyond the last event does nothing.
  series_set_active(0, 1);
  series_record_event();
  EXPECT_EQ(series_at(0)->completed, 1);
}
