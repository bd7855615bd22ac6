// A small linear-congruential generator for the simulation tests' random
// tables: the same seed gives the same cases on every machine and run, so a
// failing case number can be run again.
#pragma once
#include <cstdint>

struct lcg {
  uint32_t s;
  // A float in [lo, hi), from the state's top 24 bits.
  float next(float lo, float hi) {
    s = s * 1664525u + 1013904223u;
    return lo + (hi - lo) * (float)(s >> 8) / 16777216.0f;
  }
};
