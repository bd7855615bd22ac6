// Gate passes turned into laps, the running and final orders with the
// cutting-track penalty, the finish rule and the results file.
#include <gtest/gtest.h>

#include "core/heap_sort.h"
#include "race/race_rules.h"
#include "race/results.h"
#include "race_fixture.h"
#include "support/kv_test.h"
#include "race/race_net.h"

using namespace race_fixture;

namespace {
int64_t fixed_clock() { return 1234567890; }
}  // namespace

TEST(Gates, TimesGrowTruncateAndLaps) {
  race_scope scope;
  three_gate_track();
  fresh_race();
  rider *r = scope.add(0);
  EXPECT_EQ(gate_time(r, -1), -1);
  EXPECT_EQ(gate_time(r, 0), -1);
  gate_set_time(r, 4, 900);
  EXPECT_EQ(r->gate_ticks.count, 5);
  EXPECT_EQ(gate_time(r, 3), -1);
  EXPECT_EQ(gate_time(r, 4), 900);
  EXPECT_EQ(r->gates_passed, 0);
  gate_set_time(r, -5, 1);
  gate_set_time(r, RACE_GATE_PASS_LIMIT + 1, 1);
  EXPECT_EQ(r->gate_ticks.count, 5);

  set_passes(r, {100, 200, 300, 400, 500, 600, 700});
  r->finished = 1;
  r->incident_flag = 1;
  EXPECT_EQ(lap_and_gate(r), 2);
  EXPECT_FLOAT_EQ(lap_time(r, 1), 300.0f / 128);
  EXPECT_FLOAT_EQ(lap_time(r, 2), 300.0f / 128);
  EXPECT_FLOAT_EQ(lap_time(r, -1), 300.0f / 128);
  EXPECT_EQ(lap_time(r, 3), 0.0f);
  gate_truncate_times(r, 9);  // raising: the new passes have no times
  EXPECT_EQ(r->gates_passed, 9);
  EXPECT_EQ(r->finished, 1);
  EXPECT_EQ(r->incident_flag, 0);
  EXPECT_EQ(gate_time(r, 8), -1);
  gate_truncate_times(r, 2);
  EXPECT_EQ(r->gates_passed, 2);
  EXPECT_EQ(r->finished, 0);
  EXPECT_EQ(r->gate_ticks.count, 2);
  EXPECT_EQ(lap_and_gate(r), 0);
  // A missing time makes the lap time 0.
  set_passes(r, {100, -1, 300, 400, 500, -1});
  EXPECT_FLOAT_EQ(lap_time(r, 1), 300.0f / 128);
  EXPECT_EQ(lap_time(r, 2), 0.0f);
}

TEST(Gates, TimedCountsAndNoTimingGates) {
  race_scope scope;
  // First lap: timed, untimed, timed, timed; normal lap: untimed, timed, timed.
  hand_track({{0, 0, 1, 0, 5}, {10, 0, 1, 0, 5}, {20, 0, 1, 0, 5}, {30, 0, 1, 0, 5}}, {0, 100001, 2, 3},
             {100001, 2, 3});
  struct {
    int32_t k, timed;
  } cases[] = {{-2, 0}, {0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 3}, {5, 3}, {6, 4}, {7, 5}, {8, 5}, {10, 7}};
  for (auto &c : cases) EXPECT_EQ(gate_count_timed(c.k), c.timed) << c.k;
  EXPECT_TRUE(gate_closes_lap(3));
  EXPECT_TRUE(gate_closes_lap(6));
  EXPECT_FALSE(gate_closes_lap(5));
  fresh_race();
  rider *r = scope.add(0);
  set_passes(r, {1, 2, 3, 4, 5, 6, 7});
  EXPECT_EQ(lap_and_gate(r), 2);
  track.checkpoint_count = 0;  // a track without timing gates
  EXPECT_EQ(lap_and_gate(r), 0);
  EXPECT_EQ(lap_time(r, 1), 0.0f);
}

TEST(Results, CompareOrdersWithoutOverflow) {
  results_entry e[] = {{3, 5, 900}, {1, 5, 900}, {2, 6, 1000}, {0, 5, 800}, {4, INT32_MIN, 0}, {5, INT32_MAX, INT32_MAX},
                       {6, 5, INT32_MIN}};
  heap_sort(e, 7, sizeof(results_entry), results_compare);
  const int32_t order[] = {5, 2, 6, 0, 1, 3, 4};
  for (int i = 0; i < 7; i++) EXPECT_EQ(e[i].slot, order[i]) << i;
}

TEST(Results, RunningOrderAndLapRaceFinish) {
  race_scope scope;
  three_gate_track();
  fresh_race(2);
  rider *a = scope.add(0), *b = scope.add(1), *c = scope.add(2);
  set_passes(a, {100, 200, 300, 400});
  set_passes(b, {90, 190, 290, 390, 490});
  set_passes(c, {100, 200, 300, 380});
  results_update();
  ASSERT_EQ(race_state.running_count, 3);
  EXPECT_EQ(race_state.running_order[0].slot, 1);
  EXPECT_EQ(race_state.running_order[1].slot, 2);
  EXPECT_EQ(race_state.running_order[2].slot, 0);
  EXPECT_EQ(race_state.results_final, 0);
  // The leader crosses the line of the final lap: it is finished, the
  // others at their next line.
  set_passes(b, {90, 190, 290, 390, 490, 590});
  results_update();
  EXPECT_EQ(race_check_finished(b), 1);
  EXPECT_EQ(race_check_finished(a), 0);
  set_passes(a, {100, 200, 300, 400, 500, 600});
  EXPECT_EQ(race_check_finished(a), 1);
  EXPECT_EQ(race_check_finished(c), 0);  // its last line lies before the leader's
  results_update();
  EXPECT_EQ(race_state.results_final, 0);
  set_passes(c, {100, 200, 300, 380, 480, 680});
  results_update();
  EXPECT_EQ(race_state.results_final, 1);
  const int32_t order[] = {1, 0, 2};
  for (int i = 0; i < 3; i++) EXPECT_EQ(race_state.final_order[i].slot, order[i]) << i;
}

TEST(Results, TimedRaceHalfwayAndFinalLap) {
  race_scope scope;
  three_gate_track();
  fresh_race(1, 1000);
  rider *a = scope.add(0), *b = scope.add(1);
  set_passes(a, {100, 200, 300, 400});
  set_passes(b, {100, 200});
  race_state.tick = 499;
  results_update();
  EXPECT_EQ(race_state.halfway_lap, RACE_NOT_KNOWN);
  race_state.tick = 500;
  results_update();
  EXPECT_EQ(race_state.halfway_lap, 2);  // leader on its second lap
  EXPECT_EQ(race_state.final_lap, RACE_NOT_KNOWN);
  race_state.tick = 1000;
  set_passes(a, {100, 200, 300, 400, 500, 600});  // 2 laps done
  results_update();
  EXPECT_EQ(race_state.final_lap, 4);  // the lap it is on plus 1 extra lap
  results_update();  // nobody has ended lap 3: unchanged
  EXPECT_EQ(race_state.final_lap, 4);
  set_passes(a, {100, 200, 300, 400, 500, 600, 700, 800, 900});  // lap 3 ends before the time
  results_update();
  EXPECT_EQ(race_state.final_lap, 5);
  results_update();  // one step per call, and lap 4 has not ended
  EXPECT_EQ(race_state.final_lap, 5);
}

TEST(Results, CuttingPenaltyAddsOrTakesLaps) {
  race_scope scope;
  three_gate_track();
  fresh_race(3);
  rider *a = scope.add(0), *b = scope.add(1), *cut = scope.add(2), *slow = scope.add(3);
  set_passes(a, {100, 200, 300, 400, 500, 600, 700, 800, 900});
  set_passes(b, {110, 210, 310, 410, 510, 610, 710, 810, 910});
  // Skipped pass 4 and rode 3 -> 5 in 150 ticks, the field's average 200.
  set_passes(cut, {105, 205, 305, 405, -1, 555, 650, 750, 850});
  set_passes(slow, {105, 205, 305, 405, -1, 800, 900, 1000, 1100});
  race_state.running_count = 0;
  results_update();
  EXPECT_EQ(race_section_average_time(3, 5), 200);
  EXPECT_EQ(results_cut_penalty(cut), 200 + 128 - 150);
  EXPECT_EQ(results_cut_penalty(slow), 0);
  EXPECT_EQ(results_cut_penalty(a), 0);
  ASSERT_EQ(race_state.results_final, 1);
  // 850 + 178 puts the cutter behind both clean riders; the slow one is last.
  const int32_t order[] = {0, 1, 2, 3};
  for (int i = 0; i < 4; i++) EXPECT_EQ(race_state.final_order[i].slot, order[i]) << i;
  EXPECT_EQ(race_state.final_order[2].tick, 850 + 178);
  EXPECT_EQ(race_state.final_order[2].gates, 9);
}

TEST(Results, PenaltyLargerThanBestLapTakesWholeLaps) {
  race_scope scope;
  three_gate_track();
  fresh_race(3);
  rider *a = scope.add(0), *cut = scope.add(1);
  set_passes(a, {1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000});
  // Skips passes 1 and 2 of the first lap (the field: 3000 ticks from pass
  // 0 to 3) and its best lap is 900 ticks: the penalty takes two laps, down
  // to F passes, and the rest goes on its time.
  set_passes(cut, {1000, -1, -1, 1010, 1310, 1610, 1910, 2210, 2510});
  results_update();
  ASSERT_EQ(race_state.results_final, 1);
  EXPECT_EQ(results_cut_penalty(cut), 3000 + 128 - 10);
  const results_entry &e = race_state.final_order[1];
  EXPECT_EQ(e.slot, 1);
  EXPECT_EQ(e.gates, 3);  // lost two laps of 3 gates, keeping F
  EXPECT_EQ(e.tick, 2510 + 3118 - 2 * 900);
}

TEST(Results, FewerThanTwoLapsNeverLoseALap) {
  race_scope scope;
  three_gate_track();
  fresh_race(1);
  rider *a = scope.add(0), *cut = scope.add(1);
  set_passes(a, {1000, 2000, 3000});
  set_passes(cut, {1000, -1, 1100});
  results_update();
  ASSERT_EQ(race_state.results_final, 1);
  EXPECT_EQ(results_best_lap(cut), 0);
  EXPECT_EQ(race_state.final_order[1].gates, 3);
  EXPECT_EQ(race_state.final_order[1].tick, 1100 + (2000 + 128 - 100));
}

TEST(Results, FileMatchesGolden) {
  race_scope scope;
  three_gate_track();
  fresh_race(2);
  race_services.clock_seconds = fixed_clock;
  race_state.drop_tick = 1664;
  race_state.tick = 5000;
  rider *a = scope.add(0, "7", "crf450(2013)");
  rider *b = scope.add(1, "12", "yz125");
  rider *c = scope.add(2, "3", "kx125");
  set_passes(a, {2000, 2500, 3000, 3500, 4000, 4500});
  set_passes(b, {2100, 2600, 3100, 3600, 4100, 4700});
  set_passes(c, {2050, 2550, 3050, -1, 3900, 4400});
  results_update();
  ASSERT_EQ(race_state.results_final, 1);
  bool ok = false;
  std::string written = kv_test_read_file(kv_test_home() + "/Kestrova/results.txt", &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(written, kv_test_read_file(kv_test_source_dir() + "/tests/race/data/results_golden.txt"));
  // The final order is kept: later updates change nothing.
  set_passes(a, {1});
  results_update();
  EXPECT_EQ(race_state.final_order[0].slot, 0);
}

TEST(Results, UnfinishedRiderHoldsUpOfflineButNotSilentNetworkRider) {
  race_scope scope;
  three_gate_track();
  fresh_race(1);
  rider *a = scope.add(0), *b = scope.add(1);
  set_passes(a, {100, 200, 300});
  set_passes(b, {100});
  results_update();
  EXPECT_EQ(race_state.results_final, 0);
  // Networked: slot 1 is a remote rider not heard from for a second.
  race_net.socket = 3;
  race_net.own_slot = 0;
  race_net.own_start_gate = 0;
  race_slot_kind[1] = RACE_KIND_FRAMES;
  race_state.tick = 1000;
  race_net.last_rx_tick[1] = 1000 - 127;
  results_update();
  EXPECT_EQ(race_state.results_final, 0);
  race_net.last_rx_tick[1] = 1000 - 128;
  results_update();
  EXPECT_EQ(race_state.results_final, 1);
}

TEST(RaceRules, SectionAverageAndOffCourse) {
  race_scope scope;
  three_gate_track();
  fresh_race(5);
  EXPECT_EQ(race_section_average_time(0, 1), 7680);
  rider *a = scope.add(0), *b = scope.add(1);
  set_passes(a, {100, 200, 300, 400, 500, 600, 700, 800});
  set_passes(b, {100, 260, 400, 500, 540, 700, 800, 900, 1000});
  results_update();
  EXPECT_EQ(race_section_average_time(-1, 0), 100);
  EXPECT_EQ(race_section_average_time(0, 1), 130);
  // Normal-lap stretch 4 -> 5 averaged over laps: a (100, 100), b (160, 100).
  EXPECT_EQ(race_section_average_time(7, 8), (100 + 130) / 2);
  // The reference is the leader's time at k (b leads); nobody past k: 0.
  race_state.tick = 20000;
  EXPECT_EQ(race_off_course(a, 20), 0);
  race_state.off_course_bias = 10.0f;
  race_state.off_course_scale = 1.5f;
  rider *c = scope.add(2);
  set_passes(c, {100, 200, 2000});  // 1800 ticks for b's 140: off course
  EXPECT_EQ(race_off_course(c, 2), 1);
  set_passes(c, {100, 200, 1000});
  EXPECT_EQ(race_off_course(c, 2), 0);
}
