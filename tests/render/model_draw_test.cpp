// Model drawing: level-of-detail choice, CPU skinning and reflection
// coordinates as maths, and the three ways of sending a mesh and the two
// ways of skinning it compared by pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "render/model.h"
#include "render/model_draw.h"
#include "render/shader.h"
#include "render_fixture.h"
#include "world/world_services.h"

namespace {

using render_fixture::write;

class ModelDraw : public RenderGl {};

// A skinned strip of 2 x 1 quads over x in [-1, 1], y in [-0.5, 0.5]; the
// left column follows bone 0, the right one bone 1, the middle both.
std::string strip_file(const char *weights_mid = "0.5 0.5") {
  std::string s = "JM2 2 strip\n16 0 0.2 0.2 0.2 6 4\n";
  const float xs[3] = {-1, 0, 1};
  const char *w[3] = {"1 0", weights_mid, "0 1"};
  for (int row = 0; row < 2; ++row)
    for (int c = 0; c < 3; ++c)
      s += std::to_string(xs[c]) + " " + (row ? "0.5" : "-0.5") + " 0  0 0 1  " + std::to_string(c * 0.5f) + " " +
           std::to_string(row) + "  " + w[c] + "\n";
  s += "0 1 4 0 4 3 1 2 5 1 5 4\n";
  return s;
}

model_mesh *fake_lods(const std::vector<float> &distances, std::vector<model_mesh> *store) {
  store->assign(distances.size() + 1, model_mesh{});
  for (size_t k = 0; k < distances.size(); ++k) {
    (*store)[k + 1].lod_distance = distances[k];
    (*store)[k].lod_next = &(*store)[k + 1];
  }
  return &(*store)[0];
}

TEST(ModelLod, DetailSettingsAndChoice) {
  struct {
    int32_t detail;
    float scale, bias;
  } settings[] = {{100, 0, 0}, {50, 1, 0}, {20, 4.096f, 25}, {0, 8, 50}};
  for (const auto &c : settings) {
    float scale = -1, bias = -1;
    model_lod_from_detail(c.detail, &scale, &bias);
    EXPECT_NEAR(scale, c.scale, 1e-5) << c.detail;
    EXPECT_NEAR(bias, c.bias, 1e-5) << c.detail;
  }
  std::vector<model_mesh> store;
  const model_mesh *m = fake_lods({16, 64}, &store);
  struct {
    int32_t detail;
    float distance;
    int pick;  // 0 full, 1 first variant, 2 second
  } cases[] = {{100, 1e6f, 0}, {50, 15.9f, 0}, {50, 16, 1}, {50, 63.9f, 1}, {50, 64, 2},
               {20, 0, 1},     {20, 9.4f, 1},  {20, 9.6f, 2}};
  for (const auto &c : cases) {
    model_lod_from_detail(c.detail, &model_draw_settings.lod_scale, &model_draw_settings.lod_bias);
    EXPECT_EQ(model_select_lod(m, c.distance * c.distance), &store[c.pick]) << c.detail << " " << c.distance;
  }
  model_draw_settings = model_draw_settings_record{};
}

TEST_F(ModelDraw, CpuSkinningBlendsBonesAndSkipsWrongCounts) {
  write("strip.jm", strip_file());
  write("rigid.jm", strip_file("0 0"));  // middle column: all weights 0
  model_mesh *m = model_read("@strip.jm");
  ASSERT_NE(m, nullptr);
  // Bone 0 still; bone 1 turned a quarter about z around (1, 0, 0) and lifted.
  const float C[6] = {-1, 0, 0, 1, 0, 0};
  const float T[6] = {-1, 0, 0, 1, 2, 0};
  const float R[18] = {1, 0, 0, 0, 1, 0, 0, 0, 1,  0, 1, 0, -1, 0, 0, 0, 0, 1};
  model_skin_cpu(m, C, T, R, 2);
  // Vertex 2 (1, -0.5): bone 1 only: R (0, -0.5) + (1, 2) = (1.5, 2).
  EXPECT_NEAR(m->positions[6], 1.5f, 1e-6);
  EXPECT_NEAR(m->positions[7], 2.0f, 1e-6);
  // Vertex 1 (0, -0.5): half of (0, -0.5) and half of R (-1, -0.5) + (1, 2) = (1.5, 1).
  EXPECT_NEAR(m->positions[3], 0.75f, 1e-6);
  EXPECT_NEAR(m->positions[4], 0.25f, 1e-6);
  // Normals (0, 0, 1) stay unit; tangents turn with the bone (the rest
  // tangent is -x: the stored v runs against the file's).
  EXPECT_NEAR(m->normals[5], 1.0f, 1e-6);
  EXPECT_NEAR(m->tangents[3 * 2 + 1], -1.0f, 1e-6);
  // A wrong bone count leaves the last pose.
  const float before = m->positions[6];
  const float R2[18] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  model_skin_cpu(m, C, T, R2, 1);
  EXPECT_EQ(m->positions[6], before);
  model_free_meshes(m);

  // All-zero weights become bone 0 in every slot: the vertex moves rigidly with bone 0.
  model_mesh *r = model_read("@rigid.jm");
  ASSERT_NE(r, nullptr);
  const float T0[6] = {4, 5, 6, 1, 2, 0};
  model_skin_cpu(r, C, T0, R, 2);
  EXPECT_NEAR(r->positions[3], 0 + 1 + 4, 1e-6);
  EXPECT_NEAR(r->positions[4], -0.5f + 5, 1e-6);
  EXPECT_NEAR(r->positions[5], 6, 1e-6);
  model_free_meshes(r);
}

TEST_F(ModelDraw, EnvironmentCoordinatesAndTheirGuards) {
  write("one.jm", "JM1\n-1 1 1 1 1 3 1\n0 0 0 0 0 1 0 0\n0 0 0 0 1 0 0 0\n0 0 0 0 0 1 0 0\n0 1 2\n");
  model_mesh *m = model_read("@one.jm");
  ASSERT_NE(m, nullptr);
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // Eye 5 ft out on +z looking at a vertex facing it: the reflection points
  // back at the eye (horizontal), a quarter turn from the map's pole.
  const float d[3] = {0, 0, -5};
  model_env_coords(m, d, identity);
  EXPECT_NEAR(m->uvs[0], 0.5f, 1e-6);
  EXPECT_NEAR(m->uvs[1], 0.75f, 1e-6);
  // Vertex 1 faces up, seen from straight above: reflection straight up,
  // no horizontal direction: the map's centre, not NaN.
  const float above[3] = {0, -5, 0};
  model_env_coords(m, above, identity);
  EXPECT_NEAR(m->uvs[2], 0.5f, 1e-6);
  EXPECT_NEAR(m->uvs[3], 0.5f, 1e-6);
  // The eye on the vertex: a zero vector, still finite coordinates.
  const float on[3] = {0, 0, 0};
  model_env_coords(m, on, identity);
  for (int k = 0; k < 6; ++k) EXPECT_TRUE(std::isfinite(m->uvs[k])) << k;
  // A turned object: the rotation takes the eye vector into object axes and
  // the reflection back, so turning object and eye together changes nothing.
  const float turn[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};  // world = M x object
  const float d_turned[3] = {-5, 0, 0};                  // the eye on the turned +z axis
  model_env_coords(m, d_turned, turn);
  // The reflection now points back along world +x.
  EXPECT_NEAR(m->uvs[0], 0.75f, 1e-5);
  EXPECT_NEAR(m->uvs[1], 0.5f, 1e-5);
  EXPECT_EQ(model_has_reflection(m), 1);
  model_draw_settings.reflections_enabled = 0;
  EXPECT_EQ(model_has_reflection(m), 0);
  model_free_meshes(m);
}

// Draws at the window's middle with a fixed light and reads the picture.
std::vector<uint8_t> frame(void (*draw)(void *), void *data, int shader) {
  glViewport(0, 0, 64, 64);
  glClearColor(0.1f, 0.2f, 0.3f, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-2, 2, -2, 2, -10, 10);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const float light[4] = {0.3f, 0.4f, 1, 0}, white[4] = {1, 1, 1, 1}, grey[4] = {0.6f, 0.5f, 0.4f, 1};
  glLightfv(GL_LIGHT0, GL_POSITION, light);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
  glLightfv(GL_LIGHT0, GL_SPECULAR, white);
  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHTING);
  glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, grey);
  glDisable(GL_TEXTURE_2D);
  shader_use(shader);
  draw(data);
  shader_use(0);
  glDisable(GL_LIGHTING);
  std::vector<uint8_t> px(64 * 64 * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  return px;
}

int covered(const std::vector<uint8_t> &px) {
  int n = 0;
  for (size_t k = 0; k < px.size(); k += 4) n += px[k] != 26 || px[k + 1] != 51;
  return n;
}

TEST_F(ModelDraw, ListArraysAndImmediateGiveTheSameFrame) {
  write("quad.jm", "JM1\n16 0 0.5 0.5 0.5 4 2\n"
                   "-1 -1 0 -0.3 -0.3 0.9 0 0\n1 -1 0 0.3 -0.3 0.9 1 0\n1 1 0 0.3 0.3 0.9 1 1\n"
                   "-1 1 0 -0.3 0.3 0.9 0 1\n0 1 2 0 2 3\n");
  model_mesh *m = model_get("@quad.jm");
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m->display_list, 0u);
  const float eye[3] = {0, 0, 5}, at[3] = {0, 0, 0}, rot[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  struct ctx {
    model_mesh *m;
    const float *eye, *at, *rot;
  } c{m, eye, at, rot};
  auto by_model = [](void *p) {
    ctx *x = static_cast<ctx *>(p);
    model_draw_unskinned(x->m, x->eye, x->at, x->rot);
  };
  const std::vector<uint8_t> listed = frame(by_model, &c, 0);
  const uint32_t list = m->display_list;
  m->display_list = 0;
  const std::vector<uint8_t> arrays = frame(by_model, &c, 0);
  model_draw_settings.no_vertex_arrays = 1;
  const int64_t before = model_draw_settings.polygons;
  const std::vector<uint8_t> immediate = frame(by_model, &c, 0);
  EXPECT_EQ(model_draw_settings.polygons - before, 2);
  m->display_list = list;
  EXPECT_GT(covered(listed), 900);
  EXPECT_EQ(listed, arrays);
  EXPECT_EQ(listed, immediate);
}

TEST_F(ModelDraw, ShaderSkinningMatchesCpuSkinning) {
  if (!shader_available() || !shader_build_all()) GTEST_SKIP() << "no shader programs on this driver";
  write("strip.jm", strip_file());
  world_settings.shader_programs = 1;
  model_mesh *gpu = model_read("@strip.jm");  // display list, skinned by the program
  world_settings.shader_programs = 0;
  model_mesh *cpu = model_read("@strip.jm");  // posed here
  ASSERT_NE(gpu, nullptr);
  ASSERT_NE(cpu, nullptr);
  EXPECT_NE(gpu->display_list, 0u);
  EXPECT_EQ(cpu->display_list, 0u);
  const float C[6] = {-1, 0, 0, 1, 0, 0};
  const float T[6] = {-0.5f, -0.25f, 0, 1, 0.25f, 0};
  const float s = std::sqrt(0.5f);
  const float R[18] = {1, 0, 0, 0, 1, 0, 0, 0, 1, s, s, 0, -s, s, 0, 0, 0, 1};
  model_skin_cpu(cpu, C, T, R, 2);
  world_settings.shader_programs = 1;
  struct ctx {
    model_mesh *m;
    const float *c, *t, *r;
    int32_t n;
  } g{gpu, C, T, R, 2}, k{cpu, nullptr, nullptr, nullptr, 0};
  auto draw = [](void *p) {
    ctx *x = static_cast<ctx *>(p);
    const float eye[3] = {0, 0, 5}, at[3] = {0, 0, 0}, rot[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    model_draw(x->m, eye, at, rot, x->c, x->t, x->r, x->n);
  };
  const std::vector<uint8_t> on_card = frame(draw, &g, SHADER_LIT);
  const std::vector<uint8_t> on_cpu = frame(draw, &k, SHADER_LIT);
  world_settings.shader_programs = 0;
  EXPECT_GT(covered(on_card), 300);
  int differ = 0;
  for (size_t p = 0; p < on_card.size(); p += 4)
    for (int ch = 0; ch < 3; ++ch)
      if (std::abs(int(on_card[p + ch]) - int(on_cpu[p + ch])) > 1) {
        ++differ;
        break;
      }
  EXPECT_EQ(differ, 0);
  model_free_meshes(gpu);
  model_free_meshes(cpu);
}

}  // namespace
