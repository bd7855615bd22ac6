/*
 * Builds riders in the shared ODE world and checks the bodies, joints, masses and resources that
 * rider_create sets up, then what the other rider functions do to them. Most tests create a rider,
 * act on it, compare it with its bike_info and destroy it again. Bodies and joints are reached
 * through the body_ and joint_ indices, so the order of those arrays matters throughout. The tests
 * of textures and models replace entries of the global world_services with recording functions,
 * and must reset them before they return.
 */
#include "sim/bike.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/message_log.h"
#include "sim/physics_environment.h"
#include "sim/physics_world.h"
#include "support/kv_test.h"
#include "world/world_services.h"

namespace {

const double kPi = 3.14159265358979323846;

double body_mass(dBodyID body) {
  dMass m;
  dBodyGetMass(body, &m);
  return m.mass;
}

// Looks for the text as part of a line among the 200 latest log lines, counting back from 1.
// Missing lines come back null and are skipped.
bool log_has(const std::string &text) {
  for (int k = 1; k <= 200; k++) {
    const char *line = msg_line_back(k);
    if (line && std::string(line).find(text) != std::string::npos) return true;
  }
  return false;
}

// Puts the shape files into the test's home directory, so it has to run before rider_create. The
// assertion returns from this helper only, and a failure here does not stop the calling test.
void copy_stock_shapes() {
  const char *files[] = {"generic_frame.shp", "generic_fork_upper.shp", "generic_fork_lower.shp",
                         "generic_swingarm.shp", "front_wheel.shp", "rear_wheel.shp", "generic_rider.shp"};
  for (const char *f : files)
    ASSERT_TRUE(kv_test_write_file(kv_test_home() + "/" + f, kv_test_read_file(kv_test_data_dir() + "/" + f)));
}

// A renderer stand-in: named textures and models exist, every request is
// recorded.
struct fake_renderer {
  std::map<std::string, uint32_t> textures;
  std::set<std::string> models;
  // Info text by texture id, as the renderer would read it from the image; ids without an entry
  // give null.
  std::map<uint32_t, std::string> info;
  std::vector<std::string> texture_requests, model_requests;
  std::vector<uint32_t> deleted;
  uint8_t plate_background[3] = {0, 0, 0}, plate_foreground[3] = {0, 0, 0};
  std::string plate_text;
  // The addresses of these ints serve as model pointers. Map nodes do not move when others are
  // added, so a handle stays valid and the same name gives the same pointer.
  std::map<std::string, int> model_handles;
};
// The services are plain function pointers with no context argument, so the fakes reach the
// current renderer through this global.
fake_renderer *fake = nullptr;

uint32_t fake_texture_load(const char *name) {
  // Recorded before the lookup, so that requests that fail are seen too.
  fake->texture_requests.push_back(name);
  auto it = fake->textures.find(name);
  return it == fake->textures.end() ? 0 : it->second;
}
// The pointer belongs to the map's key and lasts as long as that entry does. Id 0 means no texture
// and has no name.
const char *fake_texture_name(uint32_t id) {
  for (auto &entry : fake->textures)
    if (entry.second == id && id) return entry.first.c_str();
  return nullptr;
}
const char *fake_texture_info(uint32_t id) {
  auto it = fake->info.find(id);
  return it == fake->info.end() ? nullptr : it->second.c_str();
}
void *fake_model_get(const char *name) {
  fake->model_requests.push_back(name);
  if (!fake->models.count(name)) return nullptr;
  return &fake->model_handles[name];
}
// Keeps copies of the text and colours for the test to read after the call, ignores the two
// integers, and returns a fixed id that differs from the ids in the texture maps.
uint32_t fake_number_plate(const char *text, int32_t, int32_t, const uint8_t bg[3], const uint8_t fg[3]) {
  fake->plate_text = text;
  std::memcpy(fake->plate_background, bg, 3);
  std::memcpy(fake->plate_foreground, fg, 3);
  return 900;
}
void fake_texture_delete(uint32_t id) { fake->deleted.push_back(id); }

// Only stores the pointer, so the fake must outlive its use; the tests end with
// world_services_reset.
void install_fake(fake_renderer *f) {
  fake = f;
  world_services.texture_load = fake_texture_load;
  world_services.texture_name = fake_texture_name;
  world_services.texture_info_text = fake_texture_info;
  world_services.model_get = fake_model_get;
  world_services.texture_create_number_plate = fake_number_plate;
  world_services.texture_delete = fake_texture_delete;
}

bool requested(const std::vector<std::string> &list, const std::string &name) {
  for (const auto &s : list)
    if (s == name) return true;
  return false;
}

}  // namespace

TEST(Bike, SevenBodiesSixJointsWithMassesStopsAndShapes) {
  // Without the files the shape fields would stay null and the shape checks below would fail.
  copy_stock_shapes();
  rider *r = rider_create("crf450(2013)", 3, "7", nullptr, nullptr, nullptr, nullptr);
  const bike_info &b = r->bike;
  EXPECT_EQ(r->slot, 3);
  // A set drops duplicates, so its size shows that the bodies are seven different ones.
  std::set<dBodyID> bodies(r->bodies, r->bodies + RIDER_BODIES);
  EXPECT_EQ(bodies.size(), (size_t)RIDER_BODIES);
  // The rider's mass is split, two thirds on the frame and one third on the rider's own body.
  EXPECT_NEAR(body_mass(r->bodies[body_frame]), b.frame_mass + 2.0 / 3.0 * b.rider_mass, 1e-5);
  EXPECT_NEAR(body_mass(r->bodies[body_rider]), b.rider_mass / 3.0, 1e-6);
  EXPECT_NEAR(body_mass(r->bodies[body_front_wheel]), b.front_hub_mass + b.front_tyre_mass, 1e-6);
  EXPECT_NEAR(body_mass(r->bodies[body_rear_wheel]), b.rear_hub_mass + b.rear_tyre_mass, 1e-6);
  // Both fork bodies carry the full fork_mass, so the fork enters the total twice. The swingarm's
  // single body also weighs twice its listed mass.
  EXPECT_NEAR(body_mass(r->bodies[body_steering]), b.fork_mass, 1e-6);
  EXPECT_NEAR(body_mass(r->bodies[body_fork_lower]), b.fork_mass, 1e-6);
  EXPECT_NEAR(body_mass(r->bodies[body_swingarm]), 2 * b.swingarm_mass, 1e-6);
  EXPECT_NEAR(r->total_mass, 13.95875, 1e-5);

  const struct {
    int joint;
    int type;
    // The order of the pair matters: in ODE, swapping the bodies turns the sign of the joint's
    // angle or position, and with it the meaning of the stops.
    int body1, body2;
  } joints[] = {
      {joint_front_axle, dJointTypeHinge, body_fork_lower, body_front_wheel},
      {joint_rear_axle, dJointTypeHinge, body_swingarm, body_rear_wheel},
      {joint_steering, dJointTypeHinge, body_steering, body_frame},
      {joint_fork, dJointTypeSlider, body_steering, body_fork_lower},
      {joint_swingarm, dJointTypeHinge, body_swingarm, body_frame},
      {joint_rider, dJointTypeHinge2, body_rider, body_frame},
  };
  for (const auto &j : joints) {
    EXPECT_EQ(dJointGetType(r->joints[j.joint]), j.type) << j.joint;
    EXPECT_EQ(dJointGetBody(r->joints[j.joint], 0), r->bodies[j.body1]) << j.joint;
    EXPECT_EQ(dJointGetBody(r->joints[j.joint], 1), r->bodies[j.body2]) << j.joint;
    // ODE writes the joint's forces into this struct at each step, so the rider has to stay in
    // place while its joints exist.
    EXPECT_EQ(dJointGetFeedback(r->joints[j.joint]), &r->joint_feedback[j.joint]);
  }
  EXPECT_NEAR(dJointGetHingeParam(r->joints[joint_steering], dParamLoStop), -kPi / 4, 1e-12);
  EXPECT_NEAR(dJointGetHingeParam(r->joints[joint_steering], dParamHiStop), kPi / 4, 1e-12);
  // The slider reads 0 at full extension and goes negative as the fork compresses, down to minus
  // its travel.
  EXPECT_NEAR(dJointGetSliderParam(r->joints[joint_fork], dParamLoStop), -b.fork_travel, 1e-12);
  // Full extension: 0 in effect, never met exactly (see bike.cpp).
  EXPECT_EQ(dJointGetSliderParam(r->joints[joint_fork], dParamHiStop), std::numeric_limits<double>::denorm_min());
  EXPECT_EQ(dJointGetSliderParam(r->joints[joint_fork], dParamBounce), 0);
  EXPECT_NEAR(dJointGetHingeParam(r->joints[joint_swingarm], dParamLoStop), -b.swingarm_travel, 1e-7);
  EXPECT_EQ(dJointGetHingeParam(r->joints[joint_swingarm], dParamHiStop), std::numeric_limits<double>::denorm_min());
  // Equal stops at 0 lock the first axis of the rider's joint.
  EXPECT_EQ(dJointGetHinge2Param(r->joints[joint_rider], dParamLoStop), 0);
  EXPECT_EQ(dJointGetHinge2Param(r->joints[joint_rider], dParamHiStop), 0);
  dVector3 anchor;
  dJointGetHinge2Anchor(r->joints[joint_rider], anchor);
  EXPECT_NEAR(anchor[2], -50, 1e-9);
  EXPECT_NEAR(anchor[1], b.rider_pos[1], 1e-6);

  const struct {
    shape_instance *instance;
    const char *file;
  } shapes[] = {{r->frame_shape, b.frame_shape_file},           {r->fork_upper_shape, b.fork_upper_shape_file},
                {r->fork_lower_shape, b.fork_lower_shape_file}, {r->swingarm_shape, b.swingarm_shape_file},
                {r->front_wheel_shape, b.front_wheel_shape_file}, {r->rear_wheel_shape, b.rear_wheel_shape_file},
                {r->rider_shape, b.rider_shape_file}};
  for (const auto &s : shapes) {
    ASSERT_NE(s.instance, nullptr) << s.file;
    EXPECT_STREQ(shape_name(s.instance), s.file);
    // Loading the same file again gives the same prototype, so instances share it.
    EXPECT_EQ(s.instance->prototype, shape_load(s.file));
  }
  // ODE's finite mode integrates large turns per step more accurately, which a fast wheel needs;
  // the frame keeps the default mode.
  EXPECT_EQ(dBodyGetFiniteRotationMode(r->bodies[body_front_wheel]), 1);
  EXPECT_EQ(dBodyGetFiniteRotationMode(r->bodies[body_frame]), 0);
  EXPECT_EQ(r->front_contact.body, r->bodies[body_front_wheel]);
  EXPECT_EQ(r->rear_contact.rim_radius, b.rear_rim_radius);
  EXPECT_EQ(r->front_contact.axle[0], 1.0f);
  rider_destroy(r);
}

// No shape files are copied here. Creation must still succeed, with null shapes and the full mass.
TEST(Bike, MissingShapesLeaveTheFieldsEmpty) {
  rider *r = rider_create("cr125", 0, "1", nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(r->frame_shape, nullptr);
  EXPECT_EQ(r->rider_shape, nullptr);
  // The doubled terms are the fork mass, held by two bodies, and the swingarm mass, which counts
  // twice. The sum is 12.248125.
  EXPECT_NEAR(r->total_mass, 3.65375 + 4.6875 + 0.5625 + 0.78125 + 2 * 0.7396875 + 2 * 0.541875, 1e-5);
  rider_destroy(r);
}

TEST(Bike, DefaultsAndResetState) {
  rider *r = rider_create("crf450(2013)", 0, "12345678", nullptr, nullptr, nullptr, nullptr);
  // The number keeps seven characters; the eighth is dropped.
  EXPECT_STREQ(r->number, "1234567");
  EXPECT_EQ(r->options, 0x8d);
  EXPECT_EQ(r->options2, 0);
  EXPECT_EQ(r->final_drive, 48.0f / 13.0f);
  EXPECT_EQ(r->fork_oil_level, r->bike.fork_oil_level_min);
  EXPECT_FLOAT_EQ(r->shock_spring, (r->bike.shock_spring_min + r->bike.shock_spring_max) / 2);
  EXPECT_EQ(r->roll_damping, 60.0f);
  EXPECT_EQ(r->restricted_lock, 0.0872665f);
  EXPECT_EQ(r->engine_inertia, r->bike.engine_inertia);

  // Fields are moved away from their defaults first, so that a reset that forgets one of them is
  // caught.
  r->throttle = r->clutch = r->lean = 0.5f;
  r->gear = 3;
  r->crash_timer = 9;
  r->personality = 2;
  r->robot_grip_tick = 5;
  r->last_contact_tick = 77;
  // A point far into the buffer shows that the reset clears the points themselves and not just the
  // write index.
  r->ruts.points[100].x = 3;
  r->ruts.rut_write_index = 101;
  int32_t tick = 5;
  growable_array_append(&r->gate_ticks, &tick);
  rider_translate(r, 10, 20, 30);
  dBodySetLinearVel(r->bodies[body_frame], 1, 2, 3);
  dBodySetAngularVel(r->bodies[body_rear_wheel], 4, 5, 6);
  rider_reset(r);
  EXPECT_EQ(r->throttle, 0.0f);
  EXPECT_EQ(r->clutch, 0.0f);
  EXPECT_EQ(r->gear, 0);
  EXPECT_EQ(r->crash_timer, 0);
  EXPECT_EQ(r->personality, 0);
  // Some fields do not return to zero: this tick goes far into the past, the last contact to -1
  // and the landing damping to 1.
  EXPECT_EQ(r->robot_grip_tick, -1000000);
  EXPECT_EQ(r->last_contact_tick, -1);
  EXPECT_EQ(r->land_damping, 1.0f);
  EXPECT_EQ(r->gate_ticks.count, 0);
  EXPECT_EQ(r->ruts.points[100].x, 0.0f);
  EXPECT_EQ(r->ruts.rut_write_index, 0);
  // The motion was given to two bodies, but the reset has to leave all of them still.
  for (int i = 0; i < RIDER_BODIES; i++) {
    const dReal *v = dBodyGetLinearVel(r->bodies[i]), *w = dBodyGetAngularVel(r->bodies[i]);
    for (int k = 0; k < 3; k++) {
      EXPECT_EQ(v[k], 0);
      EXPECT_EQ(w[k], 0);
    }
  }
  // The rider was moved by (10, 20, 30) before the reset, so these positions show that it returns
  // to the model's stock place.
  const dReal *frame = dBodyGetPosition(r->bodies[body_frame]);
  EXPECT_EQ(frame[0], r->bike.frame_pos[0]);
  EXPECT_EQ(frame[1], r->bike.frame_pos[1]);
  EXPECT_EQ(frame[2], r->bike.frame_pos[2]);
  const dReal *seat = dBodyGetPosition(r->bodies[body_rider]);
  EXPECT_NEAR(seat[1], r->bike.rider_pos[1], 1e-6);
  EXPECT_NEAR(seat[2], r->bike.rider_pos[2], 1e-6);
  for (int i = 0; i < RIDER_BODIES; i++) {
    const dReal *p = dBodyGetPosition(r->bodies[i]);
    // base_positions holds the pose after the reset in single precision, hence the cast before the
    // exact comparison.
    for (int k = 0; k < 3; k++) EXPECT_EQ(r->base_positions[i][k], (float)p[k]);
  }
  rider_destroy(r);
}

namespace {

// Zero is the pose in which the joints were set up, so readings away from it mean that the bodies
// have moved relative to each other.
void expect_joints_at_rest(const rider *r, double tol) {
  EXPECT_NEAR(dJointGetHingeAngle(r->joints[joint_front_axle]), 0, tol);
  EXPECT_NEAR(dJointGetHingeAngle(r->joints[joint_rear_axle]), 0, tol);
  EXPECT_NEAR(dJointGetHingeAngle(r->joints[joint_steering]), 0, tol);
  EXPECT_NEAR(dJointGetSliderPosition(r->joints[joint_fork]), 0, tol);
  EXPECT_NEAR(dJointGetHingeAngle(r->joints[joint_swingarm]), 0, tol);
  EXPECT_NEAR(dJointGetHinge2Angle1(r->joints[joint_rider]), 0, tol);
}

// Positions of all bodies after n free steps.
std::vector<double> fall(const char *model, int steps) {
  rider *r = rider_create(model, 0, "1", nullptr, nullptr, nullptr, nullptr);
  for (int i = 0; i < steps; i++) {
    dWorldStep(physics_world, PHYSICS_STEP);
    // ODE contact joints are meant to last one step. Emptying the group after the step keeps old
    // ones out of the next; this loop itself makes no collision calls.
    dJointGroupEmpty(physics_contact_group);
  }
  std::vector<double> out;
  // Three coordinates per body in index order, so axis k of body i is at 3 * i + k.
  for (dBodyID body : r->bodies) {
    const dReal *p = dBodyGetPosition(body);
    out.insert(out.end(), p, p + 3);
  }
  // Gravity speeds all bodies up alike, so a free fall must not load or move the joints.
  expect_joints_at_rest(r, 1e-9);
  rider_destroy(r);
  return out;
}

}  // namespace

TEST(Bike, JointsReadZeroInTheStockPose) {
  rider *r = rider_create("kx250f(2013)", 0, "1", nullptr, nullptr, nullptr, nullptr);
  expect_joints_at_rest(r, 1e-12);
  rider_destroy(r);
}

TEST(Bike, FallsFreelyUnderGravityAndRepeatsExactly) {
  const int steps = 64;
  const std::vector<double> a = fall("crf450(2013)", steps);
  // The first rider is already destroyed when the second is made, so equality also shows that its
  // life left nothing behind that changes the result.
  const std::vector<double> b = fall("crf450(2013)", steps);
  EXPECT_EQ(a, b);  // bit for bit
  const bike_info *info = bike_info_find("crf450(2013)");
  // Listed in the order of the body indices, to match the rows that fall() returns.
  const float *start[RIDER_BODIES] = {info->frame_pos,      info->front_axle,   info->rear_axle, info->steering_head,
                                      info->fork_lower_pos, info->swingarm_pos, info->rider_pos};
  // Semi-implicit Euler: v += g dt, then x += v dt.
  const double dt = 1.0 / 128.0, drop = 32.0 * dt * dt * steps * (steps + 1) / 2.0;
  // With 64 steps the drop is 32 / 16384 * 2080 = 4.0625, whereas half g t squared over the same
  // half second gives 4. The tolerance therefore tells this integration scheme from the exact
  // formula.
  for (int i = 0; i < RIDER_BODIES; i++) {
    EXPECT_NEAR(a[3 * i + 0], start[i][0], 1e-9) << i;
    EXPECT_NEAR(a[3 * i + 1], start[i][1] - drop, 1e-9) << i;
    EXPECT_NEAR(a[3 * i + 2], start[i][2], 1e-9) << i;
  }
}

TEST(Bike, MoveTurnAndSwitchBodies) {
  rider *r = rider_create("yz125", 0, "1", nullptr, nullptr, nullptr, nullptr);
  const bike_info &b = r->bike;
  // The axis has length 2 on purpose of the check: the expected matrix below uses a unit axis, so
  // length must not change the turn.
  rider_rotate(r, 0, 2, 0, (float)(kPi / 2));
  dMatrix3 R;
  dRFromAxisAndAngle(R, 0, 1, 0, (float)(kPi / 2));
  for (int i = 0; i < RIDER_BODIES; i++) {
    const dReal *rot = dBodyGetRotation(r->bodies[i]);
    for (int k = 0; k < 12; k++) EXPECT_NEAR(rot[k], R[k], 1e-12);
  }
  // Moving after turning adds the offset to the turned positions. In the opposite order the offset
  // would be turned as well.
  rider_translate(r, 1, 2, 3);
  const dReal *p = dBodyGetPosition(r->bodies[body_frame]);
  // A quarter turn about y takes (x, z) to (z, -x).
  EXPECT_NEAR(p[0], b.frame_pos[2] + 1, 1e-6);
  EXPECT_NEAR(p[1], b.frame_pos[1] + 2, 1e-6);
  EXPECT_NEAR(p[2], -b.frame_pos[0] + 3, 1e-6);
  const dReal *w = dBodyGetPosition(r->bodies[body_rear_wheel]);
  EXPECT_NEAR(w[0], b.rear_axle[2] + 1, 1e-6);
  // The rear axle lies at x = 0, so after the turn only the offset is left in z.
  EXPECT_NEAR(w[2], 3, 1e-6);
  // The bike moved as one rigid whole, so its joints still read zero, within the rounding of
  // single precision input.
  expect_joints_at_rest(r, 1e-6);

  rider_disable_bodies(r);
  for (dBodyID body : r->bodies) EXPECT_FALSE(dBodyIsEnabled(body));
  rider_enable_bodies(r);
  for (dBodyID body : r->bodies) EXPECT_TRUE(dBodyIsEnabled(body));

  dBodySetLinearVel(r->bodies[body_swingarm], 1.5, -2, 3);
  dBodySetAngularVel(r->bodies[body_front_wheel], 40, 0, 0.25);
  // The save must come before the step, which changes the velocities through gravity and the
  // joints. The restored values have to match exactly.
  rider_save_velocities(r);
  dWorldStep(physics_world, PHYSICS_STEP);
  rider_restore_velocities(r);
  const dReal *v = dBodyGetLinearVel(r->bodies[body_swingarm]);
  EXPECT_EQ(v[0], 1.5);
  EXPECT_EQ(v[1], -2);
  const dReal *spin = dBodyGetAngularVel(r->bodies[body_front_wheel]);
  EXPECT_EQ(spin[0], 40);
  EXPECT_EQ(spin[2], 0.25);
  rider_destroy(r);
}

TEST(Bike, MassDistributionMovesRiderMassKeepingTotal) {
  rider *r = rider_create("crf450(2013)", 0, "1", nullptr, nullptr, nullptr, nullptr);
  const bike_info &b = r->bike;
  const float total = r->total_mass;
  const struct {
    // Requests are clamped to 0.33 to 0.5: 0.2 becomes 0.33, 0.9 becomes 0.5 and 0.4 passes
    // through.
    float d, expected;
  } cases[] = {{0.5f, 0.5f}, {0.2f, 0.33f}, {0.9f, 0.5f}, {0.4f, 0.4f}};
  for (const auto &c : cases) {
    // The calls follow one another on the same rider, yet the expected masses are worked out from
    // the model's data, so shifts must not add up.
    rider_set_mass_distribution(r, c.d);
    EXPECT_NEAR(body_mass(r->bodies[body_rider]), c.expected * b.rider_mass, 1e-6) << c.d;
    EXPECT_NEAR(body_mass(r->bodies[body_frame]), b.frame_mass + (1 - c.expected) * b.rider_mass, 1e-5) << c.d;
  }
  EXPECT_EQ(r->total_mass, total);
  rider_destroy(r);
}

TEST(Bike, UnknownModelsFallBackByClass) {
  rider *r = rider_create("xr125", 0, "1", nullptr, nullptr, nullptr, nullptr);
  // The rider reports the model it really uses, not the name asked for.
  EXPECT_STREQ(rider_get_bike_name(r), "cr125");
  EXPECT_TRUE(log_has("bike info for 'xr125' not found using 'cr125' instead"));
  rider_destroy(r);
  r = rider_create("crf250", 0, "1", nullptr, nullptr, nullptr, nullptr);  // old names are the caller's
  EXPECT_STREQ(rider_get_bike_name(r), "kx250f(2013)");
  EXPECT_STREQ(rider_get_bike_class(r), "250f");
  rider_destroy(r);
  // The name is far longer than the log shows. The closing quote in the expected text proves the
  // cut after 20 characters.
  r = rider_create(std::string(300, 'q').c_str(), 0, "1", nullptr, nullptr, nullptr, nullptr);
  EXPECT_TRUE(log_has("bike info for '" + std::string(20, 'q') + "' not found"));
  rider_destroy(r);
}

TEST(Bike, VariantPaths) {
  const struct {
    const char *model, *texture, *expected;
  } cases[] = {
      {"@rider_body.jm", "riders/blue-fast-2.png", "@rider_body-fast.jm"},
      {"@rider_body.jm", "@rider_body-red-x.png", "@rider_body-red.jm"},
      {"@rider_body.jm", "a-b/plain.png", nullptr},  // dashes before the last "/" do not count
      {"@rider_body.jm", "one-dash.png", nullptr},
      {"models.d/rider_body", "x-y-z.png", nullptr},  // no "." after the last "/"
  };
  for (const auto &c : cases) {
    // The variant is the word between two dashes in the texture's file name, put before the
    // model's extension: "blue-fast-2" gives "-fast". Without two dashes or an extension the
    // result is null.
    char *v = bike_variant_path(c.model, c.texture, ".jm");
    if (c.expected)
      EXPECT_STREQ(v, c.expected) << c.texture;
    else
      EXPECT_EQ(v, nullptr) << c.texture;
    // The caller owns the string; free accepts the null of the cases without a variant.
    std::free(v);
  }
}

TEST(Bike, TexturesModelsAndNumberPlateThroughTheRenderer) {
  fake_renderer f;
  // Has to come before rider_create, which looks up textures and models while it builds the rider.
  install_fake(&f);
  const bike_info *b = bike_info_find("crf450(2013)");
  f.textures = {{"@crf450v2013.png", 11}, {"@wheels.png", 12}, {"riders/blue-fast-2.png", 13}, {"@rider_head.png", 14},
                {"@rider_body.png", 15}};
  // The first-person rider model is left out of this set, so its field must end up null.
  f.models = {b->frame_model_file, b->side_plates_model_file, b->fork_upper_model_file, b->front_plate_model_file,
              b->fork_lower_model_file, b->swingarm_model_file, b->front_wheel_model_file, b->rear_wheel_model_file,
              b->head_model_file, "riders/rider_body-fast.jm", b->rider_model_file};
  // The background tests three conversions to bytes: 1.5 is clamped to 255, 0.999 gives 254.745
  // and is cut to 254, and 0.2 gives 51. The foreground has two numbers where three are needed.
  f.info[11] = "[mip_custom][numberbackground:1.5,0.999,0.2][numberforeground:0.5,0.5]";
  // A known starting value: whatever creating the rider adds to the counter must be taken off
  // again when it is destroyed.
  texture_memory_bytes = 1000000;
  rider *r = rider_create("crf450(2013)", 0, "42", "riders/blue-fast-2.png", "../../etc/helmet.png", nullptr,
                          "/abs/wheels.png");
  // The bike had no texture name: the model's own; the wheels' name was an
  // absolute path and the head's climbed out: both ignored for the defaults.
  EXPECT_EQ(r->bike_texture, 11u);
  EXPECT_EQ(r->wheels_texture, 12u);
  EXPECT_EQ(r->head_texture, 14u);
  EXPECT_EQ(r->rider_texture, 13u);
  // The refused names must not even reach the loader, which would have recorded them.
  EXPECT_FALSE(requested(f.texture_requests, "../../etc/helmet.png"));
  EXPECT_FALSE(requested(f.texture_requests, "/abs/wheels.png"));
  EXPECT_TRUE(log_has("unsafe texture name '../../etc/helmet.png'"));
  EXPECT_STREQ(rider_get_bike_texture_name(r), "@crf450v2013.png");
  EXPECT_STREQ(rider_get_rider_texture_name(r), "riders/blue-fast-2.png");
  EXPECT_STREQ(rider_get_head_texture_name(r), "@rider_head.png");
  EXPECT_STREQ(rider_get_wheel_texture_name(r), "@wheels.png");
  // The rider's variant model came from beside its texture.
  EXPECT_TRUE(requested(f.model_requests, "@rider_body-fast.jm"));
  // The plain variant name is asked for first and misses, then the one in the texture's directory
  // is found. Comparing addresses shows which of them was used.
  EXPECT_EQ(r->rider_model, &f.model_handles["riders/rider_body-fast.jm"]);
  EXPECT_NE(r->frame_model, nullptr);
  EXPECT_NE(r->head_model, nullptr);
  EXPECT_EQ(r->rider_fp_model, nullptr);
  // Plate colours: clamped and truncated; a colour with two numbers is ignored.
  EXPECT_EQ(f.plate_text, "42");
  EXPECT_EQ(f.plate_background[0], 255);
  EXPECT_EQ(f.plate_background[1], 254);
  EXPECT_EQ(f.plate_background[2], 51);
  EXPECT_EQ(f.plate_foreground[0], 0);
  EXPECT_EQ(r->number_plate_texture, 900u);
  EXPECT_EQ(r->bike_texture_normal, 0u);  // maps are off
  rider_destroy(r);
  // Only the number plate was made for this rider, so it alone is deleted; textures loaded by name
  // are left. The size is asserted before the element is read.
  ASSERT_EQ(f.deleted.size(), 1u);
  EXPECT_EQ(f.deleted[0], 900u);
  EXPECT_EQ(texture_memory_bytes, 1000000);
  // The fake is a local variable, so the services must let go of it before the test returns, but
  // after rider_destroy, which still deletes the plate through them.
  world_services_reset();
}

TEST(Bike, NormalAndSpecularMapsWhenEnabled) {
  fake_renderer f;
  install_fake(&f);
  // The maps have three different extensions, so the lookup has to try more than one for each base
  // name.
  f.textures = {{"@crf450v2013.png", 11}, {"@crf450v2013_norm.png", 21}, {"@crf450v2013_spec.ppm", 22},
                {"@rider_body-fast_norm.seq", 23}, {"riders/blue-fast-2.png", 13}};
  f.models = {"riders/rider_body-fast.jm"};
  // A global switch that must be on before the rider is created, when the maps are looked up. It
  // is turned off again below so that other tests see the default.
  bike_normal_maps = 1;
  rider *r = rider_create("crf450(2013)", 0, "1", "riders/blue-fast-2.png", nullptr, nullptr, nullptr);
  EXPECT_EQ(r->bike_texture_normal, 21u);
  EXPECT_EQ(r->bike_texture_specular, 22u);
  // The rider's maps: beside its texture first, then beside the variant.
  EXPECT_TRUE(requested(f.texture_requests, "riders/blue-fast-2_norm.seq"));
  EXPECT_EQ(r->rider_texture_normal, 23u);
  // A texture without a map file leaves the id at 0, even with maps enabled.
  EXPECT_EQ(r->wheels_texture_normal, 0u);
  rider_destroy(r);
  bike_normal_maps = 0;
  world_services_reset();
}
