// Steering and balance: the controller that keeps a bike upright by steering
// into the lean, its lock and slide limits, the arcade lean motor, and the
// steering-hinge position controller the robots use. The kernels are pure
// functions; the rider operations apply them to the bodies.
#pragma once

// Speeds below and above which the slide measure and the aids change.
constexpr float STEERING_SLOW_SPEED = 5.0f;
constexpr float STEERING_FAST_SPEED = 15.0f;

// Lock angle at wheel speed v on ground of friction f0: pi/4 at or below
// the full-lock speed, falling to the ground's restricted lock at or above
// the restricted-lock speed.
float steering_lock_angle(float v, float full_lock_speed, float restricted_lock_speed, float restricted_lock,
                          float f0);

// Force limits while the front wheel slides past the lock: with slip angle
// p, lock K and the wheel's lowest point at height e above the ground,
// narrows lo or hi (which start at -max and +max).
void steering_slide_limits(float p, float K, float e, float max_force, float *lo, float *hi);

// Steering-hinge position controller: error e = target - angle, rate r;
// result within -2/3..2/3.
float steering_position_command(float e, float r);

// Balance assist after the contact timer: reversed above 192 ticks, limited
// in 0..192, unchanged otherwise.
float steering_contact_scale(float assist, float contact_timer);

// Slide measure 0..1 from wheel speed v, lock K, slip angle p, lean L and
// steering angle h.
float steering_slide_measure(float v, float K, float p, float L, float h);

// Lean range of the lean-following command at frame speed s.
float steering_lean_range(float s, float max_dab_speed, float roll_limit_angle);
// Target roll rate for steer and lean range X at lean L, clamped harder
// toward upright than away from it.
float steering_target_roll_rate(float steer, float X, float L);
// Lean-following steering input from roll rate wz and target E.
float steering_follow_input(float C, float wz, float E, float steering_strength, float direct_steering);

// Landing damping after one more step on the ground.
float steering_land_decay(float land_damping, float falloff, float factor);
// Roll-damping multiplier at low speed.
float steering_slow_multiplier(float s, float slow_damping_speed, float slow_damping_factor);
// Extra roll damping once the lean passes the roll limit and keeps growing.
float steering_roll_limit_gain(float L, float wz, float roll_limit_angle, float roll_limit_factor);

// Slip angle from the front wheel's sideways velocity ux and its velocity g
// along the steering body's rearward direction: 0 below 1 ft/s.
float steering_slip_from(float ux, float g);

// Arcade lean motor speed toward lean -steer pi/4.
float steering_arcade_rate(float L, float steer, float roll_damping);

// ---------------------------------------------------------------------------
// Steering and balance on a rider.
struct rider;

// Torque command about the steering axis: +command on the front wheel,
// -command on the frame.
void rider_steering_torque(rider *r, float command);
// Angle between the front wheel's travel and the steering body's plane.
float rider_steer_slip_angle(const rider *r);
// Steering-hinge position controller toward a target angle.
float rider_steer_command(const rider *r, float target);
// The balance controller (one steering torque per step).
void rider_balance(rider *r);
// Arcade handling: a direct lean motor instead of the balance controller.
void rider_arcade_steer(rider *r);
