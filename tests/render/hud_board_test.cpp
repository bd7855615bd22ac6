// The results board after a headless robot race on the default track: one
// row per rider in place order with gaps and best laps, then drawn over a
// grey window with the default font: the title strip darkened and every
// second row lightened.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../race/rabbithill_fixture.h"
#include "overlay_fixture.h"
#include "race/autopilot.h"
#include "race/results.h"
#include "render/font.h"
#include "render/hud.h"
#include "render/hud_draw.h"

using namespace rabbithill_fixture;

namespace {

class HudBoard : public OverlayGl {};

TEST_F(HudBoard, AfterARobotRace) {
  race_on_rabbithill scope;
  autopilot_install();
  race_lineup l{};
  for (int32_t s = 0; s < 3; s++) l.entries[s] = LINEUP_ROBOT;
  race_state.tick = 0;
  race_reset(&l, 0, 0, 0, 2, 0);
  const int32_t limit = race_state.drop_tick + 128 * 60 * 6;
  while (race_state.tick < limit && !race_state.results_final) race_tick();
  ASSERT_TRUE(race_state.results_final);

  hud_board_row rows[RACE_SLOTS];
  const char *title = nullptr;
  ASSERT_EQ(hud_board_rows(rows, RACE_SLOTS, &title), 3);
  EXPECT_STREQ(title, "Final Results");
  for (int32_t i = 0; i < 3; ++i) {
    const hud_board_row &row = rows[i];
    EXPECT_EQ(row.slot, race_state.final_order[i].slot);
    EXPECT_EQ(std::string(row.place), std::to_string(i + 1));
    rider *r = race_slot_rider(row.slot);
    char number[16];
    snprintf(number, sizeof number, "%3s", rider_get_number(r));
    EXPECT_STREQ(row.number, number);
    EXPECT_EQ(std::string(row.laps), "L" + std::to_string(laps_of_passes(race_state.final_order[i].gates)));
    const double gap = atof(row.gap);
    if (i == 0) {
      EXPECT_STREQ(row.gap, "  0.000");
    }
    EXPECT_GE(gap, 0);
    const int32_t b = hud_best_lap(r);
    if (lap_and_gate(r) >= 2) {
      EXPECT_EQ(b, 2);
      char best[32];
      hud_lap_time_text(best, sizeof best, lap_time(r, 2));
      EXPECT_STREQ(row.best, best);
      EXPECT_STRNE(row.best, "0:00.000");
    }
    EXPECT_EQ(std::string(row.best_lap), "(" + std::to_string(b) + ")");
  }

  // Drawn: 50 lines in 480 pixels (9.6 a line); the title strip covers
  // 0..1.5 lines from the top, the rows start 1.75 lines down, one a line.
  open(640, 480);
  font_load_all();
  ASSERT_NE(main_font.texture, 0u);
  glClearColor(0.5f, 0.5f, 0.5f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  double lo = 1, hi = 0;
  hud_draw_overlay(race_state.final_order[0].slot, &lo, &hi);
  glFinish();
  const int bg = grey(300, 300);
  EXPECT_NEAR(bg, 128, 2);
  EXPECT_NEAR(grey(3, 13), 96, 3);           // title strip: black at a quarter
  EXPECT_NEAR(grey(5, 21), bg, 3);           // first row: no stripe
  EXPECT_NEAR(grey(5, 31), 96 + 64, 3);      // second row: white at a quarter
  EXPECT_NEAR(grey(5, 41), bg, 3);           // third row: no stripe
  // Text in the rows: some pixels of the place column differ from the stripe.
  int lit = 0;
  for (int y = 17; y < 26; ++y)
    for (int x = 8; x < 16; ++x) lit += grey(x, y) > bg + 20;
  EXPECT_GT(lit, 3);
}

}  // namespace
