// The shutdown write of the settings file: the shell's keys replaced, the
// rest kept, and a failed write leaving the old file whole.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "app/settings_file.h"
#include "core/vfs.h"
#include "support/kv_test.h"

namespace {

std::string user_folder() { return kv_test_home() + "/Kestrova"; }

TEST(SettingsFile, ReplacesItsKeysAndKeepsEveryOtherLine) {
  vfs_startup("0000000000000000000000000000000000000000");
  ASSERT_TRUE(kv_test_write_file(user_folder() + "/config", "fov=90.000000\nxres=320\n\nrecord=Yes\ntrack=old"));
  ASSERT_EQ(settings_file_write("@config", {{"xres", "800"}, {"track", "rabbithill"}}), 1);
  EXPECT_EQ(kv_test_read_file(user_folder() + "/config"), "fov=90.000000\nrecord=Yes\nxres=800\ntrack=rabbithill\n");
  EXPECT_FALSE(kv_test_file_exists(user_folder() + "/config.tmp"));
}

TEST(SettingsFile, WritesANewFile) {
  vfs_startup("0000000000000000000000000000000000000000");
  ASSERT_EQ(settings_file_write("@config", {{"draw_fps", "1"}}), 1);
  EXPECT_EQ(kv_test_read_file(user_folder() + "/config"), "draw_fps=1\n");
}

TEST(SettingsFile, FailedWriteKeepsTheOldFile) {
  vfs_startup("0000000000000000000000000000000000000000");
  ASSERT_TRUE(kv_test_write_file(user_folder() + "/config", "xres=320\n"));
  // The temporary name is taken by a folder: nothing can be written there.
  ASSERT_EQ(mkdir((user_folder() + "/config.tmp").c_str(), 0755), 0);
  EXPECT_EQ(settings_file_write("@config", {{"xres", "800"}}), 0);
  EXPECT_EQ(kv_test_read_file(user_folder() + "/config"), "xres=320\n");
}

}  // namespace
