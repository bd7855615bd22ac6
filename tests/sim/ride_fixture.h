// A bike riding on a test terrain: the physics world, one or more riders
// made from the stock shapes, and the steps of a race tick (collisions,
// world step, rider steps).
#pragma once
#include <cmath>
#include <string>
#include <vector>

#include "sim/bike.h"
#include "sim/collision_passes.h"
#include "sim/dynamics.h"
#include "sim/physics_world.h"
#include "sim/rider.h"
#include "sim/sim_step.h"
#include "support/kv_test.h"
#include "world/terrain.h"

inline void ride_copy_stock_shapes() {
  const char *files[] = {"generic_frame.shp",   "generic_fork_upper.shp", "generic_fork_lower.shp",
                         "generic_swingarm.shp", "front_wheel.shp",        "rear_wheel.shp",
                         "generic_rider.shp"};
  for (const char *f : files) kv_test_write_file(kv_test_home() + "/" + f, kv_test_read_file(kv_test_data_dir() + "/" + f));
}

struct ride_scene {
  std::vector<rider *> riders;
  // Called between the terrain pass and the world step (object passes).
  void (*extra_pass)(ride_scene *scene, void *data) = nullptr;
  void *extra_data = nullptr;

  ride_scene() {
    ride_copy_stock_shapes();
    physics_world_open();
    sim_tick = 0;
    sim_drop_tick = 0;
  }
  ~ride_scene() {
    dJointGroupEmpty(physics_contact_group);
    for (rider *r : riders) rider_destroy(r);
    physics_world_close();
  }

  // A rider at (x, z) on the ground, heading -z turned by `heading` about y,
  // moving forward at `speed` with its wheels rolling.
  rider *add(float x, float z, float speed, float heading = 0, const char *model = "crf450(2013)") {
    rider *r = rider_create(model, (int32_t)riders.size(), "1", nullptr, nullptr, nullptr, nullptr);
    if (heading != 0) rider_rotate(r, 0, 1, 0, heading);
    float c = std::cos(heading), s = std::sin(heading);
    // Stock pose: the wheels' lowest points lie just under y = 0.
    float px = x, pz = z;
    rider_translate(r, px, terrain_height_at(&world_terrain, x, z) + 0.06f, pz);
    float fwd[3] = {-s, 0, -c};
    for (int i = 0; i < RIDER_BODIES; i++) dBodySetLinearVel(r->bodies[i], fwd[0] * speed, 0, fwd[2] * speed);
    // As if it had been riding so for a while (the crash check compares the
    // rider's velocity with the one four steps ago).
    for (auto &v : r->rider_velocity_ring) {
      v[0] = fwd[0] * speed;
      v[1] = 0;
      v[2] = fwd[2] * speed;
    }
    float wf = speed / (r->bike.front_rim_radius + r->bike.front_tube_radius);
    float wr = speed / (r->bike.rear_rim_radius + r->bike.rear_tube_radius);
    // Rolling forward turns a wheel about its -x axis.
    float right[3] = {c, 0, -s};
    dBodySetAngularVel(r->bodies[body_front_wheel], -right[0] * wf, 0, -right[2] * wf);
    dBodySetAngularVel(r->bodies[body_rear_wheel], -right[0] * wr, 0, -right[2] * wr);
    r->engine_speed = wr * r->bike.gear_ratios[r->gear] * r->bike.primary_ratio * r->final_drive;
    r->engine_angle = (float)dJointGetHingeAngle(r->joints[joint_rear_axle]);
    rider_set_clutch(r, 1);
    riders.push_back(r);
    return r;
  }

  // One race tick for every rider.
  void tick() {
    for (rider *r : riders) rider_collide_terrain(r);
    if (extra_pass) extra_pass(this, extra_data);
    dWorldStep(physics_world, SIM_DT);
    dJointGroupEmpty(physics_contact_group);
    for (rider *r : riders) rider_step(r, 1);
    sim_tick++;
  }
  void run(int ticks) {
    for (int k = 0; k < ticks; k++) tick();
  }
};

inline float ride_speed(const rider *r) { return rider_frame_speed(r); }
inline float ride_x(const rider *r) { return (float)dBodyGetPosition(r->bodies[body_frame])[0]; }
inline float ride_z(const rider *r) { return (float)dBodyGetPosition(r->bodies[body_frame])[2]; }
