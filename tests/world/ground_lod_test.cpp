// Terrain level of detail without GL: the error pass under budgets and
// edits, the window origins, and the mesh the fans make for random viewers
// and heights (closed, no cracks, no T-junctions, leaves within one level).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <map>
#include <numeric>
#include <utility>
#include <vector>

#include "ground_lod_fixture.h"

using namespace ground_fixture;

namespace {

float hills(lcg &random, int32_t i, int32_t j, float noise) {
  return 20.0f * sinf(i * 0.05f) * cosf(j * 0.07f) + 6.0f * sinf((i + 2 * j) * 0.21f) + random.uniform(-noise, noise);
}

void random_terrain(terrain_owner &o, uint64_t seed, int32_t n = 7) {
  lcg random(seed);
  const float noise = random.uniform(0.0f, 3.0f);
  make_terrain(o, n, 2.5f, [&](int32_t i, int32_t j) { return hills(random, i, j, noise); });
}

TEST(GroundLodErrors, BudgetsGiveTheSameErrorsAsOnePass) {
  terrain_owner whole;
  random_terrain(whole, 11);
  ASSERT_EQ(ground_lod_errors_step(whole.t(), INT_MAX), 1);
  const std::vector<float> expected = current_errors(whole.t());
  for (int32_t budget : {1, 7, 8000}) {
    SCOPED_TRACE(budget);
    terrain_owner o;
    random_terrain(o, 11);
    int calls = 0, done = 0;
    while (!done && calls < 10000000) {
      done = ground_lod_errors_step(o.t(), budget);
      ++calls;
    }
    ASSERT_EQ(done, 1);
    EXPECT_GT(calls, 1);
    EXPECT_EQ(o.t()->lod_pass_working, 1);
    EXPECT_EQ(current_errors(o.t()), expected);
    // Complete and unchanged: nothing more to do.
    EXPECT_EQ(ground_lod_errors_step(o.t(), budget), 1);
  }
}

TEST(GroundLodErrors, NodeErrorIsTheLargestDeviationPlusHalfDiagonal) {
  terrain_owner o;
  const int32_t n = 7;
  // Flat but for one spike at the centre of the finest node (3, 5).
  make_terrain(o, n, 2.0f, [](int32_t i, int32_t j) { return i == 7 && j == 11 ? 3.0f : 0.0f; });
  o.t()->detail = 0.5f;
  ASSERT_EQ(ground_lod_errors_step(o.t(), INT_MAX), 1);
  const float half_diagonal = o.t()->field_size * ldexpf(1.0f, -n) * 0.70710678f;
  const float spiked = 3.0f / 0.5f + half_diagonal;
  EXPECT_FLOAT_EQ(o.t()->node_errors_a[ground_lod_node_index(n, 3, 5)], spiked * spiked);
  EXPECT_FLOAT_EQ(o.t()->node_errors_a[ground_lod_node_index(n, 60, 60)], half_diagonal * half_diagonal);
  // Coarser nodes are raised to at least their children's errors.
  EXPECT_GE(o.t()->node_errors_a[ground_lod_node_index(n - 1, 1, 2)], spiked * spiked);
}

TEST(GroundLodErrors, AnEditDuringAPassIsPickedUpByTheNext) {
  terrain_owner o;
  random_terrain(o, 5);
  ASSERT_EQ(ground_lod_errors_step(o.t(), INT_MAX), 1);
  // An edit starts generation 2; while it is computed a second edit comes.
  o.t()->edit_generation = 2;
  ASSERT_EQ(ground_lod_errors_step(o.t(), 500), 0);
  o.heights[40 * o.t()->grid_size + 40] += 50.0f;
  o.t()->edit_generation = 3;
  int done = 0;
  for (int calls = 0; !done && calls < 1000000; ++calls) done = ground_lod_errors_step(o.t(), 500);
  ASSERT_EQ(done, 1);
  EXPECT_EQ(o.t()->lod_pass_working, 2);
  // Generation 3 is still owed: the next call computes it.
  EXPECT_EQ(ground_lod_errors_step(o.t(), INT_MAX), 1);
  EXPECT_EQ(o.t()->lod_pass_working, 3);

  terrain_owner fresh;
  random_terrain(fresh, 5);
  fresh.heights[40 * fresh.t()->grid_size + 40] += 50.0f;
  ASSERT_EQ(ground_lod_errors_step(fresh.t(), INT_MAX), 1);
  EXPECT_EQ(current_errors(o.t()), current_errors(fresh.t()));
}

TEST(GroundLodWindows, OriginsStayInsideTheLevelEvenWhenItIsTooSmall) {
  struct origin_case {
    int32_t cell, t, exponent, expected;
  } cases[] = {
      {0, 0, 7, 0},          // viewer at the low edge
      {100, 0, 7, 48},       // (100 - 1) >> 1 = 49, minus 1
      {255, 0, 7, 124},      // the level has 128 nodes: at most 124
      {-5000, 2, 7, 0},      // far below
      {1 << 28, 3, 7, 12},   // far above
      {128, 6, 7, 0},        // level 1 has 2 nodes: the range [0, -2] gives 0
      {-1000000, 6, 7, 0},   // the "rebuild everything" marker
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.cell);
    EXPECT_EQ(ground_lod_window_origin(c.cell, c.t, c.exponent), c.expected);
  }
  EXPECT_EQ(ground_lod_viewer_cell(NAN, 2.5f), -536870912);
  EXPECT_EQ(ground_lod_viewer_cell(-0.1f, 2.5f), -1);
  EXPECT_EQ(ground_lod_viewer_cell(1e30f, 2.5f), 536870912);
}

TEST(GroundLodDraw, FrameStampSkipsZeroAfterTheLargestValue) {
  terrain_owner o;
  make_terrain(o, 7, 1.0f, [](int32_t, int32_t) { return 0.0f; });
  o.t()->frame_stamp = INT_MAX - 1;
  ground_lod_advance_stamp(o.t());
  EXPECT_EQ(o.t()->frame_stamp, INT_MAX);
  ground_lod_advance_stamp(o.t());
  EXPECT_EQ(o.t()->frame_stamp, 1);
}

// The fans of one frame as triangles of grid points.
struct mesh {
  struct triangle {
    int32_t level;
    int32_t p[3][2];
  };
  std::vector<triangle> triangles;
  int64_t rim_vertices = 0;
  static void take(void *context, const ground_fan *fan) {
    mesh *m = static_cast<mesh *>(context);
    m->rim_vertices += fan->count - 1;
    for (int32_t k = 1; k + 1 < fan->count; ++k)
      m->triangles.push_back({fan->level,
                              {{fan->points[0][0], fan->points[0][1]},
                               {fan->points[k][0], fan->points[k][1]},
                               {fan->points[k + 1][0], fan->points[k + 1][1]}}});
  }
};

mesh draw(terrain_state *t) {
  mesh m;
  ground_fan_sink sink = {&m, mesh::take};
  ground_lod_prepare(t);
  ground_lod_draw_node(t, 0, 0, 0, &sink);
  return m;
}

int64_t cross(const int32_t a[2], const int32_t b[2], const int32_t c[2]) {
  return static_cast<int64_t>(b[0] - a[0]) * (c[1] - a[1]) - static_cast<int64_t>(b[1] - a[1]) * (c[0] - a[0]);
}

// Checks that the mesh covers the field once, edges pair up, no vertex lies
// inside another triangle's edge, and neighbouring leaves differ by at most
// one level.
void expect_watertight(const terrain_state *t, const mesh &m) {
  const int32_t side = t->grid_size, cells = side - 1;
  std::vector<char> vertex(static_cast<size_t>(side) * side, 0);
  std::map<std::pair<int32_t, int32_t>, int32_t> edges;
  int64_t doubled_area = 0;
  std::vector<int32_t> cover(static_cast<size_t>(cells) * cells, 0), level(cover.size(), -1);
  for (const auto &tri : m.triangles) {
    int64_t a = cross(tri.p[0], tri.p[1], tri.p[2]);
    ASSERT_NE(a, 0) << "degenerate triangle";
    doubled_area += a < 0 ? -a : a;
    for (int k = 0; k < 3; ++k) {
      int32_t u = tri.p[k][1] * side + tri.p[k][0], v = tri.p[(k + 1) % 3][1] * side + tri.p[(k + 1) % 3][0];
      vertex[u] = 1;
      ++edges[{u < v ? u : v, u < v ? v : u}];
    }
    // Cells whose sample point lies inside; no edge of a fan passes through
    // (i + 0.5, j + 0.25), since edges run along axes and diagonals.
    int32_t x0 = cells, x1 = 0, z0 = cells, z1 = 0;
    for (const auto &p : tri.p) {
      x0 = p[0] < x0 ? p[0] : x0;
      x1 = p[0] > x1 ? p[0] : x1;
      z0 = p[1] < z0 ? p[1] : z0;
      z1 = p[1] > z1 ? p[1] : z1;
    }
    for (int32_t j = z0; j < z1; ++j)
      for (int32_t i = x0; i < x1; ++i) {
        const double px = i + 0.5, pz = j + 0.25;
        int positive = 0, negative = 0;
        for (int k = 0; k < 3; ++k) {
          const int32_t *a0 = tri.p[k], *a1 = tri.p[(k + 1) % 3];
          double c = (a1[0] - a0[0]) * (pz - a0[1]) - (a1[1] - a0[1]) * (px - a0[0]);
          (c > 0 ? positive : negative) += 1;
        }
        if (positive == 3 || negative == 3) {
          ++cover[static_cast<size_t>(j) * cells + i];
          level[static_cast<size_t>(j) * cells + i] = tri.level;
        }
      }
  }
  EXPECT_EQ(doubled_area, 2 * static_cast<int64_t>(cells) * cells);
  int32_t bad_cover = 0, bad_levels = 0;
  for (int32_t j = 0; j < cells; ++j)
    for (int32_t i = 0; i < cells; ++i) {
      size_t k = static_cast<size_t>(j) * cells + i;
      bad_cover += cover[k] != 1;
      if (i + 1 < cells && std::abs(level[k] - level[k + 1]) > 1) ++bad_levels;
      if (j + 1 < cells && std::abs(level[k] - level[k + cells]) > 1) ++bad_levels;
    }
  EXPECT_EQ(bad_cover, 0);
  EXPECT_EQ(bad_levels, 0);
  int32_t bad_edges = 0, t_junctions = 0;
  for (const auto &e : edges) {
    const int32_t ax = e.first.first % side, az = e.first.first / side;
    const int32_t bx = e.first.second % side, bz = e.first.second / side;
    const bool border = (ax == bx && (ax == 0 || ax == cells)) || (az == bz && (az == 0 || az == cells));
    bad_edges += e.second != (border ? 1 : 2);
    const int32_t steps = std::gcd(std::abs(bx - ax), std::abs(bz - az));
    for (int32_t s = 1; s < steps; ++s)
      t_junctions += vertex[static_cast<size_t>(az + (bz - az) / steps * s) * side + ax + (bx - ax) / steps * s];
  }
  EXPECT_EQ(bad_edges, 0);
  EXPECT_EQ(t_junctions, 0);
}

TEST(GroundLodDraw, MeshIsWatertightForRandomViewersAndHeights) {
  for (uint64_t seed = 1; seed <= 4; ++seed) {
    terrain_owner o;
    random_terrain(o, seed);
    lcg random(seed * 31);
    o.t()->detail = random.uniform(0.02f, 0.5f);
    ASSERT_EQ(ground_lod_errors_step(o.t(), INT_MAX), 1);
    const float f = o.t()->field_size;
    for (int v = 0; v < 12; ++v) {
      float *viewer = o.t()->viewer_state;
      viewer[0] = random.uniform(-0.3f * f, 1.3f * f);
      viewer[1] = random.uniform(-20.0f, 200.0f);
      viewer[2] = random.uniform(-0.3f * f, 1.3f * f);
      if (v == 0) viewer[0] = viewer[2] = NAN;
      if (v == 1) viewer[0] = viewer[2] = f / 2;  // the middle, low down
      viewer[3] = viewer[4] = viewer[5] = 0.0f;  // nothing culled
      SCOPED_TRACE(testing::Message() << "seed " << seed << " viewer " << viewer[0] << ", " << viewer[2]);
      mesh m = draw(o.t());
      EXPECT_EQ(m.rim_vertices, o.t()->ground_polygons);
      expect_watertight(o.t(), m);
      if (HasFailure()) return;
    }
  }
}

TEST(GroundLodDraw, NearViewerGetsFinerMeshThanFarViewer) {
  terrain_owner o;
  random_terrain(o, 9);
  o.t()->detail = 0.05f;
  ASSERT_EQ(ground_lod_errors_step(o.t(), INT_MAX), 1);
  const float f = o.t()->field_size;
  float *viewer = o.t()->viewer_state;
  viewer[0] = viewer[2] = f / 2;
  const size_t near_count = draw(o.t()).triangles.size();
  viewer[0] = viewer[2] = 50 * f;
  const size_t far_count = draw(o.t()).triangles.size();
  EXPECT_GT(near_count, far_count);
  // Full mesh: two triangles per cell.
  EXPECT_LT(near_count, 2u * 256 * 256);
}

TEST(GroundLodDraw, NodesBehindTheViewerAreSkipped) {
  terrain_owner o;
  random_terrain(o, 3);
  ASSERT_EQ(ground_lod_errors_step(o.t(), INT_MAX), 1);
  const float f = o.t()->field_size;
  float *viewer = o.t()->viewer_state;
  // Beyond the high-x edge looking further along +x: the field is behind.
  viewer[0] = 2 * f;
  viewer[1] = 10.0f;
  viewer[2] = f / 2;
  viewer[3] = 1.0f;
  viewer[4] = viewer[5] = 0.0f;
  EXPECT_TRUE(draw(o.t()).triangles.empty());
  EXPECT_EQ(o.t()->ground_polygons, 0);
  // Turned round, it sees the whole field.
  viewer[3] = -1.0f;
  mesh m = draw(o.t());
  expect_watertight(o.t(), m);
}

}  // namespace
