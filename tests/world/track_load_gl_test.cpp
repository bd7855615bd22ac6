// Track load on a real window: the loading screen is drawn inside a frame
// with the window's drawable size and the field-of-view setting, the map
// texture comes from the texture manager, and the editor is opened before
// the digest is finished and closed first at unload.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/velk_window.h"
#include "support/kv_test.h"
#include "world/terrain.h"
#include "world/terrain_fixtures.h"
#include "world/track.h"
#include "world/track_load.h"
#include "world/world_services.h"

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
  world_services_reset();
  world_services.texture_load = fake_texture_load;
  world_services.render_set_projection = [](int32_t w, int32_t h, float fov) {
    char text[64];
    snprintf(text, sizeof text, "projection %dx%d %.0f", w, h, fov);
    note(text);
  };
  world_services.hud_draw_loading_screen = [](const char *text) { note(std::string("screen ") + text); };
  track_load_settings.editor_enabled = 1;
  world_services.editor_open = [](velk_window *w, terrain_state *terrain) {
    note(w && terrain == &world_terrain && terrain->heights ? "editor open" : "editor open without a track");
  };
  world_services.editor_close = [] { note(world_terrain.heights ? "editor close" : "editor close too late"); };
  world_services.step_done = [](int32_t step) {
    if (step == 4 || step == 17 || step == 19) note("step " + std::to_string(step));
  };
  track_load_settings.window = window;
  track_load_settings.fov_degrees = 75;
  ASSERT_EQ(track_load("gltrack"), 1);
  EXPECT_EQ(track.map_texture, 77u);
  track_unload();
  const std::vector<std::string> expected = {"projection 96x64 75", "screen Loading track...", "step 4", "step 17",
                                             "editor open", "step 19", "editor close"};
  EXPECT_EQ(events, expected);
  track_load_settings.window = nullptr;
  velk_gl_window_close(window);
}
