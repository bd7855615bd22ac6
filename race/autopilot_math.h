// Small helpers the robot riders share: one clamp (a NaN goes to the low
// bound), body axes and sample positions.
#pragma once
#include <ode/ode.h>

#include <cmath>

#include "race/line_store.h"
#include "sim/vec3.h"

namespace autopilot_math {

constexpr float PI = 3.14159265358979323846f;
constexpr float STEP = 1.0f / 128.0f;

inline float clampf(float v, float lo, float hi) { return v > lo ? (v < hi ? v : hi) : lo; }
inline float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

inline vec3 body_pos(dBodyID b) {
  const dReal *p = dBodyGetPosition(b);
  return v3((float)p[0], (float)p[1], (float)p[2]);
}
inline vec3 body_vel(dBodyID b) {
  const dReal *p = dBodyGetLinearVel(b);
  return v3((float)p[0], (float)p[1], (float)p[2]);
}
// The body's forward axis (its negative z axis) in world coordinates.
inline vec3 body_forward(dBodyID b) {
  const dReal *R = dBodyGetRotation(b);
  return v3(-(float)R[2], -(float)R[6], -(float)R[10]);
}
// A world vector in the body's axes.
inline vec3 to_body(dBodyID b, vec3 v) {
  dVector3 out;
  dBodyVectorFromWorld(b, v.x, v.y, v.z, out);
  return v3((float)out[0], (float)out[1], (float)out[2]);
}
inline vec3 body_angular_local(dBodyID b) {
  const dReal *w = dBodyGetAngularVel(b);
  return to_body(b, v3((float)w[0], (float)w[1], (float)w[2]));
}
inline vec3 sample_pos(const lines_sample &s) { return v3(s.x, s.y, s.z); }

}  // namespace autopilot_math
