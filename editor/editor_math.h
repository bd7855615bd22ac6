// The editor's small arithmetic: one clamp (a NaN comes back as the lower
// bound) and a float-to-grid-index conversion that is defined for any value.
#pragma once
#include <cmath>
#include <cstdint>

inline float editor_clamp(float value, float low, float high) {
  if (value > high) value = high;
  return value >= low ? value : low;
}
inline int32_t editor_clamp(int32_t value, int32_t low, int32_t high) {
  if (value > high) value = high;
  return value < low ? low : value;
}
// A grid index from a float already floored or ceiled, clamped to 0..last
// (NaN and huge values included).
inline int32_t editor_grid_index(float value, int32_t last) {
  return static_cast<int32_t>(editor_clamp(value, 0.0f, static_cast<float>(last)));
}
inline float editor_length(float x, float z) { return std::sqrt(x * x + z * z); }
