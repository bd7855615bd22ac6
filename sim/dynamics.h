// Per-step bike dynamics: suspension, engine, clutch and drive line,
// automatic shifting, brakes, the contact timer and the incident rule.
// The kernels below are pure functions of the values they are given; the
// step itself applies them to the rider's bodies and joints.
#pragma once
#include <cstdint>

// rad/s to rpm.
constexpr float DYNAMICS_RPM_PER_RAD_S = 9.549296585513721f;

// One step of the contact timer toward 0 (within +-1 it becomes 0).
float dynamics_contact_timer_step(float timer);

// 1 when a rider without an incident should get one: more than 2 s after the
// gate drop and the frame slower than 5 ft/s.
int dynamics_incident_due(int32_t incident_flag, int32_t tick, int32_t drop_tick, float frame_speed);

// Fade-in of a suspension force over the first 1/32 of its travel from full
// extension (position 0 at full extension, -travel when compressed).
float dynamics_suspension_fade(float position, float travel);

// Air spring of the fork's air column (travel + oil level long at full
// extension) compressed by `compression` feet.
float dynamics_fork_air(float travel, float oil_level, float compression);

struct dynamics_fork_setup {
  float travel, spring, preload, oil_level, compression_damping, rebound_damping;
};
// Fork force at slider position x and rate v (positive pushes the fork out).
float dynamics_fork_force(const dynamics_fork_setup *fork, float x, float v);

struct dynamics_shock_setup {
  float travel, spring, preload, compression_damping, rebound_damping, ratio_top, ratio_bottom;
};
// Shock torque on the swingarm hinge at angle a and rate w.
float dynamics_shock_torque(const dynamics_shock_setup *shock, float a, float w);

// Joint motor standing for a suspension force: a positive force drives the
// joint out (target 100) with that force, a negative one only resists.
void dynamics_suspension_motor(float force, float *velocity, float *max_force);

// Engine torque from the closed- and open-throttle curves (50 points 500 rpm
// apart) at an engine speed in rpm.
float dynamics_torque_at(const float closed[50], const float open[50], float rpm, float throttle);

// Clutch in effect: engages on its own over the 2000 rpm above
// auto_clutch_rpms, never more than the control.
float dynamics_effective_clutch(float clutch, float rpm, float auto_clutch_rpms);

struct dynamics_drive {
  float engine_angle;   // rad, within -pi..pi
  float engine_speed;   // rad/s
};
struct dynamics_drive_input {
  float engine_torque;  // from the torque curves
  float axle_angle;     // rear axle hinge angle
  float axle_rate;      // rear axle hinge rate
  float ratio;          // overall gear ratio (gear x primary x final drive)
  float clutch;         // control
  float auto_clutch_rpms;
  float drive_spring, drive_damping, engine_inertia;
};
// One step of the engine and the drive coupling; returns the drive torque q
// (applied as -q about the rear wheel's x axis and +q on the frame).
float dynamics_drive_step(dynamics_drive *drive, const dynamics_drive_input *in);

// Gear chosen by automatic shifting from the rpm implied by the rear wheel's
// spin; never a gear whose ratio is 0 or less.
int32_t dynamics_auto_shift(int32_t gear, float implied_rpm, float shift_down_rpm, float shift_up_rpm,
                            const float ratios[6]);
// Highest usable gear at or below g (g clamped to 0..5).
int32_t dynamics_valid_gear(int32_t g, const float ratios[6]);

// Brake torques after antilock and the stop-wheelies brake rule.
float dynamics_front_brake(float torque, float control, int antilock, int front_touching, int front_skidding,
                           int stop_wheelies_brake, int rear_touching);
float dynamics_rear_brake(float torque, float control, int antilock, int rear_touching, int rear_skidding);

// ---------------------------------------------------------------------------
// The rider step.
#include <ode/ode.h>

#include "sim/rider.h"
#include "sim/rider_guard.h"

// One step of a rider's dynamics (forces, motors and temporary joints for
// the next world step). simulate 0 is for riders that packed frames drive:
// only the incident rule runs and the bodies' accumulators are cleared.
// A rider whose bodies hold non-finite values is reset first.
void rider_step(rider *r, int simulate);
// The same step in parts, for stepping riders on several threads. With
// `defer` set the step stops before the first thing that touches what the
// riders share (the reset of a rider with non-finite values, which prints and
// places it; the question whether it has finished, asked by the auto-align;
// putting the rider back on its bike after a crash, whose joint must come
// between the step's temporary joints; the start of a crash, which takes
// the rider's joint off the bodies' joint lists)
// and returns the stage it stopped at; a later call with defer 0 goes on
// from there. RIDER_STEP_DONE when the step is complete. Start with
// `stage` RIDER_STEP_FROM_START; the record holds what the parts pass on.
enum {
  RIDER_STEP_DONE = 0,
  RIDER_STEP_FROM_START,
  RIDER_STEP_AT_GUARD,
  RIDER_STEP_GUARDED,
  RIDER_STEP_AT_GATES,
  RIDER_STEP_TAIL,
  RIDER_STEP_AT_CRASH_CHECK,
};
struct rider_step_resume {
  int32_t stage;
  float speed, sit_dab, front_brake, rear_brake, align_rate;
};
int32_t rider_step_part(rider *r, int simulate, rider_step_resume *resume, int defer);
// Engine speed in rpm and the engine's torque at that speed and throttle.
float rider_engine_rpm(const rider *r);
float rider_engine_torque(const rider *r);

// A one-step angular motor on a body about a world axis.
void dynamics_angular_motor(dBodyID body, float ax, float ay, float az, float velocity, float max_torque);
