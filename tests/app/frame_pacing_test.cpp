// Frame pacing against a fake clock: each pass "draws" for a given time,
// the sleeps advance the clock, and the steps the simulated time pays for
// are counted.
#include <gtest/gtest.h>

#include <vector>

#include "app/frame_pacing.h"
#include "app/main_loop.h"
#include "sim/sim_step.h"

namespace {

struct fake_time {
  double now = 100.0;
  std::vector<double> sleeps;
};
double fake_now(void *c) { return static_cast<fake_time *>(c)->now; }
void fake_sleep(void *c, int32_t s, int32_t us) {
  auto *t = static_cast<fake_time *>(c);
  double d = s + us * 1e-6;
  t->sleeps.push_back(d);
  t->now += d + 1e-6;  // a sleep lasts at least as long as asked
}

struct paced {
  fake_time time;
  frame_clock clock{fake_now, fake_sleep, &time};
  frame_pacing pacing;
  frame_pacing_inputs in;
  paced() { pacing.last = time.now; }
  // One pass that spends `draw` seconds before measuring; the steps it ran.
  int32_t pass(double draw, double *dt = nullptr) {
    time.now += draw;
    double d = frame_pacing_measure(&pacing, &in, &clock);
    if (dt) *dt = d;
    return frame_pacing_run_steps(&pacing, [](void *) { return 1; }, nullptr);
  }
};

TEST(FramePacing, ShortPassesSleepToOneStepEach) {
  paced p;
  // Sleeps end a little late (whole microseconds, and never early), so the
  // first pass pays for a hair more than one step and runs two; from then
  // on the steps lead by one and each pass runs exactly one.
  EXPECT_EQ(p.pass(0.002), 2);
  for (int i = 0; i < 20; i++) {
    size_t before = p.time.sleeps.size();
    EXPECT_EQ(p.pass(0.002), 1) << i;
    ASSERT_EQ(p.time.sleeps.size(), before + 1);
    EXPECT_NEAR(p.time.sleeps.back(), SIM_DT - 0.002, 3e-6);
  }
  EXPECT_EQ(p.pacing.fps_histogram[0], 21);
  for (int b = 1; b < 8; b++) EXPECT_EQ(p.pacing.fps_histogram[b], 0);
}

TEST(FramePacing, LongPassIsClampedTo16Steps) {
  paced p;
  double dt = 0;
  EXPECT_EQ(p.pass(0.3, &dt), 16);
  EXPECT_EQ(dt, 0.125);
  EXPECT_EQ(p.pacing.fps_histogram[6], 1);  // 0.3 s is above 2^5 steps and below 2^6
  EXPECT_TRUE(p.time.sleeps.empty());
  EXPECT_EQ(p.pacing.frame_time_max, 0.125);
}

TEST(FramePacing, HistogramBuckets) {
  struct {
    double elapsed;
    int bucket;
  } cases[] = {{0.009, 1}, {0.02, 2}, {0.05, 3}, {0.1, 4}, {0.2, 5}, {0.4, 6}, {0.6, 7}, {5.0, 7}};
  for (auto &c : cases) {
    paced p;
    p.pass(c.elapsed);
    EXPECT_EQ(p.pacing.fps_histogram[c.bucket], 1) << c.elapsed;
  }
}

TEST(FramePacing, LockedFrameRateGivesExactlyItsPeriod) {
  paced p;
  p.in.lock_fps = 30.0f;
  const int32_t expected[] = {5, 4, 4, 5, 4, 4, 4, 5};
  double draw[] = {0.001, 0.03, 0.2, 0.0, 0.05, 0.01, 0.5, 0.02};
  for (int i = 0; i < 8; i++) {
    double dt = 0;
    EXPECT_EQ(p.pass(draw[i], &dt), expected[i]) << i;
    EXPECT_EQ(dt, 1.0 / 30.0);  // not clamped, whatever the drawing took
  }
  // Fast passes slept the rest of their period.
  EXPECT_FALSE(p.time.sleeps.empty());
}

TEST(FramePacing, WarpRunsHundredStepsWithoutSleeping) {
  paced p;
  p.in.warp = 1;
  for (int i = 0; i < 3; i++) EXPECT_EQ(p.pass(0.001), 100);
  EXPECT_TRUE(p.time.sleeps.empty());
  // The lock wins over warp.
  paced q;
  q.in.warp = 1;
  q.in.lock_fps = 64.0f;
  EXPECT_EQ(q.pass(0.001), 2);
}

TEST(FramePacing, OnlineFactorsChaseTheServer) {
  struct {
    int32_t server_tick, tick, drop_tick;
    float factor;
  } cases[] = {
      {1000 + 64, 1000, 1032, 2.4765625f},        // 0.25 s before the drop, 64 ticks behind
      {1000 - 2, 1000, 500, 0.98828125f},          // after the drop, 2 ticks ahead
      {1001, 1000, 2000, 1.0f},                 // one tick behind: in step
      {1001 + 1000, 1000, 2000, 4.0f},          // far behind before the drop
      {1001 + 1000, 1000, 500, 1.125f},         // far behind after the drop
      {0, 1000, 500, 0.5f},                     // far ahead
  };
  for (auto &c : cases)
    EXPECT_EQ(frame_pacing_online_factor(c.server_tick, c.tick, c.drop_tick), c.factor)
        << c.server_tick << " " << c.tick;
  // Online the lock and warp are ignored and the factor scales the clamped time.
  paced p;
  p.in.online = 1;
  p.in.lock_fps = 30.0f;
  p.in.warp = 1;
  p.in.tick = 1000;
  p.in.drop_tick = 1032;
  p.in.server_tick = 1064;
  double dt = 0;
  p.pass(0.3, &dt);
  EXPECT_EQ(dt, 0.125 * 2.4765625);
  EXPECT_EQ(p.pacing.frame_time_max, 0.125);  // kept before the factor
}

TEST(MainLoop, StepHoldsForMenuEditorPauseAndTitle) {
  struct {
    main_loop_step_situation s;
    main_loop_step_result result;
    const char *what;
  } cases[] = {
      // online, socket, menu, local human, view, paused, server tick
      {{0, 0, 1, 1, VIEW_RIDER, 0, 0}, STEP_HELD_BY_MENU, "menu over the local human offline"},
      {{0, 0, 1, 0, VIEW_RIDER, 0, 0}, STEP_RACES, "menu over a robot's race"},
      {{1, 1, 1, 1, VIEW_RIDER, 0, 5}, STEP_RACES, "menu online"},
      {{0, 0, 0, 1, VIEW_RIDER, 0, 0}, STEP_RACES, "no menu"},
      {{0, 0, 0, 0, VIEW_EDITOR, 0, 0}, STEP_HELD_BY_EDITOR, "editor offline"},
      {{1, 1, 0, 0, VIEW_EDITOR, 0, 5}, STEP_RACES, "editor online"},
      {{0, 0, 0, 1, VIEW_RIDER, 1, 0}, STEP_NO_RACE, "paused"},
      {{1, 1, 0, 1, VIEW_RIDER, 1, 5}, STEP_RACES, "online never pauses"},
      {{0, 0, 0, 0, VIEW_TITLE, 0, 0}, STEP_NO_RACE, "title"},
      {{1, 1, 0, 0, VIEW_RIDER, 0, 0}, STEP_NO_RACE, "online before the first server tick"},
  };
  for (auto &c : cases) EXPECT_EQ(main_loop_step_decide(&c.s), c.result) << c.what;
}

TEST(MainLoop, LeaderLapForTheFastForwardRotation) {
  // F = 3 gates to the first lap's end, N = 10 per lap.
  struct {
    int32_t gates, lap;
  } cases[] = {{0, 0}, {2, 0}, {3, 1}, {12, 1}, {13, 2}, {23, 3}};
  for (auto &c : cases) EXPECT_EQ(main_loop_leader_lap(c.gates, 3, 10), c.lap) << c.gates;
  EXPECT_EQ(main_loop_leader_lap(5, 3, 0), 1);  // no normal lap: never divides by zero
}

}  // namespace
