// Start-up hands the run settings the model drawing reads to it: the
// level of detail the command line gives, --novertexarrays, reflections.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/options.h"
#include "app/startup.h"
#include "render/model_draw.h"

namespace {

TEST(StartupModelSettings, RunSettingsReachTheModelDrawing) {
  std::vector<std::string> args = {"kestrova", "--lod-scale", "3", "--lod-bias", "7", "--novertexarrays"};
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  app_options o;
  std::string error, notices;
  ASSERT_EQ(options_parse(static_cast<int>(args.size()), argv.data(), &o, &error, &notices), OPTIONS_RUN) << error;
  o.run.reflections_enabled = 0;
  startup_model_settings(o);
  EXPECT_EQ(model_draw_settings.lod_scale, 3.0f);
  EXPECT_EQ(model_draw_settings.lod_bias, 7.0f);
  EXPECT_EQ(model_draw_settings.no_vertex_arrays, 1);
  EXPECT_EQ(model_draw_settings.reflections_enabled, 0);
  // Without the options the defaults go through: full arrays, reflections on.
  startup_model_settings(app_options{});
  EXPECT_EQ(model_draw_settings.lod_scale, 1.0f);
  EXPECT_EQ(model_draw_settings.lod_bias, 0.0f);
  EXPECT_EQ(model_draw_settings.no_vertex_arrays, 0);
  EXPECT_EQ(model_draw_settings.reflections_enabled, 1);
}

}  // namespace
