/*
 * Checks small contact geometry routines: the nearest point on a circle, the distance from a point
 * to a plane, where a line meets a plane, and a sphere against a triangle. Each test passes worked
 * or generated input straight to one routine and compares its return value and output arrays with
 * the expected geometry. The sphere tests share one convention: depth is the radius minus the
 * distance, signed over a face, so a gap gives a negative depth, and the contact point lies one
 * radius from the centre, against the normal. Where degenerate input leaves no single answer,
 * finite output is enough.
 */
#include "sim/collide_primitives.h"

#include <gtest/gtest.h>

#include <cmath>

#include "lcg.h"

namespace {

struct v3t {
  float x, y, z;
};

// A tolerance of 0 asks for exact equality, which suits inputs whose arithmetic does not round; 0
// and -0 still compare equal. A failure is reported at the line in here, not at the caller's, and
// does not stop the test.
void expect_vec(const float got[3], float x, float y, float z, float tol = 0.0f) {
  if (tol == 0.0f) {
    EXPECT_EQ(got[0], x);
    EXPECT_EQ(got[1], y);
    EXPECT_EQ(got[2], z);
  } else {
    EXPECT_NEAR(got[0], x, tol);
    EXPECT_NEAR(got[1], y, tol);
    EXPECT_NEAR(got[2], z, tol);
  }
}

bool finite3(const float v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

}  // namespace

TEST(CollidePrimitives, CircleNearestPointOnAxisUsesFirstUsableTrial) {
  const float c[3] = {1, 2, 3}, p_on_axis_y[3] = {1, 7, 3}, p_on_axis_x[3] = {-4, 2, 3};
  const float axis_y[3] = {0, 2, 0}, axis_x[3] = {1, 0, 0};
  float out[3];
  // From a point on the axis the whole circle is equally near, so the routine has to pick a
  // direction: +x here, giving 1 + 0.5.
  contact_circle_nearest_point(out, c, axis_y, 0.5f, p_on_axis_y);
  expect_vec(out, 1.5f, 2, 3);
  // +x runs along this axis and cannot lead to the circle, so +y is taken: 2 + 0.5.
  contact_circle_nearest_point(out, c, axis_x, 0.5f, p_on_axis_x);
  expect_vec(out, 1, 2.5f, 3);
}

TEST(CollidePrimitives, CircleNearestPointInPlaneAndOffPlane) {
  const float c[3] = {0, 0, 0}, axis[3] = {1, 0, 0};
  const float in_plane[3] = {0, 0, 2}, off_plane[3] = {5, 0, -4};
  float out[3];
  contact_circle_nearest_point(out, c, axis, 1.0f, in_plane);
  expect_vec(out, 0, 0, 1);
  // The part along the axis (5) is dropped, and the remaining (0, 0, -4) is scaled to the radius
  // 2.
  contact_circle_nearest_point(out, c, axis, 2.0f, off_plane);
  expect_vec(out, 0, 0, -2);
}

// The trial loop used to run for ever below a radius of about 1.5e-6 ft and
// a zero axis gave NaN.
TEST(CollidePrimitives, CircleNearestPointIsBoundedForDegenerateInput) {
  const float c[3] = {0, 0, 0}, p[3] = {0, 0, 0}, axis[3] = {0, 0, 1}, zero_axis[3] = {0, 0, 0};
  const float q[3] = {3, 4, 0};
  float out[3];
  contact_circle_nearest_point(out, c, axis, 1e-9f, p);
  EXPECT_TRUE(finite3(out));
  // The tolerance is a millionth of the radius, so returning the centre itself would fail.
  EXPECT_NEAR(std::sqrt(out[0] * out[0] + out[1] * out[1]), 1e-9f, 1e-15f);
  EXPECT_EQ(out[2], 0.0f);
  contact_circle_nearest_point(out, c, axis, 0.0f, p);
  expect_vec(out, 0, 0, 0);
  // With no axis to project along, the offset (3, 4, 0) of length 5 is simply scaled to the
  // radius.
  contact_circle_nearest_point(out, c, zero_axis, 1.0f, q);
  expect_vec(out, 0.6f, 0.8f, 0, 1e-6f);
  // Neither the axis nor the offset gives a direction now, so no particular point is expected.
  contact_circle_nearest_point(out, c, zero_axis, 1.0f, p);
  EXPECT_TRUE(finite3(out));
}

TEST(CollidePrimitives, PointPlaneDistanceIgnoresDirectionLengthAndSign) {
  const float a[3] = {1, 1, 1}, d_short[3] = {0, 1, 0}, d_long[3] = {0, -8, 0}, p[3] = {5, 4, 1};
  // The offset p - a is (4, 3, 0), so 3 along the unit direction; d_long gives -24 / 8 = -3, whose
  // sign is dropped.
  EXPECT_EQ(contact_point_plane_distance(a, d_short, p), 3.0f);
  EXPECT_EQ(contact_point_plane_distance(a, d_long, p), 3.0f);
  const float zero[3] = {0, 0, 0};
  EXPECT_EQ(contact_point_plane_distance(a, zero, p), 0.0f);
}

TEST(CollidePrimitives, LinePlaneIntersectionAndParallelLine) {
  const float p[3] = {1, 5, 2}, l[3] = {0, -2, 0}, q[3] = {0, 1, 0}, n[3] = {0, 3, 0};
  float out[3];
  // The line parameter is (q - p).n / l.n = -12 / -6 = 2, so y = 5 - 2 x 2 = 1. Neither vector
  // needs unit length.
  EXPECT_EQ(contact_line_plane(out, p, l, q, n), 1);
  expect_vec(out, 1, 1, 2);
  // Parallel, even lying in the plane: 0 and the line point.
  const float in_plane[3] = {4, 1, 4}, along[3] = {1, 0, 0};
  EXPECT_EQ(contact_line_plane(out, in_plane, along, q, n), 0);
  expect_vec(out, 4, 1, 4);
}

namespace {
const float kFlat[3][3] = {{-2, 0, -2}, {-2, 0, 2}, {2, 0, 2}};  // normal up, covers x <= z in the square
}

TEST(CollidePrimitives, SphereOverFaceGivesFaceContact) {
  const float c[3] = {-1, 0.5f, 1};
  float point[3], normal[3];
  // The height is 0.5, so the depth is 1 - 0.5. The point is the bottom of the sphere, not its
  // projection on the plane.
  EXPECT_EQ(contact_sphere_triangle(point, normal, c, 1.0f, kFlat), 0.5f);
  expect_vec(normal, 0, 1, 0);
  expect_vec(point, -1, -0.5f, 1);
}

TEST(CollidePrimitives, SphereBelowThePlane) {
  float point[3], normal[3];
  // Exactly one radius under the plane: still the face case, depth 2r.
  const float c1[3] = {-1, -1, 1};
  EXPECT_EQ(contact_sphere_triangle(point, normal, c1, 1.0f, kFlat), 2.0f);
  // Deeper, inside the outline: depth r - h, with the face normal.
  const float c2[3] = {-1, -3, 1};
  EXPECT_EQ(contact_sphere_triangle(point, normal, c2, 1.0f, kFlat), 4.0f);
  expect_vec(normal, 0, 1, 0);
  expect_vec(point, -1, -4, 1);
}

TEST(CollidePrimitives, SphereBeyondCornerUsesFirstQualifyingEdge) {
  const float tri[3][3] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}};
  const float c[3] = {-0.5f, 0.2f, 1.5f};
  float point[3], normal[3];
  // The centre projects at 1.5 and -0.5 on the first two edges, outside 0..1, and at 0.5 on the
  // third, which is used although V1 is nearer (0.73 against 1.43). The depth is about -0.43, a
  // gap.
  const float depth = contact_sphere_triangle(point, normal, c, 1.0f, tri);
  EXPECT_FLOAT_EQ(depth, 1.0f - std::sqrt(2.04f));
  // Foot (0.5, 0, 0.5); the normal runs from it to the centre.
  const float q[3] = {-1.0f, 0.2f, 1.0f};
  const float len = std::sqrt(2.04f);
  expect_vec(normal, q[0] / len, q[1] / len, q[2] / len, 1e-6f);
  expect_vec(point, c[0] - normal[0], c[1] - normal[1], c[2] - normal[2], 1e-6f);
}

TEST(CollidePrimitives, SphereNearestVertexWhenNoEdgeQualifies) {
  const float tri[3][3] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}};
  const float c[3] = {-0.2f, 0.0f, 2.5f};  // edge parameters 2.5, -0.2 and -0.15: none on its edge
  float point[3], normal[3];
  const float depth = contact_sphere_triangle(point, normal, c, 2.0f, tri);
  const float len = std::sqrt(0.04f + 2.25f);  // to V1
  EXPECT_FLOAT_EQ(depth, 2.0f - len);
  expect_vec(normal, -0.2f / len, 0, 1.5f / len, 1e-6f);
  expect_vec(point, c[0] - 2 * normal[0], 0, c[2] - 2 * normal[2], 1e-6f);
}

// Over the face of any planar triangle the depth is r minus the centre's
// height above the plane, and the point lies r below the centre.
TEST(CollidePrimitives, SphereOverSlopedTrianglesDepthIsRadiusMinusHeight) {
  lcg rng{12345};
  int checked = 0;
  for (int i = 0; i < 2000; i++) {
    float tri[3][3];
    for (auto &v : tri)
      for (float &x : v) x = rng.next(-3, 3);
    const float e1[3] = {tri[1][0] - tri[0][0], tri[1][1] - tri[0][1], tri[1][2] - tri[0][2]};
    const float e2[3] = {tri[2][0] - tri[0][0], tri[2][1] - tri[0][1], tri[2][2] - tri[0][2]};
    double n[3] = {(double)e1[1] * e2[2] - (double)e1[2] * e2[1], (double)e1[2] * e2[0] - (double)e1[0] * e2[2],
                   (double)e1[0] * e2[1] - (double)e1[1] * e2[0]};
    const double nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // A sliver's normal is too sensitive to rounding for the tolerances below.
    if (nl < 0.5) continue;
    for (double &x : n) x /= nl;
    // A point well inside (barycentric weights of at least 0.2), lifted.
    const float w0 = rng.next(0.2f, 0.6f), w1 = rng.next(0.2f, 1.0f - w0 - 0.2f), w2 = 1.0f - w0 - w1;
    // h counts in radii: negative values put the centre under the face, and values above 1 leave a
    // gap.
    const float h = rng.next(-0.9f, 1.2f), r = rng.next(0.2f, 1.5f);
    float c[3];
    for (int k = 0; k < 3; k++) c[k] = (float)(w0 * tri[0][k] + w1 * tri[1][k] + w2 * tri[2][k] + h * r * n[k]);
    // Measured again from c, because rounding to float moved the centre slightly off h * r.
    double height = 0;
    for (int k = 0; k < 3; k++) height += (c[k] - tri[0][k]) * n[k];
    float point[3], normal[3];
    const float depth = contact_sphere_triangle(point, normal, c, r, tri);
    ASSERT_NEAR(depth, r - height, 2e-5) << i;
    for (int k = 0; k < 3; k++) {
      ASSERT_NEAR(normal[k], n[k], 1e-5) << i;
      ASSERT_NEAR(point[k], c[k] - r * n[k], 2e-5) << i;
    }
    checked++;
  }
  // Guards against the skip above quietly leaving too few triangles tested.
  EXPECT_GT(checked, 500);
}

TEST(CollidePrimitives, SphereAgainstDegenerateTriangleStaysFinite) {
  const float line[3][3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  const float point_tri[3][3] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
  const float c[3] = {1, 0.5f, 0};
  float point[3], normal[3];
  // Vertices in a row give a zero cross product and so no face normal; the depth comes from the
  // distance 0.5 to the line.
  EXPECT_FLOAT_EQ(contact_sphere_triangle(point, normal, c, 1.0f, line), 0.5f);
  EXPECT_TRUE(finite3(normal));
  const float at[3] = {1, 1, 1};
  // The centre coincides with all three vertices, so each offset that could give a normal is zero.
  EXPECT_TRUE(std::isfinite(contact_sphere_triangle(point, normal, at, 1.0f, point_tri)));
  EXPECT_TRUE(finite3(normal));
  EXPECT_TRUE(finite3(point));
}
