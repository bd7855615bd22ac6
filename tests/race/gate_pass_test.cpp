// Gate passage: passes detected and timed, gaps filled, no skipping of a
// lap's finish, human runs learnt as racing lines (one gate late, from tick
// 0), duplicates and spoilt runs refused, robots credited and charged.
#include <gtest/gtest.h>

#include "race/gate_pass.h"
#include "race/results.h"
#include "race_fixture.h"
#include "race/race_net.h"

using namespace race_fixture;

namespace {

// Moves the front wheel from x0 to x1 along z = 0, one step per tick,
// running the gate pass each tick.
void ride(rider *r, float x0, float x1, float step = 1.0f) {
  for (float x = x0; step > 0 ? x <= x1 : x >= x1; x += step) {
    put_at(r, x, 0);
    dBodySetLinearVel(r->bodies[body_frame], step * 128, 0, 0);
    autopilot_learn(r);
    race_state.tick++;
  }
}

// Back to the start of a new run (what rider_reset does to the race state).
void restart(rider *r) {
  set_passes(r, {});
  r->learn_runs[0].count = r->learn_runs[1].count = 0;
  r->learn_cancel = 0;
  race_state.tick = 0;
}

struct pass_scope {
  race_scope race;
  rider *r;
  pass_scope() {
    three_gate_track();
    fresh_race(3);
    r = race.add(0, "7", "crf450(2013)", true);
    r->front_contact.depth = 0.1f;
  }
};

}  // namespace

TEST(GatePass, PassesTimedGapsFilledAndLapFinishNotSkipped) {
  pass_scope s;
  rider *r = s.r;
  put_at(r, -1, 0);  // in the circle but before the line
  autopilot_learn(r);
  EXPECT_EQ(r->gates_passed, 0);
  race_state.tick = 40;
  put_at(r, 1, 0);
  autopilot_learn(r);
  EXPECT_EQ(r->gates_passed, 1);
  EXPECT_EQ(gate_time(r, 0), 40);
  // Misses gate 1 and takes gate 2: the missed pass has no time.
  race_state.tick = 90;
  put_at(r, 201, 0);
  autopilot_learn(r);
  EXPECT_EQ(r->gates_passed, 3);
  EXPECT_EQ(gate_time(r, 1), -1);
  EXPECT_EQ(gate_time(r, 2), 90);
  EXPECT_EQ(race_state.running_count, 1);
  // Going back through gate 1 fills the gap.
  race_state.tick = 120;
  put_at(r, 101, 0);
  autopilot_learn(r);
  EXPECT_EQ(r->gates_passed, 2);
  EXPECT_EQ(gate_time(r, 1), 120);
  // Now the next pass (2) ends the first lap and has a time: the old pass 2
  // counts again only as the next gate, the lap's line can't be skipped.
  gate_truncate_times(r, 2);
  race_state.tick = 130;
  put_at(r, 1, 0);  // gate 0 = pass 3, behind the open finish at pass 2
  autopilot_learn(r);
  EXPECT_EQ(r->gates_passed, 2);
  put_at(r, 201, 0);
  autopilot_learn(r);
  EXPECT_EQ(r->gates_passed, 3);
  EXPECT_EQ(lap_and_gate(r), 1);
}

TEST(GatePass, FinishedAtTheLastLine) {
  pass_scope s;
  rider *r = s.r;
  race_state.final_lap = 1;
  set_passes(r, {10, 20});
  put_at(r, 201, 0);
  autopilot_learn(r);
  EXPECT_EQ(r->finished, 1);
  EXPECT_EQ(race_state.results_final, 1);
}

TEST(GatePass, HumanRunLearntOneGateLate) {
  pass_scope s;
  rider *r = s.r;
  ride(r, -50, 120);  // gate 0 at tick 50, gate 1 at tick 150
  EXPECT_EQ(r->gates_passed, 2);
  const lines_slot &first = lines_section(0)[0];
  ASSERT_EQ(first.count, 2);  // samples at ticks 0 and 32, before gate 0
  EXPECT_EQ(first.time_next, gate_time(r, 0));  // counted from tick 0
  EXPECT_EQ(first.time_after, gate_time(r, 1));
  EXPECT_FLOAT_EQ(first.samples[1].x, -50 + 32 - 2);  // the frame, 2 ft behind the wheel
  EXPECT_GT(first.samples[1].speed, 0);
  EXPECT_EQ(first.serial, line_serial_counter);
  ride(r, 121, 220);
  EXPECT_EQ(lines_section(1)[0].count, 3);  // ticks 64, 96, 128
  EXPECT_EQ(lines_section(1)[0].time_after, gate_time(r, 2) - gate_time(r, 0));
}

TEST(GatePass, DuplicateAndSpoiltRunsRefused) {
  pass_scope s;
  rider *r = s.r;
  ride(r, -50, 120);
  ASSERT_EQ(lines_section(0)[0].count, 2);
  // The same run again is a duplicate.
  restart(r);
  ride(r, -50, 120);
  EXPECT_EQ(lines_section(0)[1].count, 0);
  // A run with an incident in its section is spoilt.
  restart(r);
  ride(r, -50, -30, 0.5f);
  r->incident_flag = 1;
  ride(r, -29.5f, 120, 0.5f);
  EXPECT_EQ(lines_section(0)[1].count, 0);
  // A clean different run takes a free slot.
  restart(r);
  ride(r, -50, 120, 0.5f);
  EXPECT_GT(lines_section(0)[1].count, 0);
}

TEST(GatePass, RobotCrashAfterAGateFailsBothSections) {
  pass_scope s;
  rider *r = s.r;
  r->personality = 1;
  // Lines of sections 1 and 2, picked by the robot.
  lines_slot &a = lines_section(1)[0], &b = lines_section(2)[0];
  for (lines_slot *l : {&a, &b}) {
    l->samples = static_cast<lines_sample *>(xcalloc(1, sizeof(lines_sample)));
    l->count = 1;
    l->serial = ++line_serial_counter;
  }
  set_passes(r, {50, 150});  // in section 2, gate 1 passed at 150
  r->robot_picked_lines[1] = a.serial;  // charged as the section just ended
  r->robot_picked_lines[2] = b.serial;
  race_state.tick = 150 + 100;
  put_at(r, 150, 50);
  r->incident_flag = 1;
  autopilot_learn(r);
  EXPECT_EQ(r->incident_flag, 2);
  EXPECT_EQ(a.failures, 1);
  EXPECT_EQ(b.failures, 1);
  for (int i = 0; i < 4; i++) EXPECT_EQ(r->robot_picked_lines[i], 0);
  // Not a robot run: nothing sampled.
  EXPECT_EQ(r->learn_runs[0].count + r->learn_runs[1].count, 0);
}

TEST(GatePass, RobotCreditedOnItsPath) {
  pass_scope s;
  rider *r = s.r;
  r->personality = 1;
  lines_slot &a = lines_section(0)[0];
  a.samples = static_cast<lines_sample *>(xcalloc(1, sizeof(lines_sample)));
  a.count = 1;
  a.serial = ++line_serial_counter;
  r->robot_picked_lines[0] = a.serial;
  lines_sample path[2] = {{90, 1, 0, 200, 0}, {120, 1, 0, 200, 0}};
  for (auto &p : path) growable_array_append(&r->robot_path, &p);
  race_services.autopilot_path_progress = [](const rider *) { return 1.5f; };
  set_passes(r, {50});
  race_state.tick = 160;
  put_at(r, 101, 0);
  autopilot_learn(r);
  EXPECT_EQ(r->gates_passed, 2);
  EXPECT_EQ(a.tests, 1);
  EXPECT_EQ(a.best_next, 50);
  EXPECT_EQ(a.total_after, 160);
  EXPECT_EQ(a.failures, 0);
}

TEST(GatePass, FullSectionTakesOnlyAMuchFasterRun) {
  pass_scope s;
  rider *r = s.r;
  // Section 0 full of proven lines expected at 150 ticks, starting apart.
  lines_slot *slots = lines_section(0);
  for (int i = 0; i < LINES_SLOTS; i++) {
    slots[i].samples = static_cast<lines_sample *>(xcalloc(1, sizeof(lines_sample)));
    slots[i].samples[0].z = 100.0f + 10.0f * i;
    slots[i].count = 1;
    slots[i].tests = 2;
    slots[i].total_after = 2 * 150;
    slots[i].serial = ++line_serial_counter;
  }
  slots[9].total_after = 2 * 180;  // the slowest: expected 180 (135 to the eviction as it starts apart)
  ride(r, -50, 120);  // 150 ticks to gate 1: 150 x 5/4 > 180, too slow
  EXPECT_EQ(slots[9].count, 1);
  EXPECT_EQ(slots[9].tests, 2);
  restart(r);
  ride(r, -50, 120, 2.0f);  // 75 ticks: 93 <= 180, replaces the slowest
  EXPECT_EQ(slots[9].tests, 0);
  EXPECT_EQ(slots[9].time_after, gate_time(r, 1));
  ASSERT_EQ(slots[9].count, 1);  // sampled at tick 0 only, before gate 0 at tick 25
  EXPECT_FLOAT_EQ(slots[9].samples[0].x, -52);
}
