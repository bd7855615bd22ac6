#include "sim/wheel_torus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "lcg.h"
#include "sim/collide_primitives.h"

namespace {

const float kAxleX[3] = {1, 0, 0};
const float kR = 0.75f, kr = 0.25f;
// Level, normal (0, 256, 0), covering x <= z of the square of side 16.
const float kLevel[3][3] = {{-8, 0, -8}, {-8, 0, 8}, {8, 0, 8}};

bool finite3(const float v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

void unit(double v[3]) {
  const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  for (int k = 0; k < 3; k++) v[k] /= l;
}

}  // namespace

TEST(WheelTorus, UprightWheelOnLevelGroundByStage) {
  struct {
    float height;
    float depth;
    float point_y;
  } cases[] = {
      {kR + kr - 0.125f, 0.125f, -0.125f},  // the tube dips into the face
      {kR - 0.25f, kr + 0.25f, -0.5f},      // the rim crosses the plane
      {-kR - 0.5f, 2 * kR, -2 * kR - 0.5f},  // sunk: the lowest rim point
  };
  for (const auto &c : cases) {
    const float centre[3] = {-4, c.height, 4};
    float point[3], normal[3];
    EXPECT_EQ(contact_torus_triangle(point, normal, centre, kAxleX, kR, kr, kLevel), c.depth) << c.height;
    EXPECT_EQ(normal[0], 0.0f);
    EXPECT_EQ(normal[1], 1.0f);
    EXPECT_EQ(normal[2], 0.0f);
    EXPECT_EQ(point[0], -4.0f);
    EXPECT_EQ(point[1], c.point_y);
    EXPECT_EQ(point[2], 4.0f);
    float pb[3], nb[3];
    EXPECT_EQ(contact_torus_triangle_b(pb, nb, centre, kAxleX, kR, kr, kLevel), c.depth);
  }
}

TEST(WheelTorus, NearestEdgeGivesPointOnEdgeAndNormalToRim) {
  // The wheel stands in front of a level triangle whose near edge runs
  // along x at z = -1.5.
  const float tri[3][3] = {{-2, 0, -5}, {-2, 0, -1.5f}, {2, 0, -1.5f}};
  const float centre[3] = {0, 1, 0};
  float point[3], normal[3];
  const float depth = contact_torus_triangle(point, normal, centre, kAxleX, kR, kr, tri);
  const double s = std::sqrt(1.0 + 2.25) - kR;
  EXPECT_NEAR(depth, kr - s, 1e-5);
  EXPECT_NEAR(point[0], 0, 1e-3);
  EXPECT_EQ(point[1], 0.0f);
  EXPECT_FLOAT_EQ(point[2], -1.5f);
  // Not normalised: from the edge point to the nearest rim point.
  float rim[3];
  contact_circle_nearest_point(rim, centre, kAxleX, kR, point);
  for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(normal[k], rim[k] - point[k]);
  EXPECT_NEAR(std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]), s, 1e-5);
  float pb[3], nb[3];
  EXPECT_EQ(contact_torus_triangle_b(pb, nb, centre, kAxleX, kR, kr, tri), 0.0f);
}

TEST(WheelTorus, VertexBesideTheDiscGivesTheAxleDirection) {
  const float tri[3][3] = {{0.6f, 0.9f, 0.1f}, {3, 0.9f, 1}, {3, 0.9f, -1}};
  const float centre[3] = {0, 1, 0};
  float point[3], normal[3];
  EXPECT_FLOAT_EQ(contact_torus_triangle(point, normal, centre, kAxleX, kR, kr, tri), kr - 0.6f);
  EXPECT_EQ(point[0], 0.6f);
  EXPECT_EQ(point[1], 0.9f);
  EXPECT_EQ(point[2], 0.1f);
  EXPECT_EQ(normal[0], -1.0f);
  EXPECT_EQ(normal[1], 0.0f);
  EXPECT_EQ(normal[2], 0.0f);
  // Mirrored to the other side the axle keeps its sign.
  const float mirrored[3][3] = {{-0.6f, 0.9f, 0.1f}, {-3, 0.9f, -1}, {-3, 0.9f, 1}};
  EXPECT_FLOAT_EQ(contact_torus_triangle(point, normal, centre, kAxleX, kR, kr, mirrored), kr - 0.6f);
  EXPECT_EQ(normal[0], 1.0f);
}

// Over the face of a sloped plane the depth is r + R sqrt(1 - (n.A)^2) - h
// for a unit normal n and axle A and the centre's height h over the plane,
// in the face stage and where the rim crosses the plane.
TEST(WheelTorus, DepthOnSlopedPlaneFollowsTheLowestRimPoint) {
  lcg rng{777};
  for (int i = 0; i < 3000; i++) {
    double n[3] = {rng.next(-0.6f, 0.6f), 1.0, rng.next(-0.6f, 0.6f)};
    unit(n);
    double a[3] = {rng.next(-1, 1), rng.next(-0.7f, 0.7f), rng.next(-1, 1)};
    unit(a);
    const double na = n[0] * a[0] + n[1] * a[1] + n[2] * a[2];
    if (std::fabs(na) > 0.95) continue;
    // A big triangle in the plane through the origin, normal n.
    double u[3] = {n[1], -n[0], 0};
    unit(u);
    const double w[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
    float tri[3][3];
    const double corners[3][2] = {{-30, -30}, {60, -30}, {-30, 60}};
    for (int j = 0; j < 3; j++)
      for (int k = 0; k < 3; k++) tri[j][k] = (float)(corners[j][0] * u[k] + corners[j][1] * w[k]);
    // Orient the triangle so its face normal is n.
    const float e1[3] = {tri[1][0] - tri[0][0], tri[1][1] - tri[0][1], tri[1][2] - tri[0][2]};
    const float e2[3] = {tri[2][0] - tri[0][0], tri[2][1] - tri[0][1], tri[2][2] - tri[0][2]};
    const double fy = e1[2] * e2[0] - e1[0] * e2[2];
    if (fy * n[1] < 0)
      for (int k = 0; k < 3; k++) std::swap(tri[1][k], tri[2][k]);
    const float R = rng.next(0.5f, 1.0f), r = rng.next(0.2f, 0.4f);
    const double lift = R * std::sqrt(1 - na * na);
    const double h = lift + rng.next(-0.9f, 0.95f) * (lift < r ? lift : r);
    float centre[3], axle[3];
    for (int k = 0; k < 3; k++) {
      centre[k] = (float)(h * n[k]);
      axle[k] = (float)a[k];
    }
    float point[3], normal[3];
    const float depth = contact_torus_triangle(point, normal, centre, axle, R, r, tri);
    ASSERT_NEAR(depth, r + lift - h, 2e-5) << i;
    for (int k = 0; k < 3; k++) ASSERT_NEAR(normal[k], n[k], 1e-5) << i;
  }
}

namespace {

// Distance from q to the rim circle, in double precision.
double rim_distance(const double c[3], const double a[3], double R, const double q[3]) {
  double d[3] = {q[0] - c[0], q[1] - c[1], q[2] - c[2]};
  const double ax = d[0] * a[0] + d[1] * a[1] + d[2] * a[2];
  double radial[3] = {d[0] - ax * a[0], d[1] - ax * a[1], d[2] - ax * a[2]};
  const double rl = std::sqrt(radial[0] * radial[0] + radial[1] * radial[1] + radial[2] * radial[2]);
  return std::sqrt((rl - R) * (rl - R) + ax * ax);
}

}  // namespace

// The edge stage finds the closest edge point to the rim: never farther than
// the best of a dense sample along the edges.
TEST(WheelTorus, EdgeStageIsNoShallowerThanDenseSampling) {
  lcg rng{4242};
  int worse = 0;
  for (int i = 0; i < 2000; i++) {
    double a[3] = {rng.next(-1, 1), rng.next(-1, 1), rng.next(-1, 1)};
    unit(a);
    const double c[3] = {0, 0, 0};
    const float R = rng.next(0.6f, 1.0f), r = 0.33f;
    float tri[3][3];
    for (auto &v : tri)
      for (float &x : v) x = rng.next(-2.5f, 2.5f);
    const float e1[3] = {tri[1][0] - tri[0][0], tri[1][1] - tri[0][1], tri[1][2] - tri[0][2]};
    const float e2[3] = {tri[2][0] - tri[0][0], tri[2][1] - tri[0][1], tri[2][2] - tri[0][2]};
    const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    if (n[0] * n[0] + n[1] * n[1] + n[2] * n[2] < 0.01f) continue;
    const float centre[3] = {0, 0, 0}, axle[3] = {(float)a[0], (float)a[1], (float)a[2]};
    float point[3], normal[3];
    const float s = contact_torus_triangle_edges(point, normal, centre, axle, R, r, tri, n);
    double best = 1e30;
    for (int k = 0; k < 3; k++) {
      const float *p0 = tri[k], *p1 = tri[(k + 1) % 3];
      for (int j = 0; j <= 4000; j++) {
        const double t = j / 4000.0;
        const double q[3] = {p0[0] + t * (p1[0] - p0[0]), p0[1] + t * (p1[1] - p0[1]), p0[2] + t * (p1[2] - p0[2])};
        best = std::min(best, rim_distance(c, a, R, q));
      }
    }
    ASSERT_TRUE(std::isfinite(s));
    ASSERT_TRUE(finite3(point) && finite3(normal));
    if (s > best + 1e-3) worse++;
  }
  EXPECT_EQ(worse, 0);
}

TEST(WheelTorus, ShortTestIsZeroWhereTheEdgeStageWouldRun) {
  lcg rng{99};
  int edge_cases = 0, face_cases = 0;
  for (int i = 0; i < 5000; i++) {
    float tri[3][3];
    for (auto &v : tri)
      for (float &x : v) x = rng.next(-2, 2);
    for (auto &v : tri) v[1] *= 0.3f;
    const float centre[3] = {rng.next(-1, 1), rng.next(-0.5f, 1.5f), rng.next(-1, 1)};
    double a[3] = {rng.next(-1, 1), rng.next(-0.3f, 0.3f), rng.next(-1, 1)};
    unit(a);
    const float axle[3] = {(float)a[0], (float)a[1], (float)a[2]};
    float p1[3], n1[3], p2[3], n2[3];
    const float full = contact_torus_triangle(p1, n1, centre, axle, 0.8f, 0.33f, tri);
    const float part = contact_torus_triangle_b(p2, n2, centre, axle, 0.8f, 0.33f, tri);
    if (part == 0.0f && full != 0.0f) {
      edge_cases++;
    } else {
      ASSERT_EQ(part, full) << i;
      face_cases++;
    }
  }
  EXPECT_GT(edge_cases, 100);
  EXPECT_GT(face_cases, 100);
}

// A wheel lying flat on the face used to divide by zero in the lowest-rim
// direction and hand NaN to the physics.
TEST(WheelTorus, AxleAlongTheNormalIsGuarded) {
  const float up[3] = {0, 1, 0};
  const float centre[3] = {-4, 0.125f, 4};
  float point[3], normal[3];
  const float depth = contact_torus_triangle(point, normal, centre, up, kR, kr, kLevel);
  EXPECT_FLOAT_EQ(depth, kr - 0.125f);
  EXPECT_TRUE(finite3(point));
  EXPECT_FLOAT_EQ(point[1], -0.125f);
  EXPECT_EQ(normal[1], 1.0f);
  // Centred over a vertex, tilted by a hair, and sunk: still finite.
  const float tilts[][3] = {{0, 1, 0}, {1e-7f, 1, 0}, {0, -1, 1e-6f}};
  const float centres[][3] = {{-8, 0.1f, -8}, {-4, 0.1f, 4}, {-4, -0.1f, 4}, {-4, -3, 4}};
  for (const auto &t : tilts)
    for (const auto &c : centres) {
      const float d = contact_torus_triangle(point, normal, c, t, kR, kr, kLevel);
      EXPECT_TRUE(std::isfinite(d));
      EXPECT_TRUE(finite3(point));
      EXPECT_TRUE(finite3(normal));
    }
}

// An edge whose line runs through the wheel's centre left no direction for
// the normal; many near-misses of that kind must all stay finite.
TEST(WheelTorus, EdgeThroughTheCentreStaysFinite) {
  lcg rng{2024};
  for (int i = 0; i < 20000; i++) {
    float tri[3][3];
    for (auto &v : tri)
      for (float &x : v) x = rng.next(-2, 2);
    const float t = rng.next(-0.5f, 1.5f);
    float centre[3];
    for (int k = 0; k < 3; k++) centre[k] = tri[0][k] + t * (tri[1][k] - tri[0][k]);
    double a[3] = {rng.next(-1, 1), rng.next(-1, 1), rng.next(-1, 1)};
    unit(a);
    const float axle[3] = {(float)a[0], (float)a[1], (float)a[2]};
    float point[3], normal[3];
    const float d = contact_torus_triangle(point, normal, centre, axle, 0.8f, 0.33f, tri);
    ASSERT_TRUE(std::isfinite(d)) << i;
    ASSERT_TRUE(finite3(point)) << i;
    ASSERT_TRUE(finite3(normal)) << i;
  }
}

// The test that skips the edge stage where it cannot go deeper than a given
// depth agrees to the bit wherever the result is deeper, on wheels of every
// tilt near triangles of every slope, near the origin and far out on a big
// field (where rounding is coarser).
TEST(WheelTorus, DeeperTestMatchesTheFullTestAboveItsDepth) {
  lcg g{12345u};
  int deeper_cases = 0, skipped_cases = 0;
  for (int i = 0; i < 40000; i++) {
    const float base = (i & 1) ? 0.0f : 1900.0f;
    float tri[3][3];
    for (auto &v : tri) {
      v[0] = base + g.next(-2, 2);
      v[1] = g.next(-1, 1);
      v[2] = base + g.next(-2, 2);
    }
    const float centre[3] = {base + g.next(-2.5f, 2.5f), g.next(-0.5f, 1.8f), base + g.next(-2.5f, 2.5f)};
    const float axle[3] = {g.next(-1, 1), g.next(-1, 1), g.next(-1, 1)};
    const float min_depth = g.next(0, 0.3f);
    float p1[3] = {0, 0, 0}, n1[3] = {0, 0, 0}, p2[3] = {0, 0, 0}, n2[3] = {0, 0, 0};
    const float full = contact_torus_triangle(p1, n1, centre, axle, kR, kr, tri);
    const float quick = contact_torus_triangle_deeper(p2, n2, centre, axle, kR, kr, tri, min_depth);
    if (full > min_depth) {
      deeper_cases++;
      ASSERT_EQ(std::memcmp(&full, &quick, sizeof full), 0) << i;
      ASSERT_EQ(std::memcmp(p1, p2, sizeof p1), 0) << i;
      ASSERT_EQ(std::memcmp(n1, n2, sizeof n1), 0) << i;
    } else {
      ASSERT_LE(quick, min_depth) << i;
      if (quick == min_depth && full != min_depth) skipped_cases++;
    }
  }
  // Both kinds are well represented.
  EXPECT_GT(deeper_cases, 2000);
  EXPECT_GT(skipped_cases, 2000);
}
