/*
 * Checks loading, saving and height lookup through the one shared world_terrain record. The load
 * and save tests write a terrain_folder to disk, call terrain_load(), and often change heights or
 * the tile map in memory before terrain_save(). They then compare the files on disk or load them
 * again. A successful load is followed by terrain_free() before the record is used for the next
 * one. A message_mark sees only the messages issued after it is made, so it is created just before
 * the call it watches.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "terrain_fixtures.h"
#include "world/terrain.h"

namespace {

// Maps a 16-bit sample linearly onto the height range, in double so that the expected value is
// finer than the float under test. With the default range of -10 to 40, sample 0 gives -10, 13107
// gives 0 and 65535 gives 40.
double sample_height(const terrain_folder &f, uint16_t s) {
  return (double)f.min_height + (double)s * ((double)f.max_height - f.min_height) / 65535.0;
}

// A 3 x 3 grid whose surface is not a plane, so every triangle differs.
void small_grid(terrain_state *t, std::vector<float> *storage) {
  *storage = {0, 10, 20, 100, 150, 120, 200, 210, 260};
  // The record only borrows the vector's memory, so the vector must outlive every lookup. Heights
  // are stored row by row in z: the third value, 20, belongs to x = 4, z = 0.
  t->heights = storage->data();
  t->grid_size = 3;
  t->cell_spacing = 2.0f;
}

}  // namespace

// Each square cell is split into two triangles, and the split alternates like a chequerboard.
// Cells whose column plus row is even are cut from the near corner to the far one, odd cells along
// the other diagonal. Outside the grid each coordinate is clamped on its own to the edge.
TEST(TerrainHeight, GridDiagonalsChequerboardAndBeyond) {
  std::vector<float> storage;
  terrain_state &t = world_terrain;
  small_grid(&t, &storage);
  // The expected heights come from the triangle that holds the point. For (1.5, 0.5) the position
  // in the cell is 0.75, 0.25, on the side with corners 0, 10 and 150: 0.75 * 10 + 0.25 * (150 -
  // 10) = 42.5. Past the grid, (10, 3) lies halfway between 120 and 260 on the last column, which
  // gives 190.
  struct height_case {
    const char *what;
    float x, z, want;
  } cases[] = {
      {"grid point (0,0)", 0, 0, 0},
      {"grid point (1,1)", 2, 2, 150},
      {"grid point (2,2)", 4, 4, 260},
      {"grid point (2,0)", 4, 0, 20},
      {"even cell, on its diagonal", 1, 1, 75},
      {"even cell, below the diagonal", 1.5f, 0.5f, 42.5f},
      {"even cell, above the diagonal", 0.5f, 1.5f, 87.5f},
      {"odd cell, on its diagonal", 3, 1, 85},
      {"odd cell, near corner", 2.5f, 0.5f, 47.5f},
      {"odd cell, far corner", 3.5f, 1.5f, 102.5f},
      {"even cell (1,1), on its diagonal", 3, 3, (150 + 260) / 2.0f},
      {"x before the grid: edge column at a grid row", -10, 2, 100},
      {"x before the grid: edge column between rows", -10, 1, 50},
      {"x past the grid", 10, 3, 190},
      {"z past the grid", 3, 9, 235},
      {"both before: nearest corner", -5, -5, 0},
      {"both past: nearest corner", 100, 100, 260},
      {"x past, z before", 100, -3, 20},
  };
  for (const height_case &c : cases) EXPECT_FLOAT_EQ(terrain_height_at(&t, c.x, c.z), c.want) << c.what;
  // Both triangles agree along a diagonal.
  for (float s = 0; s <= 1.0f; s += 0.125f) {
    // Along the split of an even cell the height runs straight from 0 to 150. The next check does
    // the same for an odd cell, from 150 at (2, 2) to 20 at (4, 0). The step of 0.125 is exact in
    // a float, so both ends are reached.
    EXPECT_NEAR(terrain_height_at(&t, 2 * s, 2 * s), 150 * s, 1e-3) << s;
    EXPECT_NEAR(terrain_height_at(&t, 2 + 2 * s, 2 - 2 * s), 150 + (20 - 150) * s, 1e-3) << s;
  }
  // Nonsense coordinates give some edge height, never a crash.
  EXPECT_TRUE(std::isfinite(terrain_height_at(&t, NAN, 1)));
  EXPECT_TRUE(std::isfinite(terrain_height_at(&t, 1e30f, -INFINITY)));
  // The vector is local while the record is global, so the pointer must be dropped before the
  // vector is destroyed.
  t.heights = nullptr;
}

TEST(TerrainLoad, BodyAndPngGiveTheSameHeights) {
  terrain_folder body;
  body.path = test_path("body");
  body.write();
  // Copies every setting, so the two folders differ only in path and in where the samples are
  // stored.
  terrain_folder png = body;
  png.path = test_path("png");
  png.where = heights_in::png;
  png.write();

  terrain_state &t = world_terrain;
  message_mark mark;
  ASSERT_EQ(terrain_load(&t, body.path.c_str(), 1), 1);
  EXPECT_EQ(t.grid_exponent, 7);
  EXPECT_EQ(t.grid_size, 257);
  EXPECT_FLOAT_EQ(t.cell_spacing, 2.5f);
  EXPECT_FLOAT_EQ(t.tile_size, 5.0f);
  // 256 cells of 2.5 ft; the tile size above is two cells.
  EXPECT_FLOAT_EQ(t.field_size, 640.0f);
  EXPECT_FLOAT_EQ(t.min_height, -10.0f);
  EXPECT_FLOAT_EQ(t.max_height, 40.0f);
  EXPECT_EQ(t.ground_type_count, 1);
  EXPECT_EQ(t.window_origin_x, TERRAIN_WINDOW_ORIGIN_NONE);
  EXPECT_EQ(t.texture_size, 128);
  ASSERT_NE(t.tile_stamps, nullptr);
  // -1 marks a texture tile that has not been built yet.
  EXPECT_EQ(t.tile_stamps[3], -1);
  // Copied out because terrain_free() releases the heights, and the second load must be compared
  // with them.
  std::vector<float> from_body(t.heights, t.heights + 257 * 257);
  for (int j = 0; j < 257; j += 17)
    for (int i = 0; i < 257; i += 13)
      ASSERT_NEAR(from_body[(size_t)j * 257 + i], sample_height(body, terrain_folder::pattern(i, j)), 2e-5);
  // The first letter is left out so that both "Warning" and "warning" match.
  for (const std::string &line : mark.since()) EXPECT_EQ(line.find("arning"), std::string::npos) << line;
  terrain_free(&t);
  EXPECT_EQ(t.heights, nullptr);

  ASSERT_EQ(terrain_load(&t, png.path.c_str(), 1), 1);
  // Compared exactly, not within a tolerance: both storage forms hold the same 16-bit samples and
  // must go through the same conversion.
  for (size_t k = 0; k < from_body.size(); ++k) ASSERT_EQ(t.heights[k], from_body[k]) << k;
  terrain_free(&t);
}

// N = 6 is the smallest grid: 129 x 129 points, one texture tile.
TEST(TerrainLoad, SmallestGridOfOneTextureTileLoads) {
  terrain_folder f;
  f.path = test_path("small");
  f.exponent = 6;
  f.write();
  terrain_state &t = world_terrain;
  message_mark mark;
  ASSERT_EQ(terrain_load(&t, f.path.c_str(), 1), 1);
  EXPECT_EQ(t.grid_size, 129);
  ASSERT_NE(t.tile_stamps, nullptr);
  EXPECT_EQ(t.tile_stamps[0], -1);
  // With points 2.5 ft apart, (100, 100) is exactly grid point (40, 40), so no interpolation
  // enters the expected value.
  EXPECT_NEAR(terrain_height_at(&t, 100, 100), sample_height(f, terrain_folder::pattern(40, 40)), 1e-3);
  for (const std::string &line : mark.since()) EXPECT_EQ(line.find("arning"), std::string::npos) << line;
  terrain_free(&t);
}

TEST(TerrainLoad, SmallPngRepeatsItsEdgesAndMissingPngIsFlat) {
  terrain_folder f;
  f.path = test_path("small");
  // Writes only the header line, so the loader has to look for terrain.png, which does not exist
  // at first.
  f.where = heights_in::nowhere;
  f.write();
  // A 3 x 2 PNG for a 257 x 257 grid.
  const uint16_t s[6] = {0, 1000, 2000, 30000, 40000, 65535};
  std::string bytes;
  for (uint16_t v : s) bytes += le16(v);
  terrain_state &t = world_terrain;
  // No PNG at all: flat at the minimum.
  ASSERT_EQ(terrain_load(&t, f.path.c_str(), 1), 1);
  EXPECT_FLOAT_EQ(t.heights[0], -10.0f);
  EXPECT_FLOAT_EQ(t.heights[257 * 257 - 1], -10.0f);
  terrain_free(&t);

  ASSERT_EQ(image_write_png_grey16((f.path + "/terrain.png").c_str(), (const uint8_t *)bytes.data(), 3, 2), 1);
  ASSERT_EQ(terrain_load(&t, f.path.c_str(), 1), 1);
  EXPECT_NEAR(t.heights[1], sample_height(f, 1000), 1e-5);
  // Column 200 is past the image's three columns, so it takes the last one, index 2 of the first
  // row.
  EXPECT_NEAR(t.heights[200], sample_height(f, 2000), 1e-5);            // last column repeated
  // Row 100 is past the two image rows and takes the second, whose first sample is 30000.
  EXPECT_NEAR(t.heights[257 * 100 + 0], sample_height(f, 30000), 1e-5);  // last row repeated
  EXPECT_FLOAT_EQ(t.heights[257 * 257 - 1], 40.0f);
  terrain_free(&t);
}

// Saving fits the stored range to the heights actually present, so the error after a reload
// depends on that new range and not on the one first loaded.
TEST(TerrainSave, RoundTripWithinTheQuantisationStep) {
  terrain_folder f;
  f.path = test_path("save");
  f.min_height = -8.0f;  // exact in "%f"
  f.max_height = 24.0f;
  f.write();
  terrain_state &t = world_terrain;
  ASSERT_EQ(terrain_load(&t, f.path.c_str(), 1), 1);
  // Edit as the editor would: a new range, values between the steps.
  size_t points = 257 * 257;
  // The multiples of 0.001 place values between the 16-bit steps. The formula stays between -3 and
  // about 33, so the two single points set below become the minimum and maximum.
  for (size_t k = 0; k < points; ++k) t.heights[k] = -3.0f + 0.375f * (float)(k % 97) + 0.001f * (float)(k % 7);
  t.heights[5] = -4.0f;
  t.heights[6] = 60.0f;
  std::vector<float> edited(t.heights, t.heights + points);
  t.tile_map[10] = 0;
  ASSERT_EQ(terrain_save(&t), 1);
  EXPECT_FLOAT_EQ(t.min_height, -4.0f);
  EXPECT_FLOAT_EQ(t.max_height, 60.0f);
  // The data is written under a temporary name first, and neither temporary file may remain after
  // a successful save.
  EXPECT_FALSE(kv_test_file_exists(f.path + "/terrain.hf.new"));
  EXPECT_FALSE(kv_test_file_exists(f.path + "/terrain.png.new"));
  // The saved header ends with a newline and has no body, though the loaded file had one: the
  // heights now live in terrain.png.
  EXPECT_EQ(kv_test_read_file(f.path + "/terrain.hf"), "7 2.500000 -4.000000 60.000000\n");
  terrain_free(&t);

  ASSERT_EQ(terrain_load(&t, f.path.c_str(), 1), 1);
  // The range of 64 is divided into 65535 steps of about 0.00098. Rounding to the nearest step is
  // off by at most half of one; the small addition allows for float error.
  double step = 64.0 / 65535.0;
  for (size_t k = 0; k < points; ++k) ASSERT_NEAR(t.heights[k], edited[k], step / 2 + 1e-5) << k;
  terrain_free(&t);
}

// With minimum equal to maximum the range is zero, so scaling by it would divide by zero. The
// samples must all be 0, and the header alone carries the height of 12.5.
TEST(TerrainSave, FlatTerrainSavesZeroSamples) {
  terrain_folder f;
  f.path = test_path("flat");
  f.write();
  terrain_state &t = world_terrain;
  ASSERT_EQ(terrain_load(&t, f.path.c_str(), 1), 1);
  for (size_t k = 0; k < 257 * 257; ++k) t.heights[k] = 12.5f;
  ASSERT_EQ(terrain_save(&t), 1);
  terrain_free(&t);
  uint8_t *samples = nullptr;
  int32_t w = 0, h = 0;
  ASSERT_EQ(image_read_png_grey16((f.path + "/terrain.png").c_str(), &samples, &w, &h), 1);
  bool all_zero = true;
  // Two bytes for each 16-bit sample.
  for (int32_t k = 0; k < w * h * 2; ++k) all_zero = all_zero && samples[k] == 0;
  free(samples);
  EXPECT_TRUE(all_zero);
  ASSERT_EQ(terrain_load(&t, f.path.c_str(), 1), 1);
  EXPECT_FLOAT_EQ(t.heights[0], 12.5f);
  EXPECT_FLOAT_EQ(t.heights[257 * 257 - 1], 12.5f);
  terrain_free(&t);
}

// The header and the image belong together, since the samples mean nothing without the minimum and
// maximum. If the image cannot be written, the old header must stay too, or the old samples would
// be stretched to a new range.
TEST(TerrainSave, FailedPngWriteKeepsTheOldHeights) {
  terrain_folder f;
  f.path = test_path("keep");
  f.where = heights_in::png;
  f.write();
  std::string old_header = kv_test_read_file(f.path + "/terrain.hf");
  std::string old_png = kv_test_read_file(f.path + "/terrain.png");
  terrain_state &t = world_terrain;
  ASSERT_EQ(terrain_load(&t, f.path.c_str(), 1), 1);
  // Far outside the old range, so a save that got through would change both files.
  t.heights[0] = 1000.0f;
  // The temporary PNG cannot be made: a folder stands in its place.
  ASSERT_EQ(mkdir((f.path + "/terrain.png.new").c_str(), 0700), 0);
  message_mark mark;
  EXPECT_EQ(terrain_save(&t), 0);
  EXPECT_TRUE(mark.saw("Can't open 'terrain.png'"));
  EXPECT_EQ(kv_test_read_file(f.path + "/terrain.hf"), old_header);
  EXPECT_EQ(kv_test_read_file(f.path + "/terrain.png"), old_png);
  terrain_free(&t);
}

// A save must refuse what a later load would reject, so that it cannot replace a working terrain
// with one that does not open. The values cover NaN, infinity and finite heights that are too low
// or too high.
TEST(TerrainSave, HeightsTheLoaderWouldRefuseAreNotSaved) {
  terrain_folder f;
  f.path = test_path("unloadable");
  f.write();
  std::string old_header = kv_test_read_file(f.path + "/terrain.hf");
  terrain_state &t = world_terrain;
  for (float bad : {NAN, INFINITY, -2e6f, 1.5e6f}) {
    ASSERT_EQ(terrain_load(&t, f.path.c_str(), 1), 1);
    // Both the first and a later point are tried. Every ordered comparison with NaN is false, so a
    // search for the minimum and maximum can react differently when it starts from one.
    for (size_t k : {(size_t)0, (size_t)500}) {
      float kept = t.heights[k];
      t.heights[k] = bad;
      message_mark mark;
      EXPECT_EQ(terrain_save(&t), 0) << bad << " at " << k;
      EXPECT_TRUE(mark.saw("Can't save heights out of range")) << bad << " at " << k;
      EXPECT_EQ(kv_test_read_file(f.path + "/terrain.hf"), old_header) << bad << " at " << k;
      // Restored so that the next round has exactly one bad height.
      t.heights[k] = kept;
    }
    terrain_free(&t);
  }
  // The heights on disk still load.
  ASSERT_EQ(terrain_load(&t, f.path.c_str(), 1), 1);
  terrain_free(&t);
}

TEST(TerrainSave, FailedTileMapWriteKeepsTheOldTileMap) {
  terrain_folder f;
  f.path = test_path("keep_tiles");
  // Two ground types, so that index 1, set below, refers to an existing one.
  f.tileinfo = "addtile\naddtile\n";
  f.write();
  std::string old_tilemap = kv_test_read_file(f.path + "/tilemap");
  terrain_state &t = world_terrain;
  ASSERT_EQ(terrain_load(&t, f.path.c_str(), 1), 1);
  t.tile_map[0] = 1;
  // The temporary tile map cannot be made: a folder stands in its place.
  ASSERT_EQ(mkdir((f.path + "/tilemap.new").c_str(), 0700), 0);
  message_mark mark;
  EXPECT_EQ(terrain_save(&t), 0);
  EXPECT_TRUE(mark.saw("Can't open 'tilemap'"));
  EXPECT_EQ(kv_test_read_file(f.path + "/tilemap"), old_tilemap);
  terrain_free(&t);
  // Once it can be written, the saved tile map replaces the old one whole.
  ASSERT_EQ(rmdir((f.path + "/tilemap.new").c_str()), 0);
  // The record was freed above, so the edit has to be made again on a fresh load.
  ASSERT_EQ(terrain_load(&t, f.path.c_str(), 1), 1);
  t.tile_map[0] = 1;
  EXPECT_EQ(terrain_save(&t), 1);
  terrain_free(&t);
  EXPECT_FALSE(kv_test_file_exists(f.path + "/tilemap.new"));
  std::string saved = kv_test_read_file(f.path + "/tilemap");
  // The size must match as well: a save that wrote only part of the map could still have the right
  // first byte.
  ASSERT_EQ(saved.size(), old_tilemap.size());
  EXPECT_EQ(saved[0], '\x01');
}

// Each case replaces only terrain.hf in an otherwise complete folder, so the height file alone
// causes the failure. The exponent is accepted at 6 and 7 in other tests and refused here at 5 and
// 12. 1e39 is larger than a float can hold. The cut body has 1000 bytes where 257 * 257 samples
// need 132098.
TEST(TerrainLoad, RefusesBadHeightFiles) {
  struct bad_case {
    const char *what;
    std::string header;  // whole "terrain.hf"
    const char *message;
  } cases[] = {
      {"unreadable header", "7 2.5 x", "Bad height field parameters"},
      {"empty", "", "Bad height field parameters"},
      {"grid too small for the renderer", "5 2.5 0 10\n", "Bad height field parameters"},
      {"minimum above the maximum", "7 2.5 10 0\n", "Bad height field parameters"},
      {"grid too large", "12 2.5 0 10\n", "Bad height field parameters"},
      {"huge exponent", "2147483647 2.5 0 10\n", "Bad height field parameters"},
      {"negative exponent", "-3 2.5 0 10\n", "Bad height field parameters"},
      {"zero cell spacing", "7 0 0 10\n", "Bad height field parameters"},
      {"negative cell spacing", "7 -2 0 10\n", "Bad height field parameters"},
      {"huge cell spacing", "7 1e39 0 10\n", "Bad height field parameters"},
      {"height beyond a float", "7 2 0 1e39\n", "Bad height field parameters"},
      {"height range too large", "7 2 -2e6 10\n", "Bad height field parameters"},
      {"body cut short", "7 2.5 0 10 :" + std::string(1000, 'a'), "Error reading heights"},
  };
  terrain_state &t = world_terrain;
  for (const bad_case &c : cases) {
    terrain_folder f;
    f.path = test_path("bad");
    f.write();
    kv_test_write_file(f.path + "/terrain.hf", c.header);
    message_mark mark;
    EXPECT_EQ(terrain_load(&t, f.path.c_str(), 1), 0) << c.what;
    EXPECT_TRUE(mark.saw(c.message)) << c.what;
    // The general message must appear in every case, next to the specific one.
    EXPECT_TRUE(mark.saw("Error reading heights")) << c.what;
    EXPECT_EQ(t.heights, nullptr) << c.what;
  }
}

// A complete folder is written and one file removed. The load must fail, name the full path of
// that file, and leave neither heights nor a tile map in the record, even when the missing file is
// not the height field.
TEST(TerrainLoad, MissingFilesFailTheLoad) {
  struct missing_case {
    const char *what;
    const char *file;
  } cases[] = {
      {"no height field", "terrain.hf"},
      {"no tile map", "tilemap"},
      {"no shading", "shading.ppm"},
  };
  terrain_state &t = world_terrain;
  for (const missing_case &c : cases) {
    terrain_folder f;
    f.path = test_path(std::string("missing_") + c.file);
    f.write();
    remove((f.path + "/" + c.file).c_str());
    message_mark mark;
    EXPECT_EQ(terrain_load(&t, f.path.c_str(), 1), 0) << c.what;
    EXPECT_TRUE(mark.saw("Can't open '" + f.path + "/" + c.file + "'")) << c.what;
    EXPECT_EQ(t.heights, nullptr) << c.what;
    EXPECT_EQ(t.tile_map, nullptr) << c.what;
  }
  // Without "tileinfo" the older "texturelist" is required.
  terrain_folder f;
  f.path = test_path("no_types");
  // An empty string makes write() leave the file out.
  f.tileinfo.clear();
  f.write();
  message_mark mark;
  EXPECT_EQ(terrain_load(&t, f.path.c_str(), 1), 0);
  EXPECT_TRUE(mark.saw("Can't open '" + f.path + "/texturelist'"));
}

TEST(TerrainSave, VirtualFolderSavesIntoTheUserFolder) {
  // The track lies in the data folder (KV_HOME); the editor's save goes to
  // the user folder, and the next load finds the saved heights there first.
  terrain_folder f;
  f.path = test_path("trk");
  f.where = heights_in::png;
  f.write();
  std::string shipped = kv_test_read_file(f.path + "/terrain.png");
  terrain_state &t = world_terrain;
  ASSERT_EQ(terrain_load(&t, "@trk", 1), 1);
  EXPECT_STREQ(t.folder, "@trk");
  // Above the old maximum of 40, so the saved range must grow; the reload then shows which copy of
  // the files was read.
  t.heights[0] = 99.0f;
  ASSERT_EQ(terrain_save(&t), 1);
  terrain_free(&t);
  // The shipped image must be unchanged byte for byte; only the user folder receives new files.
  EXPECT_EQ(kv_test_read_file(f.path + "/terrain.png"), shipped);
  EXPECT_TRUE(kv_test_file_exists(kv_test_home() + "/Kestrova/trk/terrain.png"));
  EXPECT_TRUE(kv_test_file_exists(kv_test_home() + "/Kestrova/trk/terrain.hf"));
  EXPECT_TRUE(kv_test_file_exists(kv_test_home() + "/Kestrova/trk/tilemap"));
  ASSERT_EQ(terrain_load(&t, "@trk", 1), 1);
  // 99 can only come from the saved header, since the shipped one still says 40.
  EXPECT_FLOAT_EQ(t.max_height, 99.0f);
  EXPECT_NEAR(t.heights[0], 99.0f, 1e-3);
  terrain_free(&t);
}
