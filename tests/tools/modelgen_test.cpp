// The shapes the default models are built from: normals face out of every
// closed shape (a flipped sign would light a part from inside), triangles
// are wound along their normals, and texture coordinates stay in the
// shape's atlas cell.
#include <gtest/gtest.h>

#include <cmath>

#include "jm_write.h"
#include "shapes.h"

namespace {

v3 position(const jm_vertex &v) { return {v.position[0], v.position[1], v.position[2]}; }
v3 normal(const jm_vertex &v) { return {v.normal[0], v.normal[1], v.normal[2]}; }

// Every vertex normal is a unit vector with a positive part along
// outward(p); every triangle's winding agrees with its vertices' normals.
void expect_outward(const jm_mesh &m, const std::function<v3(v3)> &outward, const char *what) {
  ASSERT_FALSE(m.triangles.empty()) << what;
  for (const jm_vertex &v : m.vertices) {
    EXPECT_NEAR(length(normal(v)), 1.0f, 1e-4f) << what;
    EXPECT_GT(dot(normal(v), outward(position(v))), 0.0f) << what;
  }
  for (const auto &t : m.triangles) {
    const v3 a = position(m.vertices[t[0]]), b = position(m.vertices[t[1]]), c = position(m.vertices[t[2]]);
    const v3 n = normal(m.vertices[t[0]]) + normal(m.vertices[t[1]]) + normal(m.vertices[t[2]]);
    EXPECT_GT(dot(cross(b - a, c - a), n), 0.0f) << what;
  }
}

TEST(ModelgenShapes, NormalsFaceOutOfClosedShapes) {
  const v3 c{1, 2, 3};
  {
    jm_mesh m;
    shape_target t(&m);
    shape_blob(&t, c, {0.5f, 1, 2}, 2.5f, 16, 8);
    expect_outward(m, [c](v3 p) { return p - c; }, "blob");
  }
  {
    jm_mesh m;
    shape_target t(&m);
    shape_box(&t, c, {2, 0.3f, 1});
    expect_outward(m, [c](v3 p) { return p - c; }, "box");
  }
  {
    jm_mesh m;
    shape_target t(&m);
    shape_ring(&t, c, {1, 0, 0}, 1.0f, 0.2f, 0.1f, 2.3f, 24, 8, [](float phi, float) { return phi < 3 ? 0.03f : 0; });
    // Away from the ring's middle circle.
    expect_outward(m, [c](v3 p) {
      const v3 d = p - c, radial = normalised(v3{0, d.y, d.z});
      return d - radial * 1.0f;
    }, "ring");
  }
  {
    jm_mesh m;
    shape_target t(&m);
    // A bent tube with a cap at each end: away from the nearest point of
    // its path, and along the path at the caps.
    shape_tube(&t, {{{0, 0, 0}, 0.2f, 0.1f}, {{1, 0, 0}, 0.25f, 0.15f}, {{2, 1, 0}, 0.2f, 0.1f}}, 12, 3, {0, 1, 0});
    expect_outward(m, [](v3 p) {
      if (p.x < 0.001f && std::fabs(p.x) < 1e-4f) return v3{-1, 0, 0} + (p - v3{0, 0, 0}) * 0.01f;
      const v3 a{1, 0, 0}, e{2, 1, 0};
      if (p.x <= 1) return v3{0, p.y, p.z} + v3{p.x < 1e-4f ? -1.0f : 0, 0, 0};
      const v3 d = normalised(e - a);
      const v3 q = p - a;
      const float along = dot(q, d);
      if (along >= length(e - a) - 1e-4f) return d;
      return q - d * along;
    }, "tube");
  }
}

// A ring told that its outer side is hidden leaves out exactly the faces
// within that angle of the outermost point (at a section fine enough to
// have any), keeps no vertex that no triangle uses, and still faces out.
TEST(ModelgenShapes, RingLeavesOutOnlyItsHiddenOuterFaces) {
  const float third = 3.14159265f / 3;
  const struct {
    int section;
    float hidden;
    size_t triangles;  // around 12
  } cases[] = {{6, 0, 12 * 6 * 2}, {6, third, 12 * 4 * 2}, {4, third, 12 * 4 * 2}, {8, third, 12 * 6 * 2}};
  const float major = 1.0f, radial = 0.1f;
  for (const auto &c : cases) {
    jm_mesh m;
    shape_target t(&m);
    shape_ring(&t, {0, 0, 0}, {1, 0, 0}, major, radial, 0.1f, 2, 12, c.section, nullptr, c.hidden);
    EXPECT_EQ(m.triangles.size(), c.triangles) << c.section << " " << c.hidden;
    std::vector<int> used(m.vertices.size(), 0);
    for (const auto &tri : m.triangles)
      for (int32_t v : tri) used[static_cast<size_t>(v)] = 1;
    for (size_t k = 0; k < used.size(); ++k) {
      EXPECT_TRUE(used[k]) << "vertex " << k << " unused, section " << c.section;
      // No face left reaches the outermost circle when that side is hidden.
      const v3 p = position(m.vertices[k]);
      if (c.hidden > 0 && c.section != 4) {
        EXPECT_LT(std::hypot(p.y, p.z), major + radial * 0.99f) << c.section;
      }
    }
    expect_outward(m, [major](v3 p) {
      const v3 radial_dir = normalised(v3{0, p.y, p.z});
      return p - radial_dir * major;
    }, "ring with hidden faces");
  }
}

TEST(ModelgenShapes, PanelsFaceAwayFromTheirInsideAndUvsStayInTheirCell) {
  jm_mesh m;
  shape_target t(&m);
  t.cell = atlas_grid_cell(6, 4);  // column 2, row 1
  shape_panel(&t, 3, 3, [](float u, float v) { return v3{u, 0.2f * std::sin(3.14159f * u), v}; }, {0.5f, -1, 0.5f});
  // Front copy first: half the vertices face up (away from the inside
  // point below), the back copy faces down.
  const size_t half = m.vertices.size() / 2;
  for (size_t k = 0; k < m.vertices.size(); ++k) {
    EXPECT_EQ(normal(m.vertices[k]).y > 0, k < half) << k;
    const float u = m.vertices[k].uv[0], row = 1 - m.vertices[k].uv[1];
    EXPECT_GT(u, 0.5f);
    EXPECT_LT(u, 0.75f);
    EXPECT_GT(row, 0.25f);
    EXPECT_LT(row, 0.5f);
  }
}

TEST(ModelgenWriter, HeaderAndCountsFollowTheMeshes) {
  jm_mesh m = jm_mesh_unlit(1, 0.5f, 0.25f, 1);
  jm_vertex v{};
  v.weights[1] = 1;
  for (int k = 0; k < 3; ++k) {
    v.position[0] = static_cast<float>(k);
    jm_add_vertex(&m, v);
  }
  m.triangles.push_back({0, 1, 2});
  EXPECT_EQ(jm_text({m}, 0).substr(0, 18), "JM1\n-2 1 1 0.5 0.2");
  const std::string skinned = jm_text({m}, 2);
  EXPECT_EQ(skinned.substr(0, 12), "JM2 2 bones\n");
  EXPECT_NE(skinned.find("-2 1 1 0.5 0.25 3 1\n"), std::string::npos);
  EXPECT_NE(skinned.find("2.00000 0 0 0 0 0 0 0 0 1\n"), std::string::npos);  // the second bone's weight
  EXPECT_EQ(skinned.substr(skinned.size() - 6), "0 1 2\n");
}

}  // namespace
