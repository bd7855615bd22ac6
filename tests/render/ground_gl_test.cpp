// GPU compositing of the terrain's textures under the virtual display:
// the framebuffer-object composite read back against the software one, an
// incomplete framebuffer that must not mark a tile built, and the copy
// method on a drawable smaller than its textures.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "core/growable_array.h"
#include "core/message_log.h"
#include "platform/velk_window.h"
#include "render/gl_caps.h"
#include "render/ground_composite.h"
#include "render/ground_draw.h"
#include "render/ground_textures.h"
#include "render/gl_fixture.h"
#include "render/render_install.h"
#include "render/render_span.h"
#include "render/world_gl.h"
#include "world/ground_lod.h"
#include "world/ground_shade.h"
#include "world/terrain.h"
#include "world/terrain_shading.h"
#include "world/terrain_surface.h"
#include "world/world_services.h"

namespace {

std::vector<uint8_t> solid(int32_t w, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  std::vector<uint8_t> texels;
  for (int32_t s = w;; s /= 2) {
    for (int32_t k = 0; k < s * s; ++k) texels.insert(texels.end(), {r, g, b, a});
    if (s == 1) break;
  }
  return texels;
}

// N = 7 (two by two tiles), one-foot cells, a chequer of three ground types,
// smoothly varying shading (the GPU samples it at pixel centres, the software
// at pixel corners: on smooth shading that is a unit or two), one decal; the images in memory for the software
// composite and as GL textures for the GPU one.
class GroundTextures : public ::testing::Test {
 protected:
  velk_window *window = nullptr;
  terrain_state *t = &world_terrain;
  std::vector<uint8_t> tiles, shading, images[3], decal_image;
  void open(int32_t width, int32_t texture_size, int32_t method) {
    window = velk_gl_window_open("Kestrova test", width, width, 24, 0, 16, 0, 0);
    ASSERT_NE(window, nullptr);
    world_services_reset();
    gl_fixture::renderer_start();
    ASSERT_TRUE(world_settings.framebuffer_objects) << "the test display offers framebuffer objects";
    terrain_ground_mipmaps = 0;
    memset(static_cast<void *>(t), 0, sizeof *t);
    terrain_reset(t);
    t->grid_exponent = 7;
    t->grid_size = 257;
    t->cell_spacing = 1.0f;
    t->field_size = 256.0f;
    t->texture_size = texture_size;
    t->texture_method = method;
    tiles.resize(128 * 128);
    for (int32_t z = 0; z < 128; ++z)
      for (int32_t x = 0; x < 128; ++x) tiles[z * 128 + x] = static_cast<uint8_t>((x / 4 + z / 4) % 3);
    shading.resize(257 * 257 * 3);
    for (int32_t z = 0; z < 257; ++z)
      for (int32_t x = 0; x < 257; ++x)
        for (int c = 0; c < 3; ++c)
          shading[(z * 257 + x) * 3 + c] = static_cast<uint8_t>(110 + 10 * c + 50 * sin(x / 9.0) * cos(z / 13.0));
    t->tile_map = tiles.data();
    t->shading = shading.data();
    const uint8_t colours[3][3] = {{200, 40, 40}, {40, 160, 40}, {60, 60, 220}};
    for (int k = 0; k < 3; ++k) {
      images[k] = solid(8, colours[k][0], colours[k][1], colours[k][2], 255);
      t->ground_images[k] = images[k].data();
      t->ground_image_widths[k] = t->ground_image_heights[k] = 8;
      t->ground_textures[k] = static_cast<int32_t>(world_services.texture_create(images[k].data(), 8, 8, 4));
    }
    t->ground_type_count = 3;
    decal_image = solid(8, 250, 250, 0, 255);
    growable_array_create(&t->decals, sizeof(terrain_decal), 1);
    terrain_decal d = {};
    d.image = decal_image.data();
    d.image_width = d.image_height = 8;
    d.texture = static_cast<int32_t>(world_services.texture_create(decal_image.data(), 8, 8, 4));
    d.x = 40.0f;
    d.z = 70.0f;
    d.size = 30.0f;
    d.aspect = 1.5f;
    d.angle = 0.5f;
    d.sine = sinf(d.angle);
    d.cosine = cosf(d.angle);
    growable_array_append(&t->decals, &d);
    decal_grid_rebuild(t);
    if (method == 3) world_services.gen_framebuffers(1, &t->framebuffer);
    ASSERT_TRUE(terrain_surface_setup_renderer(t));
  }
  void TearDown() override {
    terrain_decal *d = growable_array_items<terrain_decal>(&t->decals);
    if (d) world_services.texture_delete(static_cast<uint32_t>(d->texture));
    for (int k = 0; k < 3; ++k) world_services.texture_delete(static_cast<uint32_t>(t->ground_textures[k]));
    terrain_surface_free(t);
    free(t->low_detail_textures);
    free(t->low_detail_dirty);
    free(t->tile_textures);
    free(t->tile_stamps);
    memset(static_cast<void *>(t), 0, sizeof *t);
    render_reset();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    if (window) velk_gl_window_close(window);
  }
  // The texture's level 0 as RGB.
  std::vector<uint8_t> read_rgb(int32_t id) {
    std::vector<uint8_t> out(static_cast<size_t>(t->texture_size) * t->texture_size * 3);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(id));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, out.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return out;
  }
  // The software composite of the same region.
  std::vector<uint8_t> software(int32_t x, int32_t z, int32_t size) {
    mmx_available = 0;
    EXPECT_TRUE(ground_composite_soft_buffer(t, x, z, size, 0));
    return std::vector<uint8_t>(t->composite_buffer,
                                t->composite_buffer + static_cast<size_t>(t->texture_size) * t->texture_size * 3);
  }
  // Share of the channels within tolerance.
  static double share_within(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, int tolerance) {
    size_t close = 0;
    for (size_t k = 0; k < a.size(); ++k) close += std::abs(a[k] - b[k]) <= tolerance;
    return static_cast<double>(close) / static_cast<double>(a.size());
  }
};

}  // namespace

TEST_F(GroundTextures, FramebufferCompositeMatchesTheSoftwareOne) {
  open(64, 128, 3);
  struct region {
    int32_t x, z, size;
  } regions[] = {{0, 0, 64}, {16, 32, 4}, {64, 64, 64}};
  for (const region &r : regions) {
    const int32_t id = t->tile_textures[0];
    const int32_t ids[3] = {id, 0, 0};
    ASSERT_TRUE(ground_composite_texture(t, ids, r.x, r.z, r.size));
    const std::vector<uint8_t> gpu = read_rgb(id), soft = software(r.x, r.z, r.size);
    // Edges of cells and of the decal land a pixel apart at most; the
    // shading is filtered with 8 bits either way.
    EXPECT_GE(share_within(gpu, soft, 8), 0.97) << r.x << "," << r.z << " size " << r.size;
    EXPECT_GE(share_within(gpu, soft, 40), 0.995) << r.x << "," << r.z << " size " << r.size;
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GroundTextures, UpkeepBuildsTilesThenOneWindowCellAFrame) {
  open(64, 64, 3);
  const float viewer[3] = {100.0f, 10.0f, 100.0f};
  memcpy(t->viewer_state, viewer, sizeof viewer);
  ground_update_textures(t);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(t->tile_stamps[k], 0) << k;
  int ready = 0;
  for (auto &level : t->window_ready)
    for (auto &row : level)
      for (int32_t r : row) ready += r;
  EXPECT_EQ(ready, 1);
  EXPECT_EQ(t->window_ready[5][0][0], 1) << "the coarsest level first";
  for (int frame = 0; frame < 95; ++frame) ground_update_textures(t);
  ready = 0;
  for (auto &level : t->window_ready)
    for (auto &row : level)
      for (int32_t r : row) ready += r;
  EXPECT_EQ(ready, 96);
  // The finest window's cell over node (50, 50) holds its software composite.
  int32_t row = 0, column = 0;
  ASSERT_TRUE(ground_window_cell(t, 0, 50, 50, &row, &column));
  const std::vector<uint8_t> gpu = read_rgb(t->window_textures[0][row][column]);
  EXPECT_GE(share_within(gpu, software(50, 50, 1), 8), 0.97);
  // Two feet on in x move the windows of levels 0 and 1 by one cell: the
  // entering column is not built, the rest kept (the upkeep then builds one
  // cell of level 1, the coarser first).
  const int32_t kept = t->window_textures[0][0][1];
  t->viewer_state[0] += 2.0f;
  ground_update_textures(t);
  EXPECT_EQ(t->window_textures[0][0][0], kept) << "texture objects scroll with the window";
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t c = 0; c < 4; ++c) EXPECT_EQ(t->window_ready[0][r][c], c < 3 ? 1 : 0) << r << "," << c;
  for (int32_t tl = 2; tl < 6; ++tl)
    for (int32_t r = 0; r < 4; ++r)
      for (int32_t c = 0; c < 4; ++c) EXPECT_EQ(t->window_ready[tl][r][c], 1);
  // A texture level whose cell is not built falls back to the next coarser.
  EXPECT_EQ(ground_texture_level(t, 7, 51 + 2, 50), 1);
  EXPECT_EQ(ground_texture_level(t, 7, 50, 50), 0);
}

TEST_F(GroundTextures, IncompleteFramebufferLeavesTheTileUnbuilt) {
  open(64, 64, 3);
  // A texture object with no image: the attachment is incomplete.
  GLuint empty = 0;
  glGenTextures(1, &empty);
  glBindTexture(GL_TEXTURE_2D, empty);
  glBindTexture(GL_TEXTURE_2D, 0);
  const int32_t kept = t->tile_textures[0];
  t->tile_textures[0] = static_cast<int32_t>(empty);
  const int32_t mark = message_log.next;
  ground_update_textures(t);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(t->tile_stamps[0], -1) << "not built";
  EXPECT_EQ(t->tile_stamps[1], -1) << "the rest wait for the next frame";
  EXPECT_EQ(std::string(message_log.lines[mark]).rfind("Framebuffer error 8cd", 0), 0u) << message_log.lines[mark];
  GLint bound = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
  EXPECT_EQ(bound, 0);
  // Retried, and built once the texture can be attached.
  t->tile_textures[0] = kept;
  ground_update_textures(t);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(t->tile_stamps[k], 0) << k;
  glDeleteTextures(1, &empty);
}

TEST_F(GroundTextures, CopyMethodOnASmallDrawableUsesTheFramebufferObject) {
  open(64, 128, 2);  // a 64-pixel window: the copy would read outside it
  world_services.gen_framebuffers(1, &t->framebuffer);
  const int32_t ids[3] = {t->tile_textures[0], 0, 0};
  ASSERT_TRUE(ground_composite_texture(t, ids, 0, 0, 64));
  EXPECT_GE(share_within(read_rgb(ids[0]), software(0, 0, 64), 8), 0.97);
  // Without a framebuffer object nothing is composited and nothing read.
  world_services.delete_framebuffers(1, &t->framebuffer);
  t->framebuffer = 0;
  EXPECT_FALSE(ground_composite_texture(t, ids, 0, 0, 64));
  ground_textures_settings.drawable_width = ground_textures_settings.drawable_height = 1024;
  EXPECT_TRUE(ground_composite_texture(t, ids, 0, 0, 64)) << "a drawable large enough is copied from";
}

TEST_F(GroundTextures, DrawnFromAboveTheGroundShowsWhereTheTileMapPutsIt) {
  open(64, 64, 3);
  // Quadrants of 64 x 64 nodes: types 0, 1 / 2, 0; shade 128 (colours as they are).
  for (int32_t z = 0; z < 128; ++z)
    for (int32_t x = 0; x < 128; ++x) tiles[z * 128 + x] = static_cast<uint8_t>(x < 64 ? (z < 64 ? 0 : 2) : z < 64);
  std::fill(shading.begin(), shading.end(), 128);
  ground_mark_dirty(t, 0, 0, 256, 256);  // the shade pieces, uploaded below
  EXPECT_EQ(ground_upload_pending(t, 0), 1);
  t->decals.count = 0;
  decal_grid_rebuild(t);
  t->heights = static_cast<float *>(calloc(257 * 257, sizeof(float)));
  const int64_t nodes = (ground_lod_node_count(7) + 7) / 8;
  t->node_split_bits = static_cast<uint8_t *>(calloc(static_cast<size_t>(nodes), 1));
  t->node_errors_a = static_cast<float *>(calloc(static_cast<size_t>(ground_lod_node_count(7)), sizeof(float)));
  t->node_errors_b = static_cast<float *>(calloc(static_cast<size_t>(ground_lod_node_count(7)), sizeof(float)));
  t->detail = 1.0f;
  t->lod_pass_level = 7;
  t->edit_generation = 1;
  ground_lod_errors_step(t, 2147483647);
  // Straight down from 1000 feet over the middle, nothing culled.
  const float eye[3] = {128.0f, 1000.0f, 128.0f}, down[3] = {0.0f, -1.0f, 0.0f};
  std::vector<uint8_t> images[2];
  for (int32_t immediate = 0; immediate < 2; ++immediate) {
    ground_draw_settings.no_vertex_arrays = immediate;
    ground_set_viewer(t, eye, down);
    for (int frame = 0; frame < 100; ++frame) ground_update_textures(t);
    glViewport(0, 0, 64, 64);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 256, 0, 256, -2000, 2000);  // world x to screen x, world z to screen y
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(90, 1, 0, 0);  // looking down -y: z goes up the screen
    glScalef(1, 1, -1);
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    ground_draw(t);
    glDisable(GL_DEPTH_TEST);
    EXPECT_GT(t->ground_polygons, 0);
    images[immediate].resize(64 * 64 * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 64, 64, GL_RGB, GL_UNSIGNED_BYTE, images[immediate].data());
  }
  EXPECT_EQ(images[0], images[1]) << "vertex arrays and immediate mode draw alike";
  const int colours[3][3] = {{200, 40, 40}, {40, 160, 40}, {60, 60, 220}};
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      // Screen pixel (x, y) sees world (4x + 2, 4y + 2); skip the quadrant borders.
      if (x == 31 || x == 32 || y == 31 || y == 32) continue;
      const int type = tiles[(y / 32 * 64) * 128 + x / 32 * 64];
      const uint8_t *p = &images[0][(y * 64 + x) * 3];
      for (int c = 0; c < 3; ++c) ASSERT_NEAR(p[c], colours[type][c], 6) << x << "," << y;
    }
  free(t->heights);
  free(t->node_split_bits);
  free(t->node_errors_a);
  free(t->node_errors_b);
  t->heights = nullptr;
  t->node_split_bits = nullptr;
  t->node_errors_a = t->node_errors_b = nullptr;
}
