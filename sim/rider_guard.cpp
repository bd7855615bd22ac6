#include "sim/rider_guard.h"

#include <cmath>

#include "core/message_log.h"
#include "sim/bike.h"
#include "sim/rider.h"
#include "sim/rider_place.h"

namespace {

int finite_n(const dReal *v, int n) {
  for (int i = 0; i < n; i++)
    if (!std::isfinite(v[i])) return 0;
  return 1;
}

}  // namespace

int rider_state_finite(const rider *r) {
  for (int i = 0; i < RIDER_BODIES; i++) {
    dBodyID b = r->bodies[i];
    if (!b) continue;
    if (!finite_n(dBodyGetPosition(b), 3) || !finite_n(dBodyGetLinearVel(b), 3) ||
        !finite_n(dBodyGetAngularVel(b), 3) || !finite_n(dBodyGetRotation(b), 12) ||
        !finite_n(dBodyGetForce(b), 3) || !finite_n(dBodyGetTorque(b), 3))
      return 0;
  }
  return 1;
}

namespace {

// Switches off the temporary joints (contacts, angular motors) made on the
// rider's bodies so far in this tick.
void disable_temporary_joints(rider *r) {
  for (int i = 0; i < RIDER_BODIES; i++) {
    dBodyID b = r->bodies[i];
    for (int k = 0, n = dBodyGetNumJoints(b); k < n; k++) {
      dJointID j = dBodyGetJoint(b, k);
      int type = dJointGetType(j);
      if (type == dJointTypeContact || type == dJointTypeAMotor) dJointDisable(j);
    }
  }
}

}  // namespace

int rider_guard_finite(rider *r) {
  if (rider_state_finite(r)) return 1;
  // One bad value must not reach the world step (ODE stops the program on
  // it) nor spread through contacts into other riders: the rider starts over
  // where it was (the first body with a finite position, facing the frame's
  // heading), standing on the ground, with its race so far kept.
  float x = 0, z = 0, heading = 0;
  for (int i = 0; i < RIDER_BODIES; i++) {
    const dReal *p = dBodyGetPosition(r->bodies[i]);
    if (finite_n(p, 3)) {
      x = (float)p[0];
      z = (float)p[2];
      break;
    }
  }
  const dReal *R = dBodyGetRotation(r->bodies[body_frame]);
  if (finite_n(R, 12) && R[2] * R[2] + R[10] * R[10] > 1e-6) heading = (float)std::atan2(R[2], R[10]);
  disable_temporary_joints(r);
  msg_printf("Warning: rider %d reset after a physics fault", (int)r->slot);
  int32_t gates = r->gates_passed, gate_times = r->gate_ticks.count, finished = r->finished;
  int32_t personality = r->personality, crashes = r->crash_count;
  rider_place_on_ground(r, x, z, heading);
  // The placing's ground tests made contacts for the next world step; the
  // next collision pass makes its own.
  disable_temporary_joints(r);
  r->gates_passed = gates;
  r->gate_ticks.count = gate_times;
  r->finished = finished;
  r->personality = personality;
  r->crash_count = crashes;
  return 0;
}
