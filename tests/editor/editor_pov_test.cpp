// The POV-Ray export ("p"): identifiers of file names, the declarations it
// writes (one mesh per distinct model, the statue and billboard unions, the
// ground), a failed write reported, texture names escaped, identifiers
// distinct and clear of the scene language's words, and the real `povray`
// parsing and rendering the file of a small fixture.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "editor/editor_pov.h"
#include "editor_fixture.h"
#include "editor_pov_fixture.h"
#include "render/model.h"
#include "world/terrain.h"

using namespace editor_fixture;
using namespace editor_pov_fixture;

TEST(PovIdentifier, NamesBecomeIdentifiers) {
  const struct {
    const char *name, *identifier;
  } cases[] = {
      {"@models/tree.jm", "_tree"},  {"3tree.png", "_3tree"},     {"grass-01.png", "grass_01"},
      {"tree", "tree"},              {"a.b/c", "_c"},             {"@x/y.z.png", "_y_z"},
      {"dir.d/name", "_name"},       {".ppm", ""},                {"@9/8.jm", "_8"},
      {"sp ace+\"q\".png", "sp_ace__q_"},
  };
  for (const auto &c : cases) EXPECT_EQ(pov_identifier(c.name), c.identifier) << c.name;
}

TEST(PovExport, DeclaresEachModelOnceAndTheUnions) {
  session s;
  pov_scope pov;
  const model_mesh *hay = pov.model("@rabbithill/hay.jm");
  pov.model("@other/tower.jm");
  const float turned[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  pov.statue("@rabbithill/hay.jm", "@rabbithill/hay.png", 10, 1, 20, turned);
  pov.statue(nullptr, nullptr, 30, 0, 30);  // no model: left out
  pov.statue("@other/tower.jm", "a.ppm", 40, 2, 50);
  pov.statue("@rabbithill/hay.jm", ".ppm", 60, 3, 70);
  pov.billboard("@rabbithill/tree.png", 5, 6, 7);
  pov.billboard(nullptr, 8, 9, 10);  // no texture: left out
  world_terrain.min_height = -2;
  world_terrain.max_height = 14;
  ASSERT_TRUE(pov_export());
  EXPECT_STREQ(editor_state.status_text, "Pov!");
  const std::string text = pov.exported();
  EXPECT_FALSE(kv_test_file_exists(pov.path() + ".new"));
  // The hay mesh once, as the model writer gives it, then the tower's.
  std::string mesh = "#declare Model_hay = " + model_text(hay);
  ASSERT_EQ(text.compare(0, mesh.size(), mesh), 0) << text.substr(0, 400);
  EXPECT_EQ(count_of(text, "#declare Model_hay = mesh2"), 1u);
  EXPECT_EQ(count_of(text, "#declare Model_tower = mesh2"), 1u);
  const size_t unions = text.find("#declare statues = union {\n");
  ASSERT_NE(unions, std::string::npos);
  EXPECT_EQ(text.substr(unions),
            "#declare statues = union {\n"
            "\tobject {\n\t\tModel_hay\n"
            "\t\ttexture { uv_mapping pigment { image_map { png \"rabbithill/hay.png\"} } scale <1,-1,1> }\n"
            "\t\tmatrix <1.000000,4.000000,7.000000,2.000000,5.000000,8.000000,3.000000,6.000000,9.000000,0,0,0>\n"
            "\t\ttranslate <10.000000,1.000000,20.000000>\n\t}\n"
            "\tobject {\n\t\tModel_tower\n"
            "\t\ttexture { uv_mapping pigment { image_map { ppm \"a.ppm\"} } scale <1,-1,1> }\n"
            "\t\tmatrix <1.000000,0.000000,0.000000,0.000000,1.000000,0.000000,0.000000,0.000000,1.000000,0,0,0>\n"
            "\t\ttranslate <40.000000,2.000000,50.000000>\n\t}\n"
            "\tobject {\n\t\tModel_hay\n"
            "\t\ttexture { uv_mapping pigment { image_map { png \".ppm\"} } scale <1,-1,1> }\n"
            "\t\tmatrix <1.000000,0.000000,0.000000,0.000000,1.000000,0.000000,0.000000,0.000000,1.000000,0,0,0>\n"
            "\t\ttranslate <60.000000,3.000000,70.000000>\n\t}\n"
            "}\n"
            "#declare billboards = union {\n"
            "object {\n\tBillboard_tree()\n\ttranslate <5.000000,6.000000,7.000000>\n}\n"
            "}\n"
            "#declare ground = height_field {\n\tpng \"terrain.png\"\n\tscale <1, 1, -1>\n\ttranslate <0, 0, 1>\n"
            "\tscale <128.000000,16.000000,128.000000>\n\ttranslate <0,-2.000000,0>\n}\n");
}

TEST(PovExport, WithoutStatuesOnlyTheBillboardUnionAndTheGround) {
  session s;
  pov_scope pov;
  ASSERT_TRUE(pov_export());
  const std::string text = pov.exported();
  EXPECT_EQ(text.find("statues"), std::string::npos);
  const std::string empty = "#declare billboards = union {\n}\n";
  EXPECT_EQ(text.compare(0, empty.size(), empty), 0) << text;
}

TEST(PovExport, AFileThatCannotBeWrittenIsReportedNotShownAsDone) {
  session s;
  pov_scope pov;
  // The track's user folder is a file: nothing can be written into it.
  kv_test_write_file(kv_test_home() + "/Kestrova/edtest", "in the way");
  messages m;
  editor_state.status_text = "before";
  type('p');
  EXPECT_STREQ(editor_state.status_text, "Pov failed!");
  EXPECT_NE(m.all().find("Can't write '@edtest/track.pov'"), std::string::npos) << m.all();
  EXPECT_EQ(kv_test_read_file(kv_test_home() + "/Kestrova/edtest"), "in the way");
}

TEST(PovExport, TextureNamesAreEscapedInTheirQuotes) {
  session s;
  pov_scope pov;
  pov.model("m.jm");
  pov.statue("m.jm", "say \"hi\"\\x.png", 1, 1, 1);
  pov.statue("m.jm", "tab\there.png", 2, 2, 2);
  ASSERT_TRUE(pov_export());
  const std::string text = pov.exported();
  EXPECT_NE(text.find("image_map { png \"say \\\"hi\\\"\\\\x.png\"}"), std::string::npos) << text;
  EXPECT_NE(text.find("image_map { png \"tab\\u0009here.png\"}"), std::string::npos) << text;
}

TEST(PovExport, IdentifiersAreDistinctAndPrefixed) {
  session s;
  pov_scope pov;
  // Names that come out alike, and ones that are the scene language's own
  // words or the file's union names.
  const char *models[] = {"@a/box.jm", "@b/box.jm", "box_2.jm", "@c/box-2.jm", "union.jm", "statues.jm"};
  for (const char *name : models) {
    pov.model(name);
    pov.statue(name, nullptr, 1, 1, 1);
  }
  const char *textures[] = {"@t/sphere.png", "@u/sphere.png", "ground.png", "billboards.png", "@t/sphere.png"};
  for (const char *name : textures) pov.billboard(name, 2, 2, 2);
  ASSERT_TRUE(pov_export());
  const std::string text = pov.exported();
  std::set<std::string> declared;
  for (const std::string &id : between(text, "#declare ", " = "))
    EXPECT_TRUE(declared.insert(id).second) << "declared twice: " << id;
  EXPECT_EQ(declared.size(), 6u + 3u);  // the models, statues, billboards and ground
  for (const std::string &id : declared) {
    if (id != "statues" && id != "billboards" && id != "ground") {
      EXPECT_EQ(id.compare(0, 6, "Model_"), 0) << id;
    }
  }
  // Each statue uses its own model's identifier, in order.
  EXPECT_EQ(between(text, "\tobject {\n\t\t", "\n"), (std::vector<std::string>{"Model_box", "Model_box_2", "Model_box_2_2", "Model_box_2_3",
                                             "Model_union", "Model_statues"}));
  // A texture keeps one macro name; different textures never share one.
  EXPECT_EQ(between(text, "\nobject {\n\t", "("), (std::vector<std::string>{"Billboard_sphere", "Billboard_sphere_2", "Billboard_ground",
                                              "Billboard_billboards", "Billboard_sphere"}));
}

// The file of a small track with the real ray tracer: an empty billboard
// union and a one-object statue union parse, and the picture is made.
TEST(PovExport, PovrayParsesAndRendersTheExport) {
  if (!povray_present()) GTEST_SKIP() << "povray is not installed: the export is not rendered";
  session s;
  pov_scope pov;
  for (int32_t j = 0; j < kSide; ++j)
    for (int32_t i = 0; i < kSide; ++i) height(i, j) = 8 * std::sin(i * 0.2f) * std::cos(j * 0.15f);
  ASSERT_TRUE(terrain_save_heights(&world_terrain));
  pov.model("@edtest/block.jm");
  pov.statue("@edtest/block.jm", nullptr, 64, 10, 64);
  ASSERT_TRUE(pov_export());
  const std::string folder = kv_test_home() + "/Kestrova/edtest";
  ASSERT_TRUE(kv_test_file_exists(folder + "/terrain.png"));
  const std::string text = pov.exported();
  ASSERT_NE(text.find("#declare billboards = union {\n}\n"), std::string::npos);
  ASSERT_EQ(count_of(text, "\tobject {"), 1u);
  wrapper_scene scene;
  scene.camera = "location <64, 150, -60> look_at <64, 0, 64>";
  scene.light = "<64, 500, -200>";
  scene.objects = "object { ground pigment { rgb <0.4, 0.7, 0.3> } }\n"
                  "object { statues pigment { rgb <1, 0, 0> } }\nobject { billboards }\n";
  const std::string picture = folder + "/small.png";
  // 32 x 24 pixels, lit ground in most of them.
  povray_picture r;
  ASSERT_NO_FATAL_FAILURE(render_picture(folder, scene, text, picture, 32, 24, "", &r));
  int32_t ground = 0;
  for (int32_t k = 0; k < 32 * 24; ++k) ground += r.pixels.rgb[3 * k + 1] > 40;
  EXPECT_GT(ground, 32 * 24 / 3) << r.run.log;
}
