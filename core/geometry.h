// Small geometry helpers in the ground (x-z) plane.
#pragma once

// 1 when a and b lie on different sides of the line through p0 and p1 in the
// x-z plane (a point on the line counts as the non-negative side).
int line_separates_points_xz(const float p0[3], const float p1[3], const float a[3], const float b[3]);
