// The sound folder's small helpers: one clamp (NaN takes the low end) and
// the two roundings the synthesis uses.
#pragma once
#include <cmath>
#include <cstdint>

inline float sound_clampf(float v, float lo, float hi) {
  if (!(v >= lo)) return lo;
  return v > hi ? hi : v;
}

inline int32_t sound_clampi(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Round to nearest of a value already known to fit an int32 after clamping.
inline int32_t sound_round(double v) { return (int32_t)std::lround(v); }

// Non-negative remainder of a by a positive b.
inline int32_t sound_mod(int64_t a, int32_t b) {
  int64_t r = a % b;
  return (int32_t)(r < 0 ? r + b : r);
}
