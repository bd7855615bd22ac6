#include "sim/sim_math.h"

// Out of line and closed to interprocedural analysis: the caller sees only a
// float coming back, so no pass can drop the rounding.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((noipa))
#else
__attribute__((noinline))
#endif
float sim_round_float(double x) {
  return (float)x;
}
