// Pairs of tileinfo limits that roost and ruts divide by the difference of
// are refused when they are equal, with a warning, and take their defaults.
#include <gtest/gtest.h>

#include <string>

#include "core/vfs.h"
#include "world/ground_types.h"
#include "world/terrain.h"
#include "world/world_services.h"
#include "world_fixtures.h"

namespace {

// Sets the count back to zero so that the next addtile fills entry 0, where the test looks. A
// failed ASSERT_NE leaves only this helper, and the caller then stops because the count is still
// 0.
void parse(const std::string &text) {
  world_terrain.ground_type_count = 0;
  std::string path = test_path("tileinfo");
  kv_test_write_file(path, text);
  vfs_stream *stream = vfs_open(path.c_str(), "rb");
  ASSERT_NE(stream, nullptr);
  tileinfo_parse(&world_terrain, stream);
  vfs_close(stream);
}

}  // namespace

TEST(TileinfoLimits, EqualPairsAreRefused) {
  world_services_reset();
  struct {
    // A null warning means that the case may print no message at all.
    const char *text, *warning;
    int lower, upper;  // erode indexes, or -1 for the roost speeds
    // For a refused pair these are the defaults, so 80 and 80 must give 50 and 150. A difference
    // of one is enough to be kept: 80 and 81 stay as written.
    float lower_value, upper_value;
  } cases[] = {
      {"erode_lower 80\nerode_upper 80\naddtile\n", "erode_lower equals erode_upper", ERODE_LOWER, ERODE_UPPER, 50, 150},
      {"erode_off_speed 12\nerode_on_speed 12\naddtile\n", "erode_off_speed equals erode_on_speed", ERODE_OFF_SPEED,
       ERODE_ON_SPEED, 10, 15},
      {"erode_lower 80\nerode_upper 81\naddtile\n", nullptr, ERODE_LOWER, ERODE_UPPER, 80, 81},
      {"roost slow_speed=30 fast_speed=30\naddtile\n", "roost slow_speed equals fast_speed", -1, -1, 0, 64},
      {"roost slow_speed=30 fast_speed=31\naddtile\n", nullptr, -1, -1, 30, 31},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    // Taken anew before each parse, so a warning from an earlier case can't satisfy this one.
    message_mark mark;
    parse(c.text);
    ASSERT_EQ(world_terrain.ground_type_count, 1);
    if (c.warning)
      EXPECT_TRUE(mark.saw(c.warning));
    else
      EXPECT_TRUE(mark.since().empty());
    if (c.lower >= 0) {
      EXPECT_EQ(world_terrain.erode_params[0][c.lower], c.lower_value);
      EXPECT_EQ(world_terrain.erode_params[0][c.upper], c.upper_value);
    } else {
      EXPECT_EQ(world_terrain.roost_sets[0][0].slow_speed, c.lower_value);
      EXPECT_EQ(world_terrain.roost_sets[0][0].fast_speed, c.upper_value);
    }
  }
}
