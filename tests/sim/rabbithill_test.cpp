// The generated default track: with the simulation's services it loads with
// no warning from the data folder and from the base archive alone, with the
// digest of its files and shapes, and the archive is the one whose digest
// the build compiled in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "base_archive_digest.h"
#include "core/message_log.h"
#include "core/ripemd160.h"
#include "core/vfs.h"
#include "sim/sim_install.h"
#include "support/kv_test.h"
#include "world/terrain.h"
#include "world/track.h"
#include "world/track_load.h"
#include "world/world_services.h"

namespace {

std::string warnings_since(int32_t mark) {
  std::string out;
  for (int32_t k = mark; k != message_log.next; k = (k + 1) % MESSAGE_LOG_LINES) {
    std::string line = message_log.lines[k];
    if (line.find("arning") != std::string::npos || line.find("Can't") != std::string::npos) out += line + "\n";
  }
  return out;
}

std::string digest_hex(const uint8_t digest[20]) {
  char text[41];
  ripemd160_to_hex(digest, text);
  return text;
}

// The digest of the generated track's digested files and of the distinct
// shape files of its loaded statues, read straight from the data folder.
std::string expected_digest() {
  std::string all;
  for (const char *name : {"terrain.hf", "terrain.png", "texturelist", "tilemap", "tileinfo", "timing_gates", "statues"}) {
    bool ok = false;
    std::string bytes = kv_test_read_file(kv_test_data_dir() + "/rabbithill/" + name, &ok);
    if (ok) all += bytes;
  }
  std::vector<std::string> shapes;
  const track_statue *statues = growable_array_items<track_statue>(&track.statues);
  for (int32_t i = 0; i < track.statues.count; ++i) {
    if (!statues[i].shape) continue;
    std::string name = statues[i].shape_name;
    if (std::find(shapes.begin(), shapes.end(), name) != shapes.end()) continue;
    shapes.push_back(name);
    std::string file = kv_test_read_file(kv_test_data_dir() + "/" + name.substr(name[0] == '@' ? 1 : 0));
    EXPECT_FALSE(file.empty()) << name;
    all += file;
  }
  EXPECT_FALSE(shapes.empty());
  uint8_t digest[20];
  ripemd160_digest(all.data(), all.size(), digest);
  return digest_hex(digest);
}

int load_rabbithill() {
  world_services_reset();
  sim_install();
  return track_load("rabbithill");
}

}  // namespace

TEST(Rabbithill, LoadsFromTheDataFolderWithNoWarning) {
  ASSERT_FALSE(kv_test_data_dir().empty());
  setenv("KV_HOME", kv_test_data_dir().c_str(), 1);
  int32_t mark = message_log.next;
  ASSERT_EQ(load_rabbithill(), 1);
  EXPECT_EQ(warnings_since(mark), "");
  EXPECT_EQ(digest_hex(track.digest), expected_digest());
  EXPECT_GE(world_terrain.grid_exponent, TERRAIN_MIN_EXPONENT);
  track_unload();
}

TEST(Rabbithill, LoadsFromTheBaseArchiveAlone) {
  std::string archive = kv_test_read_file(kv_test_data_dir() + "/zzzz.saf");
  ASSERT_FALSE(archive.empty());
  ASSERT_TRUE(kv_test_write_file(kv_test_home() + "/zzzz.saf", archive));
  ASSERT_FALSE(kv_test_file_exists(kv_test_home() + "/rabbithill/terrain.hf"));
  int32_t mark = message_log.next;
  ASSERT_EQ(load_rabbithill(), 1);
  EXPECT_EQ(warnings_since(mark), "");
  EXPECT_EQ(digest_hex(track.digest), expected_digest());
  track_unload();
}

TEST(Rabbithill, BaseArchiveHasTheCompiledInDigest) {
  EXPECT_EQ(vfs_check_base_archive((kv_test_data_dir() + "/zzzz.saf").c_str(), KV_BASE_ARCHIVE_DIGEST), 1);
}

TEST(Rabbithill, StartUpFindsTheBaseArchive) {
  setenv("KV_HOME", kv_test_data_dir().c_str(), 1);
  EXPECT_EQ(vfs_startup(KV_BASE_ARCHIVE_DIGEST), 1);
}
