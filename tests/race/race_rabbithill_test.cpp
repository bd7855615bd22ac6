// A headless race on the default track, riders driven by a controller that
// follows the gates: a lone rider's timed lap (the gate drop, every gate
// passage timed, the results file, its clean lap learnt as racing lines), a
// spaced field's classification in finish order, both for starts moved by a
// hair; and the false-start rule of a network race.
#include <gtest/gtest.h>

#include <cstdio>

#include "core/message_log.h"
#include "race/line_store.h"
#include "race/results.h"
#include "rabbithill_fixture.h"
#include "race/race_net.h"

using namespace rabbithill_fixture;

namespace {

void robot_controller(rider *r) { follow_gates(r); }

int32_t learnt_lines() {
  int32_t n = 0;
  for (int32_t p = 0; p < lines_section_count(); p++)
    for (int32_t i = 0; i < LINES_SLOTS; i++) n += lines_section(p)[i].count > 0;
  return n;
}

// Runs the race until its results are final or 400 s after the drop; the
// human is driven by the controller too.
void run_race() {
  const int32_t drop = race_state.drop_tick;
  while (race_state.tick < drop + 128 * 400 && !race_state.results_final) {
    follow_gates(race_slots[0]);
    race_tick();
    // The gate: closed until the drop, down within 1/8 s after it.
    if (race_state.tick == drop) {
      EXPECT_EQ(track.slots.gate_drop[0], 1.0f);
      for (int32_t s = 0; s < RACE_SLOTS; s++) {
        if (race_slots[s]) {
          EXPECT_EQ(race_slots[s]->gates_passed, 0);
        }
      }
    }
    if (race_state.tick == drop + 17) {
      EXPECT_EQ(track.slots.gate_drop[0], 0.0f);
    }
  }
}

// Every gate of the lap passed in order after the drop, the lap timed.
void expect_full_lap(rider *r, int32_t drop) {
  EXPECT_EQ(r->finished, 1);
  EXPECT_EQ(lap_and_gate(r), 1);
  EXPECT_EQ(r->gates_passed, 12);
  int32_t last = drop;
  for (int32_t g = 0; g < r->gates_passed; g++) {
    EXPECT_GT(gate_time(r, g), last) << g;
    last = gate_time(r, g);
  }
  EXPECT_GT(lap_time(r, 1), 20.0f);
}

}  // namespace

TEST(RaceRabbithill, LoneRiderRidesATimedLap) {
  // The same lap from the start as placed and moved by a hair or a little:
  // the controller rides each the same way, with few rescues.
  for (float offset : {0.0f, 0.0001f, 0.01f, 0.3f, -1.0f}) {
    SCOPED_TRACE(offset);
    race_on_rabbithill scope;
    race_lineup l = lineup_of({1});
    race_reset(&l, 0, 0, 0, 1, 0);
    ASSERT_TRUE(race_slots[0]);
    ASSERT_EQ(track.first_lap_count, 12);
    EXPECT_EQ(race_state.final_lap, 1);
    rider *human = race_slots[0];
    controller_setup(human);
    rider_translate(human, offset, 0, offset);
    const int32_t drop = race_state.drop_tick;
    run_race();
    ASSERT_EQ(race_state.results_final, 1) << "passes " << human->gates_passed << " rescues " << rescues;
    expect_full_lap(human, drop);
    EXPECT_LE(rescues, 2);
    std::printf("lone rider, start moved %g ft: lap %.2f s, rescues %d\n", offset, lap_time(human, 1), rescues);
    bool ok = false;
    std::string results = kv_test_read_file(kv_test_home() + "/Kestrova/results.txt", &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(results.rfind("Time=0.00|Laps=1|Track=rabbithill|Date=", 0), 0u);
    EXPECT_NE(results.find("\r\n\r\n12\r\n"), std::string::npos);
    // The human's sections were learnt (each is taught one timed gate late).
    EXPECT_GE(learnt_lines(), 6) << "rescues " << rescues;
    if (offset != 0) continue;
    // With learning on, the next reset stores them.
    learn_flag = 1;
    race_reset(&l, 0, 0, 0, 1, 0);
    learn_flag = 0;
    EXPECT_EQ(track_loads, 1);
    std::string lines = kv_test_read_file(kv_test_home() + "/Kestrova/rabbithill/lines_novice", &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(lines.rfind("ct03 24\n", 0), 0u);
    EXPECT_GE(learnt_lines(), 6);  // read back into the new race
  }
}

TEST(RaceRabbithill, SpacedFieldIsClassifiedInFinishOrder) {
  for (float offset : {0.0f, 0.0001f}) {
    SCOPED_TRACE(offset);
    race_on_rabbithill scope;
    race_services.autopilot_tick = robot_controller;
    race_lineup l = lineup_of({1, 2, 2});
    race_reset(&l, 0, 0, 0, 1, 0);
    ASSERT_TRUE(race_slots[0] && race_slots[1] && race_slots[2]);
    for (int s = 0; s < 3; s++) {
      controller_setup(race_slots[s]);
      rider_translate(race_slots[s], offset, 0, offset);
    }
    release_delay[1] = 3 * 128;  // the robots go 3 s and 6 s after the human
    release_delay[2] = 6 * 128;
    const int32_t drop = race_state.drop_tick;
    run_race();
    ASSERT_EQ(race_state.results_final, 1) << "passes " << race_slots[0]->gates_passed << " "
                                            << race_slots[1]->gates_passed << " " << race_slots[2]->gates_passed;
    for (int s = 0; s < 3; s++) {
      SCOPED_TRACE(s);
      expect_full_lap(race_slots[s], drop);
      EXPECT_LE(rescues_of[s], 2);
    }
    std::printf("spaced field, start moved %g ft: laps %.2f %.2f %.2f s, rescues %d\n", offset,
                lap_time(race_slots[0], 1), lap_time(race_slots[1], 1), lap_time(race_slots[2], 1), rescues);
    // The final order: by the finish tick.
    for (int e = 1; e < 3; e++) EXPECT_LT(race_state.final_order[e - 1].tick, race_state.final_order[e].tick);
  }
}

TEST(RaceRabbithill, FalseStartInANetworkRace) {
  race_on_rabbithill scope;
  race_lineup l = lineup_of({1});
  race_reset(&l, 0, 0, 0, 1, 0);
  rider *r = race_slots[0];
  ASSERT_TRUE(r);
  race_net.socket = 5;
  race_net.own_slot = 0;
  race_net.own_start_gate = 0;
  race_state.tick = 100;
  const float *start = race_state.start_position;
  // 2.9 ft before the drop: no penalty.
  const dReal *p = dBodyGetPosition(r->bodies[body_frame]);
  rider_translate(r, start[0] + 2.9f - (float)p[0], start[1] - (float)p[1], start[2] - (float)p[2]);
  race_tick();
  EXPECT_EQ(race_state.false_start_hold, 0);
  p = dBodyGetPosition(r->bodies[body_frame]);
  rider_translate(r, start[0] + 3.05f - (float)p[0], start[1] - (float)p[1], start[2] - (float)p[2]);
  int32_t tick = race_state.tick;
  race_tick();
  EXPECT_EQ(race_state.false_start_hold, 15 * 128 + (race_state.drop_tick - tick));
  EXPECT_STREQ(msg_line_back(1), "15 second false start penalty");
  // Held: the brakes are on, and the count runs down once a tick.
  int32_t hold = race_state.false_start_hold;
  race_tick();
  EXPECT_EQ(race_state.false_start_hold, hold - 1);
  EXPECT_EQ(r->front_brake, 1.0f);
  EXPECT_EQ(r->throttle, 0.0f);
  // Offline the rule does not apply.
  race_net_reset();
  race_reset(&l, 0, 0, 0, 1, 0);
  r = race_slots[0];
  p = dBodyGetPosition(r->bodies[body_frame]);
  rider_translate(r, 5, 0, 0);
  race_tick();
  EXPECT_EQ(race_state.false_start_hold, 0);
}
