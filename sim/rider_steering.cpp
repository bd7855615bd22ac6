/*
 * Turns the steer input, lean, roll rate and front wheel slip into a torque about the steering
 * axis. There are two ways to it: the balance adds a self-righting part to the input and clamps
 * the sum, while the arcade way rolls the frame with a motor and turns the bars toward an angle.
 * Both end in the same torque call, which adds to ODE's accumulators and so must come before the
 * world step.
 */
#include "sim/steering.h"

#include <cmath>

#include "sim/contacts.h"
#include "sim/dynamics.h"
#include "sim/pose.h"
#include "sim/rider.h"
#include "sim/sim_math.h"
#include "sim/sim_step.h"
#include "world/terrain.h"

namespace {

// The steering axis in frame coordinates, unit length.
void steering_axis(const rider *r, float a[3]) {
  const bike_info &b = r->bike;
  float d[3] = {b.steering_head[0] - b.fork_lower_pos[0], b.steering_head[1] - b.fork_lower_pos[1],
                b.steering_head[2] - b.fork_lower_pos[2]};
  float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // A zero-length axis stays a zero vector, which gives no torque instead of a division by zero.
  if (!(l > 0.0f)) l = 1.0f;
  for (int k = 0; k < 3; k++) a[k] = d[k] / l;
}

float front_wheel_speed(const rider *r) {
  return (r->bike.front_rim_radius + r->bike.front_tube_radius) *
         (float)dJointGetHingeAngleRate(r->joints[joint_front_axle]);
}

float frame_roll_rate(const rider *r) {
  dBodyID frame = r->bodies[body_frame];
  const dReal *w = dBodyGetAngularVel(frame);
  dVector3 local;
  dBodyVectorFromWorld(frame, w[0], w[1], w[2], local);
  return (float)local[2];
}

}  // namespace

// The frame gets the exact opposite of the wheel's torque, so steering adds no net turning to the
// bike as a whole.
void rider_steering_torque(rider *r, float command) {
  float a[3];
  steering_axis(r, a);
  dVector3 aw;
  dBodyVectorToWorld(r->bodies[body_frame], a[0], a[1], a[2], aw);
  float t[3] = {command * (float)aw[0], command * (float)aw[1], command * (float)aw[2]};
  dBodyAddTorque(r->bodies[body_front_wheel], t[0], t[1], t[2]);
  dBodyAddTorque(r->bodies[body_frame], -t[0], -t[1], -t[2]);
}

float rider_steer_slip_angle(const rider *r) {
  float a[3];
  steering_axis(r, a);
  const dReal *v = dBodyGetLinearVel(r->bodies[body_front_wheel]);
  dVector3 u;
  dBodyVectorFromWorld(r->bodies[body_steering], v[0], v[1], v[2], u);
  // This is the velocity along x cross a, the direction square to both the wheel's side axis and
  // the steering axis. For an upright axis (0,1,0) it is just u[2].
  float g = (float)u[1] * -a[2] + (float)u[2] * a[1];
  return steering_slip_from((float)u[0], g);
}

float rider_steer_command(const rider *r, float target) {
  dJointID j = r->joints[joint_steering];
  return steering_position_command(target - (float)dJointGetHingeAngle(j), (float)dJointGetHingeAngleRate(j));
}

void rider_balance(rider *r) {
  r->balance_lean = 0.0f;
  if (r->crash_timer > 0) return;
  float C = r->steering_strength * r->steer * r->direct_steering;
  float hi = r->max_steering_force, lo = -r->max_steering_force;
  float v = front_wheel_speed(r);
  dBodyID frame = r->bodies[body_frame];
  float L = pose_lean_angle(frame);
  float h = (float)dJointGetHingeAngle(r->joints[joint_steering]);
  float p = rider_steer_slip_angle(r);

  const dReal *fw = dBodyGetPosition(r->bodies[body_front_wheel]);
  float wx = (float)fw[0], wy = (float)fw[1], wz = (float)fw[2];
  const terrain_state *t = &world_terrain;
  float f0 = t->tile_map ? t->friction_curves[contact_ground_type_at(t, wx, wz)].values[0] : 1.0f;
  float K = steering_lock_angle(v, r->full_lock_speed, r->restricted_lock_speed, r->restricted_lock, f0);
  if (v > 1.0f) {
    float e = wy - terrain_height_at(t, wx, wz) - r->bike.front_rim_radius - r->bike.front_tube_radius;
    // The slide limits replace the plain force limits only while the tyre's lowest point is less
    // than 0.5 above the ground.
    if (e < 0.5f) steering_slide_limits(p, K, e, r->max_steering_force, &lo, &hi);
  }

  float s = rider_frame_speed(r);
  float P;
  float axle_rate = (float)dJointGetHingeAngleRate(r->joints[joint_front_axle]);
  if (rider_wheel_touching(r, 1) && axle_rate > SIM_PI / 4.0f) {
    float roll = frame_roll_rate(r);
    // The landing factor is used before it decays, so the first step after a landing is damped
    // with its full value.
    float D = roll * r->roll_damping * r->land_damping;
    r->land_damping = steering_land_decay(r->land_damping, r->land_damping_falloff, r->land_damping_factor);
    float M = steering_slow_multiplier(s, r->slow_damping_speed, r->slow_damping_factor);
    float R = steering_roll_limit_gain(L, roll, r->roll_limit_angle, r->roll_limit_factor);
    float B = L * r->leveling * M + D * M * R;
    if (r->direct_steering < 1.0f) {
      float X = steering_lean_range(s, r->max_dab_speed, r->roll_limit_angle);
      float E = steering_target_roll_rate(r->steer, X, L);
      C = steering_follow_input(C, roll, E, r->steering_strength, r->direct_steering);
    }
    P = B;
  } else {
    // In the air or almost at rest, the landing factor is armed again and a spring pulls the bars
    // straight. The input counts here only with the option bit set.
    r->land_damping = r->land_damping_factor;
    P = -50.0f * h;
    if (!(r->options & RIDER_OPTION_BIT0)) C = 0.0f;
  }
  P = steering_contact_scale(P, r->contact_timer);
  r->balance_lean = steering_slide_measure(v, K, p, L, h);
  float T = 1.5f * (P + C);
  // Clamping comes last, so righting and input share one limit: a sum of 100 becomes 150, and with
  // hi at 120 gives 120.
  T = T < lo ? lo : (T > hi ? hi : T);
  rider_steering_torque(r, T);
}

void rider_arcade_steer(rider *r) {
  dBodyID frame = r->bodies[body_frame];
  float L = pose_lean_angle(frame);
  float rate = steering_arcade_rate(L, r->steer, r->roll_damping);
  dVector3 z;
  dBodyVectorToWorld(frame, 0, 0, 1, z);
  dynamics_angular_motor(frame, (float)z[0], (float)z[1], (float)z[2], rate, 1000.0f);
  float T = rider_steer_command(r, rider_steer_slip_angle(r) - 0.5f * r->steer) * r->steering_strength;
  rider_steering_torque(r, T);
  dVector3 u;
  dBodyGetRelPointVel(frame, 0, 0, 20, u);
  // A drag against the velocity of a point 20 behind the frame's centre makes the tail follow the
  // direction of travel.
  dBodyAddForceAtRelPos(frame, -0.25 * u[0], -0.25 * u[1], -0.25 * u[2], 0, 0, 20);
}
