// Robots on the default track with unusual racing lines: a store with no
// lines keeps them at the start; a hand-edited store of odd values (one-
// sample lines, huge coordinates and speeds, every sample on one point)
// never gives a NaN, an index outside the path or a hang; a robot standing
// still gets finite controls; and the rider a robot follows, found through
// the sorted list, is the one a test of every rider finds; a robot held where
// recovery cannot free it is put back on its path with its race kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "race/autopilot.h"
#include "rabbithill_fixture.h"
#include "sim/rider_attach.h"

using namespace rabbithill_fixture;

namespace {

std::string user_lines() { return kv_test_home() + "/Kestrova/rabbithill/lines_novice"; }

void start_robots(int32_t robots) {
  autopilot_install();
  race_lineup l{};
  for (int32_t s = 0; s < robots; s++) l.entries[s] = LINEUP_ROBOT;
  race_state.tick = 0;
  race_reset(&l, 0, 0, 0, 1, 0);
}

bool body_finite(const rider *r) {
  for (dBodyID b : r->bodies) {
    const dReal *p = dBodyGetPosition(b), *v = dBodyGetLinearVel(b), *w = dBodyGetAngularVel(b);
    for (int k = 0; k < 3; k++)
      if (!std::isfinite(p[k]) || !std::isfinite(v[k]) || !std::isfinite(w[k])) return false;
  }
  return true;
}

bool controls_finite(const rider *r) {
  for (float c : {r->throttle, r->clutch, r->front_brake, r->rear_brake, r->steer, r->sit_dab, r->restricted_lock,
                  r->robot_throttle})
    if (!std::isfinite(c)) return false;
  return true;
}

float distance_from(const rider *r, const float start[3]) {
  const dReal *p = dBodyGetPosition(r->bodies[body_frame]);
  float dx = (float)p[0] - start[0], dz = (float)p[2] - start[2];
  return std::sqrt(dx * dx + dz * dz);
}

}  // namespace

TEST(RobotLines, NoLinesKeepRobotsAtTheStart) {
  race_on_rabbithill scope;
  std::string text = "ct03 24\n";
  for (int i = 0; i < 24; i++) text += "0\n";
  ASSERT_TRUE(kv_test_write_file(user_lines(), text));
  start_robots(3);
  float start[3][3];
  for (int s = 0; s < 3; s++)
    for (int k = 0; k < 3; k++) start[s][k] = (float)dBodyGetPosition(race_slots[s]->bodies[body_frame])[k];
  while (race_state.tick < race_state.drop_tick + 128 * 8) race_tick();
  for (int s = 0; s < 3; s++) {
    EXPECT_LT(distance_from(race_slots[s], start[s]), 3.0f) << s;
    EXPECT_EQ(race_slots[s]->robot_path.count, 0);
    EXPECT_EQ(race_slots[s]->front_brake, 1.0f);
  }
}

TEST(RobotLines, HostileLinesGiveNoNanNoBadIndexNoHang) {
  race_on_rabbithill scope;
  // Every section holds the same odd slots.
  std::string section =
      "5\n"
      "1 100 200 0 1000000 1000000 0 0 0\n[800 19 600] 10 0\n"                                  // one sample
      "2 100 200 0 1000000 1000000 0 0 0\n[1e30 1e30 -1e30] -1e30 1e30\n[-1e30 0 1e30] 1e30 -1e30\n"  // huge
      "4 100 200 65535 0 0 100000000 100000000 65535\n"
      "[805 19 605] 0 0\n[805 19 605] 0 0\n[805 19 605] 0 0\n[805 19 605] 0 0\n"  // one point, no speed
      "3 -5 -7 -9 -11 -13 -15 -17 -19\n[790 19 590] -20 3\n[790 19 560] -20 -3\n[790 19 530] -20 3\n"  // airborne
      "3 1 1 1 1 1 1 1 1\n[800 19 600] 1e20 0\n[800 19 500] 1e20 0\n[800 19 400] 1e20 0\n";
  std::string text = "ct03 24\n";
  for (int i = 0; i < 24; i++) text += section;
  ASSERT_TRUE(kv_test_write_file(user_lines(), text));
  start_robots(4);
  int32_t slots_loaded = 0;
  for (int32_t i = 0; i < LINES_SLOTS; i++) slots_loaded += lines_section(0)[i].count > 0;
  EXPECT_EQ(slots_loaded, 5);
  const int32_t end = race_state.drop_tick + 128 * 25;
  while (race_state.tick < end) {
    race_tick();
    for (int s = 0; s < 4; s++) {
      const rider *r = race_slots[s];
      ASSERT_TRUE(body_finite(r)) << "slot " << s << " tick " << race_state.tick;
      ASSERT_TRUE(controls_finite(r)) << "slot " << s << " tick " << race_state.tick;
      ASSERT_GE(r->robot_path_index, 0);
      ASSERT_LE(r->robot_path_index, r->robot_path.count);
      const float p = autopilot_path_progress(r);
      ASSERT_TRUE(std::isfinite(p));
      ASSERT_LE(p, (float)r->robot_path.count + 1.0f);
    }
  }
  // A human rider's aim point from the same lines is a finite point.
  for (int s = 0; s < 4; s++) {
    rider *r = race_slots[s];
    r->personality = 0;
    float aim[3] = {NAN, NAN, NAN};
    ASSERT_EQ(autopilot_aim_point(r, aim, 0), 1);
    for (float c : aim) EXPECT_TRUE(std::isfinite(c));
  }
}

TEST(RobotLines, StandingRobotGetsFiniteControls) {
  race_on_rabbithill scope;
  start_robots(1);
  rider *r = race_slots[0];
  // A few ticks fill the path; then the start is over, the bike stands
  // upright and still, and the controller runs.
  for (int i = 0; i < 4; i++) race_tick();
  ASSERT_GT(r->robot_path.count, 0);
  race_state.tick = race_state.drop_tick + 128 * 10;
  r->robot_progress_tick = race_state.tick;
  for (dBodyID b : r->bodies) {
    dBodySetLinearVel(b, 0, 0, 0);
    dBodySetAngularVel(b, 0, 0, 0);
  }
  autopilot_control(r);
  EXPECT_TRUE(controls_finite(r));
  autopilot_tick(r);
  EXPECT_TRUE(controls_finite(r));
  // And the physics takes a step with them.
  race_tick();
  EXPECT_TRUE(body_finite(r));
}

namespace {

// The rule over every other rider, as the controller states it.
const rider *leader_by_every_rider(const rider *r) {
  autopilot_frame f;
  const dReal *v = dBodyGetLinearVel(r->bodies[body_frame]);
  const float vel[3] = {(float)v[0], (float)v[1], (float)v[2]};
  autopilot_heading(vel, &f);
  float own[4][3];
  autopilot_rider_box_of(r, &f, own);
  const dReal *P = dBodyGetPosition(r->bodies[body_frame]);
  const rider *best = nullptr;
  float best_d = 0;
  for (int32_t s = 0; s < RACE_SLOTS; s++) {
    const rider *o = race_slots[s];
    if (!o || o == r) continue;
    autopilot_frame of;
    const dReal *ov = dBodyGetLinearVel(o->bodies[body_frame]);
    const float ovel[3] = {(float)ov[0], (float)ov[1], (float)ov[2]};
    autopilot_heading(ovel, &of);
    float box[4][3];
    autopilot_rider_box_of(o, &of, box);
    if (!autopilot_boxes_touch(own, box)) continue;
    const dReal *Q = dBodyGetPosition(o->bodies[body_frame]);
    float dx = (float)(Q[0] - P[0]), dz = (float)(Q[2] - P[2]);
    float d = std::sqrt(dx * dx + dz * dz);
    if (best && !(d < best_d)) continue;
    float qp[3] = {(float)(Q[0] - P[0]), (float)(Q[1] - P[1]), (float)(Q[2] - P[2])};
    float ahead_of_me = qp[0] * f.back[0] + qp[1] * f.back[1] + qp[2] * f.back[2];
    float me_ahead = -(qp[0] * of.back[0] + qp[1] * of.back[1] + qp[2] * of.back[2]);
    if (ahead_of_me < me_ahead) {
      best = o;
      best_d = d;
    }
  }
  return best;
}

}  // namespace

TEST(RobotLines, FollowedRiderIsTheOneEveryRiderTestFinds) {
  race_on_rabbithill scope;
  start_robots(40);
  int32_t compared = 0, followed = 0;
  const int32_t end = race_state.drop_tick + 128 * 12;
  while (race_state.tick < end) {
    race_tick();
    if (race_state.tick < race_state.drop_tick || race_state.tick % 32) continue;
    for (int32_t s = 0; s < 40; s++) {
      const rider *r = race_slots[s];
      autopilot_frame f;
      const dReal *v = dBodyGetLinearVel(r->bodies[body_frame]);
      const float vel[3] = {(float)v[0], (float)v[1], (float)v[2]};
      autopilot_heading(vel, &f);
      const rider *expected = leader_by_every_rider(r);
      ASSERT_EQ(autopilot_find_leader(r, &f), expected) << "slot " << s << " tick " << race_state.tick;
      compared++;
      followed += expected != nullptr;
    }
  }
  EXPECT_GT(compared, 1000);
  EXPECT_GT(followed, 20);  // the bunch at the first turn does follow
}

namespace {

// Holds a rider's bodies where they stand: a bike caught in a pile-up or on
// an object, which neither riding nor walking moves.
struct pinned_bike {
  dReal at[RIDER_BODIES][3];
  explicit pinned_bike(const rider *r) {
    for (int i = 0; i < RIDER_BODIES; i++)
      for (int k = 0; k < 3; k++) at[i][k] = dBodyGetPosition(r->bodies[i])[k];
  }
  void hold(rider *r) const {
    for (int i = 0; i < RIDER_BODIES; i++) {
      dBodySetPosition(r->bodies[i], at[i][0], at[i][1], at[i][2]);
      dBodySetLinearVel(r->bodies[i], 0, 0, 0);
      dBodySetAngularVel(r->bodies[i], 0, 0, 0);
    }
  }
};

}  // namespace

TEST(RobotLines, RobotRecoveryCannotFreeIsPutBackOnItsPath) {
  race_on_rabbithill scope;
  start_robots(1);
  rider *r = race_slots[0];
  while (r->gates_passed < 2 && race_state.tick < race_state.drop_tick + 128 * 60) race_tick();
  ASSERT_GE(r->gates_passed, 2);
  for (int i = 0; i < 64; i++) race_tick();  // clear of the gate
  const int32_t gates = r->gates_passed, times = r->gate_ticks.count, personality = r->personality;
  std::vector<int32_t> ticks;
  for (int32_t i = 0; i < times; i++) ticks.push_back(gate_time(r, i));
  const pinned_bike pin(r);
  const int32_t pinned_at = race_state.tick;
  int32_t freed_at = -1;
  while (race_state.tick < pinned_at + 128 * 60) {
    pin.hold(r);
    const dReal *before = dBodyGetPosition(r->bodies[body_frame]);
    const float bx = (float)before[0], bz = (float)before[2];
    race_tick();
    const dReal *p = dBodyGetPosition(r->bodies[body_frame]);
    if (std::hypot((float)p[0] - bx, (float)p[2] - bz) > 1.0f) {
      freed_at = race_state.tick;
      break;
    }
  }
  // 40 s without reaching a sample of its path put the bike back.
  ASSERT_GT(freed_at, 0) << "never put back";
  EXPECT_NEAR((freed_at - pinned_at) / 128.0, 40.0, 1.0);
  // On its wheels on a sample of its path that it had reached, facing along
  // the path, with its race so far kept.
  const dReal *p = dBodyGetPosition(r->bodies[body_frame]);
  const lines_sample *ps = growable_array_items<lines_sample>(&r->robot_path);
  float nearest = 1e9f;
  for (int32_t i = 0; i < r->robot_path.count; i++)
    nearest = std::min(nearest, std::hypot(ps[i].x - (float)p[0], ps[i].z - (float)p[2]));
  EXPECT_LT(nearest, 4.0f);  // the bike stands on the sample, its frame a little off it
  EXPECT_LT(std::fabs(pose_lean_angle(r->bodies[body_frame])), 0.1f);
  EXPECT_EQ(r->gates_passed, gates);
  ASSERT_EQ(r->gate_ticks.count, times);
  for (int32_t i = 0; i < times; i++) EXPECT_EQ(gate_time(r, i), ticks[i]) << i;
  EXPECT_EQ(r->personality, personality);
  // And it rides on to its next gate.
  const int32_t until = race_state.tick + 128 * 40;
  while (r->gates_passed == gates && race_state.tick < until) race_tick();
  EXPECT_GT(r->gates_passed, gates);
}
