// The HUD drawn by its pixels: dial, pitboard and mini-map in their
// corners (only the map without a rider), the arc band's angles, the
// lapping warning's rule as a table, and the overlay's frame-time reset.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../race/race_fixture.h"
#include "core/message_log.h"
#include "overlay_fixture.h"
#include "render/hud.h"
#include "render/hud_draw.h"
#include "render/texture.h"
#include "support/kv_test.h"
#include "world/image.h"
#include "world/terrain.h"

namespace {

void solid_png(const char *name, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  std::vector<uint8_t> p(8 * 8 * 4);
  for (size_t i = 0; i < p.size(); i += 4) p[i] = r, p[i + 1] = g, p[i + 2] = b, p[i + 3] = a;
  ASSERT_TRUE(image_write_png_rgba(name, p.data(), 8, 8));
}

class Hud : public OverlayGl {
 protected:
  race_fixture::race_scope riders;
  void SetUp() override {
    race_fixture::fresh_race();
    race_state.tick = 10 * 128;  // past the title
  }
  void TearDown() override {
    race_fixture::fresh_race();
    track.map_texture = 0;
    world_terrain.field_size = 0;
    OverlayGl::TearDown();
  }
  void images() {
    solid_png("@tach.png", 255, 0, 0, 255);
    solid_png("@shifter.png", 0, 0, 0, 0);
    solid_png("@pitboard.png", 0, 255, 0, 255);
    solid_png("@title.png", 255, 255, 255, 255);
    hud_draw_load_images();
    std::vector<uint8_t> blue(8 * 8 * 4);
    for (size_t i = 0; i < blue.size(); i += 4) blue[i + 2] = 255, blue[i + 3] = 255;
    track.map_texture = texture_create_nomip(blue.data(), 8, 8, 4);
    world_terrain.field_size = 100;
  }
};

using rgb = std::array<int, 3>;

// 640 x 480 at fov 90: Y = 0.75, 320 pixels a unit. The dial's square has
// a side of 2 x 0.2334 Y (112 px), the map's 0.4668 Y (112 px); the board
// is 0.6227 Y (149 px) wide and shows from 0.125 to 0.8125 of it up.
TEST_F(Hud, InstrumentsSitInTheirCorners) {
  open(640, 480);
  images();
  rider *r = riders.add(0, "7", "crf450(2013)", true);
  race_fixture::put_at(r, 52, 50);  // the frame at (50, 50): the map's centre
  hud_draw_rider(0);
  glFinish();
  EXPECT_EQ(at(636, 476), (rgb{255, 0, 0}));
  EXPECT_EQ(at(640 - 110, 476), (rgb{255, 0, 0}));
  EXPECT_EQ(at(640 - 116, 476), (rgb{0, 0, 0}));
  EXPECT_EQ(at(636, 480 - 116), (rgb{0, 0, 0}));

  EXPECT_EQ(at(4, 480 - 30), (rgb{0, 255, 0}));
  EXPECT_EQ(at(145, 480 - 118), (rgb{0, 255, 0}));
  EXPECT_EQ(at(4, 480 - 12), (rgb{0, 0, 0}));
  EXPECT_EQ(at(153, 480 - 30), (rgb{0, 0, 0}));
  EXPECT_EQ(at(4, 480 - 126), (rgb{0, 0, 0}));

  EXPECT_EQ(at(636, 4), (rgb{0, 0, 255}));
  EXPECT_EQ(at(640 - 108, 108), (rgb{0, 0, 255}));
  EXPECT_EQ(at(640 - 116, 4), (rgb{0, 0, 0}));
  EXPECT_EQ(at(636, 116), (rgb{0, 0, 0}));
  // The rider's arrow over the map's centre: red on a black outline.
  const rgb centre = at(640 - 56, 56);
  EXPECT_EQ(centre[2], 0);
  EXPECT_EQ(centre[1], 0);
}

TEST_F(Hud, WithoutARiderOnlyTheMapIsDrawn) {
  open(640, 480);
  images();
  hud_draw_rider(3);
  glFinish();
  EXPECT_EQ(at(636, 476), (rgb{0, 0, 0}));
  EXPECT_EQ(at(4, 480 - 30), (rgb{0, 0, 0}));
  EXPECT_EQ(at(636, 4), (rgb{0, 0, 255}));
  EXPECT_EQ(at(640 - 56, 56), (rgb{0, 0, 255}));  // no arrow
}

// Angles run from +y toward +x: a band from 0 to pi/2 fills the upper
// right quarter between the radii.
TEST_F(Hud, ArcBandAngles) {
  open(640, 480);
  glLoadIdentity();
  glTranslatef(0, 0, -1);
  glScalef(0.5f, 0.5f, 0.5f);  // radius 1 = 160 px
  const float white[4] = {1, 1, 1, 1};
  hud_draw_arc_band(0, 1.5707964f, 0.5f, 1, white, white);
  glFinish();
  const int cx = 320, cy = 240;
  const int d = static_cast<int>(0.75f * 160 / std::sqrt(2.0f));
  EXPECT_EQ(at(cx + d, cy - d)[0], 255);  // upper right
  EXPECT_EQ(at(cx - d, cy - d)[0], 0);
  EXPECT_EQ(at(cx + d, cy + d)[0], 0);
  EXPECT_EQ(at(cx + 20, cy - 20)[0], 0);  // inside the inner radius
  EXPECT_EQ(at(cx + 4, cy - 120)[0], 255);  // just right of straight up
}

TEST_F(Hud, OverlayEmptiesTheFrameTimes) {
  open(64, 64);
  double lo = 0.01, hi = 0.04;
  hud_draw_overlay(0, &lo, &hi);
  EXPECT_EQ(lo, 1.0);
  EXPECT_EQ(hi, 0.0);
}

// Three timed gates a lap. The viewed rider (slot 1) passed 6 gates, its
// last (index 5) at tick 1000; the leader (slot 0) has passed 9, so its pass
// 8 is at the same gate a lap later.
struct warning_case {
  const char *what;
  int32_t leader_tick, viewed_gates, viewed_last_tick;
  std::string text;
};

TEST(HudLapping, WarningTable) {
  const std::vector<warning_case> cases = {
      {"two seconds behind", 1000 + 256, 6, 1000, " 7 (2.0) "},
      {"at the same tick", 1000, 6, 1000, ""},
      {"more than three seconds", 1000 + 3 * 128 + 13, 6, 1000, ""},
      {"exactly three seconds", 1000 + 384, 6, 1000, " 7 (3.0) "},
      {"viewed rider's clock 15 s on", 1000 + 256, 6, 1000 + 16 * 128, ""},
      {"first lap not complete", 1000 + 256, 2, 1000, ""},
  };
  for (const warning_case &c : cases) {
    race_fixture::fresh_race();
    race_fixture::race_scope riders;
    race_fixture::three_gate_track();
    rider *leader = riders.add(0, "7");
    rider *viewed = riders.add(1, "12");
    std::vector<int32_t> lead, mine;
    for (int32_t i = 0; i < 9; ++i) lead.push_back(100 + i * 100);
    lead[8] = c.leader_tick;
    for (int32_t i = 0; i < c.viewed_gates; ++i) mine.push_back(i * 150 + 1);
    mine[c.viewed_gates - 1] = 1000;
    race_fixture::set_passes(leader, lead);
    race_fixture::set_passes(viewed, mine);
    race_state.running_order[0] = {0, 9, c.leader_tick};
    race_state.running_order[1] = {1, c.viewed_gates, c.viewed_last_tick};
    race_state.running_count = 2;
    char text[1024];
    hud_lapping_warning_text(text, sizeof text, 1);
    EXPECT_EQ(std::string(text), c.text) << c.what;
    hud_lapping_warning_text(text, sizeof text, 0);  // nobody ahead of the leader
    EXPECT_EQ(std::string(text), "") << c.what;
  }
}

}  // namespace

namespace {

// Three gates a lap, two laps. The unofficial board lists only finished
// riders, each under its place in the running order; the final board lists
// everybody and names a penalty only where the entry's tick passes the
// rider's last gate time.
TEST(HudBoardRows, UnofficialSkipsPlacesFinalNamesPenalties) {
  race_fixture::fresh_race(2);
  race_fixture::race_scope riders;
  race_fixture::three_gate_track();
  rider *a = riders.add(0, "7"), *b = riders.add(1, "12"), *c = riders.add(2, "3");
  race_fixture::set_passes(a, {100, 200, 300, 400, 500, 600});
  race_fixture::set_passes(b, {110, 210, 310, 410, 510});
  race_fixture::set_passes(c, {120, 220, 320, 420});
  a->finished = 1;
  c->finished = 1;
  race_state.running_order[0] = {0, 6, 600};
  race_state.running_order[1] = {1, 5, 510};
  race_state.running_order[2] = {2, 4, 420};
  race_state.running_count = 3;

  hud_board_row rows[RACE_SLOTS];
  const char *title = nullptr;
  ASSERT_EQ(hud_board_rows(rows, RACE_SLOTS, &title), 2);
  EXPECT_STREQ(title, "Unofficial Results");
  EXPECT_STREQ(rows[0].place, "1");
  EXPECT_STREQ(rows[0].number, "  7");
  EXPECT_STREQ(rows[0].laps, "L2");
  EXPECT_STREQ(rows[0].gap, "  0.000");
  EXPECT_STREQ(rows[1].place, "3");
  EXPECT_STREQ(rows[1].number, "  3");
  EXPECT_STREQ(rows[1].laps, "L1");
  // Behind the rider placed ahead (slot 1) at their last common gate (pass 3).
  EXPECT_STREQ(rows[1].gap, "  0.078");
  EXPECT_STREQ(rows[0].best, "0:02.343");  // lap 2: passes 2 to 5, 300 ticks
  EXPECT_STREQ(rows[0].best_lap, "(2)");
  EXPECT_STREQ(rows[1].best, "0:00.000");
  EXPECT_STREQ(rows[1].best_lap, "(0)");

  // Final: slot 2 had a lap taken off and 2.5 s added for cutting.
  b->finished = 1;
  race_state.final_order[0] = {0, 6, 600};
  race_state.final_order[1] = {1, 5, 510};
  race_state.final_order[2] = {2, 1, 420 + 320};
  race_state.results_final = 1;
  ASSERT_EQ(hud_board_rows(rows, RACE_SLOTS, &title), 3);
  EXPECT_STREQ(title, "Final Results");
  EXPECT_STREQ(rows[2].place, "3");
  EXPECT_STREQ(rows[2].laps, "L0");
  char lines[4][128];
  ASSERT_EQ(hud_board_penalties(lines, 4), 1);
  EXPECT_STREQ(lines[0], "  3 penalized 1 lap 2.50 seconds for cutting track");

  // Until the leader of the order shown has finished there is no board.
  race_state.results_final = 0;
  a->finished = 0;
  race_state.final_lap = 3;
  EXPECT_EQ(hud_board_rows(rows, RACE_SLOTS, &title), 0);
}

}  // namespace
