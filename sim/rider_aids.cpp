/*
 * Turns rider controls and state into forces on the ODE bodies: holding the rider body near its
 * seat, pushing a leaning bike up with a foot, backing up, turning toward the aim point and
 * cancelling leftover joint reactions. The gains and push sizes come from the rider_attach
 * functions; the code here gathers their inputs and applies the results. Back-up and automatic
 * dabbing write sit_dab, which the attachment and the dab push then read. The dab step is split in
 * two, so the part that checks gates runs only when the first part asks for it.
 */
#include "sim/rider_attach.h"

#include <cmath>
#include <cstring>

#include "sim/contact_batch.h"
#include "sim/contacts.h"
#include "sim/dynamics.h"
#include "sim/physics_world.h"
#include "sim/pose.h"
#include "sim/rider.h"
#include "sim/sim_math.h"
#include "sim/sim_services.h"
#include "sim/sim_step.h"
#include "world/terrain.h"

namespace {

// ODE stores rotations as rows of four values, hence the stride of 4. A column is a body axis in
// world space; here column 1 is used as up and column 2 as back.
void frame_axis(dBodyID frame, int column, float out[3]) {
  const dReal *R = dBodyGetRotation(frame);
  for (int k = 0; k < 3; k++) out[k] = (float)R[k * 4 + column];
}

// Makes a one-way contact act as a spring and damper between rider and frame. A contact only
// pushes along its normal, so the sign goes into the normal and the depth stays positive. Zero
// friction keeps the force on this one axis. The caller must ensure kp + kd is above zero, or the
// division fails.
void soft_row(rider *r, const rider_attach_row *row, const float pos[3], const float axis[3]) {
  dContact c;
  std::memset(&c, 0, sizeof c);
  c.surface.mode = dContactSoftERP | dContactSoftCFM;
  c.surface.mu = 0;
  // Both are single precision; see sim_round_float for why a cast is not enough.
  float cfm = sim_round_float(1.0 / (SIM_DT * row->kp + row->kd));
  c.surface.soft_cfm = cfm;
  c.surface.soft_erp = sim_round_float(SIM_DT * row->kp * cfm);
  float sign = row->positive ? 1.0f : -1.0f;
  for (int k = 0; k < 3; k++) {
    c.geom.pos[k] = pos[k];
    c.geom.normal[k] = sign * axis[k];
  }
  c.geom.depth = row->depth;
  contact_batch_joint_make(&c, r->bodies[body_rider], r->bodies[body_frame], nullptr);
}

float frame_speed_sq(const rider *r) {
  const dReal *v = dBodyGetLinearVel(r->bodies[body_frame]);
  float x = (float)v[0], y = (float)v[1], z = (float)v[2];
  return x * x + y * y + z * z;
}

// A contact_timer of -512 or lower raises the limit to at least 75: 20 becomes 75, but 90 stays
// 90. rider_attach_auto_dab applies the same rule, so change both together.
float dab_speed_limit(const rider *r) {
  float K = r->max_dab_speed;
  if (r->contact_timer <= -512.0f && K < 75.0f) K = 75.0f;
  return K;
}

void dab_push(rider *r) {
  dBodyID frame = r->bodies[body_frame];
  const dReal *w = dBodyGetAngularVel(frame);
  dVector3 local;
  // Roll rate is the spin about the body's own long axis, so the world angular velocity is first
  // brought into the frame's axes.
  dBodyVectorFromWorld(frame, w[0], w[1], w[2], local);
  rider_attach_dab_input in;
  in.lean = pose_lean_angle(frame);
  in.roll_rate = (float)local[2];
  in.s2 = frame_speed_sq(r);
  in.steer = r->steer;
  in.back_up = r->back_up;
  in.balance_lean = r->balance_lean;
  in.contact_timer = r->contact_timer;
  in.max_dab_speed = r->max_dab_speed;
  in.roll_limit_angle = r->roll_limit_angle;
  in.auto_dab = (r->options & RIDER_AUTO_DAB) != 0;
  float g = rider_attach_dab_push(&in);
  if (g == 0.0f) return;
  float up[3];
  frame_axis(frame, 1, up);
  float ag = std::fabs(g);
  // Within about 45 degrees of upright, the push goes sideways 4 units above the centre, which
  // rolls the bike, with an eighth of it as lift: 400 sideways adds 50 upward. Lying flatter, a
  // sideways push would point mostly up or down, so the whole amount becomes world-vertical lift.
  if (up[1] >= 0.707f) {
    dBodyAddForceAtRelPos(frame, 0, ag / 8.0f, 0, 0, 4, 0);
    dBodyAddRelForceAtRelPos(frame, g, 0, 0, 0, 4, 0);
  } else {
    dBodyAddForceAtRelPos(frame, 0, ag, 0, 0, 4, 0);
  }
}

// 1 when the auto-align turned the bike and the step ends there.
int auto_align(rider *r, float W) {
  dBodyID frame = r->bodies[body_frame];
  float aim[3];
  if (!autopilot_aim_point(r, aim, 0)) return 0;
  const dReal *p = dBodyGetPosition(frame);
  float t[3] = {aim[0] - (float)p[0], aim[1] - (float)p[1], aim[2] - (float)p[2]};
  float back[3];
  frame_axis(frame, 2, back);
  float hx = back[0], hz = back[2];
  float hh = hx * hx + hz * hz;
  // With the bike almost vertical, its flattened heading is too short to normalise reliably, so no
  // turn is attempted.
  if (hh <= 1.0f / 1024.0f) return 0;
  float hl = std::sqrt(hh);
  hx /= hl;
  hz /= hl;
  // O is the distance to the aim point along the back axis, negative when it lies ahead; S is the
  // distance to the bike's right.
  float O = t[0] * hx + t[2] * hz;
  float S = t[0] * hz - t[2] * hx;
  float Q = 320.0f * r->total_mass;
  float vel = S >= 0.0f ? -W : W;
  // Full torque if the point is behind or at least about 14 degrees off the heading. A point 20
  // ahead and 6 aside qualifies, since 5 <= 6.
  if (O >= 0.0f || -0.25f * O <= std::fabs(S)) {
    dynamics_angular_motor(frame, 0, 1, 0, vel, Q);
    // Upward force on each touching wheel takes load off the ground contact while the bike
    // swivels.
    float lift = 32.0f * r->total_mass;
    if (rider_wheel_touching(r, 0)) dBodyAddForce(r->bodies[body_rear_wheel], 0, lift, 0);
    if (rider_wheel_touching(r, 1)) dBodyAddForce(r->bodies[body_front_wheel], 0, lift, 0);
    return 1;
  }
  // Nearly aligned, the torque limit fades with the error: 20 ahead and 2 aside gives 2 / 5 of Q.
  // O is negative here, so the division is sound.
  dynamics_angular_motor(frame, 0, 1, 0, vel, std::fabs(S / (0.25f * O)) * Q);
  return 0;
}

}  // namespace

int autopilot_aim_point(rider *r, float out[3], int depth) {
  return sim_services.aim_point(r, out, depth);
}

void rider_attachment(rider *r) {
  const bike_info &b = r->bike;
  dBodyID frame = r->bodies[body_frame], rb = r->bodies[body_rider];
  dVector3 home;
  dBodyGetRelPointPos(frame, b.rider_pos[0] - b.frame_pos[0], b.rider_pos[1] - b.frame_pos[1],
                      b.rider_pos[2] - b.frame_pos[2], home);
  const dReal *pp = dBodyGetPosition(rb);
  float p[3] = {(float)pp[0], (float)pp[1], (float)pp[2]};
  // Offsets run from the rider to its home point on the frame, so positive M means the rider is
  // below home.
  float d[3] = {(float)home[0] - p[0], (float)home[1] - p[1], (float)home[2] - p[2]};
  float up[3], back[3];
  frame_axis(frame, 1, up);
  frame_axis(frame, 2, back);
  float M = d[0] * up[0] + d[1] * up[1] + d[2] * up[2];
  float Z = d[0] * back[0] + d[1] * back[1] + d[2] * back[2];
  float m = b.rider_mass * RIDER_ATTACH_MASS_SCALE;
  rider_attach_row row;
  rider_attach_forward_row(&row, M, Z, r->sit_dab, r->lean, r->rider_forward_spring, m);
  // Inside its normal range this row has no damping, so a zero kp would make soft_row divide by
  // zero.
  if (row.kp > 0.0f) soft_row(r, &row, p, back);
  rider_attach_vertical_row(&row, M, r->sit_dab, r->rider_vertical_spring, r->rider_vertical_damping, m);
  if (row.kp + row.kd > 0.0f) soft_row(r, &row, p, up);
  dJointID j = r->joints[joint_rider];
  // With zero ERP the suspension axis does not pull toward a position; the CFM makes it a pure
  // damper, leaving positioning to the rows above.
  dJointSetHinge2Param(j, dParamSuspensionERP, 0);
  dJointSetHinge2Param(j, dParamSuspensionCFM, rider_attach_hinge_cfm(b.rider_mass, r->rider_forward_damping));
}

// Backs up in pulses: speed and yaw rate both follow k, peaking at 4 along the back axis and a
// quarter turn per second at full steer.
void rider_back_up(rider *r) {
  float k = rider_attach_back_up_pulse(sim_tick, sim_drop_tick);
  r->sit_dab = r->crash_timer <= 0 ? 1.0f : 0.0f;
  dBodyID frame = r->bodies[body_frame];
  float back[3];
  frame_axis(frame, 2, back);
  const float target[3] = {4 * k * back[0], 4 * k * back[1], 4 * k * back[2]};
  pose_steer_velocity(frame, 2000.0f, target);
  dynamics_angular_motor(frame, 0, 1, 0, -r->steer * k * (SIM_PI / 2.0f), 2000.0f);
}

void rider_auto_dab(rider *r) {
  float s2 = frame_speed_sq(r);
  float s = std::sqrt(s2);
  float L = pose_lean_angle(r->bodies[body_frame]);
  float want = rider_attach_auto_dab(r->sit_dab, s, L, r->max_dab_speed, r->contact_timer, r->throttle, r->clutch,
                                     r->crash_timer > 0);
  // A negative answer means sit_dab is left as it is.
  if (want < 0.0f) return;
  r->sit_dab = want;
  // Below 5 ft/s with no drive and both wheels down, the bike is held still, overriding the brake
  // controls already stored.
  if (s2 < 25.0f && (r->throttle == 0.0f || r->clutch == 0.0f) && rider_wheel_touching(r, 0) &&
      rider_wheel_touching(r, 1)) {
    r->front_brake = r->rear_brake = 1.0f;
    const float still[3] = {0, 0, 0};
    pose_steer_velocity(r->bodies[body_frame], 1000.0f, still);
  }
}

// Sums the forces and torques the joints reported for both bodies, taking moments about the
// frame's position, and applies the opposite to the frame. Internal joints should add nothing to
// the whole bike, so this removes any remainder. Nothing is applied if any joint lacks a body,
// because the forces are added only after the loop.
void rider_balance_joint_reactions(rider *r) {
  if (sim_tick < 2 || r->crash_timer > 0) return;
  dBodyID frame = r->bodies[body_frame];
  const dReal *P = dBodyGetPosition(frame);
  double F[3] = {0, 0, 0}, Q[3] = {0, 0, 0};
  for (int i = 0; i < RIDER_JOINTS; i++) {
    dBodyID b1 = dJointGetBody(r->joints[i], 0), b2 = dJointGetBody(r->joints[i], 1);
    if (!b1 || !b2) return;
    const dJointFeedback &fb = r->joint_feedback[i];
    const dReal *p1 = dBodyGetPosition(b1), *p2 = dBodyGetPosition(b2);
    double r1[3] = {p1[0] - P[0], p1[1] - P[1], p1[2] - P[2]};
    double r2[3] = {p2[0] - P[0], p2[1] - P[1], p2[2] - P[2]};
    for (int k = 0; k < 3; k++) {
      int a = (k + 1) % 3, c = (k + 2) % 3;
      F[k] += fb.f1[k] + fb.f2[k];
      Q[k] += fb.t1[k] + fb.t2[k] + (r1[a] * fb.f1[c] - r1[c] * fb.f1[a]) + (r2[a] * fb.f2[c] - r2[c] * fb.f2[a]);
    }
  }
  dBodyAddForce(frame, -F[0], -F[1], -F[2]);
  dBodyAddTorque(frame, -Q[0], -Q[1], -Q[2]);
}

// Returns 1, with align_rate set, when the gate part must finish the step; otherwise the step is
// complete and align_rate is untouched.
int rider_apply_inputs_until_gates(rider *r, float *align_rate) {
  const float blend_step = (float)(8.0 * SIM_DT);
  if (r->crash_timer > 0) {
    r->crash_blend = r->crash_blend + blend_step < 1.0f ? r->crash_blend + blend_step : 1.0f;
    return 0;
  }
  if (r->sit_dab == 0.0f) return 0;
  dBodyID frame = r->bodies[body_frame];
  // With the front wheel in the air, a foot can help only if the ground is within reach of the
  // rider body.
  if (!rider_wheel_touching(r, 1)) {
    const dReal *rp = dBodyGetPosition(r->bodies[body_rider]);
    float c[3] = {(float)rp[0], (float)rp[1], (float)rp[2]};
    float pt[3], n[3], depth;
    if (!contact_sphere_depth(&world_terrain, c, r->bike.rider_pos[1] + 1.0f, pt, n, &depth)) return 0;
  }
  float K = dab_speed_limit(r);
  float s2 = frame_speed_sq(r);
  if (s2 > K * K) return 0;
  float L = pose_lean_angle(frame);
  float aL = std::fabs(L);
  // Above 15 ft/s a foot goes down only with both wheels touching and a lean of at least 33.75
  // degrees.
  if (s2 > 225.0f && !(rider_wheel_touching(r, 0) && rider_wheel_touching(r, 1) && aL >= 0.5890486225480862f))
    return 0;
  r->crash_blend = r->crash_blend + blend_step < 1.0f ? r->crash_blend + blend_step : 1.0f;
  if ((r->options2 & RIDER_ARCADE) || r->contact_timer > 0.0f) return 0;
  // Turning on the spot is considered only below 5 ft/s and between 22.5 and 63 degrees of lean;
  // the dab push is then left to the second part.
  if (s2 < 25.0f && aL > SIM_PI / 8.0f && aL < 1.0995574287564276f) {
    float W = r->contact_timer < 0.0f ? SIM_PI : SIM_PI / 2.0f;
    if (sim_services.track_has_gates() && r->gates_passed > 0) {
      *align_rate = W;
      return 1;
    }
  }
  dab_push(r);
  return 0;
}

void rider_apply_inputs_gates(rider *r, float align_rate) {
  if (!r->finished) {
    sim_services.check_finished(r);
    // check_finished may have just set finished, so it is tested again. A full-strength turn skips
    // the push; a faded one still gets it.
    if (!r->finished && (r->options & RIDER_AUTO_ALIGN) && r->back_up <= 0.125f && auto_align(r, align_rate)) return;
  }
  dab_push(r);
}

void rider_apply_inputs(rider *r) {
  float align_rate = 0;
  if (rider_apply_inputs_until_gates(r, &align_rate)) rider_apply_inputs_gates(r, align_rate);
}
