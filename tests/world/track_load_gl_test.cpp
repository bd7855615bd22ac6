// Track load on a real window: the loading screen is drawn inside a frame
// with the window's drawable size and the field-of-view setting, the map
// texture comes from the texture manager, and the editor is opened before
// the digest is finished and closed first at unload.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/render_services.h"
#include "platform/velk_window.h"
#include "support/kv_test.h"
#include "world/terrain.h"
#include "world/terrain_fixtures.h"
#include "world/track.h"
#include "world/track_load.h"

namespace {

std::vector<std::string> events;

void note(const std::string &text) { events.push_back(text); }

uint32_t fake_texture_load(const char *name) {
  if (std::string(name) == "@gltrack/map.png") return 77;
  return 0;
}

}  // namespace

TEST(TrackLoadGl, LoadingScreenMapAndEditor) {
  velk_window *window = velk_gl_window_open("Kestrova test", 96, 64, 24, 0, 16, 0, 0);
  ASSERT_NE(window, nullptr);
  // A window becomes drawable once it has been shown.
  for (int k = 0; k < 20; ++k)
    if (velk_frame_begin(window)) {
      velk_frame_end(window);
      break;
    }
  terrain_folder t;
  t.path = kv_test_home() + "/gltrack";
  t.write();
  kv_test_write_file(t.path + "/map.png", "any");
  render_services_reset_headless();
  render.texture_load = fake_texture_load;
  render.render_set_projection = [](int32_t w, int32_t h, float fov) {
    char text[64];
    snprintf(text, sizeof text, "projection %dx%d %.0f", w, h, fov);
    note(text);
  };
  render.hud_draw_loading_screen = [](const char *text) { note(std::string("screen ") + text); };
  track_services_reset_headless();
  track_load_services_reset_headless();
  track_load_services.editor_enabled = 1;
  track_load_services.editor_open = [](velk_window *w, terrain_state *terrain) {
    note(w && terrain == &world_terrain && terrain->heights ? "editor open" : "editor open without a track");
  };
  track_load_services.editor_close = [] { note(world_terrain.heights ? "editor close" : "editor close too late"); };
  track_load_services.step_done = [](int32_t step) {
    if (step == 4 || step == 17 || step == 19) note("step " + std::to_string(step));
  };
  track_load_settings.window = window;
  track_load_settings.fov_degrees = 75;
  snprintf(track.folder_name, sizeof track.folder_name, "gltrack");
  ASSERT_EQ(track_load(), 1);
  EXPECT_EQ(track.map_texture, 77u);
  track_unload();
  const std::vector<std::string> expected = {"projection 96x64 75", "screen Loading track...", "step 4", "step 17",
                                             "editor open", "step 19", "editor close"};
  EXPECT_EQ(events, expected);
  track_load_settings.window = nullptr;
  velk_gl_window_close(window);
}
