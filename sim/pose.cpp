#include "sim/pose.h"

#include <cmath>

float pose_lean_angle(dBodyID body) {
  const dReal *p = dBodyGetPosition(body);
  dVector3 up, fwd;
  dBodyGetRelPointPos(body, 0, 1, 0, up);
  dBodyGetRelPointPos(body, 0, 0, -1, fwd);
  float u[3], f[3];
  for (int k = 0; k < 3; k++) {
    u[k] = (float)(up[k] - p[k]);
    f[k] = (float)(fwd[k] - p[k]);
  }
  float hl = std::sqrt(f[0] * f[0] + f[2] * f[2]);
  if (!(hl > 0.0f)) return 0.0f;
  float hx = f[0] / hl, hz = f[2] / hl;
  float c = u[0] * -hz + u[2] * hx;
  c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
  return std::acos(c) - 1.57079632679489662f;
}

void pose_steer_velocity(dBodyID body, float max_force, const float target[3]) {
  const dReal *v = dBodyGetLinearVel(body);
  float d[3] = {(float)v[0] - target[0], (float)v[1] - target[1], (float)v[2] - target[2]};
  float d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  if (!(d2 >= 1.0f / 16.0f)) return;
  float s = std::sqrt(d2);
  float b = (s - 0.25f) * 0.8f;
  b = b < 0.0f ? 0.0f : (b > 1.0f ? 1.0f : b);
  float k = -(b * max_force / s);
  dBodyAddForce(body, k * d[0], 0, k * d[2]);
}
