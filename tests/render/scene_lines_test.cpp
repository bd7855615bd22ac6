// The debug racing lines: each point's alpha by its distance from the
// camera, and the strips drawn for the first lap's lines only.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "race/line_store.h"
#include "render/scene.h"
#include "render_fixture.h"

namespace {

TEST(SceneLines, AlphaFadesWithTheSquaredDistance) {
  const float camera[3] = {10, 5, -3};
  struct {
    float dx, dy, dz, alpha;
  } cases[] = {
      {0, 0, 0, 1.0f},      {10, 0, 0, 0.9f},   {0, 20, 0, 0.6f},  {0, 0, -30, 0.1f},
      {30, 0, 10, 0.0625f},  // 1 - 1.0: below the floor
      {1000, 0, 0, 0.0625f}, {NAN, 0, 0, 0.0625f},
  };
  for (const auto &c : cases) {
    const float p[3] = {camera[0] + c.dx, camera[1] + c.dy, camera[2] + c.dz};
    EXPECT_NEAR(scene_lines_alpha(p, camera), c.alpha, 1e-5f) << c.dx << " " << c.dy << " " << c.dz;
  }
}

// One line slot with samples along the given points.
void fill(lines_slot *slot, std::vector<lines_sample> samples) {
  lines_clear_slot(slot);
  slot->samples = static_cast<lines_sample *>(malloc(samples.size() * sizeof(lines_sample)));  // freed by the tables
  for (size_t i = 0; i < samples.size(); ++i) slot->samples[i] = samples[i];
  slot->count = static_cast<int32_t>(samples.size());
}

class SceneLinesGl : public RenderGl {};

TEST_F(SceneLinesGl, FirstLapLinesDrawnWhiteAndFadingNormalLapLinesNot) {
  lines_tables_make(1, 1);
  // Near the camera: full white across the middle row.
  fill(&lines_section(0)[0], {{-0.9f, 1 / 64.0f, 0, 10, 0}, {0.9f, 1 / 64.0f, 0, 10, 0}});
  // 40 ft away (in depth): at the faintest, 1/16 of white.
  fill(&lines_section(0)[44], {{-0.9f, 0.5f + 1 / 64.0f, -40, 10, 0}, {0.9f, 0.5f + 1 / 64.0f, -40, 10, 0}});
  // A normal-lap line is not drawn.
  fill(&lines_section(1)[0], {{0.5f + 1 / 64.0f, -0.9f, 0, 10, 0}, {0.5f + 1 / 64.0f, 0.9f, 0, 10, 0}});

  velk_frame *f = velk_frame_begin(window);
  ASSERT_NE(f, nullptr);
  glViewport(0, 0, 64, 64);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-1, 1, -1, 1, -100, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  const float camera[3] = {0, 0, 0};
  scene_lines_draw(camera);
  std::vector<uint8_t> rgb(64 * 64 * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, 64, 64, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  GLboolean depth_writes = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_writes);
  const GLboolean blending = glIsEnabled(GL_BLEND);
  velk_frame_end(window);
  lines_tables_free();

  auto red = [&](int x, int y) { return (int)rgb[((size_t)y * 64 + x) * 3]; };
  EXPECT_GE(red(20, 32), 250);            // the near line
  EXPECT_NEAR(red(20, 48), 16, 3);        // the far one, at 0.0625
  EXPECT_EQ(red(48, 10), 0);              // the normal-lap line left out
  EXPECT_EQ(red(20, 40), 0);              // nothing between
  EXPECT_EQ(depth_writes, GL_TRUE);
  EXPECT_EQ(blending, GL_FALSE);
}

}  // namespace
