// A plain rider controller that rides toward a point past the next gate:
// the build step that records the default track's racing lines drives its
// learning riders with it, and the race tests drive their riders with it.
// Not a robot rider: it steers by the angle to the point, holds 18 ft/s
// where the turn toward it is sharp and 30 ft/s elsewhere.
#pragma once

#include <cmath>

#include "sim/rider.h"

// The handling the controller rides with: its steer command asks for a
// lean, as the half lean-following handling takes it.
inline void gate_follow_setup(rider *r) {
  rider_set_direct_steering(r, 0.5f);
  rider_set_auto_shift(r, 1);
  rider_set_auto_dab(r, 1);
}

// Steers, throttles and brakes rider r toward (aim_x, aim_z); with `hold`
// the throttle stays shut (before the rider may go).
inline void gate_follow_ride(rider *r, float aim_x, float aim_z, bool hold) {
  const dReal *p = dBodyGetPosition(r->bodies[body_frame]);
  const dReal *R = dBodyGetRotation(r->bodies[body_frame]);
  float tx = aim_x - (float)p[0];
  float tz = aim_z - (float)p[2];
  float fx = -(float)R[2], fz = -(float)R[10];
  float ahead = tx * fx + tz * fz, right = -tx * fz + tz * fx;
  float angle = std::atan2(right, ahead);
  float speed = rider_frame_speed(r);
  float steer = speed < 12.0f ? 0.0f : angle * 0.6f;
  rider_set_steer(r, steer > 0.35f ? 0.35f : (steer < -0.35f ? -0.35f : steer));
  float wanted = std::fabs(angle) > 0.35f ? 18.0f : 30.0f;
  float throttle = (wanted - speed) * 0.08f;
  throttle = throttle < 0 ? 0 : (throttle > 0.5f ? 0.5f : throttle);
  if (hold) throttle = 0;
  rider_set_throttle(r, throttle);
  rider_set_rear_brake(r, speed > wanted + 6 ? 0.6f : 0.0f);
  rider_set_front_brake(r, speed > wanted + 6 ? 0.3f : 0.0f);
  rider_set_clutch(r, 1);
}
