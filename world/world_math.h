// The world's small arithmetic helpers: one clamp, one rule for NaN.
#pragma once
#include <cstdint>

// value bounded to [low, high]. Unlike std::clamp it is defined when low is
// above high: the lower bound wins, so a range that has become empty still
// gives a value no caller indexes below.
inline int32_t world_clamp(int32_t value, int32_t low, int32_t high) {
  if (value > high) value = high;
  return value < low ? low : value;
}
// The same for floats; a NaN comes back as low.
inline float world_clamp(float value, float low, float high) {
  if (value > high) value = high;
  return value >= low ? value : low;
}
