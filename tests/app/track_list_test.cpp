// The track and demo lists from the file index.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/track_list.h"
#include "core/vfs.h"
#include "support/kv_test.h"

namespace {

// Checks how index names become track and demo lists, how a desc file gives a display name, and
// how a folder is found in the game's list. The sorting tests hand names and fake_desc straight to
// track_list_build, so they need no files; fake_desc answers from this shared map, which they fill
// before building. The desc test reads real files instead.
std::map<std::string, std::string> descs;
// Returning 0 differs from returning 1 with an empty name: folder "a" has no entry and is shown as
// "a", while "d" is shown blank and sorts first.
int fake_desc(const char *folder, std::string *name) {
  auto it = descs.find(folder);
  if (it == descs.end()) return 0;
  *name = it->second;
  return 1;
}

TEST(TrackList, FoldersOfHeightFilesSortedByDisplayNameThenFolder) {
  descs = {{"b", "Zebra Hill"}, {"c", "alpine"}, {"a/b", "Alpine"}, {"d", ""}};
  // Only terrain.hf inside a folder counts, with optional .gz and .scram endings. "b" occurs twice
  // but is listed once, and the terrain.hf without a folder is dropped.
  const char *names[] = {"b/terrain.hf",          "a/terrain.hf.gz", "a/b/terrain.hf",      "c/terrain.hf.scram",
                         "e/terrain.hf.gz.scram", "f/terrain.hfx",   "g/terrain.png",       "terrain.hf",
                         "d/terrain.hf",          "b/terrain.hf.gz", "demos/x.kvdemo",      nullptr};
  std::vector<track_list_entry> list = track_list_build(names, fake_desc);
  std::vector<std::string> folders, shown;
  for (auto &e : list) {
    folders.push_back(e.folder);
    shown.push_back(e.display_name);
  }
  // "Alpine" and "alpine" tie when lower-cased: the folder decides.
  EXPECT_EQ(folders, (std::vector<std::string>{"d", "a", "a/b", "c", "e", "b"}));
  EXPECT_EQ(shown, (std::vector<std::string>{"", "a", "Alpine", "alpine", "e", "Zebra Hill"}));
}

TEST(TrackList, TiesGiveTheSameOrderWhateverTheIndexOrder) {
  descs = {{"x", "Same"}, {"y", "same"}, {"w", "SAME"}};
  const char *one[] = {"x/terrain.hf", "y/terrain.hf", "w/terrain.hf", nullptr};
  const char *two[] = {"w/terrain.hf", "y/terrain.hf", "x/terrain.hf", nullptr};
  auto a = track_list_build(one, fake_desc), b = track_list_build(two, fake_desc);
  ASSERT_EQ(a.size(), 3u);
  for (size_t i = 0; i < a.size(); i++) EXPECT_EQ(a[i].folder, b[i].folder);
  // "w" leads although it came last in the first index, since all three names tie as "same".
  EXPECT_EQ(a[0].folder, "w");
}

TEST(TrackList, EmptyOrMissingIndex) {
  EXPECT_TRUE(track_list_build(nullptr, fake_desc).empty());
  const char *none[] = {nullptr};
  EXPECT_TRUE(track_list_build(none, fake_desc).empty());
}

TEST(TrackList, DescFirstLineOrNothing) {
  ASSERT_TRUE(kv_test_write_file(kv_test_home() + "/hills/desc", "Rolling Hills\r\nsecond line\n"));
  ASSERT_TRUE(kv_test_write_file(kv_test_home() + "/blank/desc", "\nname on line two\n"));
  ASSERT_EQ(vfs_startup("0000000000000000000000000000000000000000"), 0);  // no archive; the user folder is set
  std::string name;
  // The carriage return is stripped along with the line end. An empty first line still succeeds
  // with an empty name; the second line is not tried.
  ASSERT_EQ(track_list_desc("hills", &name), 1);
  EXPECT_EQ(name, "Rolling Hills");
  ASSERT_EQ(track_list_desc("blank", &name), 1);
  EXPECT_EQ(name, "");
  EXPECT_EQ(track_list_desc("nowhere", &name), 0);
}

TEST(TrackList, Demos) {
  const char *names[] = {"demos/race1.kvdemo", "demos/sub/two.kvdemo", "demos/.kvdemo", "other/a.kvdemo",
                         "demos/readme.txt", nullptr};
  auto demos = track_list_demos(names);
  // Demos may lie in subfolders, and the name shown drops both folder and ending. The empty name
  // comes last, so the list keeps index order and is not sorted like the tracks.
  ASSERT_EQ(demos.size(), 3u);
  EXPECT_EQ(demos[0].display_name, "race1");
  EXPECT_EQ(demos[1].display_name, "two");
  EXPECT_EQ(demos[1].path, "demos/sub/two.kvdemo");
  EXPECT_EQ(demos[2].display_name, "");
}

}  // namespace

namespace {

TEST(TrackList, FindGivesTheIndexInTheGamesList) {
  // The index follows the order given here, and a folder must match whole and in case; anything
  // else, null included, gives -1.
  track_list_set({{"alpha", "A"}, {"beta", "B"}});
  EXPECT_EQ(track_list_find("beta"), 1);
  EXPECT_EQ(track_list_find("alpha"), 0);
  EXPECT_EQ(track_list_find("Alpha"), -1);  // exact
  EXPECT_EQ(track_list_find("alph"), -1);
  EXPECT_EQ(track_list_find(nullptr), -1);
}

}  // namespace
