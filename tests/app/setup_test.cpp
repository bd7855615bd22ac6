// The bike setup: its 53 keys, the Stability derivation, the exact values
// the bike's setters get, graphics lists from a listing, the old bike
// names, and setup files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <sstream>
#include <string>

#include "app/menu_lists.h"
#include "app/setup.h"
#include "core/vfs.h"
#include "support/kv_test.h"

namespace {

// Checks how keys, choices and files turn into the one global setup, and how that setup turns into
// the numbers handed to the bike. Text comes in through setup_read_key and goes out through
// setup_write_text; the file test takes the same settings through the disk. Tests that use the
// setup call this function first, because values left by an earlier test would otherwise show up
// in the next. The order of keys matters: reading stability or bike also rewrites other fields, so
// a later key can override what an earlier one set.
void start() {
  vfs_startup("0000000000000000000000000000000000000000");
  setup_reset();
}

// The loop walks a finished copy of the text, so reading keys back into the setup cannot disturb
// the lines still to come. It tests that each key is accepted; values are compared in other tests.
TEST(Setup, WritesFiftyThreeKeysThatAllReadBack) {
  start();
  std::string text;
  setup_write_text(&text);
  std::istringstream lines(text);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    count++;
    const size_t equals = line.find('=');
    ASSERT_NE(equals, std::string::npos) << line;
    EXPECT_EQ(setup_read_key(line.substr(0, equals).c_str(), line.substr(equals + 1).c_str()), 1) << line;
  }
  EXPECT_EQ(count, 53);
  EXPECT_EQ(setup_read_key("xres", "800"), 0);
  EXPECT_EQ(setup_read_key("Bike", "yz125"), 0);  // keys are case-sensitive
  // The bike has been read back under its own written name, and the refused "Bike" key did not
  // switch it to yz125.
  EXPECT_STREQ(config_values_choice_text(setup.bike), "450sxf(2013)");
}

// One row: the Stability s, the segment setup_apply_stability must return, and the handling values
// it must leave in the setup. Each 20 points make one segment, so 50 gives x = 2.5, segment 2,
// halfway. 100 gives x = 5 but stays in segment 4, at its far end. Inputs outside 0 to 100 act
// like the nearer limit.
struct stability_case {
  int32_t s;
  int32_t segment;
  double roll_damping, roll_limit_angle, roll_limit_factor, direct_steering, land_damping_falloff, restricted_lock;
};

TEST(Setup, StabilityInterpolatesItsTable) {
  start();
  const stability_case cases[] = {
      {0, 0, 40, 90, 0, 1, 0, 45},
      {10, 0, 45, 67.5, 2.5, 1, 0.0625, 30},
      {50, 2, 65, 42.5, 21, 1, 0.25, 7.5},
      {99, 4, 79.75, 35, 32, 0.05, 0.25, 5},
      {100, 4, 80, 35, 32, 0, 0.25, 5},
      {250, 4, 80, 35, 32, 0, 0.25, 5},
      {-10, 0, 40, 90, 0, 1, 0, 45},
  };
  for (const stability_case &c : cases) {
    EXPECT_EQ(setup_apply_stability(c.s), c.segment) << c.s;
    // x passes through single precision, so the values match to its grain.
    EXPECT_NEAR(setup.roll_damping.value, c.roll_damping, 1e-5) << c.s;
    EXPECT_NEAR(setup.roll_limit_angle.value, c.roll_limit_angle, 1e-5) << c.s;
    EXPECT_NEAR(setup.roll_limit_factor.value, c.roll_limit_factor, 1e-5) << c.s;
    EXPECT_NEAR(setup.direct_steering.value, c.direct_steering, 1e-6) << c.s;
    EXPECT_NEAR(setup.land_damping_falloff.value, c.land_damping_falloff, 1e-6) << c.s;
    EXPECT_NEAR(setup.restricted_lock.value, c.restricted_lock, 1e-5) << c.s;
    // Leveling is the one value here that Stability does not move: it is 20 in each row.
    EXPECT_DOUBLE_EQ(setup.leveling.value, 20) << c.s;
  }
}

TEST(Setup, TheStabilityKeyTruncatesAndLaterHandlingKeysWin) {
  start();
  // The field keeps 99.9 while the derivation works from the whole number 99. Segment 4 takes
  // direct steering from 1 down to 0, so x = 4.95 leaves 0.05; an untruncated 99.9 would give
  // about 0.005.
  EXPECT_EQ(setup_read_key("stability", "99.9"), 1);
  EXPECT_NEAR(setup.stability.value, 99.9, 1e-5);
  EXPECT_NEAR(setup.direct_steering.value, 0.05, 1e-6);  // from 99, x = 4.95
  setup_read_key("roll_damping", "12");
  EXPECT_DOUBLE_EQ(setup.roll_damping.value, 12);
  setup_read_key("stability", "nan");  // refused: nothing derived again
  EXPECT_DOUBLE_EQ(setup.roll_damping.value, 12);
  // A valid value derives the fields again and so overwrites the 12 set by hand, even though
  // roll_damping was read later than the first stability key.
  setup_read_key("stability", "0");
  EXPECT_DOUBLE_EQ(setup.roll_damping.value, 40);
}

TEST(Setup, OldBikeNamesAndUnknownBikes) {
  start();
  // Four short names gain "(2008)"; rs50yz is a full name already and must come through unchanged.
  const char *const cases[][2] = {{"crf250", "crf250(2008)"},
                                  {"kx250f", "kx250f(2008)"},
                                  {"rmz250", "rmz250(2008)"},
                                  {"yz250f", "yz250f(2008)"},
                                  {"rs50yz", "rs50yz"}};
  for (const auto &c : cases) {
    setup_read_key("bike", c[0]);
    EXPECT_STREQ(config_values_choice_text(setup.bike), c[1]) << c[0];
  }
  // A name that matches nothing keeps the bike but resets its graphics.
  setup.bike_texture.options.push_back("red");
  // Starts from a choice other than 0, or the reset to "default" could not be seen.
  setup.bike_texture.index = 1;
  setup_read_key("bike", "no such bike");
  EXPECT_STREQ(config_values_choice_text(setup.bike), "rs50yz");
  EXPECT_EQ(setup.bike_texture.index, 0);
  EXPECT_STREQ(config_values_choice_text(setup.bike_texture), "default");
  // These two look up a bike by its index and do not depend on the bike chosen above.
  EXPECT_STREQ(setup_bike_graphics_prefix(44), "yz125-");
  EXPECT_STREQ(setup_bike_name(18), "crf250(2013)");
}

TEST(Setup, GraphicsVariantListFromAListing) {
  // A name counts when its last path part starts with the prefix and ends in .png, with or without
  // .scram. The _norm and _spec companions are left out, and my_rider_body-x.png fails because the
  // prefix is not at its start. Four names pass, and "default" makes five.
  const char *const names[] = {"rider_body-red.png",
                               "textures/rider_body-blue.png.scram",
                               "rider_body-red_norm.png",
                               "rider_body-red_spec.png.scram",
                               "rider_head-red.png",
                               "rider_body-.png",
                               "rider_body-green.jpg",
                               "x/rider_body-gold.png",
                               "my_rider_body-x.png",
                               nullptr};
  std::vector<const char *> paths, options;
  menu_build_variant_list_from(names, "rider_body-", &paths, &options);
  ASSERT_EQ(paths.size(), 5u);
  ASSERT_EQ(options.size(), 5u);
  // Slot 0 is "default" and has a null path, so code using the chosen path must allow for null.
  // The two lists run in parallel from there, hence k + 1 below.
  EXPECT_EQ(paths[0], nullptr);
  EXPECT_STREQ(options[0], "default");
  const char *const want_paths[] = {"@rider_body-red.png", "@textures/rider_body-blue.png", "@rider_body-.png",
                                    "@x/rider_body-gold.png"};
  const char *const want_names[] = {"red", "blue", "", "gold"};
  for (int k = 0; k < 4; k++) {
    EXPECT_STREQ(paths[k + 1], want_paths[k]);
    EXPECT_STREQ(options[k + 1], want_names[k]);
  }
  // Built again, the list starts over.
  menu_build_variant_list_from(names, "rider_head-", &paths, &options);
  ASSERT_EQ(options.size(), 2u);
  EXPECT_STREQ(options[1], "red");
}

TEST(Setup, TheBikeGetsExactValues) {
  start();
  // Degrees to radians in double: the product is rounded to float once, at the end, which the
  // exact comparisons rely on.
  const double degrees = 0.017453292519943295;
  setup.fork_compression_adjustment.value = 0;
  setup.fork_rebound_adjustment.value = 100;
  setup.shock_compression_adjustment.value = 50;
  setup.max_dab_speed.value = 15;
  setup.stop_wheelies.index = 2;  // Front Only
  setup.fork_spring_rate_adjustment.value = 30;
  setup.rider_zdamping.value = 70;
  setup.rider_mass_distribution.value = 0.41;
  setup_bike_values v = setup_bike_values_get(0);
  // The adjustments are factors around 50: 0 halves, 50 gives 1 and 100 doubles.
  EXPECT_EQ(v.fork[0], 0.5f);
  EXPECT_EQ(v.fork[1], 2.0f);
  EXPECT_EQ(v.shock[0], 1.0f);
  EXPECT_EQ(v.max_dab_speed, 22.0f);
  EXPECT_EQ(v.stop_wheelies, 2);
  EXPECT_EQ(v.fork[2], static_cast<float>(0.01 * 30));
  EXPECT_EQ(v.rider_dampings[1], static_cast<float>(0.01 * 70));
  EXPECT_EQ(v.mass_distribution, static_cast<float>(0.41));
  // Not set by this test: 35 and 5 degrees come from setup_reset and equal what Stability gives at
  // 100.
  EXPECT_EQ(v.roll_limit_angle, static_cast<float>(35 * degrees));
  EXPECT_EQ(v.restricted_lock, static_cast<float>(5 * degrees));
  EXPECT_EQ(v.front_brake_mode, 1);  // Antilock
  EXPECT_EQ(v.rear_brake_mode, 0);
  EXPECT_EQ(v.arcade, 1);
  // The menu index is not the bike's own code: index 2 stays 2, but index 1 becomes 3.
  setup.stop_wheelies.index = 1;
  EXPECT_EQ(setup_bike_values_get(0).stop_wheelies, 3);
  // With arcade physics disabled the bike gets 0; the setting keeps "Yes".
  EXPECT_EQ(setup_bike_values_get(1).arcade, 0);
  std::string text;
  setup_write_text(&text);
  EXPECT_NE(text.find("arcade=Yes\n"), std::string::npos);
}

// The folder behind "@setups/" names, so the tests can look at the files directly.
std::string setups_folder() { return kv_test_home() + "/Kestrova/setups"; }

TEST(Setup, SetupFilesReadOnlySetupKeysAndAreWrittenSafely) {
  start();
  mkdir(setups_folder().c_str(), 0755);
  setup.name.text = "Saved";
  setup.brake_torque.value = 120;
  ASSERT_EQ(setup_write_file("@setups/mine"), 1);
  EXPECT_FALSE(kv_test_file_exists(setups_folder() + "/mine.tmp"));
  // Cleared first, so that "Saved" and 120 can only have come from the file.
  setup_reset();
  ASSERT_EQ(setup_read_file("@setups/mine"), 1);
  EXPECT_EQ(setup.name.text, "Saved");
  EXPECT_DOUBLE_EQ(setup.brake_torque.value, 120);
  EXPECT_EQ(setup_read_file("@setups/missing"), 0);

  // Other keys are ignored; a bike_texture line before the bike line is lost
  // to the bike's fresh graphics list.
  ASSERT_TRUE(kv_test_write_file(setups_folder() + "/odd", "bike_texture=default\nbike=yz125\nname=" +
                                                               std::string(80, 'q') + "\nnumber=12345\nxres=9\n"));
  ASSERT_EQ(setup_read_file("@setups/odd"), 1);
  EXPECT_STREQ(config_values_choice_text(setup.bike), "yz125");
  // Long text is cut, not refused: 80 characters become 63, and the number 12345 becomes 123.
  EXPECT_EQ(setup.name.text, std::string(63, 'q'));
  EXPECT_EQ(setup.number.text, "123");

  // A write that cannot finish leaves the old file whole.
  const std::string before = kv_test_read_file(setups_folder() + "/mine");
  // A folder holding the temporary name makes the write fail before "mine" is touched.
  ASSERT_EQ(mkdir((setups_folder() + "/mine.tmp").c_str(), 0755), 0);
  EXPECT_EQ(setup_write_file("@setups/mine"), 0);
  EXPECT_EQ(kv_test_read_file(setups_folder() + "/mine"), before);
}

}  // namespace
