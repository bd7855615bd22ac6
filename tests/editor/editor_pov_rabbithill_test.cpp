// The POV-Ray export of the default track rendered by the real `povray` at
// 320 x 240: its statue meshes, hundreds of billboard macro calls and the
// ground's height field parse, and the picture is kept in the build folder
// as "artefacts/rabbithill_pov.png".
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/main_loop.h"
#include "editor/editor.h"
#include "editor/editor_install.h"
#include "editor/editor_pov.h"
#include "editor_pov_fixture.h"
#include "platform/velk_window.h"
#include "render/rabbithill_gl_fixture.h"
#include "render/render_install.h"
#include "world/terrain.h"
#include "world/track_load.h"

using namespace editor_pov_fixture;
using namespace rabbithill_gl_fixture;

TEST(PovRabbithill, TheDefaultTrackRendersWithPovray) {
  if (!povray_present()) GTEST_SKIP() << "povray is not installed: the export is not rendered";
  velk_window *window = velk_gl_window_open("Kestrova test", 64, 48, 24, 8, 24, 0, 0);
  ASSERT_NE(window, nullptr);
  {
    rabbithill_on_gl scope;
    editor_install();
    track_load_settings.editor_enabled = 1;
    ASSERT_TRUE(rabbithill_load_composited());
    terrain_state *t = &world_terrain;
    main_loop.drawable_width = 640;
    main_loop.drawable_height = 480;
    editor_open(nullptr, t);
    // The height image the export's ground reads, as the editor's save
    // writes it, into the track's user folder beside "track.pov".
    ASSERT_TRUE(terrain_save_heights(t));
    ASSERT_TRUE(pov_export());
    EXPECT_STREQ(editor_state.status_text, "Pov!");
    const std::string folder = kv_test_home() + "/Kestrova/rabbithill";
    bool ok = false;
    const std::string text = kv_test_read_file(folder + "/track.pov", &ok);
    ASSERT_TRUE(ok);
    EXPECT_GT(count_of(text, "\tobject {"), 50u);
    EXPECT_GT(count_of(text, "\nobject {\n\tBillboard_"), 500u);
    // The statues' texture images, named from the data folder's top, copied
    // under the folder the ray tracer reads.
    for (const std::string &image : between(text, "image_map { png \"", "\"")) {
      bool found = false;
      const std::string bytes = kv_test_read_file(kv_test_data_dir() + "/" + image, &found);
      ASSERT_TRUE(found) << image;
      ASSERT_TRUE(kv_test_write_file(folder + "/" + image, bytes));
    }
    const float F = t->field_size, low = t->min_height, high = t->max_height;
    char camera[256], light[128];
    snprintf(camera, sizeof camera, "location <%f, %f, %f> look_at <%f, %f, %f> angle 60", F * 0.5f,
             high + F * 0.45f, -F * 0.15f, F * 0.5f, low, F * 0.5f);
    snprintf(light, sizeof light, "<%f, %f, %f>", F * 0.2f, high + F, -F * 0.5f);
    wrapper_scene scene;
    scene.camera = camera;
    scene.light = light;
    scene.objects = "object { ground pigment { rgb <0.45, 0.6, 0.3> } }\n"
                    "object { statues }\nobject { billboards }\n";
    const std::string picture = folder + "/rabbithill_pov.png";
    povray_picture r;
    ASSERT_NO_FATAL_FAILURE(render_picture(folder, scene, text, picture, 320, 240, "+Q4", &r));
    const png_pixels &p = r.pixels;
    // The field fills the lower part of the picture.
    int32_t ground = 0;
    for (int32_t y = 180; y < 240; ++y)
      for (int32_t x = 0; x < 320; ++x) {
        const uint8_t *c = &p.rgb[3 * (y * 320 + x)];
        ground += !(c[2] > c[1] && c[2] > 200);  // not the background's blue
      }
    EXPECT_GT(ground, 60 * 320 * 9 / 10) << r.run.log;
    // Kept for people to look at.
    const std::string artefact = kv_test_data_dir() + "/../artefacts/rabbithill_pov.png";
    EXPECT_TRUE(kv_test_write_file(artefact, kv_test_read_file(picture))) << artefact;
    editor_close();
    track_unload();
  }
  render_reset();
  velk_gl_window_close(window);
}
