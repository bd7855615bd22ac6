// How the rider's body sits on the bike (two soft rows toward its place and
// a damped hinge-2), and the riding aids: backing up, the automatic dab,
// the dab push that rights a leaning bike, the auto-align after a fall and
// the joint-reaction balance. Kernels first (pure), then the operations.
#pragma once
#include <cstdint>

// Rider mass relative to 4.6875 slugs.
constexpr float RIDER_ATTACH_MASS_SCALE = 0.21333333333333335f;

struct rider_attach_row {
  float kp, kd;   // already scaled by the mass scale
  float depth;    // |error|
  int positive;   // 1: normal along the frame axis, 0: against it
};
// Forward row from M (how far the body is below its place) and Z (how far
// it is behind it along the frame's back axis).
void rider_attach_forward_row(rider_attach_row *row, float M, float Z, float sit_dab, float lean,
                              float forward_spring, float mass_scale);
// Vertical row.
void rider_attach_vertical_row(rider_attach_row *row, float M, float sit_dab, float vertical_spring,
                               float vertical_damping, float mass_scale);
// Suspension CFM of the rider hinge-2 (a pure damper).
float rider_attach_hinge_cfm(float rider_mass, float forward_damping);

// Back-up pulse 0..1 at a tick; before the race starts it pauses three
// seconds of every four.
float rider_attach_back_up_pulse(int32_t tick, int32_t drop_tick);

// Automatic dab: the sit/dab value it asks for at frame speed s, lean L,
// or -1 when it does not act.
float rider_attach_auto_dab(float sit_dab, float s, float L, float max_dab_speed, float contact_timer,
                            float throttle, float clutch, int crashed);

// Lean range of the dab push at squared speed s2.
float rider_attach_dab_lean_range(float s2, float max_dab_speed, float roll_limit_angle);

struct rider_attach_dab_input {
  float lean, roll_rate, s2, steer, back_up, balance_lean, contact_timer, max_dab_speed, roll_limit_angle;
  int auto_dab;
};
// Sideways dab-push force g (frame x) of one step; 0 when none.
float rider_attach_dab_push(const rider_attach_dab_input *in);

// ---------------------------------------------------------------------------
// Attachment and aids on a rider.
struct rider;

void rider_attachment(rider *r);
void rider_back_up(rider *r);
void rider_auto_dab(rider *r);
void rider_balance_joint_reactions(rider *r);
void rider_apply_inputs(rider *r);
// The same in two parts: the first stops where the auto-align would ask the
// race whether the rider has finished (a slow, leaning rider that has passed
// a gate), returning 1 and the turn rate the second part takes; else it does
// everything and returns 0. The second part asks the race and goes on.
int rider_apply_inputs_until_gates(rider *r, float *align_rate);
void rider_apply_inputs_gates(rider *r, float align_rate);
// The point the auto-align turns toward (the race's racing line or next
// gate); 0 when the race offers none.
int autopilot_aim_point(rider *r, float out[3], int depth);
