// The HUD's figures and texts as plain functions: durations, the race
// length, the clock before and after the gate drop, the frame rate with no
// frame timed, and the running order's lookups at its ends.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "race/race_state.h"
#include "render/hud.h"

namespace {

std::string lap_text(double s) {
  char buf[32];
  hud_lap_time_text(buf, sizeof buf, s);
  return buf;
}

TEST(HudText, Durations) {
  struct {
    double seconds;
    const char *text;
  } cases[] = {{0, "0:00.000"},       {61.5, "1:01.500"},  {59.9999, "0:59.999"}, {-0.5, "0:00.000"},
               {-61.25, "0:00.000"}, {NAN, "0:00.000"},   {1e30, "99999:00.000"}, {3600, "60:00.000"}};
  for (const auto &c : cases) EXPECT_EQ(lap_text(c.seconds), c.text) << c.seconds;
  EXPECT_EQ(hud_time_split(12.345).tenths, 3);
}

TEST(HudText, RaceLengthAndClock) {
  race_state = race_state_record{};
  struct {
    int32_t ticks, laps;
    const char *text;
  } lengths[] = {{0, 5, "5 laps"}, {128 * 60 * 20, 0, "20 minutes"}, {128 * 60 * 15, 2, "15 minutes + 2 laps"},
                 {128 * 89, 0, "1 minutes"}, {128 * 90, 0, "2 minutes"}};
  char buf[64];
  for (const auto &l : lengths) {
    race_state.race_ticks = l.ticks;
    race_state.laps = l.laps;
    hud_race_length_text(buf, sizeof buf);
    EXPECT_STREQ(buf, l.text);
  }
  hud_clock_text(buf, sizeof buf, 100, 640);  // before the gate drop
  EXPECT_STREQ(buf, "Time - 0:00.0 ");
  hud_clock_text(buf, sizeof buf, 640 + 128 * 75 + 64, 640);
  EXPECT_STREQ(buf, "Time - 1:15.5 ");
}

TEST(HudText, FrameRateAndOrderLookups) {
  EXPECT_EQ(hud_fps(0), 0);  // the first frame can have no time yet
  EXPECT_EQ(hud_fps(-1), 0);
  EXPECT_EQ(hud_fps(NAN), 0);
  EXPECT_EQ(hud_fps(1.0 / 60), 60);
  EXPECT_EQ(hud_fps(1e-300), 1000000);

  const results_entry order[3] = {{4, 10, 900}, {2, 10, 1000}, {7, 9, 950}};
  EXPECT_EQ(hud_order_position(order, 3, 2), 1);
  EXPECT_EQ(hud_order_position(order, 3, 5), 3);  // no entry: the count
  EXPECT_EQ(hud_partner(0), 1);
  EXPECT_EQ(hud_partner(2), 1);
  // Same gate count: the last-gate ticks; an index past the count gives 0
  // (a single rider compared with its missing partner).
  EXPECT_EQ(hud_gap_ticks(order, 3, 0, 1), 100);
  EXPECT_EQ(hud_gap_ticks(order, 3, 1, 0), -100);
  EXPECT_EQ(hud_gap_ticks(order, 1, 0, hud_partner(0)), 0);
  EXPECT_EQ(hud_gap_ticks(order, 3, 0, 3), 0);
  EXPECT_EQ(hud_best_lap(nullptr), 0);
}

}  // namespace
