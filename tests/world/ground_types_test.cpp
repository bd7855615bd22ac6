/*
 * Checks how ground type descriptions and tile maps are read into the global world_terrain. A test
 * writes text to a file, the fixture parses it with the current or the legacy parser, and the test
 * then compares the arrays that are indexed by ground type. Texture loading goes through fakes
 * installed in world_services, so names can be matched to ids without real images. Since the
 * terrain is shared, the type count has to be reset before a parse whose results are expected at
 * index 0. Tile map reading depends on that count too, so it must be set first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/vfs.h"
#include "terrain_fixtures.h"
#include "world/ground_types.h"
#include "world/terrain.h"
#include "world/world_services.h"

namespace {

// A texture manager that hands out ids by name.
std::map<std::string, uint32_t> g_textures;
// A repeated name gives the same id. Ids start at 100, so a loaded texture can't be mistaken for
// 0, which stands for no texture. The map lives on between tests, so ids depend on what ran before
// and tests look them up by name; looking up a name that was not loaded gives 0 and makes the
// comparison fail.
uint32_t fake_texture_load(const char *name) {
  auto found = g_textures.find(name);
  if (found != g_textures.end()) return found->second;
  uint32_t id = (uint32_t)g_textures.size() + 100;
  g_textures[name] = id;
  return id;
}
// Every fake image points at this one static buffer, so a test can recognise it by address. It has
// room for 2 x 2 pixels of four bytes and must not be freed.
uint8_t g_image_bytes[16];
int fake_texture_image_load(const char *name, uint8_t **pixels, int32_t *width, int32_t *height) {
  fake_texture_load(name);
  *pixels = g_image_bytes;
  *width = 2;
  *height = 2;
  return 1;
}

// SetUp resets just the type count and the texture method. The arrays of the global terrain keep
// what earlier tests left until a parse fills them again.
struct GroundTypes : testing::Test {
  terrain_state &t = world_terrain;
  void SetUp() override {
    world_services.texture_load = fake_texture_load;
    world_services.texture_image_load = fake_texture_image_load;
    t.ground_type_count = 0;
    // Method 2 stores texture ids in ground_textures; method 1, tried in a later test, stores
    // images instead.
    t.texture_method = 2;
  }
  void TearDown() override { world_services_reset(); }

  // New types are added after those already counted, so a second parse in one test continues at
  // the next index unless the count is set to 0. The ASSERT inside leaves just this helper, not
  // the calling test.
  void parse(const std::string &text, bool legacy = false) {
    std::string path = test_path(legacy ? "texturelist" : "tileinfo");
    kv_test_write_file(path, text);
    vfs_stream *stream = vfs_open(path.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    if (legacy)
      texturelist_parse(&t, stream);
    else
      EXPECT_EQ(tileinfo_parse(&t, stream), 1);
    vfs_close(stream);
  }
};

}  // namespace

TEST_F(GroundTypes, DefaultsOfABareType) {
  parse("addtile\n");
  ASSERT_EQ(t.ground_type_count, 1);
  const friction_curve &f = t.friction_curves[0];
  EXPECT_FLOAT_EQ(f.values[0], 1.0f);
  EXPECT_FLOAT_EQ(f.speeds[0], 1.0f);
  // A speed of 0 marks an unused curve slot, so a default curve is a single point.
  for (int k = 1; k < 8; ++k) EXPECT_EQ(f.speeds[k], 0.0f);
  const roll_resist_curve &r = t.roll_resist_curves[0];
  EXPECT_FLOAT_EQ(r.values[0][0], 5.0f);
  EXPECT_FLOAT_EQ(r.values[0][1], 15.0f);
  EXPECT_FLOAT_EQ(r.speeds[0], 1.0f);
  EXPECT_EQ(r.speeds[1], 0.0f);
  // All four roost slots get the full defaults, texture included, although none is in use; a later
  // roost line then changes just what it names.
  for (int k = 0; k < 4; ++k) {
    const tileinfo_roost &s = t.roost_sets[0][k];
    EXPECT_EQ(s.mode, ROOST_MODE_UNUSED);
    EXPECT_EQ(s.texture, (int32_t)g_textures["@roost.png"]);
    EXPECT_FLOAT_EQ(s.count, 10);
    // The default angles are pi / 2 and pi / 16 in radians.
    EXPECT_FLOAT_EQ(s.slow_angle, 1.5707964f);
    EXPECT_FLOAT_EQ(s.fast_angle, 0.19634955f);
    EXPECT_FLOAT_EQ(s.fast_speed, 64);
    EXPECT_FLOAT_EQ(s.randomize, 15);
    EXPECT_EQ(s.a, 255);
    EXPECT_EQ(s.fade_a, -2);
    EXPECT_EQ(s.fade_r, 0);
  }
  // The order is that of the erode keywords: depth 1, lower 50, upper 150, displacement 2, radius
  // 4, max_slope 0.25, off_speed 10, on_speed 15.
  const float erode[8] = {1, 50, 150, 2, 4, 0.25f, 10, 15};
  for (int k = 0; k < 8; ++k) EXPECT_FLOAT_EQ(t.erode_params[0][k], erode[k]) << k;
  EXPECT_EQ(t.transition_codes[0], 0);
  EXPECT_EQ(t.ground_textures[0], 0);
}

// Lines before an addtile describe that type, and the next type starts over with no points. Type 0
// gives its friction points at speeds 10, 2 and 5, and they must come out as 2, 5, 10, each value
// moving with its speed.
TEST_F(GroundTypes, CurvesSortClampAndLimit) {
  message_mark mark;
  parse(
      "friction 0.9 10\n"
      "friction 1.1 2\n"
      "friction 1.0 5\n"
      "roll_resist 3 4 0\n"
      "roll_resist -1 -2 7\n"
      "roll_resist 1 2\n"
      "addtile\n"
      "friction -1 0\n"
      "friction 1 1\n friction 1 2\n\tfriction 1 3\nfriction 1 4\nfriction 1 5\nfriction 1 6\nfriction 1 7\n"
      "friction 1 8\n"
      "friction x 1\n"
      "friction nan 1\n"
      "addtile\n");
  ASSERT_EQ(t.ground_type_count, 2);
  const friction_curve &f = t.friction_curves[0];
  EXPECT_FLOAT_EQ(f.speeds[0], 2);
  EXPECT_FLOAT_EQ(f.values[0], 1.1f);
  EXPECT_FLOAT_EQ(f.speeds[1], 5);
  EXPECT_FLOAT_EQ(f.speeds[2], 10);
  EXPECT_FLOAT_EQ(f.values[2], 0.9f);
  EXPECT_EQ(f.speeds[3], 0.0f);
  const roll_resist_curve &r = t.roll_resist_curves[0];
  // A given speed of 0 is raised to the minimum, which keeps a real point apart from an empty
  // slot, whose speed is 0. Being the lowest, it also sorts first.
  EXPECT_FLOAT_EQ(r.speeds[0], GROUND_CURVE_MIN_SPEED);
  EXPECT_FLOAT_EQ(r.values[1][0], 0);
  EXPECT_FLOAT_EQ(r.values[1][1], 0);
  // The line with two numbers instead of three warns and adds no point, so the third slot stays
  // empty.
  EXPECT_EQ(r.speeds[2], 0.0f);
  EXPECT_TRUE(mark.saw("tileinfo warning: bad roll_resist parameters\n"));

  const friction_curve &g = t.friction_curves[1];
  EXPECT_FLOAT_EQ(g.values[0], 0);
  // This minimum is 2 to the power -20. The negative friction on the same line is clamped to 0 and
  // not refused.
  EXPECT_FLOAT_EQ(g.speeds[0], 9.5367431640625e-07f);
  // The points at speeds 0 to 7 fill all eight slots; the one at speed 8 is the ninth and is
  // dropped.
  EXPECT_FLOAT_EQ(g.speeds[7], 7);
  EXPECT_TRUE(mark.saw("tileinfo warning: too many friction points\n"));
  // The bad lines came after eight points, so they only warn about the count.
  EXPECT_FALSE(mark.saw("tileinfo warning: bad friction parameters\n"));

  // A new mark sees just the messages of this parse. With room left in the curve, both the word
  // and the infinity must be reported as bad.
  message_mark second;
  parse("friction x 1\nfriction inf 1\naddtile\n");
  int bad = 0;
  for (const std::string &line : second.since()) bad += line == "tileinfo warning: bad friction parameters\n";
  EXPECT_EQ(bad, 2);
}

// Each case parses one roost line and an addtile, then checks slot 0. A null warning means that
// the parse must print nothing at all.
TEST_F(GroundTypes, RoostTokens) {
  struct roost_case {
    const char *what;
    const char *line;
    void (*check)(const tileinfo_roost &);
    const char *warning;
  } cases[] = {
      {"quoted texture with a space, later tokens still apply", "roost texture=\"my roost.png\" count=3",
       [](const tileinfo_roost &r) {
         EXPECT_EQ(r.texture, (int32_t)g_textures["my roost.png"]);
         EXPECT_FLOAT_EQ(r.count, 3);
         EXPECT_EQ(r.mode, ROOST_MODE_ROOST);
       },
       nullptr},
      {"a quote inside a token", "roost te\"xture=a b\".png",
       [](const tileinfo_roost &r) { EXPECT_EQ(r.texture, (int32_t)g_textures["a b.png"]); }, nullptr},
      {"fade per second to per step", "roost fade_a=-256 fade_r=128 fade_g=-1",
       [](const tileinfo_roost &r) {
         // The rate is divided by 128 and cut towards zero: -256 gives -2, 128 gives 1, and -1
         // gives 0, where rounding down would give -1.
         EXPECT_EQ(r.fade_a, -2);
         EXPECT_EQ(r.fade_r, 1);
         EXPECT_EQ(r.fade_g, 0);
       },
       nullptr},
      {"colour keeps the low byte", "roost a=300 r=-1 g=1e10 b=12.9",
       [](const tileinfo_roost &r) {
         // 300 is 256 + 44, so 44 remains; -1 has a low byte of 255; 12.9 loses its fraction
         // before the byte is taken.
         EXPECT_EQ(r.a, 44);
         EXPECT_EQ(r.r, 255);
         EXPECT_EQ(r.g, 255);  // clamped to 32767 first
         EXPECT_EQ(r.b, 12);
       },
       nullptr},
      {"splash 0 keeps roost", "roost splash=0", [](const tileinfo_roost &r) { EXPECT_EQ(r.mode, ROOST_MODE_ROOST); },
       nullptr},
      {"splash 1", "roost splash=1", [](const tileinfo_roost &r) { EXPECT_EQ(r.mode, ROOST_MODE_SPLASH); }, nullptr},
      {"all floats", "roost count=1 dig=2 slip_threshold=3 slow_angle=4 fast_angle=5 slow_speed=6 fast_speed=7 size=8 grow=9 drag=10 vscale=11 randomize=12",
       [](const tileinfo_roost &r) {
         // Reads the twelve floats as one array, so they must stay next to each other in
         // tileinfo_roost in the order of the tokens above, from count to randomize. Moving or
         // inserting a field there breaks this check.
         const float *first = &r.count;
         for (int k = 0; k < 12; ++k) EXPECT_FLOAT_EQ(first[k], (float)(k + 1)) << k;
       },
       nullptr},
      {"tabs, form feeds and backspaces separate", "roost\tcount=2\fdig=3\bsize=4",
       [](const tileinfo_roost &r) {
         EXPECT_FLOAT_EQ(r.count, 2);
         EXPECT_FLOAT_EQ(r.dig, 3);
         EXPECT_FLOAT_EQ(r.size, 4);
       },
       nullptr},
      {"bad number", "roost count=x", [](const tileinfo_roost &r) { EXPECT_FLOAT_EQ(r.count, 10); },
       "tileinfo warning: bad count\n"},
      {"not a number", "roost drag=nan", [](const tileinfo_roost &r) { EXPECT_FLOAT_EQ(r.drag, 0.5f); },
       "tileinfo warning: bad drag\n"},
      {"bad colour", "roost g=", [](const tileinfo_roost &r) { EXPECT_EQ(r.g, 255); }, "tileinfo warning: bad g\n"},
      {"bad fade", "roost fade_b=q", [](const tileinfo_roost &) {}, "tileinfo warning: bad fade_b\n"},
      {"unknown parameter", "roost colour=red", [](const tileinfo_roost &) {},
       "tileinfo warning: unknown roost parameter 'colour=red'\n"},
  };
  for (const roost_case &c : cases) {
    SCOPED_TRACE(c.what);
    // Puts each case's type back at index 0, where the check looks.
    t.ground_type_count = 0;
    message_mark mark;
    parse(std::string(c.line) + "\naddtile\n");
    ASSERT_EQ(t.ground_type_count, 1);
    c.check(t.roost_sets[0][0]);
    EXPECT_EQ(t.roost_sets[0][1].mode, ROOST_MODE_UNUSED);
    if (c.warning) {
      EXPECT_TRUE(mark.saw(c.warning)) << c.warning;
    } else {
      EXPECT_TRUE(mark.since().empty());
    }
  }
  // Four roost lines fill the slots. The fifth must be dropped and not overwrite the last one, so
  // slot 3 keeps its splash mode and the default count of 10.
  t.ground_type_count = 0;
  message_mark mark;
  parse("roost\nroost\nroost\nroost splash=1\nroost count=99\naddtile\n");
  EXPECT_TRUE(mark.saw("tileinfo warning: too many roost types\n"));
  EXPECT_EQ(t.roost_sets[0][3].mode, ROOST_MODE_SPLASH);
  EXPECT_FLOAT_EQ(t.roost_sets[0][3].count, 10);
}

// The second erode_radius has no number: it warns and the 4 read earlier stays. Keywords are
// case-sensitive, so 'Addtile' is unknown and just one type results.
TEST_F(GroundTypes, ErosionKeywordsAndUnknownLines) {
  message_mark mark;
  parse(
      "erode_depth 0.5\nerode_lower 1\nerode_upper 2\nerode_displacement 3\nerode_radius 4\n"
      "erode_max_slope 5\nerode_off_speed 6\nerode_on_speed 7\n"
      "erode_radius\n"
      "Addtile\n"
      "\r\n   \n"
      "addtile\n"
      "texture @after.png\n");
  ASSERT_EQ(t.ground_type_count, 1);
  const float want[8] = {0.5f, 1, 2, 3, 4, 5, 6, 7};
  for (int k = 0; k < 8; ++k) EXPECT_FLOAT_EQ(t.erode_params[0][k], want[k]) << k;
  EXPECT_TRUE(mark.saw("tileinfo warning: bad erode_radius\n"));
  EXPECT_TRUE(mark.saw("tileinfo warning: Unknown identifier 'Addtile'\n"));
  // Lines after the last addtile make no type.
  EXPECT_EQ(t.ground_type_count, 1);
}

// The 44 types past the limit are dropped. The last index, 255, still fits the single byte that a
// tile map has for each tile.
TEST_F(GroundTypes, AtMost256Types) {
  std::string text;
  for (int k = 0; k < 300; ++k) text += "addtile\n";
  parse(text);
  EXPECT_EQ(t.ground_type_count, 256);
  EXPECT_EQ(t.transition_codes[255], (255 << 16) | (255 << 8));
}

// A code packs the index of the first type from bit 16, the second from bit 8, and four binary
// digits at the bottom: grass-dirt-1010 is (0 << 16) + (1 << 8) + 10 = 266. Digits that are
// malformed or too few count as 0, which leaves 256. A first name that matches no type gives -1;
// an unmatched second name gives -256, which is -1 * 256.
TEST(TransitionCodes, FromNames) {
  const char *names[] = {"grass.png", "dirt.png", "grass.b.png"};
  struct code_case {
    const char *name;
    int32_t want;
  } cases[] = {
      {"grass-dirt-1010.png", 266},
      {"grass-alt2.png", 0},
      {"grass-alt.png", -256},
      {"grass-mud-0011.png", -256},
      {"grass-dirt-10x1.png", 256},
      {"grass-dirt-101.png", 256},
      {"grass-dirt.png", -256},
      {"dirt-grass-0001.png", (1 << 16) | 1},
      {"dirt-grass-1111-extra.png", (1 << 16) | 15},
      {"plain.png", -1},
      {"mud-dirt-1111.png", -1},
      {"grassy-dirt-1111.png", -1},
      {"grass.png", -1},
      {"", -1},
  };
  for (const code_case &c : cases) EXPECT_EQ(tileinfo_transition_code(c.name, names, 3), c.want) << c.name;
}

// The folder and the @ are ignored when names are matched for the code, but the texture is loaded
// under the full name. A type that is no transition, or has no texture, names itself on both
// sides, as type 3 does with (3 << 16) | (3 << 8).
TEST_F(GroundTypes, TransitionCodesAndTexturesFromTileinfo) {
  parse(
      "texture @folder/grass.png\naddtile\n"
      "texture dirt.png\naddtile\n"
      "texture @tiles/grass-dirt-1010.png\naddtile\n"
      "addtile\n");
  ASSERT_EQ(t.ground_type_count, 4);
  EXPECT_EQ(t.ground_textures[0], (int32_t)g_textures["@folder/grass.png"]);
  EXPECT_NE(t.ground_textures[0], 0);
  EXPECT_EQ(t.transition_codes[0], 0);
  EXPECT_EQ(t.transition_codes[1], (1 << 16) | (1 << 8));
  EXPECT_EQ(t.transition_codes[2], 266);
  EXPECT_EQ(t.transition_codes[3], (3 << 16) | (3 << 8));

  // With texture method 1 the textures come as in-memory images.
  t.ground_type_count = 0;
  t.texture_method = 1;
  parse("texture @x.png\naddtile\n");
  EXPECT_EQ(t.ground_images[0], g_image_bytes);
  EXPECT_EQ(t.ground_image_widths[0], 2);
  // The earlier parse left an id in this slot, so 0 shows that the image method clears it.
  EXPECT_EQ(t.ground_textures[0], 0);
}

// Here each line that isn't blank makes a type by itself: friction, two roll resistance values and
// a name, or the name alone with the default numbers. Names get an @ in front, and the last line
// counts without a newline.
TEST_F(GroundTypes, LegacyTexturelist) {
  parse(
      "0.5 3 9 grass.png\r\n"
      "  \n"
      "tiles/dirt.png\n"
      "-1 2 3 grass-dirt-0110.png",
      true);
  ASSERT_EQ(t.ground_type_count, 3);
  EXPECT_FLOAT_EQ(t.friction_curves[0].values[0], 0.5f);
  EXPECT_FLOAT_EQ(t.friction_curves[0].speeds[0], 1.0f);
  EXPECT_EQ(t.friction_curves[0].speeds[1], 0.0f);
  EXPECT_FLOAT_EQ(t.roll_resist_curves[0].values[0][0], 3);
  EXPECT_FLOAT_EQ(t.roll_resist_curves[0].values[0][1], 9);
  // The carriage return is not part of the name.
  EXPECT_EQ(g_textures.count("@grass.png"), 1u);
  EXPECT_EQ(t.ground_textures[0], (int32_t)g_textures["@grass.png"]);
  EXPECT_FLOAT_EQ(t.friction_curves[1].values[0], 1.0f);
  EXPECT_FLOAT_EQ(t.roll_resist_curves[1].values[0][1], 15.0f);
  EXPECT_EQ(t.ground_textures[1], (int32_t)g_textures["@tiles/dirt.png"]);
  // The friction of -1 is clamped to 0.
  EXPECT_FLOAT_EQ(t.friction_curves[2].values[0], 0.0f);
  // Unlike a bare addtile, a legacy type has its first roost slot switched on.
  EXPECT_EQ(t.roost_sets[1][0].mode, ROOST_MODE_ROOST);
  EXPECT_EQ(t.roost_sets[1][1].mode, ROOST_MODE_UNUSED);
  EXPECT_FLOAT_EQ(t.erode_params[1][ERODE_UPPER], 150);
  EXPECT_EQ(t.transition_codes[0], 0);
  EXPECT_EQ(t.transition_codes[1], (1 << 16) | (1 << 8));
  EXPECT_EQ(t.transition_codes[2], (0 << 16) | (1 << 8) | 6);
}

// A tile map has one byte per tile, and the reader fixes values that name no existing type, so
// later lookups by tile stay inside the type arrays.
TEST_F(GroundTypes, TileMapBoundsAndFallbacks) {
  t.grid_exponent = 2;  // 4 x 4 tiles
  uint8_t map[16];
  t.tile_map = map;
  auto read_map = [&](const std::string &bytes) {
    kv_test_write_file(test_path("tilemap"), bytes);
    vfs_stream *stream = vfs_open(test_path("tilemap").c_str(), "rb");
    EXPECT_EQ(tilemap_read(&t, stream), 1);
    vfs_close(stream);
  };
  t.ground_type_count = 12;
  std::string bytes(16, '\x03');
  bytes[5] = (char)200;
  bytes[6] = 11;
  message_mark mark;
  read_map(bytes);
  // With 12 types the last index is 11: the byte 200 is lowered to it without a message, and 11
  // itself is kept.
  EXPECT_EQ(map[5], 11);
  EXPECT_EQ(map[6], 11);
  EXPECT_EQ(map[7], 3);
  EXPECT_TRUE(mark.since().empty());

  // A short map warns and the rest is type 0.
  read_map(std::string(10, '\x02'));
  EXPECT_TRUE(mark.saw("Warning: short tile map (10 of 16 bytes)"));
  EXPECT_EQ(map[9], 2);
  // This tile held 3 after the previous read, so 0 shows that the reader clears what the file
  // doesn't cover.
  EXPECT_EQ(map[10], 0);
  EXPECT_EQ(map[15], 0);

  // No ground types: one default type, and every tile is of it.
  t.ground_type_count = 0;
  message_mark none;
  read_map(std::string(16, '\x07'));
  EXPECT_TRUE(none.saw("Warning: the track has no ground types; using a default one"));
  EXPECT_EQ(t.ground_type_count, 1);
  // With the single default type, index 0 is the highest allowed, so each 7 becomes 0.
  EXPECT_EQ(map[0], 0);
  EXPECT_FLOAT_EQ(t.friction_curves[0].values[0], 1.0f);
  // The map is a local array, but the terrain is global and would otherwise keep a pointer to dead
  // stack memory.
  t.tile_map = nullptr;
}
