// The default starting gate the build generates loads through the game's
// own readers: the model (one mesh of the panel, ribs and hinge, faces
// wound outward), its texture and its contact shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "render/model.h"
#include "render/texture.h"
#include "render_fixture.h"
#include "sim/shape.h"

namespace {

class StartGate : public RenderGl {};

TEST_F(StartGate, DefaultFilesLoad) {
  ASSERT_FALSE(kv_test_data_dir().empty());
  setenv("KV_HOME", kv_test_data_dir().c_str(), 1);
  model_mesh *m = model_get("@startgate.jm");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->next, nullptr);
  EXPECT_EQ(m->vertex_count, 4 * 6 * 4);
  EXPECT_EQ(m->triangle_count, 2 * 6 * 4);
  // Lies flat: no higher than the ribs, reaching back to 1.62 ft.
  float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
  for (int32_t i = 0; i < m->vertex_count; ++i)
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], m->positions[i * 3 + k]);
      hi[k] = std::max(hi[k], m->positions[i * 3 + k]);
    }
  EXPECT_NEAR(hi[1], 0.2f, 1e-4);
  EXPECT_NEAR(hi[2], 1.62f, 1e-4);
  EXPECT_NEAR(lo[0], -1.5f, 1e-4);
  EXPECT_NEAR(hi[0], 1.5f, 1e-4);

  // Every triangle turns counter-clockwise about its vertices' normal.
  for (int32_t t = 0; t < m->triangle_count; ++t) {
    const float *a = m->positions + m->triangles[t * 3] * 3, *b = m->positions + m->triangles[t * 3 + 1] * 3,
                *c = m->positions + m->triangles[t * 3 + 2] * 3, *n = m->normals + m->triangles[t * 3] * 3;
    const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const float cross[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    EXPECT_GT(cross[0] * n[0] + cross[1] * n[1] + cross[2] * n[2], 0) << "triangle " << t;
  }

  int32_t w = 0, h = 0;
  const uint32_t texture = texture_load("@startgate.ppm");
  ASSERT_NE(texture, 0u);
  render_fixture::read_texture(texture, 0, &w, &h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 64);

  shape_instance *s = shape_instance_create("@startgate.shp");
  ASSERT_NE(s, nullptr);
  EXPECT_GT(shape_bound_radius(s), 1.0f);
  free(s);
}

}  // namespace
