// Small numeric helpers shared by the simulation files.
#pragma once

// v limited to lo..hi. NaN is no value in the range and takes the low end,
// so a bad input never passes through a clamp.
inline float sim_clampf(float v, float lo, float hi) {
  if (!(v >= lo)) return lo;
  return v > hi ? hi : v;
}

// x rounded to single precision, through a call the optimiser cannot see
// into. g++ 12 at -O2 and above pairs two neighbouring double stores with its
// SLP vectoriser and then folds a double-to-float-to-double conversion of
// the pair away, so a plain (float) cast of a value stored as double can
// silently keep full precision, and builds ride apart from the first tick.
// Use this wherever a single-precision rounding of a double result matters.
float sim_round_float(double x);
