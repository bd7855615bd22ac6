/*
 * Works out one tick of forces and joint settings for a rider, which the world step then acts on.
 * The order is fixed: the finite-state guard, the crash, the riding aids, the attachment,
 * suspension, steering, gears, engine, brakes and, last, the inputs. The work is cut into stages
 * kept in a resume record, so that a caller can run most of it apart from other riders and stop
 * before a part that touches shared things such as the joints, the log or the race.
 */
#include "sim/dynamics.h"

#include <cmath>

#include "core/message_log.h"
#include "sim/bike.h"
#include "sim/crash.h"
#include "sim/physics_world.h"
#include "sim/rider.h"
#include "sim/rider_attach.h"
#include "sim/rider_place.h"
#include "sim/sim_math.h"
#include "sim/sim_step.h"
#include "sim/steering.h"

// Its low bits serve as clocks: & 3 picks the entry of the velocity ring, & 31 spaces the
// automatic shifts.
int32_t sim_tick = 0;
int32_t sim_drop_tick = 0;

namespace {

void fork_step(rider *r) {
  dJointID j = r->joints[joint_fork];
  dynamics_fork_setup f = {r->bike.fork_travel, r->fork_spring,      r->fork_preload,
                           r->fork_oil_level,   r->fork_compression, r->fork_rebound};
  float F = dynamics_fork_force(&f, (float)dJointGetSliderPosition(j), (float)dJointGetSliderPositionRate(j));
  float vel, fmax;
  // The force is handed to the slider's own motor as a target speed and a force limit, so ODE's
  // solver applies it together with the other constraints.
  dynamics_suspension_motor(F, &vel, &fmax);
  dJointSetSliderParam(j, dParamVel, vel);
  dJointSetSliderParam(j, dParamFMax, fmax);
}

void shock_step(rider *r) {
  dJointID j = r->joints[joint_swingarm];
  dynamics_shock_setup s = {r->bike.swingarm_travel, r->shock_spring,      r->shock_preload,
                            r->shock_compression,    r->shock_rebound,     r->bike.shock_ratio_top,
                            r->bike.shock_ratio_bottom};
  float M = dynamics_shock_torque(&s, (float)dJointGetHingeAngle(j), (float)dJointGetHingeAngleRate(j));
  float vel, fmax;
  dynamics_suspension_motor(M, &vel, &fmax);
  dJointSetHingeParam(j, dParamVel, vel);
  dJointSetHingeParam(j, dParamFMax, fmax);
}

float overall_ratio(const rider *r) {
  return r->bike.gear_ratios[r->gear] * r->bike.primary_ratio * r->final_drive;
}

void auto_shift_step(rider *r) {
  if (!(r->options & RIDER_AUTO_SHIFT)) return;
  if (!(dJointGetHingeAngle(r->joints[joint_swingarm]) < -0.01)) return;
  if ((sim_tick & 31) != 0) return;
  // A skidding rear wheel does not turn with the road, so its rate would call for the wrong gear.
  if (rider_wheel_touching(r, 0) && rider_wheel_skidding(r, 0)) return;
  // The engine speed is worked back from the wheel, so a slipping clutch does not disturb the
  // choice. With ratios 2, 3 and 4, a wheel at 10 rad/s means 240 rad/s.
  float R = (float)dJointGetHingeAngleRate(r->joints[joint_rear_axle]) * overall_ratio(r) * DYNAMICS_RPM_PER_RAD_S;
  r->gear = dynamics_auto_shift(r->gear, R, r->bike.shift_down_rpm, r->bike.shift_up_rpm, r->bike.gear_ratios);
}

// Steps the engine on a copy of its angle and speed, then stores both back. The torque q drives
// the wheel and its opposite acts on the frame, each about the body's own x axis, which is what
// lifts the front under power.
void engine_step(rider *r) {
  dynamics_drive_input in;
  in.engine_torque = rider_engine_torque(r);
  in.axle_angle = (float)dJointGetHingeAngle(r->joints[joint_rear_axle]);
  in.axle_rate = (float)dJointGetHingeAngleRate(r->joints[joint_rear_axle]);
  in.ratio = overall_ratio(r);
  in.clutch = r->clutch;
  in.auto_clutch_rpms = r->auto_clutch_rpms;
  in.drive_spring = r->bike.drive_spring;
  in.drive_damping = r->bike.drive_damping;
  in.engine_inertia = r->engine_inertia;
  dynamics_drive d = {r->engine_angle, r->engine_speed};
  float q = dynamics_drive_step(&d, &in);
  r->engine_angle = d.engine_angle;
  r->engine_speed = d.engine_speed;
  dBodyAddRelTorque(r->bodies[body_rear_wheel], -q, 0, 0);
  dBodyAddRelTorque(r->bodies[body_frame], q, 0, 0);
}

void brakes_step(rider *r) {
  int ft = rider_wheel_touching(r, 1), rt = rider_wheel_touching(r, 0);
  float bf = dynamics_front_brake(r->brake_torque, r->front_brake, (r->options & RIDER_FRONT_ANTILOCK) != 0, ft,
                                  rider_wheel_skidding(r, 1), (r->options & RIDER_STOP_WHEELIES_BRAKE) != 0, rt);
  // A motor with target speed 0 and the brake torque as its limit can slow the wheel to a stop but
  // cannot turn it backward.
  dJointSetHingeParam(r->joints[joint_front_axle], dParamVel, 0);
  dJointSetHingeParam(r->joints[joint_front_axle], dParamFMax, bf);
  float br = dynamics_rear_brake(r->rear_brake_torque, r->rear_brake, (r->options & RIDER_REAR_ANTILOCK) != 0, rt,
                                 rider_wheel_skidding(r, 0));
  dJointSetHingeParam(r->joints[joint_rear_axle], dParamVel, 0);
  dJointSetHingeParam(r->joints[joint_rear_axle], dParamFMax, br);
}

// A damper between the fork and the frame: it acts on the wheel's turning
// relative to the frame only. The wheel's own angular velocity also holds
// the whole bike's yaw and roll, and damping that steered the wheel out of
// every turn and let the bike fall after any small push.
void front_wheel_damping_step(rider *r) {
  dBodyID wheel = r->bodies[body_front_wheel];
  const dReal *ww = dBodyGetAngularVel(wheel), *wf = dBodyGetAngularVel(r->bodies[body_frame]);
  float w[3];
  for (int k = 0; k < 3; k++) w[k] = (float)ww[k] - (float)wf[k];
  dVector3 a;
  dBodyVectorToWorld(wheel, 1, 0, 0, a);
  float wa = w[0] * (float)a[0] + w[1] * (float)a[1] + w[2] * (float)a[2];
  float t[3];
  // The part along the axle is taken out, so rolling is not damped: for w = (30,2,0) and axle
  // (1,0,0), only (0,-2,0) is left to scale.
  for (int k = 0; k < 3; k++) t[k] = r->steering_damping * ((float)a[k] * wa - w[k]);
  dBodyAddTorque(wheel, t[0], t[1], t[2]);
  dBodyAddTorque(r->bodies[body_frame], -t[0], -t[1], -t[2]);
}

}  // namespace

float rider_engine_rpm(const rider *r) { return r->engine_speed * DYNAMICS_RPM_PER_RAD_S; }

float rider_engine_torque(const rider *r) {
  float torque = dynamics_torque_at(r->bike.closed_torque, r->bike.open_torque, rider_engine_rpm(r), r->throttle);
  if ((r->options & RIDER_STOP_WHEELIES_TORQUE) && !rider_wheel_touching(r, 1) && rider_wheel_touching(r, 0)) {
    dBodyID frame = r->bodies[body_frame];
    const dReal *w = dBodyGetAngularVel(frame);
    dVector3 local;
    dBodyVectorFromWorld(frame, w[0], w[1], w[2], local);
    // Positive local x is the nose rising. Drive is cut until the nose falls faster than 1/32
    // rad/s; negative torque, the engine's braking, passes unchanged.
    if ((float)local[0] > -1.0f / 32.0f && torque > 0.0f) torque = 0.0f;
  }
  return torque;
}

// Each stage falls through to the next, and the record says where to go on. With defer set it may
// return early; the caller then calls again with the same record and defer 0, since a rider about
// to be reattached would otherwise stop at the same place again. With defer 0 it runs to the end.
int32_t rider_step_part(rider *r, int simulate, rider_step_resume *resume, int defer) {
  if (resume->stage == RIDER_STEP_FROM_START) {
    resume->speed = rider_frame_speed(r);
    if (dynamics_incident_due(r->incident_flag, sim_tick, sim_drop_tick, resume->speed)) r->incident_flag = 1;
    if (!simulate) {
      for (int i = 0; i < RIDER_BODIES; i++) {
        // Clears what has gathered on the bodies, so a rider that is not simulated gets no push
        // from it in the world step.
        dBodySetForce(r->bodies[i], 0, 0, 0);
        dBodySetTorque(r->bodies[i], 0, 0, 0);
      }
      return resume->stage = RIDER_STEP_DONE;
    }
    resume->stage = RIDER_STEP_AT_GUARD;
    // The reset prints and places the rider on the ground (joints in the world).
    if (defer) {
      if (!rider_state_finite(r)) return resume->stage;
      resume->stage = RIDER_STEP_GUARDED;
    }
  }
  if (resume->stage == RIDER_STEP_AT_GUARD) {
    // A rider that was just reset skips the rest of the step.
    if (!rider_guard_finite(r)) return resume->stage = RIDER_STEP_DONE;
    resume->stage = RIDER_STEP_GUARDED;
  }
  if (resume->stage == RIDER_STEP_GUARDED) {
    // A rider put back on its bike this step: the reattach joins the rider's
    // joint to the bodies between this step's ropes and its other joints, and
    // the order of a body's joints is the order ODE solves them in.
    if (defer && r->crash_timer == 1) return resume->stage;
    r->contact_timer = dynamics_contact_timer_step(r->contact_timer);
    // The stage moves on before the possible return, so going on later does not step the contact
    // timer twice.
    resume->stage = RIDER_STEP_AT_CRASH_CHECK;
    // A crash starting takes the rider's joint off its bodies' joint lists,
    // which the world step's contacts may be leaving on another thread.
    if (defer && rider_crash_check_starts(r)) return resume->stage;
  }
  if (resume->stage == RIDER_STEP_AT_CRASH_CHECK) {
    const float speed = resume->speed;
    rider_crash_check(r);
    if (r->crash_timer > 0) {
      rider_crash_countdown(r);
      // A timer going from 512 to 511 brings in the recovery ropes; one going from 1 to 0 gets
      // them once more and is reattached in the same step.
      if (r->crash_timer <= 511) rider_crash_recover(r);
      if (r->crash_timer == 0) rider_crash_reattach(r);
    }
    // The player's values are saved here and put back at the end, so whatever the aids set lasts
    // for this step only.
    resume->sit_dab = r->sit_dab;
    resume->front_brake = r->front_brake;
    resume->rear_brake = r->rear_brake;
    if (r->back_up > 0.0f && speed * speed < 25.0f) {
      rider_back_up(r);
    } else if (r->options & RIDER_AUTO_DAB) {
      rider_auto_dab(r);
    }
    // Comes after the aids, because the attachment rows depend on the sit/dab value they may have
    // changed.
    rider_attachment(r);
    fork_step(r);
    shock_step(r);
    if (!(r->options2 & RIDER_ARCADE)) {
      // Called during a crash too, where it only zeroes the balance lean.
      rider_balance(r);
    } else if (r->crash_timer <= 0) {
      rider_arcade_steer(r);
    }
    // Shifting before the engine step lets the new ratio count at once.
    auto_shift_step(r);
    engine_step(r);
    brakes_step(r);
    front_wheel_damping_step(r);
    rider_balance_joint_reactions(r);
    resume->stage = RIDER_STEP_AT_GATES;
    // The auto-align asks the race whether the rider has finished.
    if (!rider_apply_inputs_until_gates(r, &resume->align_rate)) {
      resume->stage = RIDER_STEP_TAIL;
    } else if (defer) {
      return resume->stage;
    }
  }
  if (resume->stage == RIDER_STEP_AT_GATES) rider_apply_inputs_gates(r, resume->align_rate);
  r->sit_dab = resume->sit_dab;
  r->front_brake = resume->front_brake;
  r->rear_brake = resume->rear_brake;
  rider_update_crash_points(r);
  const dReal *v = dBodyGetLinearVel(r->bodies[body_rider]);
  // Stored last, because the crash check needed the older velocity in this entry.
  for (int k = 0; k < 3; k++) r->rider_velocity_ring[sim_tick & 3][k] = (float)v[k];
  return resume->stage = RIDER_STEP_DONE;
}

void rider_step(rider *r, int simulate) {
  rider_step_resume resume{};
  resume.stage = RIDER_STEP_FROM_START;
  rider_step_part(r, simulate, &resume, 0);
}
