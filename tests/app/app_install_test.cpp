// The shell's services: the track's name for people.
#include <gtest/gtest.h>

#include <string>

#include "../core/file_fixtures.h"
#include "app/app_install.h"
#include "support/kv_test.h"

// Only the first line of "desc" is read: a small "desc.gz" holding hundreds
// of megabytes behind it gives the name, not a failed or huge read.
TEST(Startup, DisplayNameIsTheFirstLineOfDescOnly) {
  ASSERT_TRUE(kv_test_write_file(kv_test_home() + "/hill/desc.gz", gzip_of_zeros("Rabbit Hill\r\nmore\n", 300u << 20)));
  const char *name = app_track_display_name("hill");
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "Rabbit Hill");
  ASSERT_TRUE(kv_test_write_file(kv_test_home() + "/long/desc", std::string(400, 'n') + "\n"));
  name = app_track_display_name("long");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::string(name), std::string(255, 'n'));
  ASSERT_TRUE(kv_test_write_file(kv_test_home() + "/blank/desc", "\nsecond\n"));
  EXPECT_EQ(app_track_display_name("blank"), nullptr);
  EXPECT_EQ(app_track_display_name("absent"), nullptr);
}
