// The robot controller's pure parts: the launch, speed control, the turn
// toward an aim point, following distances, grip limits, the box test,
// the heading at rest, the turn radius at standstill, and the roster.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "race/autopilot.h"
#include "sim/rider.h"

namespace {

constexpr float PI = 3.14159265358979323846f;

std::unique_ptr<rider> bare_rider() {
  std::unique_ptr<rider> r(new rider{});
  r->bike.gear_ratios[0] = 3;
  r->bike.gear_ratios[1] = 2;
  r->bike.max_rpm = 11000;
  return r;
}

}  // namespace

TEST(Autopilot, Launch) {
  struct row {
    float t;
    int crashed;
    float second_ratio;
    float clutch, sit_dab, throttle;
    int gear, auto_shift;
  };
  const row rows[] = {
      {0.1f, 0, 2, 0.4f, 0.6f, 1, 1, 0},   // clutch let out over 0.25 s, second gear, no automatic shift
      {0.2f, 0, 2, 0.8f, 0.2f, 1, 0, 1},   // three quarters out: the automatic shift takes over (gear untouched)
      {1.0f, 0, 2, 1.0f, 0.0f, 1, 0, 1},   // clamped to fully out
      {-0.5f, 0, 2, 0.0f, 1.0f, 1, 1, 0},  // before the reaction point
      {0.1f, 0, 0, 0.4f, 0.6f, 1, 0, 0},   // no second gear: first
      {0.1f, 1, 2, 0.4f, 0.0f, 0, 1, 0},   // crashed: no throttle, no sitting
  };
  for (const row &t : rows) {
    auto r = bare_rider();
    r->bike.gear_ratios[1] = t.second_ratio;
    r->crash_timer = t.crashed ? 10 : 0;
    r->steer = 0.5f;
    r->front_brake = r->rear_brake = 1;
    float c = autopilot_launch(r.get(), t.t);
    EXPECT_FLOAT_EQ(c, t.clutch) << t.t;
    EXPECT_FLOAT_EQ(r->clutch, t.clutch) << t.t;
    EXPECT_FLOAT_EQ(r->sit_dab, t.sit_dab) << t.t;
    EXPECT_FLOAT_EQ(r->throttle, t.throttle) << t.t;
    EXPECT_EQ(r->gear, t.gear) << t.t;
    EXPECT_EQ((r->options & RIDER_AUTO_SHIFT) != 0, t.auto_shift != 0) << t.t;
    EXPECT_EQ(r->steer, 0.0f);
    EXPECT_EQ(r->front_brake + r->rear_brake, 0.0f);
  }
}

TEST(Autopilot, SpeedControlOnTheGround) {
  struct row {
    float v, target;
    int gear;
    float rpm;
    float throttle, brake, clutch;
  };
  const row rows[] = {
      {10, 20, 2, 0, 1, 0, 1},          // well below: full throttle
      {19.25f, 20, 2, 0, 0.75f, 0, 1},  // within 1 ft/s: throttle fades
      {20.5f, 20, 2, 0, 0, 0.5f, 1},    // above: brakes by the excess
      {25, 20, 2, 0, 0, 1, 1},          // brakes at most 1
      {10, 20, 0, 10500, 1, 0, 0.5f},   // first gear: the clutch slips below the top revs
      {10, 20, 0, 12000, 1, 0, 1},
      {10, 20, 0, 5000, 1, 0, 0},
  };
  for (const row &t : rows) {
    auto r = bare_rider();
    r->rear_contact.depth = 0.1f;
    r->gear = t.gear;
    r->engine_speed = t.rpm / 9.549296585513721f;
    autopilot_speed_control(r.get(), t.v, t.target);
    EXPECT_NEAR(r->throttle, t.throttle, 1e-5) << t.v << " " << t.rpm;
    EXPECT_NEAR(r->front_brake, t.brake, 1e-5) << t.v;
    EXPECT_NEAR(r->rear_brake, t.brake, 1e-5) << t.v;
    EXPECT_NEAR(r->clutch, t.clutch, 1e-4) << t.v << " " << t.rpm;
  }
  auto crashed = bare_rider();
  crashed->rear_contact.depth = 0.1f;
  crashed->crash_timer = 5;
  autopilot_speed_control(crashed.get(), 0, 20);
  EXPECT_EQ(crashed->throttle, 0.0f);
}

TEST(Autopilot, SteerCurvature) {
  autopilot_frame f;
  const float moving[3] = {0, 0, -10};  // heading -z: right is -x... see below
  autopilot_heading(moving, &f);
  // Heading along -z: back = (0, 0, 1), right = (1, 0, 0).
  EXPECT_FLOAT_EQ(f.back[2], 1);
  EXPECT_FLOAT_EQ(f.right[0], 1);
  const float P[3] = {0, 0, 0};
  struct row {
    float aim_x, aim_z, R, expected, tolerance;
    const char *what;
  };
  const row rows[] = {
      // Aim on the circle the bike already rides (radius 20 to the right):
      // the same circle.
      {20 - 20 * std::cos(0.5f), -20 * std::sin(0.5f), 20, 20, 0.01f, "on the current circle"},
      {-(20 - 20 * std::cos(0.5f)), -20 * std::sin(0.5f), -20, -20, 0.01f, "on the current left circle"},
      // Riding straight (a huge radius), aim 10 right and 10 ahead: the
      // point is pushed twice as far off the straight, to (30, 10).
      {10, -10, 100000, (30 * 30 + 10 * 10) / 60.0f, 0.5f, "off a straight"},
      // Straight behind: the fixed tight turn.
      {1, 10, 50, 10, 0, "behind, to the right"},
      {-1, 10, 50, -10, 0, "behind, to the left"},
  };
  for (const row &t : rows) {
    const float aim[3] = {t.aim_x, 0, t.aim_z};
    EXPECT_NEAR(autopilot_steer_curvature_at(P, aim, t.R, &f), t.expected, t.tolerance) << t.what;
  }
  // Dead ahead on a straight: no curve, and never a division by zero.
  const float ahead[3] = {0, 0, -30};
  float R = autopilot_steer_curvature_at(P, ahead, 100000, &f);
  EXPECT_TRUE(std::isfinite(R));
  EXPECT_GT(std::fabs(R), 1000.0f);
}

TEST(Autopilot, FollowDistances) {
  struct row {
    float seconds, distance;
  };
  const row rows[] = {{-5, 12}, {0, 12}, {3, 12}, {4, 16}, {5, 20}, {20, 20}, {60, 16.8f}, {100, 13.6f}, {500, 13.6f}};
  for (const row &t : rows) EXPECT_NEAR(autopilot_follow_distance(t.seconds), t.distance, 1e-4) << t.seconds;
}

TEST(Autopilot, FrictionLeanLimits) {
  EXPECT_FLOAT_EQ(autopilot_friction_lean_limit(5), 3 * PI / 8);  // atan 5 is larger
  EXPECT_FLOAT_EQ(autopilot_friction_lean_limit(1), PI / 4);
  EXPECT_FLOAT_EQ(autopilot_friction_lean_limit(0.5f), std::atan(0.5f));
  EXPECT_FLOAT_EQ(autopilot_friction_lean_limit(0), 0);
}

TEST(Autopilot, TurnRadiusAtStandstillIsFinite) {
  // -v^2 / (32 G tan lean) is 0/0 standing upright: a huge radius instead.
  for (float v : {0.0f, 10.0f})
    for (float lean : {0.0f, -0.0f}) {
      float R = autopilot_turn_radius(v, 1, lean);
      EXPECT_TRUE(std::isfinite(R)) << v;
      EXPECT_GE(std::fabs(R), 100000.0f) << v;
    }
  EXPECT_NEAR(autopilot_turn_radius(20, 1, 0.3f), -400 / (32 * std::tan(0.3f)), 1e-3);
  EXPECT_NEAR(autopilot_turn_radius(20, 2, -0.3f), 400 / (64 * std::tan(0.3f)), 1e-3);
  EXPECT_TRUE(std::isfinite(autopilot_turn_radius(NAN, 1, 0.1f)));
}

TEST(Autopilot, HeadingAtRest) {
  autopilot_frame f;
  const float zero[3] = {0, 0, 0};
  autopilot_heading(zero, &f);
  EXPECT_EQ(f.back[0], 0);
  EXPECT_EQ(f.back[2], 1);
  EXPECT_EQ(f.right[0], 1);
  EXPECT_EQ(f.up[1], 1);
}

TEST(Autopilot, BoxesTouchOnlyOnEquallyNumberedEdges) {
  autopilot_frame f;
  const float north[3] = {0, 0, -20};
  autopilot_heading(north, &f);
  float a[4][3], b[4][3];
  const float C[3] = {0, 0, 0};
  autopilot_rider_box(a, C, &f, -2, -24, 2, 4);
  // The same box 10 ft straight ahead on a parallel heading: the boxes
  // overlap, yet no equally numbered edges cross.
  const float ahead[3] = {0, 0, -10};
  autopilot_rider_box(b, ahead, &f, -2, -24, 2, 4);
  EXPECT_EQ(autopilot_boxes_touch(a, b), 0);
  // Corner 0 is at left-front: (-2, -24) in (right, back).
  EXPECT_FLOAT_EQ(a[0][0], -2);
  EXPECT_FLOAT_EQ(a[0][2], -24);
  // Moved sideways, the parallel edges still never cross.
  const float beside[3] = {3, 0, -10};
  autopilot_rider_box(b, beside, &f, -2, -24, 2, 4);
  EXPECT_EQ(autopilot_boxes_touch(a, b), 0);
  // A rider 10 ft ahead crossing toward +x: its left edge runs across this
  // box's left edge.
  autopilot_frame g;
  const float east[3] = {20, 0, 0};
  autopilot_heading(east, &g);
  autopilot_rider_box(b, ahead, &g, -2, -24, 2, 4);
  EXPECT_EQ(autopilot_boxes_touch(a, b), 1);
  // Far apart: nothing.
  const float away[3] = {100, 0, 0};
  autopilot_rider_box(b, away, &f, -2, -24, 2, 4);
  EXPECT_EQ(autopilot_boxes_touch(a, b), 0);
}

TEST(Autopilot, Roster) {
  int dorvan = 0, olen = 0, tovik = 0;
  for (int32_t i = 0; i < 80; i++) {
    const race_roster_entry *e = autopilot_roster_entry(i);
    EXPECT_EQ(std::stoi(e->number), 20 + i);
    std::string p = autopilot_roster_personality(i);
    dorvan += p == "dorvan";
    olen += p == "olen";
    tovik += p == "tovik";
    if (std::strstr(e->bike, "125")) {
      EXPECT_EQ(p, "dorvan") << e->number;
    }
  }
  EXPECT_EQ(dorvan, 40);
  EXPECT_EQ(olen, 20);
  EXPECT_EQ(tovik, 20);
  auto text = [](const char *s) { return std::string(s ? s : "-"); };
  struct row {
    int32_t number;
    const char *bike, *rider, *head, *bike_texture, *wheels;
  };
  const row rows[] = {
      {20, "kx125", "@rider_body-alt1.png", "@rider_head-alt1.png", "-", "-"},
      {23, "kx125", "@rider_body-alt1.png", "-", "@kx125-alt1.png", "@wheels-alt1.png"},
      {39, "rm125", "-", "@rider_head-alt1.png", "-", "-"},
      {59, "yz250f_se(2006)", "-", "-", "-", "-"},
      {81, "crf250", "@rider_body-alt2.png", "@rider_head-alt2.png", "@crf250-alt2.png", "@wheels-alt2.png"},
      {85, "kx250f", "@rider_body-alt1.png", "@rider_head-alt1.png", "@kx250f-alt1.png", "@wheels-alt1.png"},
      {99, "rmz250", "@rider_body-alt1.png", "@rider_head-alt1.png", "@rmz250-alt1.png", "@wheels-alt1.png"},
  };
  for (const row &t : rows) {
    const race_roster_entry *e = autopilot_roster_entry(t.number - 20);
    EXPECT_EQ(text(e->bike), t.bike) << t.number;
    EXPECT_EQ(text(e->rider_texture), t.rider) << t.number;
    EXPECT_EQ(text(e->head_texture), t.head) << t.number;
    EXPECT_EQ(text(e->bike_texture), t.bike_texture) << t.number;
    EXPECT_EQ(text(e->wheel_texture), t.wheels) << t.number;
  }
  // Out of range indexes stay inside the table.
  EXPECT_STREQ(autopilot_roster_entry(-5)->number, "20");
  EXPECT_STREQ(autopilot_roster_entry(500)->number, "99");
}
