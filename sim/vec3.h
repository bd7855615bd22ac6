// Single-precision 3-vectors for the game's own geometry (ODE keeps double).
#pragma once
#include <cmath>

// Float triples passed by value: v3 loads one from numbers or an array, the operators return new
// vectors and leave their operands alone, and v3_store writes a result back to an array.
struct vec3 {
  float x, y, z;
};

inline vec3 v3(float x, float y, float z) { return vec3{x, y, z}; }
inline vec3 v3(const float p[3]) { return vec3{p[0], p[1], p[2]}; }
inline void v3_store(float out[3], vec3 v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}
inline vec3 operator+(vec3 a, vec3 b) { return vec3{a.x + b.x, a.y + b.y, a.z + b.z}; }
inline vec3 operator-(vec3 a, vec3 b) { return vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
inline vec3 operator-(vec3 a) { return vec3{-a.x, -a.y, -a.z}; }
inline vec3 operator*(vec3 a, float s) { return vec3{a.x * s, a.y * s, a.z * s}; }
inline vec3 operator*(float s, vec3 a) { return vec3{a.x * s, a.y * s, a.z * s}; }
// s must not be zero: normalising a zero vector by its length gives NaN in every component.
inline vec3 operator/(vec3 a, float s) { return vec3{a.x / s, a.y / s, a.z / s}; }
inline float dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Order matters: (1,0,0) with (0,1,0) gives (0,0,1), swapped it gives (0,0,-1).
inline vec3 cross(vec3 a, vec3 b) {
  return vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length_sq(vec3 a) { return dot(a, a); }
inline float length(vec3 a) { return std::sqrt(dot(a, a)); }
