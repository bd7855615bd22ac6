/*
 * Compares the signs of two cross products to tell whether a line parts two points.
 */
#include "core/geometry.h"

int line_separates_points_xz(const float p0[3], const float p1[3], const float a[3], const float b[3]) {
  auto side = [&](const float q[3]) { return (p0[2] - p1[2]) * (q[0] - p0[0]) + (p1[0] - p0[0]) * (q[2] - p0[2]); };
  return (side(a) < 0) != (side(b) < 0);
}
