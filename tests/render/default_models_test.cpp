// The generated default models read through the game's own loader: every
// file the bike table names loads without a warning (with its coarser
// variants), the rider is a
// nine-bone skinned model whose weights follow its rest pose, the bike
// textures carry their plate colours, and the statues come with their
// coarser variants.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/message_log.h"
#include "jm_write.h"
#include "render/model.h"
#include "render_fixture.h"
#include "sim/bike_info.h"
#include "world/world_services.h"

namespace {

class DefaultModels : public RenderGl {
 protected:
  void SetUp() override {
    ASSERT_FALSE(kv_test_data_dir().empty());
    setenv("KV_HOME", kv_test_data_dir().c_str(), 1);
    RenderGl::SetUp();
  }
};

int warnings_since(int32_t mark) {
  int n = 0;
  for (const std::string &line : render_fixture::messages_since(mark)) n += line.find("Warning") != std::string::npos;
  return n;
}

TEST_F(DefaultModels, EveryModelOfTheBikeTableLoads) {
  const int32_t mark = message_log.next;
  for (const bike_info *b = bike_info_table(); b->name[0]; ++b) {
    const struct {
      const char *file;
      int32_t bones;
    } parts[] = {{b->frame_model_file, 0},       {b->fork_upper_model_file, 0}, {b->fork_lower_model_file, 0},
                 {b->swingarm_model_file, 0},    {b->front_wheel_model_file, 0}, {b->rear_wheel_model_file, 0},
                 {b->head_model_file, 0},        {b->side_plates_model_file, 0}, {b->front_plate_model_file, 0},
                 {b->rider_model_file, 9},       {b->rider_fp_model_file, 9},    {b->rider_plate_model_file, 9}};
    // Coarser variants for farther bikes, from 8, 16 and 64 ft on, each
    // with fewer triangles than the one before (summed over the bike).
    const float from[] = {0.0f, 8.0f, 16.0f, 64.0f};
    int64_t triangles[4] = {0, 0, 0, 0};
    for (const auto &part : parts) {
      const model_mesh *m = model_get(part.file);
      ASSERT_NE(m, nullptr) << b->name << " " << part.file;
      const model_mesh *variant = m;
      for (int k = 0; k < 4; ++k, variant = variant->lod_next) {
        ASSERT_NE(variant, nullptr) << part.file << " variant " << k;
        EXPECT_EQ(variant->lod_distance, from[k]) << part.file;
        for (const model_mesh *mesh = variant; mesh; mesh = mesh->next) {
          EXPECT_EQ(mesh->bone_count, part.bones) << part.file;
          EXPECT_GT(mesh->triangle_count, 0) << part.file;
          triangles[k] += mesh->triangle_count;
        }
      }
      EXPECT_EQ(variant, nullptr) << part.file;
    }
    for (int k = 1; k < 4; ++k) EXPECT_LT(triangles[k], triangles[k - 1]) << b->name << " variant " << k;
    EXPECT_LT(triangles[3] * 2, triangles[0]) << b->name;
    const uint32_t texture = world_services.texture_load(b->bike_texture_file);
    ASSERT_NE(texture, 0u) << b->bike_texture_file;
    const char *info = world_services.texture_info_text(texture);
    ASSERT_NE(info, nullptr) << b->bike_texture_file;
    EXPECT_NE(std::string(info).find("[numberbackground:"), std::string::npos);
    EXPECT_NE(std::string(info).find("[numberforeground:"), std::string::npos);
    for (const char *name : {b->wheels_texture_file, b->rider_texture_file, b->head_texture_file})
      EXPECT_NE(world_services.texture_load(name), 0u) << name;
  }
  EXPECT_EQ(warnings_since(mark), 0);
}

TEST_F(DefaultModels, ForkLowerEndsWithAReflectiveCoatAndTheTowerHasAnUnlitSign) {
  const model_mesh *fork = model_get(bike_info_table()[0].fork_lower_model_file);
  ASSERT_NE(fork, nullptr);
  EXPECT_TRUE(fork->reflective);
  const model_mesh *last = fork;
  while (last->next) last = last->next;
  EXPECT_EQ(last->shininess, -1.0f);
  for (const model_mesh *m = fork; m != last; m = m->next) EXPECT_GE(m->shininess, 0.0f);
  const model_mesh *tower = model_get("@rabbithill/tower.jm");
  ASSERT_NE(tower, nullptr);
  int unlit = 0;
  for (const model_mesh *m = tower; m; m = m->next) unlit += m->shininess == -2.0f;
  EXPECT_EQ(unlit, 1);
}

TEST_F(DefaultModels, StatuesComeWithTheirCoarserVariants) {
  const struct {
    const char *name;
    float near, far;
  } statues[] = {{"@rabbithill/hay.jm", 4, 16}, {"@rabbithill/tower.jm", 32, 128}};
  for (const auto &s : statues) {
    const model_mesh *m = model_get(s.name);
    ASSERT_NE(m, nullptr) << s.name;
    ASSERT_NE(m->lod_next, nullptr) << s.name;
    ASSERT_NE(m->lod_next->lod_next, nullptr) << s.name;
    EXPECT_EQ(m->lod_next->lod_distance, s.near);
    EXPECT_EQ(m->lod_next->lod_next->lod_distance, s.far);
    EXPECT_EQ(m->lod_next->lod_next->lod_next, nullptr);
    // Each variant is coarser than the one before.
    EXPECT_LT(m->lod_next->triangle_count, m->triangle_count) << s.name;
    EXPECT_LT(m->lod_next->lod_next->triangle_count, m->lod_next->triangle_count) << s.name;
  }
}

// Distance from p to the segment a..b.
float segment_distance(const float p[3], const float a[3], const float b[3]) {
  float ab[3], ap[3], t = 0, len = 0;
  for (int k = 0; k < 3; ++k) {
    ab[k] = b[k] - a[k];
    ap[k] = p[k] - a[k];
    t += ab[k] * ap[k];
    len += ab[k] * ab[k];
  }
  t = len > 0 ? std::fmax(0.0f, std::fmin(1.0f, t / len)) : 0;
  float d = 0;
  for (int k = 0; k < 3; ++k) d += (ap[k] - t * ab[k]) * (ap[k] - t * ab[k]);
  return std::sqrt(d);
}

// In the rest pose (arms straight out, legs straight down) every vertex
// held wholly by one limb bone lies on that limb, on its own side; the
// torso's vertices lie between the hips and the neck.
TEST_F(DefaultModels, RiderWeightsFollowTheRestPose) {
  const bike_info &b = bike_info_table()[0];
  const float(*c)[3] = b.skin_points;
  for (const char *name : {b.rider_model_file, b.rider_fp_model_file}) {
    const model_mesh *rider = model_get(name);
    ASSERT_NE(rider, nullptr);
    int held[9] = {0};
    for (const model_mesh *m = rider; m; m = m->next) {
      ASSERT_EQ(m->bone_count, 9);
      const float *rest = m->positions + 3 * m->vertex_count;
      for (int32_t v = 0; v < m->vertex_count; ++v) {
        float sum = 0, best = 0;
        int bone = -1;
        for (int s = 0; s < 4; ++s) {
          sum += m->weights[4 * v + s];
          if (m->weights[4 * v + s] > best) best = m->weights[4 * v + s], bone = m->bones[4 * v + s];
        }
        EXPECT_NEAR(sum, 1.0f, 1e-4f);
        if (best < 0.999f) continue;
        ++held[bone];
        const float *p = rest + 3 * v;
        const float side = bone < 8 ? (bone % 2 ? 1.0f : -1.0f) : 0.0f;
        if (bone < 8) {
          EXPECT_GT(p[0] * side, 0.0f) << name << " bone " << bone;
        }
        float a[3], e[3];
        float reach = 0.45f;
        switch (bone) {
          case 0:
          case 1:  // forearm: elbow to the grip
            for (int k = 0; k < 3; ++k) a[k] = c[bone][k], e[k] = c[bone][k];
            e[0] += side * b.forearm;
            break;
          case 2:
          case 3:  // upper arm: shoulder to elbow
            for (int k = 0; k < 3; ++k) a[k] = c[bone][k], e[k] = c[bone - 2][k];
            break;
          case 4:
          case 5:  // shin: knee to foot, the boot reaching forward
            for (int k = 0; k < 3; ++k) a[k] = c[bone][k], e[k] = c[bone][k];
            e[1] -= b.shin;
            reach = 0.7f;
            break;
          case 6:
          case 7:  // thigh: hip to knee
            for (int k = 0; k < 3; ++k) a[k] = c[bone][k], e[k] = c[bone - 2][k];
            break;
          default:  // torso: hip centre to the neck
            for (int k = 0; k < 3; ++k) a[k] = c[8][k], e[k] = c[8][k];
            e[1] = c[2][1] + 0.45f;
            reach = 0.75f;
        }
        EXPECT_LT(segment_distance(p, a, e), reach) << name << " bone " << bone << " at " << p[0] << " " << p[1]
                                                    << " " << p[2];
      }
    }
    for (int bone = 0; bone < 8; ++bone) EXPECT_GT(held[bone], 20) << name << " bone " << bone;
  }
}

// What the generators' writer puts down is what the loader reads back:
// positions, normals, uv (v flipped on load), skin weights by bone.
TEST_F(DefaultModels, WriterOutputReadsBack) {
  jm_mesh m = jm_mesh_lit(12, 0.25f, 0.5f, 0.75f);
  for (int k = 0; k < 3; ++k) {
    jm_vertex v{};
    v.position[0] = 0.5f * k;
    v.position[1] = -1.25f;
    v.position[2] = 2;
    v.normal[2] = 1;
    v.uv[0] = 0.125f * k;
    v.uv[1] = 0.25f;
    v.weights[k] = 2;  // one bone each, unnormalised
    v.weights[2] += 2;
    jm_add_vertex(&m, v);
  }
  m.triangles.push_back({0, 1, 2});
  ASSERT_TRUE(jm_write_file("@written.jm", {m, m}, 3));
  model_mesh *read = model_read("@written.jm");
  ASSERT_NE(read, nullptr);
  ASSERT_NE(read->next, nullptr);
  EXPECT_EQ(read->next->next, nullptr);
  EXPECT_EQ(read->bone_count, 3);
  EXPECT_EQ(read->shininess, 12.0f);
  EXPECT_EQ(read->material[1], 0.5f);
  ASSERT_EQ(read->vertex_count, 3);
  for (int k = 0; k < 3; ++k) {
    EXPECT_FLOAT_EQ(read->positions[3 * k], 0.5f * k);
    EXPECT_FLOAT_EQ(read->positions[3 * k + 1], -1.25f);
    EXPECT_FLOAT_EQ(read->normals[3 * k + 2], 1);
    EXPECT_FLOAT_EQ(read->uvs[2 * k], 0.125f * k);
    EXPECT_FLOAT_EQ(read->uvs[2 * k + 1], 0.75f);
  }
  // Vertex 0: bones 0 and 2 at 2 each, so half and half; vertex 2: bone 2 only.
  EXPECT_EQ(read->bones[0], 0);
  EXPECT_FLOAT_EQ(read->weights[0], 0.5f);
  EXPECT_EQ(read->bones[1], 2);
  EXPECT_FLOAT_EQ(read->weights[1], 0.5f);
  EXPECT_EQ(read->bones[8], 2);
  EXPECT_FLOAT_EQ(read->weights[8], 1.0f);
  EXPECT_EQ(read->triangles[2], 2);
  model_free_meshes(read);
}

}  // namespace
