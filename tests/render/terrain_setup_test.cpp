// The terrain's GL set-up through the renderer (run under a virtual
// display): the texture method choice with the framebuffer-object extension
// or without it, the placeholder textures read back from GL, their deletion
// and the fog state of a track's lighting.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstring>
#include <vector>

#include "core/message_log.h"
#include "platform/velk_window.h"
#include "render/gl_fixture.h"
#include "render/render_install.h"
#include "render/texture.h"
#include "render/world_gl.h"
#include "support/kv_test.h"
#include "world/image.h"
#include "world/terrain.h"
#include "world/terrain_shading.h"
#include "world/terrain_surface.h"
#include "world/track.h"
#include "world/world_services.h"

namespace {

// Each test gets a new GL window and a cleared terrain, runs one part of the terrain's set-up,
// then asks GL itself what came of it: texels, filters, texture names and fog state. The terrain,
// the ground texture settings and the window are globals shared by the tests, so SetUp puts them
// back to known values before each one. Tests change settings after SetUp and before the set-up
// call that reads them.
velk_window *window;

class TerrainGl : public ::testing::Test {
 protected:
  void SetUp() override {
    window = velk_gl_window_open("Kestrova test", 64, 64, 24, 0, 16, 0, 0);
    ASSERT_NE(window, nullptr);
    world_services_reset();
    gl_fixture::renderer_start();
    ASSERT_TRUE(world_settings.framebuffer_objects) << "the test display offers framebuffer objects";
    terrain_ground_texture_texels = 128;
    terrain_ground_mipmaps = 1;
    terrain = &world_terrain;
    // The terrain is a global, so this also drops pointers an earlier test left in it, such as
    // those to its local shading vectors. Nothing is freed here.
    memset(static_cast<void *>(terrain), 0, sizeof *terrain);
    terrain_reset(terrain);
  }
  void TearDown() override {
    render_reset();
    // TearDown runs even when SetUp stopped at a failed open, so the window may be null.
    if (window) velk_gl_window_close(window);
  }

  // Level 0 of a texture as RGB bytes.
  std::vector<uint8_t> read_back(int32_t id, int32_t level = 0) {
    // The size comes from GL, so the length of the result shows the size of the level; a level
    // that was never defined gives width 0 and an empty vector.
    GLint width = 0, height = 0;
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(id));
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
    std::vector<uint8_t> texels(static_cast<size_t>(width) * height * 3);
    // With the default alignment of 4, a level 2 texels wide would be written as 8-byte rows, not
    // 6, and overrun the vector.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texels;
  }
  GLint min_filter(int32_t id) {
    GLint value = 0;
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(id));
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
    glBindTexture(GL_TEXTURE_2D, 0);
    return value;
  }

  terrain_state *terrain;
};

void expect_chequer(const std::vector<uint8_t> &texels, int32_t size, int32_t square, int32_t brightness) {
  // Returning here keeps the loops from reading past a texture of the wrong size; the calling test
  // still goes on.
  ASSERT_EQ(texels.size(), static_cast<size_t>(size) * size * 3);
  int wrong = 0;
  for (int32_t y = 0; y < size; ++y)
    for (int32_t x = 0; x < size; ++x) {
      // The square at the origin is black. With squares of 16 and brightness 170, texel (20, 5)
      // gives 1 ^ 0, so 170, and (20, 20) gives 1 ^ 1, so 0.
      int expected = ((x / square) ^ (y / square)) & 1 ? 255 * brightness / 255 : 0;
      for (int c = 0; c < 3; ++c) wrong += texels[(static_cast<size_t>(y) * size + x) * 3 + c] != expected;
    }
  EXPECT_EQ(wrong, 0) << "square " << square << " brightness " << brightness;
}

}  // namespace

TEST_F(TerrainGl, FramebufferObjectsAndPlaceholders) {
  terrain_ground_texture_texels = 512;
  // Taken before the call, so that it indexes the first message the choice logs.
  int32_t mark = message_log.next;
  ASSERT_EQ(terrain_surface_choose_method(terrain, 3), 1);
  EXPECT_EQ(terrain->texture_method, 3);
  EXPECT_EQ(terrain->texture_size, 512);
  EXPECT_NE(terrain->framebuffer, 0u);
  EXPECT_STREQ(message_log.lines[mark], "Terrain texture rendering with framebuffer objects");

  int32_t id = terrain_placeholder_texture(terrain, 16, 170);
  ASSERT_NE(id, 0);
  expect_chequer(read_back(id), 512, 16, 170);
  EXPECT_EQ(min_filter(id), GL_LINEAR_MIPMAP_NEAREST);
  EXPECT_EQ(read_back(id, 1).size(), 256u * 256 * 3);  // the chain is there
  texture_delete(static_cast<uint32_t>(id));
  terrain_surface_free(terrain);
  EXPECT_EQ(terrain->framebuffer, 0u);
  // GL holds an error until it is asked for, so this one check covers the calls before it too.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TerrainGl, MissingFramebufferObjectsFallBackToTexSubImage) {
  // Cleared after the renderer has started, this makes the same request for method 3 end in method
  // 1, with 256 texels instead of the 512 asked for.
  world_settings.framebuffer_objects = 0;
  terrain_ground_texture_texels = 512;
  int32_t mark = message_log.next;
  ASSERT_EQ(terrain_surface_choose_method(terrain, 3), 1);
  EXPECT_EQ(terrain->texture_method, 1);
  EXPECT_EQ(terrain->texture_size, 256);
  EXPECT_EQ(terrain->framebuffer, 0u);
  EXPECT_STREQ(message_log.lines[mark], "Terrain texture rendering with TexSubImage");
  int32_t id = terrain_placeholder_texture(terrain, 64, 255);
  ASSERT_NE(id, 0);
  expect_chequer(read_back(id), 256, 64, 255);
  EXPECT_EQ(min_filter(id), GL_LINEAR_MIPMAP_NEAREST);
  texture_delete(static_cast<uint32_t>(id));
}

// Method 2 has a mipmap filter only when both the setting and the extension flag are on, and then
// GL generates the chain; method 1 follows the setting alone and leaves generation off.
TEST_F(TerrainGl, MipmapSettingTable) {
  struct {
    int32_t method;
    int mipmaps, sgis;
    GLint filter;
    GLint generate;
  } cases[] = {
      {2, 1, 1, GL_LINEAR_MIPMAP_NEAREST, GL_TRUE}, {2, 1, 0, GL_NEAREST, GL_FALSE}, {2, 0, 1, GL_NEAREST, GL_FALSE},
      {1, 1, 0, GL_LINEAR_MIPMAP_NEAREST, GL_FALSE}, {1, 0, 0, GL_NEAREST, GL_FALSE},
  };
  for (auto &c : cases) {
    // Set directly rather than through terrain_surface_choose_method, so each row fixes its own
    // method and size.
    terrain->texture_method = c.method;
    terrain->texture_size = 64;
    terrain_ground_mipmaps = c.mipmaps;
    world_settings.generate_mipmap = c.sgis;
    int32_t id = terrain_placeholder_texture(terrain, 8, 85);
    ASSERT_NE(id, 0);
    expect_chequer(read_back(id), 64, 8, 85);
    EXPECT_EQ(min_filter(id), c.filter) << c.method << c.mipmaps << c.sgis;
    GLint generate = GL_FALSE;
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(id));
    glGetTexParameteriv(GL_TEXTURE_2D, 0x8191 /* GL_GENERATE_MIPMAP_SGIS */, &generate);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(generate, c.generate) << c.method << c.mipmaps << c.sgis;
    texture_delete(static_cast<uint32_t>(id));
  }
}

TEST_F(TerrainGl, RendererSetUpMakesWindowTileAndLowDetailTextures) {
  terrain->grid_exponent = 7;
  // 257 points span 256 cells, and 256 x 2 gives the field size of 512.
  terrain->grid_size = 257;
  terrain->cell_spacing = 2;
  terrain->field_size = 512;
  std::vector<uint8_t> shading(257 * 257 * 3, 100), shadows(257 * 257, 0);
  // The terrain only borrows these arrays; the vectors must outlive the set-up that reads them.
  terrain->shading = shading.data();
  terrain->shadows = shadows.data();
  terrain_ground_texture_texels = 128;
  ASSERT_EQ(terrain_surface_choose_method(terrain, 3), 1);
  ASSERT_EQ(terrain_surface_setup_renderer(terrain), 1);
  for (int32_t level = 0; level < TERRAIN_LOD_LEVELS; ++level) {
    const int32_t id = terrain->window_textures[level][1][2];
    ASSERT_NE(id, 0);
    // Squares halve and brightness drops with each level: 64 and 255 at level 0, 32 and 212 (1275
    // / 6, cut) at level 1, 16 and 170 at level 2.
    expect_chequer(read_back(id), 128, 64 >> level, (1530 - 255 * level) / 6);
    EXPECT_EQ(terrain->window_normal_textures[level][1][2], 0);
  }
  ASSERT_NE(terrain->tile_textures, nullptr);
  for (int k = 0; k < 4; ++k) {
    ASSERT_NE(terrain->tile_textures[k], 0);
    // Brightness 0 makes both colours black, so the square size has no effect here.
    expect_chequer(read_back(terrain->tile_textures[k]), 128, 16, 0);
  }
  ASSERT_EQ(terrain->low_detail_count, 1);
  std::vector<uint8_t> low = read_back(terrain->low_detail_textures[0]);
  EXPECT_EQ(low.size(), 512u * 512 * 3);
  EXPECT_EQ(low[0], 100);

  // The names are copied first because freeing zeroes the terrain's entries, and glIsTexture needs
  // the old names.
  std::vector<int32_t> ids = {terrain->window_textures[0][0][0], terrain->tile_textures[3],
                              terrain->low_detail_textures[0]};
  terrain_surface_free(terrain);
  for (int32_t id : ids) EXPECT_FALSE(glIsTexture(static_cast<GLuint>(id))) << id;
  EXPECT_EQ(terrain->window_textures[0][0][0], 0);
  // Released by hand, since the next SetUp clears the terrain without freeing what it points to.
  free(terrain->low_detail_textures);
  free(terrain->low_detail_dirty);
  free(terrain->tile_textures);
  free(terrain->tile_stamps);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TerrainGl, LightingSetsTheFogState) {
  kv_test_write_file(kv_test_home() + "/fogtrack/lighting", "fog [ 0.25 0.5 0.75 ] 0.004\n");
  track_lighting_read("@fogtrack/lighting");
  GLint mode = 0;
  GLfloat density = 0, colour[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_FOG_MODE, &mode);
  glGetFloatv(GL_FOG_DENSITY, &density);
  glGetFloatv(GL_FOG_COLOR, colour);
  EXPECT_EQ(mode, GL_EXP);
  EXPECT_FLOAT_EQ(density, 0.004f);
  EXPECT_FLOAT_EQ(colour[0], 0.25f);
  EXPECT_FLOAT_EQ(colour[2], 0.75f);
  // The file gives three colour numbers and then the density; the fourth component still has to
  // come out as 1.
  EXPECT_FLOAT_EQ(colour[3], 1);
  growable_array_free(&track.flares);
}
