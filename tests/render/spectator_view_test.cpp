// The spectator view: the ticker's scrolling row, the gaps it shows and the
// leader's lap banner; then frames of a robot race on the default track
// from a trackside camera (ticker across the top, green lap banner), from
// the free camera (no ticker) and along the keyframe path.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <ode/ode.h>

#include <array>
#include <vector>

#include "core/shell_values.h"
#include "platform/velk_window.h"
#include "race/autopilot.h"
#include "race/gates.h"
#include "race/race_state.h"
#include "render/font.h"
#include "render/gl_caps.h"
#include "render/keyframe.h"
#include "render/rabbithill_gl_fixture.h"
#include "render/render_install.h"
#include "render/screen.h"
#include "render/spectator.h"
#include "render/track_camera.h"
#include "render/view.h"
#include "sim/rider.h"

using namespace rabbithill_fixture;

namespace {

std::vector<std::pair<float, int32_t>> row(double clock, int32_t listed, float width) {
  spectator_ticker_box boxes[SPECTATOR_TICKER_BOXES];
  const int32_t n = spectator_ticker_row(clock, listed, width, boxes, SPECTATOR_TICKER_BOXES);
  std::vector<std::pair<float, int32_t>> out;
  for (int32_t i = 0; i < n; ++i) out.emplace_back(boxes[i].x, boxes[i].entry);
  return out;
}

}  // namespace

TEST(SpectatorTicker, ScrollsOneBoxEveryTwoSecondsAndCyclesWithABlank) {
  using v = std::vector<std::pair<float, int32_t>>;
  // At 0 s the leader's box starts at the left edge; a box is drawn while
  // its left edge is on the screen.
  EXPECT_EQ(row(0, 3, 100), (v{{0, 0}, {21.5f, 1}, {43, 2}, {64.5f, -1}, {86, 0}}));
  // At 3 s: half a box scrolled past the second entry's start.
  EXPECT_EQ(row(3, 3, 100), (v{{-10.75f, 1}, {10.75f, 2}, {32.25f, -1}, {53.75f, 0}, {75.25f, 1}, {96.75f, 2}}));
  // After a whole cycle (n + 1 boxes, 8 s) the row repeats.
  EXPECT_EQ(row(8, 3, 100), row(0, 3, 100));
  // Nobody listed: a row of blank boxes across the screen.
  EXPECT_EQ(row(5, 0, 50), (v{{-10.75f, -1}, {10.75f, -1}, {32.25f, -1}}));
  // A screen narrower than a box still gets the first box.
  EXPECT_EQ(row(0, 2, 0).size(), 1u);
  // The row never overruns its room.
  spectator_ticker_box few[2];
  EXPECT_EQ(spectator_ticker_row(0, 3, 1000, few, 2), 2);
}

TEST(SpectatorTicker, GapsToTheLeaderAndTheLapBanner) {
  rider *leader = new rider(), *other = new rider();
  for (rider *r : {leader, other}) growable_array_create(&r->gate_ticks, sizeof(int32_t), 4);
  for (int32_t i = 0; i < 5; ++i) gate_set_time(leader, i, 100 + 100 * i);  // passes at 100..500
  for (int32_t i = 0; i < 3; ++i) gate_set_time(other, i, 150 + 120 * i);   // 150, 270, 390
  const results_entry L{0, 5, 500};
  struct gap_case {
    results_entry e;
    int32_t ticks;
  } cases[] = {
      {{1, 5, 640}, 140},  // same gate count: the last-gate ticks
      {{1, 3, 390}, 90},   // behind by gates: both times at pass 2 (390 - 300)
      {{1, 5, 450}, 0},    // ahead of the "leader": no gap shown
      {{1, 5, 0}, 0},      // no last-gate tick yet
      {{1, 0, 0}, 0},      // no gates passed: pass -1 has no time
  };
  for (const gap_case &c : cases) EXPECT_EQ(spectator_gap_ticks(L, leader, c.e, other), c.ticks) << c.e.gates;
  EXPECT_EQ(spectator_gap_ticks(L, nullptr, cases[1].e, other), 0);  // an empty slot
  for (rider *r : {leader, other}) {
    growable_array_free(&r->gate_ticks);
    delete r;
  }

  // F = 4 first-lap gates, N = 3 a lap after: lap 0 until the first line.
  struct lap_case {
    int32_t gates, lap;
  } laps[] = {{0, 0}, {3, 0}, {4, 1}, {6, 1}, {7, 2}, {10, 3}};
  for (const lap_case &c : laps) EXPECT_EQ(spectator_leader_lap(c.gates, 4, 3), c.lap) << c.gates;
  EXPECT_EQ(spectator_banner_kind(0, 3), 0);  // green
  EXPECT_EQ(spectator_banner_kind(2, 3), 1);  // white: the last lap
  EXPECT_EQ(spectator_banner_kind(3, 3), 2);  // chequered
  EXPECT_EQ(spectator_banner_kind(5, 3), 2);
}

namespace {

constexpr int32_t W = 640, H = 480;  // 40 text lines of 12 pixels

// The fixture opens its window with velk_gl_window_open, so these tests
// take their turn at the display.
class SpectatorFrame : public rabbithill_gl_fixture::RabbithillWindow {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(open_race_window(W, H, 8, 24));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    track_camera_reset();
    keyframe_reset();
  }
  void TearDown() override { close_race_window(); }
  // Draws the spectator view into a fresh frame and reads it (top row first).
  void draw() {
    velk_frame *f = velk_frame_begin(window);
    ASSERT_NE(f, nullptr);
    view_window_width = W;
    view_window_height = H;
    render_set_projection((float)W, (float)H, 90);
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    render_spectator_view();
    glFinish();
    std::vector<uint8_t> rgb((size_t)W * H * 3);
    glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    pixels.assign(rgb.size(), 0);
    for (int y = 0; y < H; ++y)
      std::copy(rgb.begin() + (size_t)(H - 1 - y) * W * 3, rgb.begin() + (size_t)(H - y) * W * 3,
                pixels.begin() + (size_t)y * W * 3);
    velk_frame_end(window);
  }
  std::array<int, 3> at(int x, int y) const {
    const uint8_t *p = &pixels[((size_t)y * W + x) * 3];
    return {p[0], p[1], p[2]};
  }
  bool black(int x, int y) const {
    const auto p = at(x, y);
    return p[0] < 8 && p[1] < 8 && p[2] < 8;
  }
  // Pixels of a window row that are black.
  int black_in_row(int y) const {
    int n = 0;
    for (int x = 0; x < W; ++x) n += black(x, y);
    return n;
  }
  std::vector<uint8_t> pixels;
};

TEST_F(SpectatorFrame, TracksideCameraShowsTheTickerAndLapBanner) {
  autopilot_install();
  race_lineup l{};
  for (int32_t s = 0; s < 3; s++) l.entries[s] = LINEUP_ROBOT;
  race_state.tick = 0;
  race_reset(&l, 0, 0, 0, 2, 0);
  ASSERT_GT(track.cameras.count, 0);
  font_load_all();
  const int32_t watched = race_state.running_order[0].slot;
  race_state.watched_slot = watched;
  rider *r = race_slot_rider(watched);
  ASSERT_NE(r, nullptr);
  selected_camera = 0;
  camera_tracking = 1;
  const float no_channels[9] = {};
  while (race_state.tick < race_state.drop_tick + 128 * 3) {
    const dReal *p = dBodyGetPosition(r->bodies[body_frame]), *v = dBodyGetLinearVel(r->bodies[body_frame]);
    const float target[3] = {(float)p[0], (float)p[1], (float)p[2]}, velocity[3] = {(float)v[0], (float)v[1],
                                                                                     (float)v[2]};
    track_camera_spectator_step(no_channels, target, velocity, gate_count_passed(r), 90,
                                [](float, float) { return 0.0f; });
    race_tick();
  }
  ASSERT_GE(selected_camera, 0);
  sim_clock = 0;  // the ticker's leftmost box starts at the left edge
  draw();
  // The scene fills the frame: nothing of the clear colour is left.
  const auto middle = at(W / 2, H / 2);
  EXPECT_FALSE(middle[0] == 255 && middle[1] == 0 && middle[2] == 255);
  // The ticker's black row runs across the top (its first quarter line
  // above the white boxes is black from edge to edge) ...
  EXPECT_EQ(black_in_row(1), W);
  // ... with the white number and name boxes of each entry inside it.
  int white = 0;
  for (int x = 0; x < W; ++x) {
    const auto p = at(x, 9);
    white += p[0] > 240 && p[1] > 240 && p[2] > 240;
  }
  EXPECT_GT(white, 2 * 15 * 12);  // two whole name boxes at least
  // The lap banner in the top-right corner: green on lap 1 of 2.
  const auto banner = at(W - 3, 21);
  EXPECT_LT(banner[0], 30);
  EXPECT_GT(banner[1], 220);
  EXPECT_LT(banner[2], 30);
  EXPECT_EQ(render_viewer.velocity[0], 0.0f);

  // The free camera draws the scene alone: no ticker.
  selected_camera = -1;
  free_camera = *static_cast<track_camera *>(growable_array_at(&track.cameras, 0));
  draw();
  EXPECT_LT(black_in_row(1), W / 2);

  // The keyframe path draws alone too, even with a trackside camera selected,
  // and leaves the viewer velocity as it was.
  selected_camera = 0;
  camera_add_keyframe();
  keyframe_playback = 1;
  render_viewer.velocity[0] = 7;
  draw();
  EXPECT_LT(black_in_row(1), W / 2);
  EXPECT_EQ(render_viewer.velocity[0], 7);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(render_viewer.position[k], free_camera.position[k]);
}

}  // namespace
