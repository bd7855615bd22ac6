// Whole-track load and unload: the order of the steps, the track digest over
// the game-relevant files in any storage form, failure of the terrain, and
// what unload leaves behind.
#include "world/track_load.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/ripemd160.h"
#include "core/scramble.h"
#include "core/xmalloc.h"
#include "support/kv_test.h"
#include "world/terrain.h"
#include "world/terrain_fixtures.h"
#include "world/track.h"
#include "../core/file_fixtures.h"
#include "world/world_services.h"

namespace {

// The order matters: the digest runs over the files' bytes in this sequence.
const char *const digested[] = {"terrain.hf", "terrain.png", "texturelist", "tilemap", "tileinfo", "timing_gates",
                                "statues"};

// Track files besides the terrain; the flaggers make four billboards.
const std::vector<std::pair<std::string, std::string>> track_files = {
    {"timing_gates",
     "startinggate:\n[ 100 0 100 ] 0\n[ 104 0 100 ] 0\ncheckpoints:\n10 [ 100 0 100 ] [ 1 0 0 ]\n"
     "10 [ 200 0 100 ] [ 1 0 0 ]\nfirstlap:\n0 1\nnormallap:\n0 1\n"},
    {"flaggers",
     "[ 8 0 4 ] [ 16 0 4 ] 6 0.5 2.5\ns1.png s2.png s3.png s4.png s5.png\n[ 4 0.5 8 ] 5 0.5\n"
     "l1.png l2.png l3.png l4.png\n[ 12 0 12 ] 6 0.5 0 1 -1 -1 green.png yellow.png\n"
     "[ 20 0 12 ] 6 0.5 1 -1 -1 -1 green.png waving.png\n"},
    {"billboards", "[ 8 0.5 4 ] 10 0.75 tree.png\n[ 16 0 0 ] 3 2 banner.png\n"},
    {"statues", "[ 50 0 50 ] 0.25 hay.jm hay.png hay.shp\n[ 60 0 60 ] 1 hay.jm hay.png null\n"},
    {"lighting", "sun_vector [ 0 2 0 ]\nambient [ 0.25 0.25 0.5 ]\n"},
    {"cameras", "addcamera 8 5 4\n"},
    {"map.png", "not really a picture"},
};

std::string folder_path(const std::string &folder) { return kv_test_home() + "/" + folder; }

// Writes the terrain files first and then the others, so calling it again on the same folder puts
// back any of these files that a test has replaced.
void write_track(const std::string &folder) {
  terrain_folder t;
  t.path = folder_path(folder);
  t.write();
  for (const auto &file : track_files) kv_test_write_file(t.path + "/" + file.first, file.second);
}

// The digest the load must give: the digested files that exist, concatenated.
std::vector<uint8_t> expected_digest(const std::string &folder, const std::string &extra = "") {
  // Only contents are joined, with no names or separators between them, and a file that can't be
  // read adds nothing.
  std::string all;
  for (const char *name : digested) {
    bool ok = false;
    std::string bytes = kv_test_read_file(folder_path(folder) + "/" + name, &ok);
    if (ok) all += bytes;
  }
  all += extra;
  std::vector<uint8_t> digest(20);
  ripemd160_digest(all.data(), all.size(), digest.data());
  return digest;
}

std::vector<uint8_t> loaded_digest() { return std::vector<uint8_t>(track.digest, track.digest + 20); }

// At file scope because the hook that fills it captures nothing; SetUp empties it for each test.
std::vector<int32_t> steps_seen;

// Gives each test fresh services and a record of the finished steps. TearDown unloads even when a
// test has already done so or its load was refused, so track_unload must cope with having nothing
// to free. It also runs after a failed ASSERT, which keeps a loaded track from reaching the next
// test.
class TrackLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    world_services_reset();
    steps_seen.clear();
    world_services.step_done = [](int32_t step) { steps_seen.push_back(step); };
  }
  void TearDown() override { track_unload(); }
  static int load(const char *folder) {
    return track_load(folder);
  }
};

}  // namespace

TEST_F(TrackLoad, LoadsEveryPartInOrder) {
  write_track("testtrack");
  ASSERT_EQ(load("testtrack"), 1);
  EXPECT_EQ(track_is_loaded(), 1);
  std::vector<int32_t> all;
  for (int32_t step = 1; step <= 22; ++step) all.push_back(step);
  // Comparing whole lists catches a step that is skipped, repeated or out of order.
  EXPECT_EQ(steps_seen, all);
  EXPECT_STREQ(track.display_name, "testtrack");
  EXPECT_NE(world_terrain.heights, nullptr);
  EXPECT_EQ(track.checkpoint_count, 2);
  EXPECT_EQ(track.slots.count, 2);
  EXPECT_EQ(track.flaggers.count, 2);
  // Particle billboards first, then the four flaggers', then the file's.
  EXPECT_EQ(track.first_file_billboard, TRACK_PARTICLE_BILLBOARDS + 4);
  EXPECT_EQ(track.billboards.count, TRACK_PARTICLE_BILLBOARDS + 4 + 2);
  // The starting gate's statues come before the file's.
  EXPECT_EQ(track.first_file_statue, 2);
  // Two starting slots make two statues and the statues file adds two more.
  EXPECT_EQ(track.statues.count, 4);
  EXPECT_EQ(track.cameras.count, 1);
  // The file gives the sun vector as 0 2 0; loading scales it to length 1.
  EXPECT_FLOAT_EQ(track.lighting.sun_vector[1], 1.0f);
  EXPECT_EQ(loaded_digest(), expected_digest("testtrack"));
}

TEST_F(TrackLoad, TakesItsFolderAsAnArgumentAndRefusesNamesThatDoNotFit) {
  write_track("testtrack");
  // The record's own name may be passed back in (a reload).
  ASSERT_EQ(load("testtrack"), 1);
  track_unload();
  // The argument points into the record that the load is about to fill, so the name must be taken
  // before that field is cleared. It also shows that an unload after a good load keeps the folder
  // name.
  ASSERT_EQ(track_load(track.folder_name), 1);
  EXPECT_STREQ(track.folder_name, "testtrack");
  track_unload();
  // As long as the whole array, so there is no room for the terminating zero; the longest name
  // that fits is one shorter.
  const std::string too_long(sizeof track.folder_name, 'a');
  EXPECT_EQ(track_load(too_long.c_str()), 0);
  EXPECT_EQ(track_load(nullptr), 0);
  // A refused load also clears the name left by the track before it.
  EXPECT_STREQ(track.folder_name, "");
  EXPECT_EQ(track_is_loaded(), 0);
}

TEST_F(TrackLoad, DisplayNameComesFromTheTrackList) {
  write_track("testtrack");
  // Returns null for folders it doesn't know. With no name from the hook the folder name is shown
  // instead, as the first test expects.
  world_services.display_name = [](const char *folder) -> const char * {
    return std::string(folder) == "testtrack" ? "Test Track" : nullptr;
  };
  ASSERT_EQ(load("testtrack"), 1);
  EXPECT_STREQ(track.display_name, "Test Track");
}

TEST_F(TrackLoad, DigestIgnoresTheLookOfTheTrackAndFollowsItsShape) {
  write_track("a");
  ASSERT_EQ(load("a"), 1);
  // The reference comes from folder a while the cases load folder b, so an unchanged digest also
  // proves that the folder name is not part of it.
  const std::vector<uint8_t> base = loaded_digest();
  track_unload();
  struct {
    const char *file, *text;
    bool changes;
  } cases[] = {
      {"lighting", "sun_vector [ 1 1 0 ]\n", false},
      {"billboards", "[ 9 0 9 ] 1 1 other.png\n", false},
      {"flaggers", "", false},
      {"cameras", "addcamera 1 2 3\naddcamera 4 5 6\n", false},
      {"map.png", "another map", false},
      {"timing_gates", "checkpoints:\n10 [ 100 0 100 ] [ 1 0 0 ]\nfirstlap:\n0\nnormallap:\n0\n", true},
      {"statues", "[ 50 0 50 ] 0.5 hay.jm hay.png hay.shp\n", true},
      {"tileinfo", "addtile\naddtile\n", true},
      {"texturelist", "grass.png\n", true},
  };
  for (const auto &c : cases) {
    // Rewrites the whole folder for each case, undoing the previous replacement, so b differs from
    // a in one file only.
    write_track("b");
    kv_test_write_file(folder_path("b") + "/" + c.file, c.text);
    ASSERT_EQ(load("b"), 1) << c.file;
    EXPECT_EQ(loaded_digest() != base, c.changes) << c.file;
    // A digest that merely changed could still be wrong, so it is also checked against one
    // computed from the files themselves.
    EXPECT_EQ(loaded_digest(), expected_digest("b")) << c.file;
    track_unload();
  }
}

TEST_F(TrackLoad, DigestIsTheSameForEveryStorageForm) {
  write_track("plain");
  // The same files gzip-compressed, scrambled, and as members of an archive
  // (which the file index takes in when it is first built).
  std::vector<archive_file> members;
  // Must name every digested file that the plain folder has, or the copies would give another
  // digest. Files such as lighting and billboards can be left out because they don't count.
  for (const char *name : {"terrain.hf", "tileinfo", "tilemap", "shading.ppm", "timing_gates", "statues"}) {
    std::string bytes = kv_test_read_file(folder_path("plain") + "/" + name);
    // Each folder gets a single storage form and no plain copies, so a load can't succeed by
    // finding the ordinary file.
    kv_test_write_file(folder_path("packed") + "/" + name + ".gz", gzip_member(bytes));
    size_t size = 0;
    // The encoded buffer belongs to the caller. It is copied into a string with its explicit size,
    // since the bytes may include zeros, and then released with free.
    uint8_t *scrambled = scram_encode(scram_key_current(), bytes.data(), bytes.size(), &size);
    ASSERT_NE(scrambled, nullptr);
    kv_test_write_file(folder_path("scrambled") + "/" + name + ".scram",
                       std::string(reinterpret_cast<char *>(scrambled), size));
    free(scrambled);
    members.push_back({std::string("archived/") + name, bytes});
  }
  kv_test_write_file(kv_test_home() + "/tracks.saf", saf_archive(members));
  ASSERT_EQ(load("plain"), 1);
  const std::vector<uint8_t> base = loaded_digest();
  track_unload();
  // Each load must find the plain names through their packed form, and the digest must cover the
  // unpacked bytes, not the stored ones.
  for (const char *folder : {"packed", "scrambled", "archived"}) {
    ASSERT_EQ(load(folder), 1) << folder;
    EXPECT_EQ(loaded_digest(), base) << folder;
    track_unload();
  }
}

TEST_F(TrackLoad, MissingTerrainFailsAndClearsTheNames) {
  write_track("broken");
  // The other files stay in place, so the missing terrain.hf is the only reason for the failure.
  std::remove((folder_path("broken") + "/terrain.hf").c_str());
  ASSERT_EQ(load("broken"), 0);
  EXPECT_EQ(track_is_loaded(), 0);
  EXPECT_STREQ(track.folder_name, "");
  EXPECT_STREQ(track.display_name, "");
  // No step after 7 is reported: the load stops there rather than going on to parts that need the
  // ground.
  EXPECT_EQ(steps_seen.back(), 7);
  // The lists of the first steps exist until the unload frees them.
  EXPECT_NE(track.billboards.data, nullptr);
  EXPECT_NE(track.statue_grid[63].data, nullptr);
  // A failed load doesn't clean up after itself, so the caller has to unload after a failure as
  // well.
  track_unload();
  EXPECT_EQ(track.billboards.data, nullptr);
  EXPECT_EQ(track.billboards.capacity, 0);
  EXPECT_EQ(track.statues.data, nullptr);
  EXPECT_EQ(track.statue_grid[0].data, nullptr);
  EXPECT_EQ(track.flaggers.count, 0);
}

TEST_F(TrackLoad, UnloadLeavesNothingBehind) {
  write_track("testtrack");
  // The second round loads into the state that the first unload left, which shows up stale counts
  // or pointers that a single round would miss.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(load("testtrack"), 1);
    track_unload();
    EXPECT_EQ(track_is_loaded(), 0);
    EXPECT_EQ(world_terrain.heights, nullptr);
    EXPECT_EQ(track.checkpoint_count, 0);
    EXPECT_EQ(track.checkpoints, nullptr);
    EXPECT_EQ(track.first_lap_count, 0);
    EXPECT_EQ(track.normal_lap_count, 0);
    EXPECT_EQ(track.billboards.count, 0);
    EXPECT_EQ(track.billboard_sort.data, nullptr);
    EXPECT_EQ(track.statues.count, 0);
    EXPECT_EQ(track.flares.data, nullptr);
    // Every cell of the grid owns a list of its own, so all of them are checked.
    for (const growable_array &cell : track.statue_grid) EXPECT_EQ(cell.data, nullptr);
  }
  // Whatever the two loads allocated and the unloads did not free shows up
  // as a leak of this process under the address sanitizer.
  ASSERT_EQ(load("testtrack"), 1);
}

TEST_F(TrackLoad, RenderMethodsMapToTextureMethods) {
  // Indexed by m + 1 because the loop starts at -1. Methods 1 and 3 share texture method 2, and 2
  // and 4 share 3; 0 gives 1, as do -1 and 5 on either side of the range.
  const int32_t expected[] = {1, 1, 2, 3, 2, 3, 1};
  for (int32_t m = -1; m <= 5; ++m) EXPECT_EQ(track_texture_method(m), expected[m + 1]) << m;
}
