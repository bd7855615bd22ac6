// The per-rider record: a copy of the bike model, the seven ODE bodies and
// six joints, wheel contacts, controls, gearbox and engine, setup and
// handling values, option bits, graphics, number, crash and contact state,
// race and robot bookkeeping and the rut queue; with its readers and the
// setters that clamp every value into its range.
#pragma once
#include <ode/ode.h>

#include <cstdint>

#include "core/growable_array.h"
#include "sim/bike_info.h"
#include "sim/shape.h"

enum {
  RIDER_BODIES = 7,
  RIDER_JOINTS = 6,
  RUT_RING_POINTS = 1024,
  LINES_SAMPLE_BYTES = 20,  // one racing-line sample: x, y, z, speed, lean
  RIDER_NUMBER_CHARS = 8,   // 7 characters and a NUL
};

// Body and joint indexes, in the order of rider::bodies and rider::joints.
enum rider_body_index {
  body_frame,
  body_front_wheel,
  body_rear_wheel,
  body_steering,  // fork upper with the handlebar
  body_fork_lower,
  body_swingarm,
  body_rider,
};
enum rider_joint_index {
  joint_front_axle,
  joint_rear_axle,
  joint_steering,
  joint_fork,
  joint_swingarm,
  joint_rider,
};

struct wheel_contact {
  dBodyID body;
  float axle[3];  // in the wheel body's frame, (1, 0, 0)
  float rim_radius, tube_radius;
  // Written by the contact code; a report is copied over point..feedback.
  float point[3];
  float point_velocity[3];
  float normal[3];
  float depth;  // 0 = no contact
  dJointFeedback feedback;
};

struct rut_point {
  float x, z, push_x, push_z;
};
struct rut_ring {
  rut_point points[RUT_RING_POINTS];
  int32_t rut_write_index;
  int32_t rut_apply_index;
};

// Bits of rider::options (first byte) and rider::options2.
enum {
  RIDER_OPTION_BIT0 = 0x01,        // steering works with the front wheel in the air
  RIDER_STOP_WHEELIES_MASK = 0x06,  // the two bits below
  RIDER_STOP_WHEELIES_SHIFT = 1,
  RIDER_STOP_WHEELIES_TORQUE = 0x02,  // no drive torque while the front wheel lifts
  RIDER_STOP_WHEELIES_BRAKE = 0x04,   // no front brake with the front wheel down alone
  RIDER_FRONT_ANTILOCK = 0x08,
  RIDER_REAR_ANTILOCK = 0x10,
  RIDER_AUTO_SHIFT = 0x20,
  RIDER_AUTO_DAB = 0x40,
  RIDER_AUTO_ALIGN = 0x80,
  RIDER_ARCADE = 0x01,  // in options2
};

struct crash_point {
  float position[3];
  float velocity[3];
};

struct rider {
  bike_info bike;
  dBodyID bodies[RIDER_BODIES];
  dJointID joints[RIDER_JOINTS];
  dJointFeedback joint_feedback[RIDER_JOINTS];
  wheel_contact front_contact, rear_contact;
  float throttle, clutch, front_brake, rear_brake, steer, sit_dab, crash_blend, back_up, lean;
  int32_t gear;
  int32_t last_shift;
  float engine_angle, engine_speed, engine_inertia;
  float final_drive;
  float fork_compression, fork_rebound;
  float fork_spring, fork_preload, fork_oil_level;
  float shock_compression, shock_rebound, shock_spring, shock_preload;
  float rider_vertical_spring, rider_vertical_damping, rider_forward_spring, rider_forward_damping;
  int32_t gates_passed;
  growable_array gate_ticks;     // int32 per gate passage, -1 where unknown
  growable_array learn_runs[2];  // racing-line samples
  int32_t learn_cancel;
  growable_array robot_path;  // racing-line samples
  int32_t robot_section, robot_path_index, robot_progress_tick, robot_stuck_count;
  int32_t personality;
  float robot_reaction;
  float robot_throttle;
  int32_t robot_grip_tick;
  int32_t robot_picked_lines[4];
  float total_mass;
  // Handling values.
  float roll_damping, leveling, roll_limit_factor, roll_limit_angle, steering_damping, steering_strength,
      max_steering_force, direct_steering, slow_damping_speed, slow_damping_factor, land_damping_falloff,
      land_damping_factor, auto_clutch_rpms, brake_torque, rear_brake_torque, max_dab_speed, full_lock_speed,
      restricted_lock_speed, restricted_lock;
  // Graphics references: models are cached models, shapes this rider's own
  // instances, textures GL ids (0 = none).
  void *frame_model;
  shape_instance *frame_shape;
  uint32_t bike_texture, bike_texture_normal, bike_texture_specular;
  void *fork_upper_model;
  shape_instance *fork_upper_shape;
  void *fork_lower_model;
  shape_instance *fork_lower_shape;
  void *swingarm_model;
  shape_instance *swingarm_shape;
  void *front_wheel_model;
  shape_instance *front_wheel_shape;
  void *rear_wheel_model;
  shape_instance *rear_wheel_shape;
  uint32_t wheels_texture, wheels_texture_normal, wheels_texture_specular;
  void *head_model;
  void *rider_model;
  void *rider_fp_model;
  shape_instance *rider_shape;
  uint32_t head_texture, head_texture_normal, head_texture_specular;
  uint32_t rider_texture, rider_texture_normal, rider_texture_specular;
  void *side_plates_model;
  void *front_plate_model;
  void *rider_plate_model;
  uint32_t number_plate_texture;
  char number[RIDER_NUMBER_CHARS];
  int32_t slot;
  int32_t last_contact_tick;
  int32_t incident_flag;
  float land_damping;
  int32_t crash_timer;
  int32_t crash_count;
  crash_point crash_points[2];
  float rider_velocity_ring[4][3];
  int32_t finished;
  float contact_timer;
  float balance_lean;
  float base_positions[RIDER_BODIES][3];
  float saved_linear_velocity[RIDER_BODIES][3];
  float saved_angular_velocity[RIDER_BODIES][3];
  rut_ring ruts;
  uint8_t options;
  uint8_t options2;
};

// Robot personality names by index; entry 0 ("empty") is no robot and is
// never matched by name.
enum { RIDER_PERSONALITY_COUNT = 5 };
extern const char *const rider_personality_names[RIDER_PERSONALITY_COUNT];

// Readers.
int rider_has_incident(const rider *r);
float rider_get_clutch(const rider *r);
float rider_get_throttle(const rider *r);
int32_t rider_get_gear(const rider *r);
dBodyID rider_get_frame_body(const rider *r);
dBodyID rider_get_rider_body(const rider *r);
const char *rider_get_bike_name(const rider *r);
const char *rider_get_bike_class(const rider *r);
const char *rider_get_number(const rider *r);
// Names the textures were loaded under (null when unknown).
const char *rider_get_rider_texture_name(const rider *r);
const char *rider_get_head_texture_name(const rider *r);
const char *rider_get_bike_texture_name(const rider *r);
const char *rider_get_wheel_texture_name(const rider *r);

// Controls; throttle, sit/dab, back-up and lean store 0 while crashed.
void rider_set_throttle(rider *r, float value);
void rider_set_clutch(rider *r, float value);
void rider_set_front_brake(rider *r, float value);
void rider_set_rear_brake(rider *r, float value);
void rider_set_steer(rider *r, float value);
void rider_set_sit_dab(rider *r, float value);
void rider_set_back_up(rider *r, float value);
void rider_set_lean(rider *r, float value);
// -1 down, 1 up, 0 release; a held input shifts once; ignored while crashed.
void rider_shift(rider *r, int32_t input);

// Option bits.
void rider_set_stop_wheelies(rider *r, int32_t value);
void rider_set_front_brake_mode(rider *r, int32_t value);
void rider_set_rear_brake_mode(rider *r, int32_t value);
void rider_set_auto_shift(rider *r, int32_t value);
void rider_set_auto_dab(rider *r, int32_t value);
void rider_set_auto_align(rider *r, int32_t value);
void rider_set_arcade(rider *r, int32_t value);

// Handling values, each clamped into its range.
void rider_set_roll_damping(rider *r, float value);           // 0..100
void rider_set_leveling(rider *r, float value);               // 0..100
void rider_set_roll_limit_factor(rider *r, float value);      // 0..64
void rider_set_roll_limit_angle(rider *r, float value);       // 0..pi
void rider_set_steering_damping(rider *r, float value);       // 0..100
void rider_set_steering_strength(rider *r, float value);      // 0..100
void rider_set_max_steering_force(rider *r, float value);     // 0..1000
void rider_set_direct_steering(rider *r, float value);        // 0..1
void rider_set_slow_damping_speed(rider *r, float value);     // 0..100
void rider_set_slow_damping_factor(rider *r, float value);    // 1..10
void rider_set_land_damping_falloff(rider *r, float value);   // 0..0.5
void rider_set_land_damping_factor(rider *r, float value);    // 1..3
void rider_set_full_lock_speed(rider *r, float value);        // 1..100
void rider_set_restricted_lock_speed(rider *r, float value);  // 1..100
void rider_set_restricted_lock(rider *r, float value);        // 0..pi/4
void rider_set_auto_clutch_rpms(rider *r, float value);       // 0..5000
void rider_set_front_brake_torque(rider *r, float value);     // 0..500
void rider_set_rear_brake_torque(rider *r, float value);      // 0..500
void rider_set_max_dab_speed(rider *r, float value);          // 7..100 ft/s

// Setup: sprocket adjustments -2..2 teeth; damping scales 0.5..2 times the
// model's stock value; spring, preload and oil level 0..1 across the
// model's range.
void rider_set_sprockets(rider *r, float front_adjust, float rear_adjust);
void rider_set_fork(rider *r, float compression, float rebound, float spring, float preload, float oil_level);
void rider_set_shock(rider *r, float compression, float rebound, float spring, float preload);
void rider_set_rider_springs(rider *r, float vertical, float forward);
void rider_set_rider_dampings(rider *r, float vertical, float forward);
// Share d (0.33..0.5) of the rider's mass on the rider body, the rest on
// the frame; total_mass is unchanged. Needs the bodies.
void rider_set_mass_distribution(rider *r, float d);
// Selects the robot personality by exact name; an unknown name is logged
// and selects entry 1.
void rider_set_personality(rider *r, const char *name);

// Wheel touching the ground, and skidding (contact point faster than 2 ft/s).
int rider_wheel_touching(const rider *r, int front);
int rider_wheel_skidding(const rider *r, int front);
// Frame body's linear speed.
float rider_frame_speed(const rider *r);
