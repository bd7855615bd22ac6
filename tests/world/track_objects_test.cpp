// Billboards, statues and flaggers: the files read and written, the colour
// prefix, face distances, map search, and the objects an editor save keeps.
#include <gtest/gtest.h>

#include <cmath>

#include "track_fixture.h"
#include "world/terrain_shading.h"
#include "world/world_services.h"

using namespace track_fixture;

// A prefix counts only as '#', six hexadecimal digits in either case, then '#'. With any other
// form the whole name stays the texture name and the colour is white: "#0A0b0C#tree.png" gives 10,
// 11, 12 and "tree.png", while "#12345#" is kept entire.
TEST(TrackBillboards, ColourPrefixTable) {
  setup();
  struct {
    const char *name;
    uint8_t r, g, b;
    const char *texture;
  } cases[] = {
      {"#ff8000#cone.png", 255, 128, 0, "cone.png"},
      {"#ff8000cone.png", 255, 255, 255, "#ff8000cone.png"},  // no second '#': the name as it stands
      {"#0A0b0C#tree.png", 10, 11, 12, "tree.png"},
      {"#12345g#x.png", 255, 255, 255, "#12345g#x.png"},      // not hexadecimal
      {"#123456#", 0x12, 0x34, 0x56, ""},                     // a colour and no texture
      {"#12345#", 255, 255, 255, "#12345#"},                  // too short to carry a prefix
      {"plain.png", 255, 255, 255, "plain.png"},
  };
  for (auto &c : cases) {
    int32_t i = track_billboard_add(1, 0, 1, 2, 1, c.name);
    const track_billboard &b = item<track_billboard>(track.billboards, i);
    EXPECT_EQ(b.r, c.r) << c.name;
    EXPECT_EQ(b.g, c.g) << c.name;
    EXPECT_EQ(b.b, c.b) << c.name;
    // The prefix carries no alpha, so every row expects full opacity.
    EXPECT_EQ(b.a, 255) << c.name;
    EXPECT_EQ(texture_of(b.texture), c.texture) << c.name;
  }
}

// The third entry has one number after the bracket where two are needed, so reading ends there and
// the well-formed fourth entry is not reached. The count is one earlier billboard plus two from
// the file.
TEST(TrackBillboards, ReadComputesHeightsAndStopsAtShortEntry) {
  setup();
  track_billboard_add(0, 0, 0, 1, 1, nullptr);  // one made before the file, as particles are
  write_data_file("billboards",
                  "[ 8 0.5 4 ] 10 0.75 tree.png\n"
                  "[16 0 0] 3 2 #ff0000#banner.png\n"
                  "[ 1 2 3 ] 4 oops.png\n"
                  "[ 4 0 4 ] 1 1 never.png\n");
  track_billboards_read(path("billboards").c_str());
  ASSERT_EQ(track.billboards.count, 3);
  // The read notes how many billboards existed before it, which marks where the file's own entries
  // begin.
  EXPECT_EQ(track.first_file_billboard, 1);
  // Three billboards give six sort entries, two for each.
  EXPECT_EQ(track.billboard_sort.count, 6);
  const track_billboard &tree = item<track_billboard>(track.billboards, 1);
  // The file's y is an offset above the ground, not a height: the terrain at x = 8 is 8 / 8 + 1 =
  // 2, and the offset 0.5 makes it 2.5.
  EXPECT_FLOAT_EQ(tree.y, 8 / 8.0f + 1 + 0.5f);
  EXPECT_FLOAT_EQ(tree.height, 10);
  EXPECT_FLOAT_EQ(tree.aspect, 0.75f);
  EXPECT_EQ(texture_of(tree.texture), "tree.png");
  EXPECT_EQ(item<track_billboard>(track.billboards, 2).r, 255);
  EXPECT_EQ(item<track_billboard>(track.billboards, 2).g, 0);
}

// A number past the float range is skipped with a warning; text that stops
// the reading (a "nan") says at which entry it stopped; a clean end is silent.
TEST(TrackObjectFiles, BadNumbersWarnAndSayWhereReadingStopped) {
  // 1e39 and -4e38 are well-formed numbers beyond the float limit of about 3.4e38, so only their
  // own entry is lost and the next is still read. With "nan" or "inf" nothing after that entry is
  // read, which is why the third row keeps 0 although its second entry is good. Entries are
  // numbered from 1 in the message.
  struct {
    const char *file, *text;
    int32_t kept;
    const char *message;  // null: no warning at all
  } cases[] = {
      {"billboards", "[ 1e39 0 1 ] 2 1 a.png\n[ 1 0 1 ] 2 1 b.png\n", 1, "number out of range"},
      {"billboards", "[ 1 0 1 ] 2 -4e38 a.png\n", 0, "number out of range"},
      {"billboards", "[ nan 0 1 ] 2 1 a.png\n[ 1 0 1 ] 2 1 b.png\n", 0, "reading stopped at entry 1"},
      {"billboards", "[ 1 0 1 ] 2 1 a.png\n[ 2 0 2 ] inf 1 b.png\n", 1, "reading stopped at entry 2"},
      {"billboards", "[ 1 0 1 ] 2 1 a.png\n \n\t", 1, nullptr},
      {"statues", "[ 1 0 -4e38 ] 0 null null null\n[ 1 0 1 ] 0 null null null\n", 1, "number out of range"},
      {"statues", "[ 1 0 1 ] 0 null null null\n[ 1 0 nan ] 0 null null null\n", 1, "reading stopped at entry 2"},
      {"statues", "[ 1 0 1 ] 0 null null null\n", 1, nullptr},
  };
  for (auto &c : cases) {
    setup();
    write_data_file(c.file, c.text);
    // The mark is taken after the setup and the file write, so that only messages from the read
    // itself are counted.
    message_mark mark;
    bool billboards = strcmp(c.file, "billboards") == 0;
    if (billboards) track_billboards_read(path(c.file).c_str());
    else track_statues_read(path(c.file).c_str());
    int32_t count = billboards ? track.billboards.count : track.statues.count;
    EXPECT_EQ(count, c.kept) << c.file << ": " << c.text;
    // The text streamed after a passing check is not evaluated, so since()[0] is reached only when
    // the list holds a message.
    if (c.message) EXPECT_TRUE(mark.saw(c.message)) << c.file << ": " << c.text;
    else EXPECT_TRUE(mark.since().empty()) << c.file << ": " << mark.since()[0];
    // Statue rows skip this loop because its condition starts with the billboards flag.
    for (int32_t i = 0; billboards && i < count; ++i)
      EXPECT_TRUE(std::isfinite(item<track_billboard>(track.billboards, i).x));
    track_objects_free();
  }
}

TEST(TrackBillboards, WriteSkipsEarlierBillboardsAndKeepsUnloadableTextures) {
  setup();
  track_billboard_add(0, 0, 0, 1, 1, nullptr);
  // Sets by hand the boundary that a read would set; the save starts at this index, so the
  // billboard above is left out of the file.
  track.first_file_billboard = track.billboards.count;
  track_billboard_add(8, 0.5f, 4, 10, 0.75f, "tree.png");
  track_billboard_add(16, 0, 0, 3, 2, "#ff8000#banner.png");
  // White is the colour of a name without a prefix, so the save drops "#ffffff#" and writes plain
  // "flag.png"; reading that back gives the same colour.
  int32_t white = track_billboard_add(2, 0.25f, 2, 1, 1, "#ffffff#flag.png");
  item<track_billboard>(track.billboards, white).a = 17;  // any alpha: still no prefix
  track_billboard_add(4, 0, 4, 1, 1, "missing_tex.png");  // loads nothing, yet is kept
  ASSERT_EQ(track_billboards_write(), 1);
  const std::string expected =
      "[8.000000 0.500000 4.000000] 10.000000 0.750000 tree.png\n"
      "[16.000000 0.000000 0.000000] 3.000000 2.000000 #ff8000#banner.png\n"
      "[2.000000 0.250000 2.000000] 1.000000 1.000000 flag.png\n"
      "[4.000000 0.000000 4.000000] 1.000000 1.000000 missing_tex.png\n";
  // The whole text is compared, which fixes the order of the entries, the six decimals and the
  // lower-case digits of the prefix.
  EXPECT_EQ(saved_file("billboards"), expected);

  // Read back into a fresh track: the same objects.
  setup();
  track_billboards_read(path("billboards").c_str());
  ASSERT_EQ(track.billboards.count, 4);
  const track_billboard &banner = item<track_billboard>(track.billboards, 1);
  EXPECT_EQ(banner.r, 255);
  EXPECT_EQ(banner.g, 128);
  EXPECT_EQ(banner.b, 0);
  // The stored name is without its prefix, since the colour lives in r, g and b; the save builds
  // the prefix again from those.
  EXPECT_STREQ(banner.texture_name, "banner.png");
  EXPECT_STREQ(item<track_billboard>(track.billboards, 3).texture_name, "missing_tex.png");
}

// Names in the file are separated by spaces, so "two words.png" would read back as two words. The
// add returns -1, leaves both lists as they were and shows a single warning.
TEST(TrackBillboards, NamesThatCannotBeSavedAreRefused) {
  setup();
  message_mark mark;
  EXPECT_EQ(track_billboard_add(1, 0, 1, 1, 1, "two words.png"), -1);
  EXPECT_EQ(track.billboards.count, 0);
  EXPECT_EQ(track.billboard_sort.count, 0);
  ASSERT_EQ(mark.since().size(), 1u);
  EXPECT_NE(mark.since()[0].find("Warning"), std::string::npos);
}

TEST(TrackBillboards, UnwritableFolderReportsFailure) {
  setup();
  // A file where the track folder should be makes the save fail.
  kv_test_write_file(kv_test_home() + "/Kestrova/testtrack", "not a folder");
  message_mark mark;
  // The save reports failure by its return value as well as by a message, so both are checked.
  EXPECT_EQ(track_billboards_write(), 0);
  ASSERT_FALSE(mark.since().empty());
  EXPECT_EQ(mark.since()[0], "Can't open 'billboards'\n");
}

// A large enough angle is not a rotation but carries a distance of 2 to that power: 4 gives 16 and
// 5 gives 32. The switch lies between 3.2, which gives 0, and 3.25, which gives about 9.51.
// Negative angles give 0.
TEST(TrackStatues, FaceDistanceTable) {
  setup();
  struct {
    float angle, face;
  } cases[] = {{4, 16}, {3.25f, exp2f(3.25f)}, {3.2f, 0}, {0, 0}, {-7, 0}, {5, 32}};
  for (auto &c : cases) {
    int32_t i = track_statue_add(1, 0, 1, c.angle, nullptr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(item<track_statue>(track.statues, i).face_distance, c.face) << c.angle;
  }
}

TEST(TrackStatues, TexturesNeedAModelAndATextureName) {
  setup();
  // Set before the statues are added, because their maps are looked up during the add.
  world_settings.shader_programs = 1;
  int32_t with_null = track_statue_add(1, 0, 1, 0, "hay.jm", nullptr, nullptr);
  int32_t no_model = track_statue_add(1, 0, 1, 0, "missing.jm", "hay.png", nullptr);
  int32_t both = track_statue_add(1, 0, 1, 0, "hay.jm", "hay.png", nullptr);
  // Either gap is enough to leave all three textures at 0: a null texture name with a good model,
  // or a good texture name with a model that does not load.
  for (int32_t i : {with_null, no_model}) {
    const track_statue &s = item<track_statue>(track.statues, i);
    EXPECT_EQ(s.texture, 0u);
    EXPECT_EQ(s.normal_texture, 0u);
    EXPECT_EQ(s.specular_texture, 0u);
  }
  const track_statue &s = item<track_statue>(track.statues, both);
  EXPECT_EQ(texture_of(s.texture), "hay.png");
  // The map names are derived from the texture name, with "_norm" or "_spec" put before a new
  // extension, so the statue names only "hay.png".
  EXPECT_EQ(texture_of(s.normal_texture), "hay_norm.seq");
  EXPECT_EQ(texture_of(s.specular_texture), "hay_spec.seq");
}

TEST(TrackStatues, MapSearchOrder) {
  setup();
  world_settings.shader_programs = 1;
  // Only names listed here load; the search must settle on the expected one.
  static std::vector<std::string> present;
  // The lambda captures nothing and reaches the list because it is static, so each row can change
  // what loads without replacing the service.
  world_services.texture_load = [](const char *name) -> uint32_t {
    for (auto &p : present)
      if (p == name) return fake_texture_load(name);
    return 0;
  };
  // Row one has both extensions and must pick .png over .ppm. Row two shows that "_norm" goes
  // before "-repeat", not at the end of the name. Row three finds no map named after "skin" and
  // falls back to the model's name, "body".
  struct {
    std::vector<std::string> present;
    const char *model, *texture, *normal;
  } cases[] = {
      {{"rock.ppm", "rock_norm.png", "rock_norm.ppm"}, "rock.jm", "rock.ppm", "rock_norm.png"},
      {{"wall-repeat.png", "wall_norm-repeat.ppm"}, "wall.jm", "wall-repeat.png", "wall_norm-repeat.ppm"},
      {{"skin.png", "body_norm.ppm"}, "body.jm", "skin.png", "body_norm.ppm"},  // beside the model
      {{"noext", "body_norm.png"}, "body.jm", "noext", ""},                   // no '.': no map
  };
  for (auto &c : cases) {
    // Must come before the add, which does the search.
    present = c.present;
    int32_t i = track_statue_add(1, 0, 1, 0, c.model, c.texture, nullptr);
    EXPECT_EQ(texture_of(item<track_statue>(track.statues, i).normal_texture), c.normal) << c.texture;
  }
}

TEST(TrackStatues, MissingShapeWarnsAndPlacesOnTerrain) {
  setup();
  message_mark mark;
  // A shape that cannot be had does not refuse the statue; it is placed with a null shape and one
  // warning.
  int32_t i = track_statue_add(8, 0.5f, 0, 0.5f, "hay.jm", "hay.png", "hay.shp");
  const track_statue &s = item<track_statue>(track.statues, i);
  EXPECT_EQ(s.shape, nullptr);
  EXPECT_FLOAT_EQ(s.y, 8 / 8.0f + 1 + 0.5f);
  // The angle is turned into the orientation matrix during the add, so the test reads cosine and
  // sine terms instead of the angle.
  EXPECT_FLOAT_EQ(s.orientation[0][0], cosf(0.5f));
  EXPECT_FLOAT_EQ(s.orientation[2][0], -sinf(0.5f));
  EXPECT_EQ(s.last_contact_tick, 0);
  ASSERT_EQ(mark.since().size(), 1u);
  EXPECT_EQ(mark.since()[0], "Warning: missing shape file hay.shp");

  // Reseating follows the terrain.
  static float raised[81];
  for (float &h : raised) h = 7;
  // The terrain keeps a pointer to this array, which is static so that the pointer stays valid
  // after the test returns.
  world_terrain.heights = raised;
  track_statue_reseat(&item<track_statue>(track.statues, i));
  // The offset 0.5 is kept apart from the computed y, so reseating gives 7 + 0.5 and not the old
  // 2.5 plus something.
  EXPECT_FLOAT_EQ(item<track_statue>(track.statues, i).y, 7.5f);
}

TEST(TrackStatues, ShapesComeFromTheServiceAndAreFreed) {
  setup();
  static int live = 0;
  // The statue owns what this returns. The strdup copy here pairs with free in the other service,
  // and the counter shows whether every created shape is given back.
  world_services.shape_instance_create = [](const char *name) -> void * {
    ++live;
    return strdup(name);
  };
  world_services.shape_instance_free = [](void *shape) {
    --live;
    free(shape);
  };
  track_statue_add(1, 0, 1, 0, nullptr, nullptr, "a.shp");
  track_statue_add(1, 0, 1, 0, nullptr, nullptr, "b.shp");
  EXPECT_EQ(live, 2);
  track_objects_free();
  EXPECT_EQ(live, 0);
}

TEST(TrackStatues, NamesThatAreNotSafeFileNamesLoadNothingButTheStatueStays) {
  setup();
  static std::vector<std::string> opened;
  // The list is static and would keep names from an earlier run of this test in the same process.
  opened.clear();
  world_services.shape_instance_create = [](const char *name) -> void * {
    opened.push_back(name);
    return nullptr;
  };
  // Each row has one bad name: a shape that climbs out with "..", an absolute path, "../" right
  // after '@', ".." in the middle of a texture path, and a '$'.
  struct {
    const char *model, *texture, *shape;
  } cases[] = {
      {"hay.jm", "hay.png", "../../secret.shp"},
      {"hay.jm", "hay.png", "/etc/passwd"},
      {"@../hay.jm", "hay.png", nullptr},
      {"hay.jm", "skins/../../hay.png", nullptr},
      {"hay.jm", "hay$1.png", nullptr},
  };
  for (auto &c : cases) {
    message_mark mark;
    int32_t i = track_statue_add(1, 0, 1, 0, c.model, c.texture, c.shape);
    ASSERT_GE(i, 0) << c.model << " " << c.texture;
    EXPECT_TRUE(mark.saw("not a safe file name")) << c.model << " " << c.texture;
    const track_statue &s = item<track_statue>(track.statues, i);
    EXPECT_STREQ(s.model_name, c.model);  // kept for saving
    // EXPECT_STREQ takes two null pointers as equal, which covers the rows without a shape.
    EXPECT_STREQ(s.shape_name, c.shape);
    if (c.model[0] == '@') {
      EXPECT_EQ(s.model, nullptr);
    }
  }
  EXPECT_EQ(track.statues.count, 5);
  // The two rows with a shape name were turned down before the service was asked.
  EXPECT_TRUE(opened.empty());
  // The same from a file: the statue with the unsafe shape name is kept
  // without a shape, and a save writes both lines back.
  write_data_file("statues",
                  "[ 1 0 1 ] 0 hay.jm hay.png ../hay.shp\n"
                  "[ 2 0 2 ] 0 @objects/hay.jm hay.png @objects/hay.shp\n");
  track_statues_read(path("statues").c_str());
  // Five statues from the table plus two from the file, so the file's are at 5 and 6.
  ASSERT_EQ(track.statues.count, 7);
  EXPECT_EQ(item<track_statue>(track.statues, 5).shape, nullptr);
  EXPECT_STREQ(item<track_statue>(track.statues, 5).shape_name, "../hay.shp");
  EXPECT_STREQ(item<track_statue>(track.statues, 6).shape_name, "@objects/hay.shp");
  // Only the acceptable name reached the service. It returned null, yet the name is still kept for
  // saving.
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "@objects/hay.shp");
  ASSERT_EQ(track_statues_write(), 1);
  std::string saved = saved_file("statues");
  EXPECT_NE(saved.find("hay.jm hay.png ../hay.shp"), std::string::npos) << saved;
  EXPECT_NE(saved.find("@objects/hay.jm hay.png @objects/hay.shp"), std::string::npos) << saved;
}

TEST(TrackStatues, ReadWriteRoundTripKeepsEveryName) {
  setup();
  // Added before the read, so it sits at index 0, ahead of first_file_statue, and must not appear
  // in the saved text.
  track_statue_add(0, 0, 0, 0, "@startgate.jm", "@startgate.ppm", "@startgate.shp");  // a gate statue
  write_data_file("statues",
                  "[ 8 0.5 4 ] 0.25 hay.jm hay.png hay.shp\n"
                  "[16 0 0] 4 null null null\n"
                  "[2 0 2] 1.5 hay.jm missing_skin.png null\n"
                  "[2 0 2] 1.5 hay.jm\n");
  track_statues_read(path("statues").c_str());
  // One gate statue and three entries; the fourth entry ends after its model name and is dropped.
  ASSERT_EQ(track.statues.count, 4);
  EXPECT_EQ(track.first_file_statue, 1);
  // The word "null" in the file becomes a null pointer here, and the save turns it back into
  // "null". The angle 4 gives the face distance 16.
  const track_statue &empty = item<track_statue>(track.statues, 2);
  EXPECT_EQ(empty.model, nullptr);
  EXPECT_EQ(empty.model_name, nullptr);
  EXPECT_FLOAT_EQ(empty.face_distance, 16);
  ASSERT_EQ(track_statues_write(), 1);
  const std::string expected =
      "[8.000000 0.500000 4.000000] 0.250000 hay.jm hay.png hay.shp\n"
      "[16.000000 0.000000 0.000000] 4.000000 null null null\n"
      "[2.000000 0.000000 2.000000] 1.500000 hay.jm missing_skin.png null\n";
  EXPECT_EQ(saved_file("statues"), expected);
}

// The order in the file is fixed: the start flagger with two positions, a duration and five
// textures, the lap flagger with four textures, then any number of flaggers with four checkpoint
// numbers and two textures. Each makes one billboard in that order, hence the indices 0, 1, 2 and
// the total of 4.
TEST(TrackFlaggers, FullFile) {
  setup();
  static track_checkpoint checkpoints[3];
  track.checkpoints = checkpoints;
  // Needed before the read, which limits checkpoint numbers by this count.
  track.checkpoint_count = 3;
  write_data_file("flaggers",
                  "[ 8 0 4 ] [ 16 0 4 ] 6 0.5 2.5\n"
                  "s1.png s2.png s3.png s4.png s5.png\n"
                  "[ 4 0.5 8 ] 5 0.5\n"
                  "l1.png l2.png l3.png l4.png\n"
                  "[ 12 0 12 ] 6 0.5 0 2 7 -5 green.png yellow.png\n"
                  "[ 20 0 12 ] 6 0.5 1 -1 -1 -1 green.png waving.png\n");
  track_flaggers_read(path("flaggers").c_str());
  const track_start_flagger &start = track.start_flagger;
  ASSERT_EQ(start.billboard, 0);
  EXPECT_FLOAT_EQ(start.end[0], 16);
  EXPECT_FLOAT_EQ(start.duration, 2.5f);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(texture_of(start.textures[k]), "s" + std::to_string(k + 1) + ".png");
  const track_billboard &walker = item<track_billboard>(track.billboards, 0);
  EXPECT_FLOAT_EQ(walker.height, 6);
  EXPECT_FLOAT_EQ(walker.y, 8 / 8.0f + 1);
  EXPECT_EQ(track.lap_flagger.billboard, 1);
  EXPECT_EQ(texture_of(track.lap_flagger.textures[3]), "l4.png");
  ASSERT_EQ(track.flaggers.count, 2);
  const track_flagger &f = item<track_flagger>(track.flaggers, 0);
  EXPECT_EQ(f.billboard, 2);
  EXPECT_EQ(texture_of(f.normal_texture), "green.png");
  EXPECT_EQ(texture_of(f.alternate_texture), "yellow.png");
  // With three checkpoints the numbers are held to -1..2, so 0 2 7 -5 becomes 0 2 2 -1.
  const int32_t clamped[4] = {0, 2, 2, -1};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(f.checkpoints[k], clamped[k]);
  EXPECT_EQ(track.billboards.count, 4);
  // The track is global, so the checkpoints are taken out again for the tests that follow.
  track.checkpoints = nullptr;
  track.checkpoint_count = 0;
}

// The fifth texture is absent: the billboard and four textures stay, the last slot is 0, and the
// lap flagger keeps -1, its value for no billboard.
TEST(TrackFlaggers, ShortStartFlaggerKeepsWhatWasRead) {
  setup();
  write_data_file("flaggers",
                  "[ 8 0 4 ] [ 16 0 4 ] 6 0.5 2.5\n"
                  "s1.png s2.png s3.png s4.png\n");
  track_flaggers_read(path("flaggers").c_str());
  EXPECT_EQ(track.start_flagger.billboard, 0);
  EXPECT_EQ(texture_of(track.start_flagger.textures[3]), "s4.png");
  EXPECT_EQ(track.start_flagger.textures[4], 0u);
  EXPECT_EQ(track.lap_flagger.billboard, -1);
  EXPECT_EQ(track.flaggers.count, 0);
  EXPECT_EQ(track.billboards.count, 1);
}

TEST(TrackFlaggers, ResetBeforeEachRead) {
  setup();
  // Leftover values that the read must clear even though its file does not exist, so the reset
  // cannot depend on opening it.
  track.start_flagger.billboard = 5;
  track.start_flagger.duration = 9;
  track.lap_flagger.textures[2] = 3;
  track_flaggers_read(path("no_such_file").c_str());
  EXPECT_EQ(track.start_flagger.billboard, -1);
  EXPECT_FLOAT_EQ(track.start_flagger.duration, 1);
  EXPECT_EQ(track.lap_flagger.billboard, -1);
  EXPECT_EQ(track.lap_flagger.textures[2], 0u);
}
