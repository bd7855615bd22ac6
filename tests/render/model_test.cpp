// ".jm" reading, the model cache and its level-of-detail variants, and the
// POV-Ray export, with small handmade files.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "core/vfs.h"
#include "render/model.h"
#include "render_fixture.h"
#include "world/world_services.h"

namespace {

using render_fixture::count_of;
using render_fixture::messages_since;
using render_fixture::write;

class Model : public RenderGl {};

std::string gzip_bytes(const std::string &plain) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(plain.size() + 128, '\0');
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.data()));
  z.avail_in = static_cast<uInt>(plain.size());
  z.next_out = reinterpret_cast<Bytef *>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// One unskinned triangle mesh with the given material line start.
std::string triangle_mesh(const std::string &material) {
  return material + " 3 1\n"
         "0 0 0  0 0 1  0 0\n"
         "1 0 0  0 0 1  1 0\n"
         "0 1 0  0 0 1  0 1\n"
         "0 1 2\n";
}

TEST_F(Model, SkinnedWeightsKeepFourSlotsWarnOncePerMeshAndNormalise) {
  // Nine bones; vertex 0 has positive weights for bones 1, 3, 5, 7 and 8,
  // vertex 1 all zero, vertex 2 the same five again (no second warning).
  const std::string five = "0 0.1 0 0.2 0 0.3 0 0.4 0.5";
  write("skin.jm", "JM2 9 rider\n"
                   "16 0 1 1 1 3 1\n"
                   "0 0 0 0 0 1 0 0 " + five + "\n"
                   "1 0 0 0 0 1 1 0 0 0 0 0 0 0 0 0 0\n"
                   "0 1 0 0 0 1 0 1 " + five + "\n"
                   "0 1 2\n");
  const int32_t mark = message_log.next;
  model_mesh *m = model_read("@skin.jm");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->bone_count, 9);
  EXPECT_EQ(count_of(messages_since(mark), "Warning: vertex with more than 4 bone influences in '@skin.jm'"), 1);
  // Bone 8 (0.5) took the slot of the smallest (bone 1, slot 0).
  const int32_t bones0[4] = {8, 3, 5, 7};
  const float weights0[4] = {0.5f, 0.2f, 0.3f, 0.4f};
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(m->bones[s], bones0[s]);
    EXPECT_NEAR(m->weights[s], weights0[s] / 1.4f, 1e-6);
    EXPECT_EQ(m->bones[4 + s], 0);
    EXPECT_FLOAT_EQ(m->weights[4 + s], 0.25f);
  }
  // Rest copies behind the drawn arrays; v flipped.
  EXPECT_FLOAT_EQ(m->positions[9 + 3], 1.0f);
  EXPECT_FLOAT_EQ(m->uvs[2 * 2 + 1], 0.0f);
  EXPECT_FLOAT_EQ(m->uvs[1], 1.0f);
  EXPECT_EQ(m->display_list, 0u);  // skinned without programs: posed on the CPU
  model_free_meshes(m);
}

TEST_F(Model, MaterialsReflectiveSummaryAndDamagedLaterMesh) {
  write("three.jm", "JM1\n" + triangle_mesh("8 0 0.5 0.5 0.5") + triangle_mesh("-1 0.7 1 0.5 0.25") +
                        triangle_mesh("-2 0.3 1 1 1") + "32 0 1 1 1 3 1\n0 0 0 0 0 1 0 0\n");
  model_mesh *m = model_read("@three.jm");
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m->next, nullptr);
  ASSERT_NE(m->next->next, nullptr);
  EXPECT_EQ(m->next->next->next, nullptr);  // the truncated fourth mesh ended the model
  EXPECT_EQ(m->reflective, 1);
  EXPECT_EQ(m->next->reflective, 1);
  EXPECT_EQ(m->next->next->reflective, 0);
  EXPECT_FLOAT_EQ(m->material[3], 1.0f);
  EXPECT_FLOAT_EQ(m->next->material[3], 0.7f);
  EXPECT_FLOAT_EQ(m->next->material[2], 0.25f);
  EXPECT_FLOAT_EQ(m->next->next->shininess, -2.0f);
  EXPECT_NE(m->display_list, 0u);
  EXPECT_EQ(m->next->display_list, 0u);
  model_free_meshes(m);
}

TEST_F(Model, HeaderlessFileIsOneWhiteMesh) {
  write("old.jm", "4 2\n"
                  "0 0 0 0 1 0 0 0\n1 0 0 0 1 0 1 0\n1 0 1 0 1 0 1 1\n0 0 1 0 1 0 0 1\n"
                  "0 1 2 0 2 3\n");
  model_mesh *m = model_read("@old.jm");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->vertex_count, 4);
  EXPECT_EQ(m->triangle_count, 2);
  EXPECT_FLOAT_EQ(m->shininess, 32.0f);
  for (float c : m->material) EXPECT_FLOAT_EQ(c, 1.0f);
  EXPECT_EQ(m->reflective, 0);
  EXPECT_EQ(m->bone_count, 0);
  EXPECT_EQ(m->weights, nullptr);
  EXPECT_NE(m->display_list, 0u);
  model_free_meshes(m);
}

// Files that must give null (with the stream closed: the sanitizer build
// reports a leaked stream).
TEST_F(Model, BadFilesGiveNull) {
  const struct {
    const char *name;
    std::string bytes;
  } cases[] = {
      {"version3.jm", "JM3\n" + triangle_mesh("8 0 1 1 1")},
      {"nobones.jm", "JM2\n"},
      {"elevenbones.jm", "JM2 11 x\n" + triangle_mesh("8 0 1 1 1")},
      {"negbones.jm", "JM2 -1 x\n" + triangle_mesh("8 0 1 1 1")},
      {"badfirst.jm", "JM1\n8 0 1 1 1 3 1\n0 0 0\n"},
      {"empty.jm", "JM1\n"},
      {"index.jm", "JM1\n8 0 1 1 1 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 0 0\n0 1 0 0 0 1 0 0\n0 1 3\n"},
      {"negindex.jm", "JM1\n8 0 1 1 1 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 0 0\n0 1 0 0 0 1 0 0\n0 -1 2\n"},
      {"huge.jm", "JM1\n8 0 1 1 1 2000000000 1\n0 0 0\n"},
      {"hugetris.jm", "JM1\n8 0 1 1 1 3 2000000000\n0 0 0\n"},
      {"oldhuge.jm", "2000000000 2000000000\n"},
      {"oldtrunc.jm", "4 2\n0 0 0 0 1 0 0 0\n"},
      {"oldindex.jm", "3 1\n0 0 0 0 1 0 0 0\n1 0 0 0 1 0 1 0\n1 0 1 0 1 0 1 1\n0 1 7\n"},
      {"garbage.jm", "hello"},
  };
  for (const auto &c : cases) write(c.name, c.bytes);
  for (const auto &c : cases) EXPECT_EQ(model_read(("@" + std::string(c.name)).c_str()), nullptr) << c.name;
  EXPECT_EQ(model_read("@missing.jm"), nullptr);
  // A bad index in a later mesh ends the model there.
  write("laterindex.jm", "JM1\n" + triangle_mesh("8 0 1 1 1") +
                             "8 0 1 1 1 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 0 0\n0 1 0 0 0 1 0 0\n0 1 3\n");
  model_mesh *m = model_read("@laterindex.jm");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->next, nullptr);
  model_free_meshes(m);
}

TEST_F(Model, TangentsFollowUvAndFlipOnMirroredFaces) {
  // Face 0: u along +x, v along +y in the file; the stored v is flipped, so
  // the mapping is mirrored against the face's winding and T is negated.
  // Face 1: u along -x (not mirrored after the flip): T points along -x as
  // well. Face 2: all uv equal, so the tangent is the longer edge (scaled by
  // 2^-20 before normalising).
  write("tan.jm", "JM1\n8 0 1 1 1 9 3\n"
                  "0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n"
                  "0 0 0 0 0 1 1 0\n1 0 0 0 0 1 0 0\n0 1 0 0 0 1 1 1\n"
                  "0 0 0 0 0 1 .5 .5\n0 0 3 0 0 1 .5 .5\n1 0 0 0 0 1 .5 .5\n"
                  "0 1 2 3 4 5 6 7 8\n");
  model_mesh *m = model_read("@tan.jm");
  ASSERT_NE(m, nullptr);
  const float expect[9][3] = {{-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0},
                              {-1, 0, 0}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  for (int v = 0; v < 9; ++v)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(m->tangents[3 * v + k], expect[v][k], 1e-6) << v;
  model_free_meshes(m);
  // Before normalising, a degenerate-uv face adds a tangent of length 2^-20.
  model_mesh *d = model_read("@tan.jm");
  ASSERT_NE(d, nullptr);
  d->triangle_count = 1;
  d->triangles[0] = 6;
  d->triangles[1] = 7;
  d->triangles[2] = 8;
  model_compute_tangents(d);
  EXPECT_NEAR(d->tangents[3 * 7 + 2], 1.0f, 1e-6);
  for (int v = 0; v < 6; ++v) EXPECT_EQ(d->tangents[3 * v], 0.0f);  // untouched vertices: zero, no NaN
  model_free_meshes(d);
}

TEST_F(Model, PovOutputIsByteExact) {
  write("one.jm", "JM1\n" + triangle_mesh("8 0 1 1 1"));
  model_mesh *m = model_read("@one.jm");
  ASSERT_NE(m, nullptr);
  const std::string path = kv_test_home() + "/one.pov";
  vfs_stream *out = vfs_open(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  model_write_pov(m, out);
  ASSERT_TRUE(vfs_close(out));
  model_free_meshes(m);
  EXPECT_EQ(kv_test_read_file(path),
            "mesh2 {\n"
            "\tvertex_vectors {\n\t\t3\n\t\t<0.000000,0.000000,0.000000>,\n\t\t<1.000000,0.000000,0.000000>,\n"
            "\t\t<0.000000,1.000000,0.000000>\n\t}\n"
            "\tnormal_vectors {\n\t\t3\n\t\t<0.000000,0.000000,1.000000>,\n\t\t<0.000000,0.000000,1.000000>,\n"
            "\t\t<0.000000,0.000000,1.000000>\n\t}\n"
            "\tuv_vectors {\n\t\t3\n\t\t<0.000000,1.000000>,\n\t\t<1.000000,1.000000>,\n\t\t<0.000000,0.000000>\n\t}\n"
            "\tface_indices {\n\t\t1\n\t\t<0,1,2>\n\t}\n"
            "}\n");
}

TEST_F(Model, CacheCaseMismatchLodOrderWithGzipAndPurge) {
  write("models/bike.jm", "JM1\n" + triangle_mesh("8 0 1 1 1"));
  write("models/bike_lod4.jm", "JM1\n" + triangle_mesh("8 0 0.4 0.4 0.4"));
  write("models/bike_lod2.jm.gz", gzip_bytes("JM1\n" + triangle_mesh("8 0 0.2 0.2 0.2")));
  write("models/bike_lodx.jm", "JM1\n" + triangle_mesh("8 0 1 1 1"));   // no number: not a variant
  write("models/bike_lod3.jm", "broken");                               // fails: skipped
  model_generation = 0;
  void *entry = world_services.model_get("@models/bike.jm");
  model_mesh *m = static_cast<model_mesh *>(entry);
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(world_services.model_name(entry), "@models/bike.jm");
  ASSERT_NE(m->lod_next, nullptr);
  EXPECT_FLOAT_EQ(m->lod_next->lod_distance, 4.0f);
  EXPECT_STREQ(m->lod_next->name, "@models/bike_lod2.jm");
  EXPECT_FLOAT_EQ(m->lod_next->material[0], 0.2f);
  ASSERT_NE(m->lod_next->lod_next, nullptr);
  EXPECT_FLOAT_EQ(m->lod_next->lod_next->lod_distance, 16.0f);
  EXPECT_EQ(m->lod_next->lod_next->lod_next, nullptr);
  EXPECT_EQ(model_cache_count(), 1);  // variants are not cached

  const int32_t mark = message_log.next;
  EXPECT_EQ(model_get("@MODELS/Bike.jm"), m);
  EXPECT_EQ(count_of(messages_since(mark), "Warning: case mismatch on '@MODELS/Bike.jm'"), 1);
  EXPECT_EQ(model_get("@models/bike.jm"), m);
  EXPECT_EQ(model_get("@models/none.jm"), nullptr);
  EXPECT_EQ(model_cache_count(), 1);

  // Loaded in generation 0 but requested again in 1: purged once 2 goes by without it.
  model_generation = 1;
  model_get("@models/bike.jm");
  ASSERT_NE(model_get("@models/bike_lod4.jm"), nullptr);
  model_generation = 2;
  model_get("@models/bike_lod4.jm");
  world_services.model_purge();
  EXPECT_EQ(model_cache_count(), 1);
  EXPECT_STREQ(model_name(model_get("@models/bike_lod4.jm")), "@models/bike_lod4.jm");
  model_generation = 0;
}

}  // namespace
