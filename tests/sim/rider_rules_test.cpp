// The rules a rider's passes and steps apply: ground hits and the incident
// flag, who ran into whom, the bounded crash hold, knockout delays, antilock,
// frame-driven riders, and the feet pose.
#include <gtest/gtest.h>

#include <cmath>

#include "ride_fixture.h"
#include "sim/crash.h"
#include "sim/pose.h"
#include "sim/rider_attach.h"
#include "sim/sim_services.h"
#include "sim/steering.h"
#include "terrain_fixture.h"

namespace {

float flat(float, float) { return 10.0f; }

void set_velocity(rider *r, float vx, float vy, float vz) {
  for (int i = 0; i < RIDER_BODIES; i++) dBodySetLinearVel(r->bodies[i], vx, vy, vz);
}

// A rider turned upside down with its body sunk into the ground at (x, z).
rider *upside_down(ride_scene *scene, float x, float z) {
  rider *r = rider_create("crf450(2013)", 7, "1", nullptr, nullptr, nullptr, nullptr);
  scene->riders.push_back(r);
  rider_rotate(r, 0, 0, 1, SIM_PI);
  const dReal *p = dBodyGetPosition(r->bodies[body_rider]);
  rider_translate(r, x, 10.0f - (float)p[1] + 1.2f, z);
  return r;
}

}  // namespace

TEST(RiderRules, UpsideDownRiderHittingTheGroundCrashesAboveFiveFeetPerSecond) {
  terrain_fixture ground(2.0f, flat);
  struct {
    float speed;
    int crash;
  } cases[] = {{6, 1}, {4, 0}};
  for (const auto &c : cases) {
    ride_scene scene;
    rider *r = upside_down(&scene, 100, 100);
    ASSERT_NE(r->rider_shape, nullptr);
    set_velocity(r, c.speed, 0, 0);
    EXPECT_NE(rider_collide_terrain(r), 0);
    EXPECT_EQ(r->crash_timer > 0, c.crash == 1) << c.speed;
    EXPECT_EQ(r->incident_flag, 1);  // the rider body touched the ground
  }
  // Upright, the rider body touching the ground at speed is no crash.
  ride_scene scene;
  rider *r = scene.add(100, 100, 0);
  rider_translate(r, 0, -3.5f, 0);
  set_velocity(r, 20, 0, 0);
  rider_collide_terrain(r);
  EXPECT_EQ(r->crash_timer, 0);
}

TEST(RiderRules, WheelsOnTheGroundRaiseNoIncident) {
  terrain_fixture ground(2.0f, flat);
  ride_scene scene;
  rider *r = scene.add(100, 100, 10);
  EXPECT_NE(rider_collide_terrain(r), 0);
  EXPECT_EQ(r->incident_flag, 0);
  EXPECT_GT(r->front_contact.depth, 0.0f);
}

TEST(RiderRules, RunningIntoTheBackOfAnotherRiderSetsBothContactTimers) {
  terrain_fixture ground(2.0f, flat);
  struct {
    float speed_b;
    float timer_a, timer_b;
  } cases[] = {{20, 256, -640}, {3, 0, 0}};
  for (const auto &c : cases) {
    ride_scene scene;
    rider *a = scene.add(100, 100, 25);
    // B ahead, its rear tyre overlapping A's front tyre by 0.2 ft.
    float gap = a->bike.rear_axle[2] - a->bike.front_axle[2] +
                (a->bike.front_rim_radius + a->bike.front_tube_radius) +
                (a->bike.rear_rim_radius + a->bike.rear_tube_radius) - 0.2f;
    rider *b = scene.add(100, 100 - gap, c.speed_b);
    sim_tick = 50;
    int bits = rider_collide_riders(a, b, 0);
    EXPECT_NE(bits & RIDER_PART_REAR_WHEEL, 0) << c.speed_b;
    EXPECT_EQ(a->contact_timer, c.timer_a) << c.speed_b;
    EXPECT_EQ(b->contact_timer, c.timer_b) << c.speed_b;
    EXPECT_EQ(a->last_contact_tick, 50);
    EXPECT_EQ(b->last_contact_tick, 50);
    // A second contact in the same tick uses forces, not joints.
    int joints = dBodyGetNumJoints(a->bodies[body_front_wheel]);
    rider_collide_riders(a, b, 0);
    EXPECT_EQ(dBodyGetNumJoints(a->bodies[body_front_wheel]), joints);
    // A rammed rider cannot crash.
    if (c.timer_b < 0) {
      dJointGroupEmpty(physics_contact_group);
      set_velocity(b, 0, 0, 0);
      dBodySetLinearVel(b->bodies[body_rider], 60, 0, 0);
      rider_crash_check(b);
      EXPECT_EQ(b->crash_timer, 0);
    }
  }
}

TEST(RiderRules, HeadOnFrontWheelsRaiseBothTimers) {
  terrain_fixture ground(2.0f, flat);
  ride_scene scene;
  rider *a = scene.add(100, 100, 12);
  float reach = 2 * (a->bike.front_rim_radius + a->bike.front_tube_radius) - 0.2f;
  // B facing A, front wheels overlapping.
  rider *b = scene.add(100, 100 + 2 * a->bike.front_axle[2] - reach, 12, SIM_PI);
  int bits = rider_collide_riders(a, b, 0);
  EXPECT_NE(bits & RIDER_PART_FRONT_WHEEL, 0);
  EXPECT_GE(a->contact_timer, 192.0f);
  EXPECT_GE(b->contact_timer, 192.0f);
}

TEST(RiderRules, ADraggedBodyHoldsTheCrashTimerOnlySoLong) {
  terrain_fixture ground(2.0f, flat);
  crash_clear_knockout_delays();
  ride_scene scene;
  rider *r = scene.add(100, 100, 0);
  rider_crash_start(r);
  EXPECT_EQ(r->crash_timer, 512);
  EXPECT_EQ(r->crash_count, 1);
  EXPECT_EQ(dJointGetBody(r->joints[joint_rider], 0), nullptr);
  for (int k = 0; k < CRASH_HOLD_LIMIT; k++) {
    dBodySetLinearVel(r->bodies[body_rider], 3, 0, 0);
    rider_crash_countdown(r);
    dJointGroupEmpty(physics_contact_group);
  }
  EXPECT_EQ(r->crash_timer, 512);  // held while dragged...
  for (int k = 0; k < 10; k++) {
    dBodySetLinearVel(r->bodies[body_rider], 3, 0, 0);
    rider_crash_countdown(r);
    dJointGroupEmpty(physics_contact_group);
  }
  EXPECT_EQ(r->crash_timer, 502);  // ...but not for ever
}

TEST(RiderRules, KnockoutDelaysLengthenOrShortenTheCrash) {
  terrain_fixture ground(2.0f, flat);
  ride_scene scene;
  rider *r = scene.add(100, 100, 0);
  crash_set_knockout_delay(0, 100);
  crash_set_knockout_delay(1, -100000);  // from a hostile server
  rider_crash_start(r);
  EXPECT_EQ(r->crash_timer, 612);
  r->crash_timer = 0;
  rider_crash_reattach(r);
  rider_crash_start(r);
  EXPECT_EQ(r->crash_timer, 1);
  EXPECT_EQ(r->crash_count, 2);
  scene.tick();  // the body is at rest: the one tick counts down and ends it
  EXPECT_EQ(r->crash_timer, 0);
  EXPECT_EQ(dJointGetBody(r->joints[joint_rider], 0), r->bodies[body_rider]);
  crash_clear_knockout_delays();
}

TEST(RiderRules, AntilockReleasesASkiddingFrontWheel) {
  terrain_fixture ground(2.0f, flat);
  ride_scene scene;
  rider *r = scene.add(100, 100, 0);
  rider_set_front_brake(r, 1);
  struct {
    float slide;
    int antilock;
    float torque;
  } cases[] = {{5, 1, 0}, {1, 1, 250}, {5, 0, 250}};
  for (const auto &c : cases) {
    rider_set_front_brake_mode(r, c.antilock);
    r->front_contact.depth = 0.1f;
    r->rear_contact.depth = 0.1f;
    r->front_contact.point_velocity[0] = c.slide;
    rider_step(r, 1);
    EXPECT_EQ(dJointGetHingeParam(r->joints[joint_front_axle], dParamFMax), c.torque) << c.slide << " " << c.antilock;
    EXPECT_EQ(r->front_brake, 1.0f);  // the control itself is untouched
  }
}

TEST(RiderRules, FrameDrivenRiderGetsItsIncidentAndNoForces) {
  terrain_fixture ground(2.0f, flat);
  ride_scene scene;
  rider *r = scene.add(100, 100, 0);
  dBodyAddForce(r->bodies[body_frame], 10, 20, 30);
  dBodyAddTorque(r->bodies[body_rider], 1, 2, 3);
  sim_drop_tick = 0;
  sim_tick = 300;
  rider_step(r, 0);
  EXPECT_EQ(r->incident_flag, 1);
  for (int i = 0; i < RIDER_BODIES; i++) {
    const dReal *f = dBodyGetForce(r->bodies[i]), *t = dBodyGetTorque(r->bodies[i]);
    for (int k = 0; k < 3; k++) {
      EXPECT_EQ(f[k], 0);
      EXPECT_EQ(t[k], 0);
    }
  }
}

TEST(RiderRules, FeetOnThePegsOnTheGroundAndAtTheCrashPoints) {
  terrain_fixture ground(2.0f, flat);
  ride_scene scene;
  rider *r = scene.add(100, 100, 0);
  const bike_info &b = r->bike;
  float left[3], right[3], wl = -1, wr = -1;
  pose_feet_positions(r, left, &wl, right, &wr);
  dVector3 peg;
  dBodyGetRelPointPos(r->bodies[body_frame], b.pegs[0][0], b.pegs[0][1], b.pegs[0][2], peg);
  for (int k = 0; k < 3; k++) EXPECT_NEAR(left[k], peg[k], 1e-4);
  EXPECT_EQ(wl, 0);
  EXPECT_EQ(wr, 0);
  // Standing and dabbing fully: both feet just above the ground, outside
  // the hips.
  r->crash_blend = 1;
  pose_feet_positions(r, left, &wl, right, &wr);
  EXPECT_NEAR(left[1], 10.125f, 1e-4f);
  EXPECT_NEAR(right[1], 10.125f, 1e-4f);
  EXPECT_EQ(wl, 1);
  EXPECT_EQ(wr, 1);
  dVector3 hip;
  dBodyGetRelPointPos(r->bodies[body_rider], b.hips[0][0], b.hips[0][1], b.hips[0][2], hip);
  EXPECT_LT(left[0], (float)hip[0] + 1e-3f);
  // Crashed: at the crash points (timer 600), or 1/128 of the way (40).
  r->crash_blend = 0;
  for (int i = 0; i < 2; i++)
    for (int k = 0; k < 3; k++) r->crash_points[i].position[k] = 50.0f + (float)k;
  r->crash_timer = 600;
  pose_feet_positions(r, left, nullptr, right, &wr);
  EXPECT_NEAR(left[0], 50.0f, 1e-4f);
  EXPECT_NEAR(right[2], 52.0f, 1e-4f);
  EXPECT_EQ(wr, 1);
  r->crash_timer = 40;
  float moved[3];
  pose_feet_positions(r, moved, nullptr, right, nullptr);
  // The pegs moved up by 1.75 x 2 x 40/128, back by 4/3 x 40/128.
  dVector3 raised;
  float t = 40.0f / 128;
  dBodyGetRelPointPos(r->bodies[body_frame], b.pegs[0][0], b.pegs[0][1] + 1.75f * 2 * t, b.pegs[0][2] + 4 * t / 3,
                      raised);
  EXPECT_NEAR(moved[1], raised[1] + (51.0f - raised[1]) / 128, 1e-3f);
  r->crash_timer = 0;
}

TEST(RiderRules, AutoDabBrakesAStoppedBikeForOneStepOnly) {
  terrain_fixture ground(2.0f, flat);
  ride_scene scene;
  rider *r = scene.add(100, 100, 0);
  rider_set_auto_dab(r, 1);
  r->front_contact.depth = r->rear_contact.depth = 0.1f;
  rider_step(r, 1);
  // The aid braked both wheels in this step; the controls are the rider's.
  EXPECT_EQ(dJointGetHingeParam(r->joints[joint_front_axle], dParamFMax), r->brake_torque);
  EXPECT_EQ(dJointGetHingeParam(r->joints[joint_rear_axle], dParamFMax), r->rear_brake_torque);
  EXPECT_EQ(r->front_brake, 0.0f);
  EXPECT_EQ(r->rear_brake, 0.0f);
  EXPECT_EQ(r->sit_dab, 0.0f);
  EXPECT_GT(r->crash_blend, 0.0f);  // the dabbing foot goes down
  rider_set_auto_dab(r, 0);
  rider_step(r, 1);
  EXPECT_EQ(dJointGetHingeParam(r->joints[joint_front_axle], dParamFMax), 0.0);
}

TEST(RiderRules, CrashedRiderGetsNoSteering) {
  terrain_fixture ground(2.0f, flat);
  ride_scene scene;
  rider *r = scene.add(100, 100, 20);
  r->front_contact.depth = 0.1f;
  r->balance_lean = 0.5f;
  r->crash_timer = 100;
  rider_set_steer(r, 1);
  rider_balance(r);
  EXPECT_EQ(r->balance_lean, 0.0f);
  const dReal *t = dBodyGetTorque(r->bodies[body_front_wheel]);
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[1], 0);
  EXPECT_EQ(t[2], 0);
  r->crash_timer = 0;
}

TEST(RiderRules, BackingUpPushesAStoppedBikeBackwardGently) {
  terrain_fixture ground(2.0f, flat);
  ride_scene scene;
  rider *r = scene.add(100, 100, 0);
  float z0 = ride_z(r);
  rider_set_back_up(r, 1);
  float fastest = 0;
  for (int t = 0; t < 3 * 128; t++) {
    scene.tick();
    fastest = std::fmax(fastest, (float)dBodyGetLinearVel(r->bodies[body_frame])[2]);
  }
  EXPECT_GT(ride_z(r), z0 + 1.0f);  // backward is +z
  EXPECT_LT(fastest, 4.5f);
  EXPECT_EQ(r->crash_count, 0);
  EXPECT_LT(std::fabs(ride_x(r) - 100), 0.5f);
}

namespace {

float aim[3];
int has_gates() { return 1; }
int give_aim(rider *, float out[3], int) {
  for (int k = 0; k < 3; k++) out[k] = aim[k];
  return 1;
}

int amotors_on(dBodyID b) {
  int n = 0;
  for (int k = 0; k < dBodyGetNumJoints(b); k++) n += dJointGetType(dBodyGetJoint(b, k)) == dJointTypeAMotor;
  return n;
}

}  // namespace

TEST(RiderRules, AutoAlignTurnsAFallenBikeTowardTheCourse) {
  terrain_fixture ground(2.0f, flat);
  sim_services_table saved = sim_services;
  sim_services.track_has_gates = has_gates;
  sim_services.aim_point = give_aim;
  struct {
    float aim_dz;   // target along the frame's back axis
    int lifts;      // the wheels carry the bike while it turns
  } cases[] = {{30, 1}, {-30, 0}};  // behind the bike; straight ahead
  for (const auto &c : cases) {
    ride_scene scene;
    rider *r = rider_create("crf450(2013)", 0, "1", nullptr, nullptr, nullptr, nullptr);
    scene.riders.push_back(r);
    rider_rotate(r, 0, 0, 1, 0.6f);  // lying over to its left
    rider_translate(r, 100, 10, 100);
    ASSERT_NEAR(pose_lean_angle(r->bodies[body_frame]), 0.6f, 1e-4f);
    const dReal *p = dBodyGetPosition(r->bodies[body_frame]);
    aim[0] = (float)p[0] + 3;
    aim[1] = (float)p[1];
    aim[2] = (float)p[2] + c.aim_dz;
    r->gates_passed = 1;
    r->sit_dab = 1;
    r->front_contact.depth = r->rear_contact.depth = 0.1f;
    rider_apply_inputs(r);
    EXPECT_EQ(amotors_on(r->bodies[body_frame]), 1) << c.aim_dz;
    float lift = c.lifts ? 32 * r->total_mass : 0;
    EXPECT_NEAR(dBodyGetForce(r->bodies[body_rear_wheel])[1], lift, 1e-3) << c.aim_dz;
    EXPECT_NEAR(dBodyGetForce(r->bodies[body_front_wheel])[1], lift, 1e-3) << c.aim_dz;
    // Straight ahead the dab push follows and lifts the frame.
    EXPECT_EQ(dBodyGetForce(r->bodies[body_frame])[1] > 0, c.lifts == 0) << c.aim_dz;
    dJointGroupEmpty(physics_contact_group);
  }
  sim_services = saved;
}

TEST(RiderRules, BikeCrawlingOnItsSideIsThrownAndThenRighted) {
  // Laid over and given throttle, the stock bike crawls round on its side at
  // 6 to 15 ft/s with nothing else to throw it.
  terrain_fixture ground(4.0f, flat);
  struct {
    float lean, throttle;
  } cases[] = {{1.0f, 0.3f}, {1.4f, 0.3f}, {1.2f, 1.0f}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.lean);
    SCOPED_TRACE(c.throttle);
    ride_scene scene;
    rider *r = rider_create("crf450(2013)", 0, "1", nullptr, nullptr, nullptr, nullptr);
    scene.riders.push_back(r);
    rider_rotate(r, 0, 0, 1, c.lean);
    rider_translate(r, 512, 12, 512);
    rider_set_auto_dab(r, 1);
    rider_set_auto_shift(r, 1);
    rider_set_clutch(r, 1);
    int t = 0;
    for (; t < 15 * 128 && r->crash_count == 0; t++) {
      rider_set_throttle(r, c.throttle);
      scene.tick();
    }
    EXPECT_EQ(r->crash_count, 1);
    // Thrown, the rider lets go of the throttle; back on, the dab aids right
    // the stopped bike.
    for (int k = 0; k < 12 * 128; k++) {
      rider_set_throttle(r, 0);
      scene.tick();
    }
    EXPECT_EQ(r->crash_timer, 0);
    EXPECT_LT(std::fabs(pose_lean_angle(r->bodies[body_frame])), 0.1f);
  }
}

TEST(RiderRules, CrashForecastSaysExactlyWhenTheCheckStartsACrash) {
  // A step on another thread may not start a crash itself (the rider's
  // joint comes off the bodies' joint lists): it asks the forecast first and
  // waits for its turn when it says yes. So the forecast must say yes at
  // every check that starts a crash, on every way a crash starts, and no at
  // every other; each case calls the check until a crash starts.
  terrain_fixture ground(2.0f, flat);
  const int never = 0;
  const struct {
    const char *name;
    float lean, speed, rider_extra, ring_speed, contact_timer;
    bool dips;   // every fourth check the wheels are off the ground
    int starts;  // the check that starts the crash (1 = the first)
  } cases[] = {
      {"riding along", 0, 10, 0, 10, 0, false, never},
      {"rider thrown off the bike", 0, 10, 40, 10, 0, false, 1},
      {"thrown while rammed", 0, 10, 40, 10, -640, false, never},
      {"jolted", 0, 60, 0, 0, 0, false, 1},
      {"crawling on its side", 1.2f, 10, 0, 10, 0, false, CRASH_FALLEN_LIMIT},
      // Three up and two down every four checks: 256 at the 1015th.
      {"crawling, now and then in the air", 1.2f, 10, 0, 10, 0, true, 1015},
      {"lying still on its side", 1.2f, 0, 0, 0, 0, false, never},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ride_scene scene;
    rider *r = scene.add(100, 100, 0);
    if (c.lean != 0) rider_rotate(r, 0, 0, 1, c.lean);
    set_velocity(r, 0, 0, -c.speed);
    dBodySetLinearVel(r->bodies[body_rider], 0, 0, -c.speed - c.rider_extra);
    for (auto &v : r->rider_velocity_ring) {
      v[0] = v[1] = 0;
      v[2] = -c.ring_speed;
    }
    int started = never;
    for (int k = 1; k <= 4 * CRASH_FALLEN_LIMIT + 8 && started == never; k++) {
      r->contact_timer = c.dips && k % 4 == 0 ? -1.0f : c.contact_timer;
      const int forecast = rider_crash_check_starts(r);
      const int32_t crashes = r->crash_count;
      rider_crash_check(r);
      ASSERT_EQ(forecast != 0, r->crash_count != crashes) << "check " << k;
      if (r->crash_count != crashes) started = k;
    }
    EXPECT_EQ(started, c.starts);
    // Once crashed, no check starts another.
    EXPECT_EQ(rider_crash_check_starts(r), 0);
  }
}
