// Contact kernels: soft contact parameters, wheel stiffness, curve lookups,
// rolling resistance, the cell walk and its guards, normals, sphere pairs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "sim/contacts.h"
#include "world/terrain.h"

// With a step of 1/128, erp = kp/128 / (kp/128 + kd) and cfm = 1 / (kp/128 + kd). For 2500 and 250
// that is 19.53125 / 269.53125 and 1 / 269.53125; scaling both inputs by ten keeps erp and divides
// cfm by ten.
TEST(ContactKernels, SoftContactPairs) {
  struct {
    double kp, kd, erp, cfm;
  } cases[] = {
      {2500, 250, 0.0724638, 1.0 / 269.53125},
      {25000, 2500, 0.0724638, 1.0 / 2695.3125},
      {1000, 200, (1000.0 / 128) / (1000.0 / 128 + 200), 1.0 / (1000.0 / 128 + 200)},
      {5000, 500, (5000.0 / 128) / (5000.0 / 128 + 500), 1.0 / (5000.0 / 128 + 500)},
  };
  for (const auto &c : cases) {
    double erp, cfm;
    ASSERT_EQ(contact_soft_erp_cfm(c.kp, c.kd, &erp, &cfm), 1);
    EXPECT_NEAR(erp, c.erp, 1e-7) << c.kp;
    EXPECT_NEAR(cfm, c.cfm, 1e-10) << c.kp;
  }
  // Preset to nonzero values, so the checks below prove that the refused call wrote zeros.
  double erp = 1, cfm = 1;
  EXPECT_EQ(contact_soft_erp_cfm(0, 0, &erp, &cfm), 0);
  EXPECT_EQ(erp, 0);
  EXPECT_EQ(cfm, 0);
  EXPECT_EQ(contact_soft_erp_cfm(std::numeric_limits<double>::infinity(), 1, &erp, &cfm), 0);
}

// Both curves rise with the cube of the penetration m: 1000 + 24000 m^3 for the spring and 200 +
// 2300 m^3 for the damper. At m = 0.5 they give 1000 + 3000 and 200 + 287.5.
TEST(ContactKernels, WheelSpringAndDamperCurves) {
  struct {
    float depth, tube, kp, kd;
  } cases[] = {
      {0.0f, 0.2f, 1000, 200},     {0.1f, 0.2f, 4000, 487.5f},  // half the tube: m^3 = 1/8
      {0.2f, 0.2f, 25000, 2500},   {0.5f, 0.2f, 25000, 2500},   // past the tube: m = 1
  };
  for (const auto &c : cases) {
    float m = contact_wheel_penetration(c.depth, c.tube);
    EXPECT_FLOAT_EQ(contact_wheel_spring(m), c.kp) << c.depth;
    EXPECT_FLOAT_EQ(contact_wheel_damper(m), c.kd) << c.depth;
  }
  // A tube of zero size counts as fully penetrated, so the ratio never reaches the curves as
  // infinity or NaN.
  EXPECT_EQ(contact_wheel_penetration(0.1f, 0.0f), 1.0f);
}

TEST(ContactKernels, FrictionFollowsSpeedSquared) {
  friction_curve c = {};
  c.speeds[0] = 10;
  c.values[0] = 1.0f;
  c.speeds[1] = 20;
  c.values[1] = 0.5f;
  c.speeds[2] = 30;
  c.values[2] = 0.2f;
  struct {
    float v, mu;
  } cases[] = {
      {0, 1.0f},
      {9.9f, 1.0f},
      {10, 1.0f},
      // v^2 = 250 lies 150/300 of the way from 100 to 400.
      {std::sqrt(250.0f), 0.75f},
      {20, 0.5f},
      {std::sqrt(650.0f), 0.35f},
      {30, 0.2f},
      {100, 0.2f},
  };
  // The lookup takes the squared speed, which spares its callers a square root. Outside the table
  // the end values hold, and the unfilled zero entries after the third are not read as points.
  for (const auto &t : cases) EXPECT_NEAR(contact_friction_at(&c, t.v * t.v), t.mu, 1e-6f) << t.v;
  // Every entry set here has a nonzero speed, so no zero marks the end and the lookup has to stop
  // at the last one by itself.
  friction_curve full = {};
  for (int i = 0; i < 8; i++) {
    full.speeds[i] = (float)(i + 1);
    full.values[i] = (float)i;
  }
  EXPECT_FLOAT_EQ(contact_friction_at(&full, 1000), 7.0f);
  // With no speeds at all, the first value applies at every speed.
  friction_curve empty = {};
  empty.values[0] = 0.8f;
  EXPECT_FLOAT_EQ(contact_friction_at(&empty, 5), 0.8f);
}

// Unlike friction, this curve is linear in the speed itself: 20 lies halfway from 10 to 30 and
// gives 4 and 40, where squared speeds would give 3.5 and 35. Both columns share one interpolation
// weight.
TEST(ContactKernels, RollingResistanceFollowsSpeed) {
  roll_resist_curve c = {};
  c.speeds[0] = 10;
  c.values[0][0] = 2;
  c.values[0][1] = 20;
  c.speeds[1] = 30;
  c.values[1][0] = 6;
  c.values[1][1] = 60;
  struct {
    float s, a, b;
  } cases[] = {{0, 2, 20}, {10, 2, 20}, {20, 4, 40}, {25, 5, 50}, {30, 6, 60}, {99, 6, 60}};
  for (const auto &t : cases) {
    float out[2];
    contact_roll_resist_at(&c, t.s, out);
    EXPECT_FLOAT_EQ(out[0], t.a) << t.s;
    EXPECT_FLOAT_EQ(out[1], t.b) << t.s;
  }
}

// The size of the force is values[0] + m x (values[1] - values[0]), directed against the velocity
// within the contact plane. Scaling it by the speed below 1 ft/s avoids a jump in force as the
// wheel stops, and a zero velocity gives zero instead of a division by zero.
TEST(ContactKernels, RollingResistanceForceFadesBelowOneFootPerSecond) {
  const float values[2] = {10, 30};
  const float up[3] = {0, 1, 0};
  struct {
    float vel[3], m, force[3];
  } cases[] = {
      {{0.5f, 0, 0}, 0, {-5, 0, 0}},    // half speed below 1 ft/s: half the force
      {{0, -3, 4}, 0.5f, {0, 0, -20}},  // normal part dropped; F = 10 + 20 x 0.5
      {{6, 7, 8}, 1, {-18, 0, -24}},    // F = 30 along -u / |u|
      {{0, 0, 0}, 1, {0, 0, 0}},
  };
  for (const auto &t : cases) {
    float f[3];
    contact_roll_resist_force(f, values, t.m, t.vel, up);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(f[k], t.force[k], 1e-5f) << t.vel[0] << " " << k;
  }
}

// The visit starts at the middle cell, the lower one of two, and then steps +1, -1, +2, -2 and so
// on; hi is exclusive. The middle is floor((lo + hi - 1) / 2), so -3..3 starts at -1, where
// division rounding toward zero would start at 0.
TEST(ContactKernels, CellVisitOrderFromTheMiddle) {
  struct {
    int lo, hi;
    int order[6];
  } cases[] = {
      {0, 1, {0}},
      {0, 2, {0, 1}},
      {3, 7, {4, 5, 3, 6}},
      {0, 5, {2, 3, 1, 4, 0}},
      {-3, 3, {-1, 0, -2, 1, -3, 2}},
  };
  for (const auto &c : cases) {
    // Only the first hi - lo entries of order are meaningful; the rest are zero filler.
    for (int k = 0; k < c.hi - c.lo; k++) EXPECT_EQ(contact_cell_visit(c.lo, c.hi, k), c.order[k]) << c.lo << " " << k;
  }
}

TEST(ContactKernels, CellRangeAndItsGuards) {
  int32_t lo = 0, hi = 0;
  // The third argument is the inverse of the cell spacing, so 0.5 means cells 2 wide.
  ASSERT_EQ(contact_cell_range(5.0f, 1.2f, 0.5f, &lo, &hi), 1);
  EXPECT_EQ(lo, 1);  // floor(3.8 / 2)
  EXPECT_EQ(hi, 4);  // ceil(6.2 / 2)
  // Bounds that fall exactly on cell borders are not widened, on the negative side either.
  ASSERT_EQ(contact_cell_range(-5.0f, 1.0f, 1.0f, &lo, &hi), 1);
  EXPECT_EQ(lo, -6);
  EXPECT_EQ(hi, -4);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Non-finite and huge values cannot be converted to int32_t. A radius of 1e6 would still fit,
  // but is refused as well, which keeps the cell walk short.
  float bad[][2] = {{nan, 1}, {inf, 1}, {-inf, 1}, {1e30f, 1}, {0, inf}, {0, 1e6f}, {0, nan}};
  for (const auto &b : bad) EXPECT_EQ(contact_cell_range(b[0], b[1], 1.0f, &lo, &hi), 0) << b[0] << " " << b[1];
}

TEST(ContactKernels, NormalConditioning) {
  struct {
    float in[3], out[3];
  } cases[] = {
      {{0, 2, 0}, {0, 1, 0}},
      {{3, -4, 0}, {1, 0, 0}},                   // down with a horizontal part: made horizontal
      {{0.03f, -1, 0}, {0, 1, 0}},               // nearly straight down: straight up
      {{0.03125f, -1, 0}, {1, 0, 0}},            // x^2 = 1/1024 exactly counts as horizontal
      {{0, 0, 0}, {0, 1, 0}},
  };
  for (const auto &c : cases) {
    // The kernel rewrites the normal in place, so it gets a copy and the table entry stays intact
    // for the message.
    float n[3] = {c.in[0], c.in[1], c.in[2]};
    contact_condition_normal(n);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(n[k], c.out[k], 1e-6f) << c.in[0] << " " << c.in[1];
  }
}

TEST(ContactKernels, SpherePairGeometry) {
  float p[3], n[3], depth = 0;
  const float a[3] = {0, 0, 0};
  const float b[3] = {3, 0, 0};
  EXPECT_EQ(contact_sphere_pair_geometry(a, 1, b, 2, p, n, &depth), 0);  // touching exactly
  const float c[3] = {0, 2, 0};
  // The spheres overlap from y = 0.5 to 1.5, hence depth 1.5 + 1.5 - 2 = 1 and the point at 1. The
  // normal runs from the first sphere to the second.
  ASSERT_EQ(contact_sphere_pair_geometry(a, 1.5f, c, 1.5f, p, n, &depth), 1);
  EXPECT_FLOAT_EQ(depth, 1.0f);
  EXPECT_FLOAT_EQ(n[1], 1.0f);
  EXPECT_FLOAT_EQ(p[1], 1.0f);  // middle of the overlap
  // Coincident centres: a finite normal and point.
  ASSERT_EQ(contact_sphere_pair_geometry(a, 1, a, 1, p, n, &depth), 1);
  EXPECT_FLOAT_EQ(depth, 2.0f);
  for (int k = 0; k < 3; k++) {
    EXPECT_TRUE(std::isfinite(n[k]));
    EXPECT_TRUE(std::isfinite(p[k]));
  }
  // Without a centre line to follow, the normal falls back to straight up.
  EXPECT_FLOAT_EQ(n[1], 1.0f);
}

TEST(ContactKernels, GroundTypeAndCellTriangles) {
  auto t = std::make_unique<terrain_state>();
  *t = terrain_state{};
  // Each tile spans 2^1 cells, so 4 units, and the 5 x 5 heights make 4 x 4 cells under a 2 x 2
  // tile map.
  t->grid_exponent = 1;
  t->grid_size = 5;
  t->cell_spacing = 2.0f;
  float heights[25];
  for (int i = 0; i < 25; i++) heights[i] = (float)i;  // H[j][i] = 5 j + i
  uint8_t tiles[4] = {1, 2, 3, 4};
  t->heights = heights;
  t->tile_map = tiles;
  struct {
    float x, z;
    int type;
  } cases[] = {{0, 0, 1}, {3.9f, 0, 1}, {4.1f, 0, 2}, {100, 100, 4}, {-50, 5, 3},
               {std::numeric_limits<float>::quiet_NaN(), 0, 1}};
  // Positions off the map clamp to the border tile: (-50, 5) becomes column 0, row 1, type 3. NaN
  // ends up at the first tile instead of indexing out of range.
  for (const auto &c : cases) EXPECT_EQ(contact_ground_type_at(t.get(), c.x, c.z), c.type) << c.x << " " << c.z;

  float A[3][3], B[3][3];
  contact_cell_triangles(t.get(), 0, 0, A, B);  // same parity: s = 1
  // Both triangles contain the corners (0, 0) and (2, 2), so they share that diagonal and leave no
  // gap.
  const float wantA[3][3] = {{0, 0, 0}, {0, 5, 2}, {2, 6, 2}};
  const float wantB[3][3] = {{2, 6, 2}, {2, 1, 0}, {0, 0, 0}};
  for (int v = 0; v < 3; v++)
    for (int k = 0; k < 3; k++) {
      EXPECT_FLOAT_EQ(A[v][k], wantA[v][k]);
      EXPECT_FLOAT_EQ(B[v][k], wantB[v][k]);
    }
  // Beyond the grid the edge heights continue but x, z do not clamp.
  contact_cell_triangles(t.get(), -2, 1, A, B);  // odd parity: s = 0
  EXPECT_FLOAT_EQ(A[0][0], -4.0f);
  EXPECT_FLOAT_EQ(A[0][1], 5.0f);   // H[1][0]
  EXPECT_FLOAT_EQ(A[2][2], 2.0f);   // (i+1, j+0)
  // Face normal (V1 - V0) x (V2 - V0) points up for both triangles.
  for (auto *tri : {A, B}) {
    float e1[3], e2[3];
    for (int k = 0; k < 3; k++) {
      e1[k] = tri[1][k] - tri[0][k];
      e2[k] = tri[2][k] - tri[0][k];
    }
    // This is the y component of e1 x e2; swapping two corners of a triangle would turn it
    // negative.
    EXPECT_GT(e1[2] * e2[0] - e1[0] * e2[2], 0.0f);
  }
}
