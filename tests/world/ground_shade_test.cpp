// Terrain normals, reshading and the rut deformation kernel, without GL.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ground_lod_fixture.h"
#include "world/ground_shade.h"
#include "world/terrain_shading.h"
#include "world/track.h"

using namespace ground_fixture;

namespace {

// The terrain holds raw pointers into these vectors, so they must not be resized or copied away
// while t() is in use. Shading starts at 7, a value that shows which points a reshade left alone.
struct shaded : terrain_owner {
  std::vector<uint8_t> shading, shadows;
  track_lighting light = {};
  template <typename F> shaded(float g, F height) {
    make_terrain(*this, 7, g, height);
    shading.assign(heights.size() * 3, 7);
    shadows.assign(heights.size(), 0);
    t()->shading = shading.data();
    t()->shadows = shadows.data();
    light.sun_vector[1] = 1.0f;
    for (int c = 0; c < 3; ++c) {
      light.sun_colour[c] = 1.0f;
      light.ambient[c] = 0.25f;
    }
  }
};

TEST(GroundShade, FlatGroundNormals) {
  shaded s(2.5f, [](int32_t, int32_t) { return 4.0f; });
  float n[3];
  for (int32_t p : {0, 100, 256}) {
    ground_grid_normal(s.t(), p, p, n);
    EXPECT_FLOAT_EQ(n[0], 0.0f);
    EXPECT_FLOAT_EQ(n[1], 1.0f);
    EXPECT_FLOAT_EQ(n[2], 0.0f);
  }
  ground_face_normal_at(s.t(), 33.3f, 71.9f, n);
  // Unlike the grid normal, the face normal is not scaled to length 1: on flat ground its y part
  // is the cell's area, 2.5 * 2.5 = 6.25.
  EXPECT_FLOAT_EQ(n[1], 2.5f * 2.5f);
  EXPECT_FLOAT_EQ(n[0], 0.0f);
  EXPECT_FLOAT_EQ(n[2], 0.0f);
}

TEST(GroundShade, FaceNormalMatchesSlopeOfTheHeightQuery) {
  lcg r(4);
  shaded s(2.0f, [&](int32_t, int32_t) { return r.uniform(-3.0f, 3.0f); });
  for (int k = 0; k < 300; ++k) {
    const float x = r.uniform(2.0f, 500.0f), z = r.uniform(2.0f, 500.0f), e = 1e-3f;
    float n[3];
    ground_face_normal_at(s.t(), x, z, n);
    ASSERT_GT(n[1], 0.0f);
    // Stay inside one triangle: skip points near a cell edge or diagonal.
    const float u = x / 2 - floorf(x / 2), v = z / 2 - floorf(z / 2);
    // The heights are sampled 0.001 to either side, while 0.02 of a 2-unit cell is 0.04, so both
    // samples stay on one plane. Both diagonals are excluded, so the check holds whichever way the
    // cell is split.
    if (u < 0.02f || u > 0.98f || v < 0.02f || v > 0.98f || fabsf(u - v) < 0.02f || fabsf(u + v - 1) < 0.02f) continue;
    const float sx = (terrain_height_at(s.t(), x + e, z) - terrain_height_at(s.t(), x - e, z)) / (2 * e);
    const float sz = (terrain_height_at(s.t(), x, z + e) - terrain_height_at(s.t(), x, z - e)) / (2 * e);
    // On a plane with normal n the height changes by -n[0] / n[1] per unit of x, so the length of
    // n cancels out.
    EXPECT_NEAR(-n[0] / n[1], sx, 0.05f) << x << "," << z;
    EXPECT_NEAR(-n[2] / n[1], sz, 0.05f) << x << "," << z;
  }
}

TEST(GroundShade, ReshadeValues) {
  struct shade_case {
    float sun_colour, ambient;
    uint8_t shadow;
    uint8_t expected;
  } cases[] = {
      {1.0f, 0.25f, 0, 159},    // (1 + 0.25) * 127.5 = 159.375
      {1.0f, 0.25f, 255, 31},   // shadowed: ambient only, 31.875
      {1.5f, 0.5f, 0, 255},     // 2 or more saturates
      {0.0f, 0.0f, 0, 0},
  };
  for (const auto &c : cases) {
    shaded s(2.0f, [](int32_t, int32_t) { return 0.0f; });
    for (int k = 0; k < 3; ++k) {
      s.light.sun_colour[k] = c.sun_colour;
      s.light.ambient[k] = c.ambient;
    }
    s.shadows[5 * s.t()->grid_size + 5] = c.shadow;
    // Both ends of the rectangle are included: 5 to 5 shades one point, and its neighbour at
    // column 6 keeps the 7.
    ground_reshade(s.t(), &s.light, 5, 5, 5, 5);
    EXPECT_EQ(s.shading[(5 * s.t()->grid_size + 5) * 3], c.expected);
    EXPECT_EQ(s.shading[(5 * s.t()->grid_size + 6) * 3], 7);  // outside the rectangle
  }
}

TEST(GroundShade, RutReshadesExactlyWhatItTouched) {
  for (float x : {101.8f, 1.0f, 509.8f}) {  // middle, low edge, high edge
    SCOPED_TRACE(x);
    shaded s(2.0f, [](int32_t i, int32_t j) { return 0.02f * i + 0.01f * j; });
    // The tilted sun still has length 1 (0.36 + 0.64), and it makes slopes of opposite sign along
    // x differ in brightness.
    s.light.sun_vector[0] = 0.6f;
    s.light.sun_vector[1] = 0.8f;
    // Shading the whole grid first matters: afterwards a point can differ from the full
    // recomputation only if the deformation changed it and missed its shading.
    ground_reshade(s.t(), &s.light, 0, 0, 256, 256);
    const std::vector<float> before = s.heights;
    std::vector<uint8_t> reference = s.shading;
    ground_deform(s.t(), &s.light, x, x, 5.0f, -0.7f);
    EXPECT_EQ(s.t()->edit_generation, 2);
    EXPECT_EQ(s.t()->edited, 1);
    // The expected shading: everything recomputed from the new heights.
    std::vector<uint8_t> changed = s.shading;
    ground_reshade(s.t(), &s.light, 0, 0, 256, 256);
    EXPECT_EQ(changed, s.shading) << "a point whose normal changed was not reshaded";
    int moved = 0;
    for (size_t k = 0; k < before.size(); ++k) moved += before[k] != s.heights[k];
    EXPECT_GT(moved, 0);
    // Nothing far away was touched.
    const size_t far = (static_cast<size_t>(x < 200 ? 250 : 5) * 257 + (x < 200 ? 250 : 5)) * 3;
    EXPECT_EQ(changed[far], reference[far]);
  }
}

// A lock stops the height change and the edited flag, but the generation still moves and the
// shading is still written: 7 becomes 1.25 * 127.5, cut to 159.
TEST(GroundShade, LockedEditsReshadeButKeepHeights) {
  shaded s(2.0f, [](int32_t, int32_t) { return 0.0f; });
  s.t()->editing_locked = 1;
  const std::vector<float> before = s.heights;
  ground_deform(s.t(), &s.light, 50.0f, 50.0f, 6.0f, 1.0f);
  EXPECT_EQ(s.heights, before);
  EXPECT_EQ(s.t()->edited, 0);
  EXPECT_EQ(s.t()->edit_generation, 2);
  EXPECT_EQ(s.shading[(25 * 257 + 25) * 3], 159);
  s.t()->editing_locked = 0;
  ground_deform(s.t(), &s.light, 50.0f, 50.0f, 6.0f, 1.0f);
  // 50 / 2 = 25 puts the centre exactly on a grid point, which therefore gets the full amount of
  // 1, and max_height follows it.
  EXPECT_FLOAT_EQ(s.heights[25 * 257 + 25], 1.0f);
  EXPECT_FLOAT_EQ(s.t()->max_height, 1.0f);
}

}  // namespace
