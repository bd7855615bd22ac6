// FNV-1a hashes for the tests that compare two runs of the physics tick by
// tick: a double mixed in byte by byte, and a body's state (position,
// orientation, linear and angular velocity) mixed in value by value.
#pragma once

#include <cstdint>
#include <cstring>

#include <ode/ode.h>

namespace body_hash {

constexpr uint64_t START = 14695981039346656037ull;

inline void mix(uint64_t *h, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  for (int i = 0; i < 8; i++) {
    *h ^= (bits >> (8 * i)) & 0xff;
    *h *= 1099511628211ull;
  }
}

inline void mix_body(uint64_t *h, dBodyID body) {
  const dReal *p = dBodyGetPosition(body), *q = dBodyGetQuaternion(body);
  const dReal *v = dBodyGetLinearVel(body), *w = dBodyGetAngularVel(body);
  for (int k = 0; k < 3; k++) mix(h, p[k]);
  for (int k = 0; k < 4; k++) mix(h, q[k]);
  for (int k = 0; k < 3; k++) mix(h, v[k]);
  for (int k = 0; k < 3; k++) mix(h, w[k]);
}

}  // namespace body_hash
