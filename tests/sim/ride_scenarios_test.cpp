// A whole bike riding under ODE on test terrains: straight riding, steering
// and balance, a crash against a fixed object and the recovery, and
// bit-identical repeats.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <vector>

#include "core/message_log.h"
#include "ride_fixture.h"
#include "sim/crash.h"
#include "sim/pose.h"
#include "sim/rider_place.h"
#include "sim/shape.h"
#include "terrain_fixture.h"

namespace {

float flat(float, float) { return 10.0f; }

float lean_of(const rider *r) { return pose_lean_angle(r->bodies[body_frame]); }

// A fixed beam across the path, 6 ft above the ground: the bike passes
// under it, the rider's upper body does not.
struct wall {
  std::vector<shape_sphere> proto, own;
  shape proto_shape, instance;
  contact_pose pose;
  wall(float x, float y, float z) {
    for (int i = -8; i <= 8; i++) proto.push_back({{(float)i, 6.0f, 0}, 0.75f, 0.8f, 50000, 5000});
    own = proto;
    float bound = 0;
    for (const auto &s : proto) bound = std::fmax(bound, std::sqrt(s.centre[0] * s.centre[0] + s.centre[1] * s.centre[1]) + s.radius);
    proto_shape = {"wall", (int32_t)proto.size(), proto.data(), nullptr, bound};
    instance = {"wall", (int32_t)own.size(), own.data(), &proto_shape, bound};
    std::memset(&pose, 0, sizeof pose);
    pose.position[0] = x;
    pose.position[1] = y;
    pose.position[2] = z;
    pose.rotation[0] = pose.rotation[4] = pose.rotation[8] = 1;
  }
  static void pass(ride_scene *scene, void *data) {
    wall *w = static_cast<wall *>(data);
    for (rider *r : scene->riders) rider_collide_object(r, &w->instance, nullptr, &w->pose);
  }
};

struct crash_run {
  int crash_tick = -1, timer_at_crash = 0, count_at_crash = 0, detached = 0, back_tick = -1;
  float home_error = 1e9f;
};

// Rides at `speed` into the beam 20 ft ahead; watches the crash and the
// recovery for up to 20 s.
crash_run ride_into_wall(float speed) {
  terrain_fixture ground(2.0f, flat);
  ride_scene scene;
  rider *r = scene.add(256, 400, speed);
  wall w(256, 10, 400 - 24);
  scene.extra_pass = wall::pass;
  scene.extra_data = &w;
  crash_run out;
  for (int t = 0; t < 20 * 128; t++) {
    scene.tick();
    if (out.crash_tick < 0 && r->crash_timer > 0) {
      out.crash_tick = t;
      out.timer_at_crash = r->crash_timer;
      out.count_at_crash = r->crash_count;
      out.detached = dJointGetBody(r->joints[joint_rider], 0) == nullptr;
    }
    if (out.crash_tick >= 0 && r->crash_timer == 0) {
      out.back_tick = t;
      const bike_info &b = r->bike;
      dVector3 home;
      dBodyGetRelPointPos(r->bodies[body_frame], b.rider_pos[0] - b.frame_pos[0], b.rider_pos[1] - b.frame_pos[1],
                          b.rider_pos[2] - b.frame_pos[2], home);
      const dReal *p = dBodyGetPosition(r->bodies[body_rider]);
      out.home_error = (float)std::sqrt((p[0] - home[0]) * (p[0] - home[0]) + (p[1] - home[1]) * (p[1] - home[1]) +
                                        (p[2] - home[2]) * (p[2] - home[2]));
      const dReal *R1 = dBodyGetRotation(r->bodies[body_rider]), *R2 = dBodyGetRotation(r->bodies[body_frame]);
      for (int k = 0; k < 12; k++) EXPECT_NEAR(R1[k], R2[k], 1e-9);
      EXPECT_EQ(dJointGetBody(r->joints[joint_rider], 0), r->bodies[body_rider]);
      EXPECT_EQ(dJointGetBody(r->joints[joint_rider], 1), r->bodies[body_frame]);
      break;
    }
  }
  return out;
}

// Keeps the frame near `target` ft/s with the throttle, gears shifting on
// their own.
void hold_speed(rider *r, float target) {
  float t = 0.15f + (target - ride_speed(r)) * 0.1f;
  rider_set_throttle(r, t < 0 ? 0 : (t > 1 ? 1 : t));
}

// A rider at `speed` on wide flat ground (1024 ft square), already in a gear
// that suits the speed.
rider *add_at_speed(ride_scene &scene, float speed) {
  rider *r = scene.add(512, 1000, speed);
  rider_set_auto_shift(r, 1);
  for (int i = 0; i < 64; i++) {  // a few automatic shifts' worth
    hold_speed(r, speed);
    scene.tick();
  }
  return r;
}

struct lean_trace {
  float most = 0;  // largest |lean| seen
  float last = 0;  // |lean| at the end
};

// Rides on for `ticks`, holding the speed, and records the lean.
lean_trace ride_on(ride_scene &scene, rider *r, float speed, int ticks) {
  lean_trace out;
  for (int t = 0; t < ticks; t++) {
    hold_speed(r, speed);
    scene.tick();
    out.most = std::fmax(out.most, std::fabs(lean_of(r)));
  }
  out.last = std::fabs(lean_of(r));
  return out;
}

const float kSpeeds[] = {20, 40, 60};

int solver_messages = 0;
void count_message(int, const char *, va_list) { solver_messages++; }

// Every body's position and velocity after a run, for bitwise comparison.
std::vector<double> ride_state(const rider *r) {
  std::vector<double> s;
  for (int i = 0; i < RIDER_BODIES; i++) {
    const dReal *p = dBodyGetPosition(r->bodies[i]), *v = dBodyGetLinearVel(r->bodies[i]);
    s.insert(s.end(), p, p + 3);
    s.insert(s.end(), v, v + 3);
  }
  s.push_back(r->engine_speed);
  s.push_back(r->crash_timer);
  return s;
}

}  // namespace

TEST(RideScenarios, HalfThrottleRidesStraightForFiveSeconds) {
  terrain_fixture ground(2.0f, flat);
  ride_scene scene;
  rider *r = scene.add(256, 500, 20);
  rider_set_throttle(r, 0.5f);
  scene.run(5 * 128);
  EXPECT_GT(ride_speed(r), 25.0f);
  EXPECT_LT(std::fabs(ride_x(r) - 256), 2.0f);
  EXPECT_LT(ride_z(r), 500 - 100.0f);
  EXPECT_EQ(r->crash_timer, 0);
  EXPECT_EQ(r->crash_count, 0);
  EXPECT_EQ(r->incident_flag, 0);
  EXPECT_LT(std::fabs(lean_of(r)), 0.05f);
  EXPECT_GT(r->front_contact.depth, 0.0f);
  EXPECT_GT(r->rear_contact.depth, 0.0f);
}

TEST(RideScenarios, RidesUpASlope) {
  // Uphill along -z at a grade of 1 in 10.
  terrain_fixture ground(2.0f, [](float, float z) { return 60.0f - 0.1f * z; });
  ride_scene scene;
  rider *r = scene.add(256, 450, 20);
  rider_set_throttle(r, 0.5f);
  float y0 = (float)dBodyGetPosition(r->bodies[body_frame])[1];
  scene.run(3 * 128);
  EXPECT_GT((float)dBodyGetPosition(r->bodies[body_frame])[1], y0 + 5.0f);
  EXPECT_LT(std::fabs(ride_x(r) - 256), 2.0f);
  EXPECT_EQ(r->crash_count, 0);
  EXPECT_EQ(r->incident_flag, 0);
}

TEST(RideScenarios, SteeringTurnsAndLeansAndReleasedComesUpright) {
  terrain_fixture ground(4.0f, flat);
  ride_scene scene;
  rider *r = add_at_speed(scene, 30);
  rider_set_steer(r, 0.3f);  // a right turn
  float most_lean = 0;
  for (int t = 0; t < 128; t++) {
    hold_speed(r, 30);
    scene.tick();
    most_lean = std::fmin(most_lean, lean_of(r));
  }
  EXPECT_LT(most_lean, -0.3f);  // leaning right, into the turn
  EXPECT_GT(ride_x(r), 512 + 1.0f);
  float x_release = ride_x(r), lean_release = std::fabs(lean_of(r));
  rider_set_steer(r, 0);
  ride_on(scene, r, 30, 3 * 128);
  EXPECT_GT(ride_x(r), x_release + 10.0f);  // the turn went on to the right
  EXPECT_LT(std::fabs(lean_of(r)), 0.7f * lean_release);  // coming up, slowly
  ride_on(scene, r, 30, 9 * 128);
  EXPECT_LT(std::fabs(lean_of(r)), 0.1f);
  EXPECT_EQ(r->crash_count, 0);
  EXPECT_GT(ride_speed(r), 25.0f);
}

TEST(RideScenarios, ArcadeHandlingLeansTowardTheSteeringTarget) {
  terrain_fixture ground(2.0f, flat);
  ride_scene scene;
  rider *r = scene.add(256, 480, 30);
  rider_set_arcade(r, 1);
  rider_set_throttle(r, 0.2f);
  rider_set_steer(r, 0.5f);
  scene.run(2 * 128);
  // The lean motor drives the lean toward -steer x pi/4.
  EXPECT_NEAR(lean_of(r), -0.5f * 0.7853982f, 0.15f);
  EXPECT_GT(ride_x(r), 256 + 5.0f);
  rider_set_steer(r, 0);
  scene.run(2 * 128);
  EXPECT_LT(std::fabs(lean_of(r)), 0.1f);
  EXPECT_EQ(r->crash_count, 0);
}

TEST(RideScenarios, HardHitThrowsTheRiderAndRecoveryPutsHimBack) {
  crash_clear_knockout_delays();
  crash_run fast = ride_into_wall(30);
  ASSERT_GE(fast.crash_tick, 0);
  EXPECT_LT(fast.crash_tick, 128);
  EXPECT_EQ(fast.timer_at_crash, 512);
  EXPECT_EQ(fast.count_at_crash, 1);
  EXPECT_TRUE(fast.detached);
  ASSERT_GT(fast.back_tick, fast.crash_tick + 511);
  EXPECT_LT(fast.home_error, 1e-4f);
}

TEST(RideScenarios, GentleHitDoesNotThrowTheRider) {
  crash_run slow = ride_into_wall(15);
  EXPECT_EQ(slow.crash_tick, -1);
}

TEST(RideScenarios, TwoRunsAreBitIdentical) {
  std::vector<double> first, second;
  for (auto *out : {&first, &second}) {
    terrain_fixture ground(2.0f, [](float x, float z) { return 10.0f + 0.05f * x + 0.5f * std::sin(z * 0.1f); });
    ride_scene scene;
    rider *a = scene.add(256, 480, 25);
    rider *b = scene.add(262, 470, 20, 0.1f);
    rider_set_throttle(a, 0.6f);
    rider_set_throttle(b, 0.3f);
    scene.run(128);
    rider_set_steer(a, 0.5f);
    scene.run(2 * 128);
    *out = ride_state(a);
    std::vector<double> sb = ride_state(b);
    out->insert(out->end(), sb.begin(), sb.end());
  }
  ASSERT_EQ(first.size(), second.size());
  EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(double)), 0);
}

TEST(RideScenarios, NonFiniteRiderIsResetNotSpread) {
  terrain_fixture ground(2.0f, flat);
  ride_scene scene;
  rider *r = scene.add(256, 480, 20);
  rider *other = scene.add(270, 480, 20);
  scene.run(16);
  r->gates_passed = 3;
  float x = ride_x(r), z = ride_z(r);
  dBodySetLinearVel(r->bodies[body_frame], NAN, 0, 0);
  scene.run(64);
  EXPECT_TRUE(rider_state_finite(r));
  EXPECT_TRUE(rider_state_finite(other));
  EXPECT_GT(ride_speed(other), 10.0f);
  // Back where it was, standing on its wheels, its race so far kept.
  EXPECT_LT(std::hypot(ride_x(r) - x, ride_z(r) - z), 4.0f);
  EXPECT_GT(r->front_contact.depth, 0.0f);
  EXPECT_GT(r->rear_contact.depth, 0.0f);
  EXPECT_LT(std::fabs(lean_of(r)), 0.1f);
  EXPECT_EQ(r->gates_passed, 3);
  bool warned = false;
  for (int k = 1; k <= 50; k++) {
    const char *line = msg_line_back(k);
    if (line && std::strstr(line, "reset after a physics fault")) warned = true;
  }
  EXPECT_TRUE(warned);
}

TEST(RideScenarios, SidewaysPushRightsItselfAtEverySpeed) {
  for (float speed : kSpeeds) {
    SCOPED_TRACE(speed);
    terrain_fixture ground(4.0f, flat);
    ride_scene scene;
    rider *r = add_at_speed(scene, speed);
    // 40 lbf to the right for 1/8 s, at the frame.
    for (int t = 0; t < 16; t++) {
      dBodyAddForce(r->bodies[body_frame], 40, 0, 0);
      hold_speed(r, speed);
      scene.tick();
    }
    lean_trace lean = ride_on(scene, r, speed, 6 * 128);
    EXPECT_LT(lean.most, 0.04f);
    EXPECT_LT(lean.last, 0.01f);
    EXPECT_EQ(r->crash_count, 0);
    EXPECT_GT(ride_speed(r), speed - 5);
  }
}

TEST(RideScenarios, ReleasedTurnNeverLeansFurtherThanAtRelease) {
  for (float speed : kSpeeds) {
    SCOPED_TRACE(speed);
    terrain_fixture ground(4.0f, flat);
    ride_scene scene;
    rider *r = add_at_speed(scene, speed);
    rider_set_steer(r, 0.3f);
    ride_on(scene, r, speed, 128);
    float at_release = std::fabs(lean_of(r));
    EXPECT_GT(at_release, 0.1f);  // it did lean into the turn
    rider_set_steer(r, 0);
    lean_trace lean = ride_on(scene, r, speed, 6 * 128);
    // It may roll on a little as the steering comes back (under 2 degrees),
    // then comes up: no capsize.
    EXPECT_LE(lean.most, at_release + 0.03f);
    EXPECT_LT(lean.last, 0.6f * at_release);
    EXPECT_EQ(r->crash_count, 0);
  }
}

TEST(RideScenarios, BikePlacedAtHeadingZeroDropsWithoutSolverErrors) {
  // The stock pose unturned: every joint exactly where the model puts it.
  terrain_fixture ground(2.0f, flat);
  for (float heading : {0.0f, 0.3f}) {
    ride_scene scene;
    rider *r = rider_create("crf450(2013)", 0, "1", nullptr, nullptr, nullptr, nullptr);
    scene.riders.push_back(r);
    rider_place_on_ground(r, 256, 256, heading);
    dJointGroupEmpty(physics_contact_group);
    solver_messages = 0;
    dSetMessageHandler(count_message);
    scene.run(2 * 128);
    dSetMessageHandler(nullptr);
    EXPECT_EQ(solver_messages, 0) << heading;
    EXPECT_GT(r->front_contact.depth, 0.0f);
    EXPECT_LT(ride_speed(r), 0.5f);
  }
}
