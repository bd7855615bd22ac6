// What the settings file gives the start-up: the window the saved Video Mode
// asks for, the run settings the renderers read (the command line still
// wins), and a "Windowed" window's drawable size kept as xres/yres.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/config.h"
#include "app/frame_draw.h"
#include "app/main_loop.h"
#include "app/menu_lists.h"
#include "app/options.h"
#include "app/startup.h"
#include "platform/velk_window.h"
#include "race/demo.h"
#include "race/line_store.h"
#include "race/race_services.h"
#include "world/track_load.h"

namespace {

TEST(StartupWindow, VideoModeChoiceGivesTheWindowRequest) {
  config_reset();
  config.video_mode = config_values_choice({"Default Fullscreen", "Windowed", "800x600", "1024x768"}, "Windowed");
  config.video_mode_size = {{0, 0}, {0, 0}, {800, 600}, {1024, 768}};
  struct {
    int32_t option, width, height, flags;
  } cases[] = {
      {0, 0, 0, VELK_WINDOW_FULLSCREEN},       // the desktop's size
      {1, 320, 200, 0},                        // a window of xres x yres
      {2, 800, 600, VELK_WINDOW_FULLSCREEN},   // a listed mode
      {3, 1024, 768, VELK_WINDOW_FULLSCREEN},
      {4, 0, 0, VELK_WINDOW_FULLSCREEN},       // beyond the list: the desktop
      {-1, 0, 0, VELK_WINDOW_FULLSCREEN},
  };
  for (const auto &c : cases) {
    const menu_window_request r = menu_video_mode_request(c.option, 320, 200);
    EXPECT_EQ(r.width, c.width) << c.option;
    EXPECT_EQ(r.height, c.height) << c.option;
    EXPECT_EQ(r.flags, c.flags) << c.option;
  }
}

TEST(StartupRunSettings, SettingsFileValuesReachTheRunSettings) {
  config_reset();  // the Compatibility preset
  run_settings_record run;
  startup_run_settings_from_config(config, &run);
  EXPECT_EQ(run.xres, 640);
  EXPECT_EQ(run.yres, 480);
  EXPECT_EQ(run.roost_frequency, 1000);
  EXPECT_EQ(run.texture_detail_drop, 1);  // 10 - model texture detail 9
  EXPECT_EQ(run.min_texture_level, 1);    // 10 - ground texture levels 9
  EXPECT_EQ(run.ground_texture_size, 64);
  EXPECT_EQ(run.texture_compress_mode, 0);
  EXPECT_EQ(run.reflections_enabled, 1);
  EXPECT_FLOAT_EQ(run.lod_detail_divisor, 0.125f / 70);
  EXPECT_FLOAT_EQ(run.lod_scale, 1.0f);  // model detail 50
  EXPECT_FLOAT_EQ(run.lod_bias, 0.0f);

  // The file's lines as the reader applies them, extremes included.
  struct {
    const char *key, *value;
  } lines[] = {{"xres", "10"},           {"yres", "99999"},         {"roost_density", "500"},
               {"model_texture_detail", "0"}, {"ground_texture_detail", "10"}, {"ground_texture_dim", "1024x1024"},
               {"texture_compress", "Always"}, {"reflections", "No"},     {"ground_detail", "0"}};
  for (const auto &l : lines) config_apply(l.key, l.value);
  startup_run_settings_from_config(config, &run);
  EXPECT_EQ(run.xres, 64);
  EXPECT_EQ(run.yres, 16384);
  EXPECT_EQ(run.roost_frequency, 500);
  EXPECT_EQ(run.texture_detail_drop, 10);
  EXPECT_EQ(run.min_texture_level, 0);
  EXPECT_EQ(run.ground_texture_size, 1024);
  EXPECT_EQ(run.texture_compress_mode, 2);
  EXPECT_EQ(run.reflections_enabled, 0);
  EXPECT_TRUE(std::isfinite(run.lod_detail_divisor));  // ground detail 0: no division by zero
  EXPECT_FLOAT_EQ(run.lod_detail_divisor, 1e6f);
}

TEST(StartupRunSettings, CommandLineWinsOverTheSettingsFile) {
  config_reset();
  config_apply("ground_texture_detail", "5");
  app_options o;
  startup_run_settings_from_config(config, &o.run);
  EXPECT_EQ(o.run.min_texture_level, 5);
  std::vector<std::string> args = {"kestrova", "--ground-texture-detail", "2", "--width", "800", "--detail", "0.5"};
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  std::string error, notices;
  ASSERT_EQ(options_parse(static_cast<int>(args.size()), argv.data(), &o, &error, &notices), OPTIONS_RUN) << error;
  EXPECT_EQ(o.run.min_texture_level, 2);
  EXPECT_EQ(o.run.xres, 800);
  EXPECT_EQ(o.run.yres, 480);
  EXPECT_FLOAT_EQ(o.run.lod_detail_divisor, 0.5f);
  EXPECT_EQ(o.run.texture_detail_drop, 1);  // not named: the file's value stays
}

// Each switch of the command line reaches what it switches, and is off
// without it.
TEST(StartupRunSettings, CommandLineSwitchesReachTheGame) {
  const struct {
    const char *option;
    int32_t *flag;
  } cases[] = {
      {"--accurate-skip", &demo_accurate_skip},
      {"--practice", &race_settings.practice},
      {"--learn", &learn_flag},
      {"--editor", &track_load_settings.editor_enabled},
  };
  for (const auto &c : cases) {
    app_options o;
    startup_apply_run_settings(o);
    EXPECT_EQ(*c.flag, 0) << c.option;
    std::string args[] = {"kestrova", c.option};
    char *argv[] = {&args[0][0], &args[1][0], nullptr};
    std::string error, notices;
    ASSERT_EQ(options_parse(2, argv, &o, &error, &notices), OPTIONS_RUN) << error;
    startup_apply_run_settings(o);
    EXPECT_EQ(*c.flag, 1) << c.option;
  }
}

TEST(StartupWindow, OnlyAWindowedWindowKeepsItsDrawableSize) {
  struct {
    int32_t mode, width, height, xres, yres;
  } cases[] = {
      {1, 1000, 700, 1000, 700},  // "Windowed": resized, saved
      {0, 1920, 1080, 640, 480},  // full screen: the window size stays
      {2, 800, 600, 640, 480},
      {1, 0, 0, 640, 480},        // no drawable: nothing kept
  };
  for (const auto &c : cases) {
    config_reset();
    config.video_mode_current = c.mode;
    frame_draw_store_drawable(c.width, c.height);
    EXPECT_EQ(main_loop.drawable_width, c.width) << c.mode;
    EXPECT_EQ(main_loop.drawable_height, c.height) << c.mode;
    EXPECT_EQ(config.xres, c.xres) << c.mode;
    EXPECT_EQ(config.yres, c.yres) << c.mode;
  }
}

}  // namespace
