// Software compositing of a terrain texture, in memory: ground cells where
// the tile map puts them, a ground type without an image skipped, the
// shading's doubling and clamping, decals over the ground (opaque, clear,
// clipped, outside), the quadrilateral scan conversion and the mip levels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/growable_array.h"
#include "render/ground_composite.h"
#include "render/render_span.h"
#include "world/terrain.h"
#include "world/terrain_shading.h"

namespace {

// One colour, w x h, with its mip chain down to 1 x 1.
std::vector<uint8_t> solid(int32_t w, int32_t h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  std::vector<uint8_t> texels;
  for (;;) {
    for (int32_t k = 0; k < w * h; ++k) texels.insert(texels.end(), {r, g, b, a});
    if (w == 1 && h == 1) break;
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  return texels;
}

// A 257 x 257 grid (N = 7), one foot cells, textures of 16 texels, shade 128.
struct small_terrain {
  terrain_state *t = &world_terrain;
  std::vector<uint8_t> tiles, shading;
  std::vector<uint8_t> images[3];
  small_terrain() {
    memset(static_cast<void *>(t), 0, sizeof *t);
    terrain_reset(t);
    t->grid_exponent = 7;
    t->grid_size = 257;
    t->cell_spacing = 1.0f;
    t->field_size = 256.0f;
    t->texture_size = 16;
    t->texture_method = 1;
    tiles.assign(128 * 128, 0);
    shading.assign(257 * 257 * 3, 128);
    t->tile_map = tiles.data();
    t->shading = shading.data();
    images[0] = solid(8, 8, 200, 0, 0, 255);
    images[1] = solid(4, 4, 0, 100, 0, 255);
    for (int k = 0; k < 2; ++k) {
      t->ground_images[k] = images[k].data();
      t->ground_image_widths[k] = t->ground_image_heights[k] = k ? 4 : 8;
    }
    t->ground_type_count = 3;  // type 2 has no image
  }
  ~small_terrain() {
    terrain_decals_free(t);
    memset(static_cast<void *>(t), 0, sizeof *t);
  }
  const uint8_t *pixel(int32_t x, int32_t y) const { return t->composite_buffer + (y * t->texture_size + x) * 3; }
  void add_decal(const std::vector<uint8_t> &image, int32_t w, float x, float z, float size, float angle) {
    if (!t->decals.data) growable_array_create(&t->decals, sizeof(terrain_decal), 4);
    terrain_decal d = {};
    d.image = const_cast<uint8_t *>(image.data());
    d.image_width = d.image_height = w;
    d.x = x;
    d.z = z;
    d.size = size;
    d.aspect = 1.0f;
    d.angle = angle;
    d.sine = sinf(angle);
    d.cosine = cosf(angle);
    growable_array_append(&t->decals, &d);
    decal_grid_rebuild(t);
  }
};

std::vector<int> rgb(const uint8_t *p) { return {p[0], p[1], p[2]}; }

}  // namespace

TEST(GroundCompositeSoft, CellsGoWhereTheTileMapPutsThem) {
  small_terrain s;
  // Region of 2 x 2 nodes from node (4, 6): red, green / no image, red.
  s.tiles[6 * 128 + 5] = 1;
  s.tiles[7 * 128 + 4] = 2;
  for (int32_t mmx : {0, 1}) {
    mmx_available = mmx;
    s.t->decals_drawn = 0;
    ASSERT_TRUE(ground_composite_soft_buffer(s.t, 4, 6, 2, 0));
    EXPECT_EQ(s.t->decals_drawn, 4);
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 16; ++x) {
        const int type = s.tiles[(6 + y / 8) * 128 + 4 + x / 8];
        const std::vector<int> want = type == 0 ? std::vector<int>{200, 0, 0}
                                      : type == 1 ? std::vector<int>{0, 100, 0}
                                                  : std::vector<int>{0, 0, 0};
        for (int c = 0; c < 3; ++c) ASSERT_NEAR(rgb(s.pixel(x, y))[c], want[c], 1) << x << "," << y << " mmx " << mmx;
      }
  }
}

TEST(GroundCompositeSoft, ShadingDoublesAndClamps) {
  small_terrain s;
  // Shade 255 on grid points 0..8 (the region's left half is lit double),
  // shade 64 from point 9 on the right.
  for (int32_t z = 0; z < 257; ++z)
    for (int32_t x = 0; x < 257; ++x)
      for (int c = 0; c < 3; ++c) s.shading[(z * 257 + x) * 3 + c] = x <= 8 ? 255 : 64;
  mmx_available = 0;
  ASSERT_TRUE(ground_composite_soft_buffer(s.t, 0, 0, 8, 0));  // 16 cells over 16 pixels: 1 pixel a grid point
  EXPECT_EQ(rgb(s.pixel(2, 5)), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(rgb(s.pixel(14, 5)), (std::vector<int>{100, 0, 0}));
}

TEST(GroundCompositeSoft, DecalsOverTheGround) {
  small_terrain s;
  s.t->shading = nullptr;  // the ground and decal colours unshaded
  std::vector<uint8_t> opaque = solid(4, 4, 0, 0, 250, 255), clear = solid(4, 4, 255, 255, 255, 0);
  // Region: nodes 0..7 (16 x 16 feet) on 16 pixels. An opaque decal of 4 feet
  // at (8, 8); a clear one beside it; one crossing the region's left edge;
  // one far outside.
  s.add_decal(opaque, 4, 8.0f, 8.0f, 4.0f, 0.0f);
  s.add_decal(clear, 4, 3.0f, 3.0f, 4.0f, 0.0f);
  s.add_decal(opaque, 4, 0.0f, 13.0f, 4.0f, 0.0f);
  s.add_decal(opaque, 4, 200.0f, 200.0f, 4.0f, 0.0f);
  s.t->decals_drawn = 0;
  ASSERT_TRUE(ground_composite_soft_buffer(s.t, 0, 0, 8, 0));
  EXPECT_EQ(s.t->decals_drawn, 64 + 3);  // the far one is in another grid cell
  const std::vector<int> red = {200, 0, 0}, blue = {0, 0, 250};
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      const bool centre = x >= 6 && x < 10 && y >= 6 && y < 10, edge = x < 2 && y >= 11 && y < 15;
      ASSERT_EQ(rgb(s.pixel(x, y)), centre || edge ? blue : red) << x << "," << y;
    }
  // Turned by 45 degrees, the decal's corners reach along the axes: the
  // centre is covered, the square's old corners are not.
  s.t->decals.count = 0;
  s.add_decal(opaque, 4, 8.0f, 8.0f, 4.0f, static_cast<float>(M_PI / 4));
  ASSERT_TRUE(ground_composite_soft_buffer(s.t, 0, 0, 8, 0));
  EXPECT_EQ(rgb(s.pixel(7, 7)), blue);
  EXPECT_EQ(rgb(s.pixel(9, 7)), blue);
  EXPECT_EQ(rgb(s.pixel(6, 8)), blue);
  EXPECT_EQ(rgb(s.pixel(6, 6)), red);
  EXPECT_EQ(rgb(s.pixel(9, 9)), red);
}

TEST(GroundCompositeSoft, QuadrilateralsFillThePixelCentresInside) {
  const std::vector<uint8_t> white = solid(1, 1, 255, 255, 255, 255);
  struct quad_case {
    float x0, y0, x1, y1;  // an axis-aligned square
    int first_x, last_x, first_y, last_y;  // filled pixels, or first > last
  } cases[] = {
      {2.0f, 2.0f, 6.0f, 6.0f, 2, 5, 2, 5},      // pixel centres 2.5 .. 5.5
      {2.6f, 2.4f, 5.4f, 6.6f, 3, 4, 2, 6},      // centres inside only
      {-3.0f, -3.0f, 3.0f, 3.0f, 0, 2, 0, 2},    // clipped at the low edges
      {6.0f, 5.0f, 12.0f, 20.0f, 6, 7, 5, 7},    // and at the high ones
      {20.0f, 2.0f, 30.0f, 6.0f, 1, 0, 1, 0},    // wholly outside
      {2.0f, 3.0f, 6.0f, 3.0f, 1, 0, 1, 0},      // no height
  };
  for (const quad_case &q : cases) {
    std::vector<uint8_t> pixels(8 * 8 * 3, 0);
    ground_raster_quad(pixels.data(), 8, white.data(), 1, 1, {q.x0, q.y0}, {q.x0, q.y1}, {q.x1, q.y1}, {q.x1, q.y0},
                       {q.x0, q.y0}, {0.25f, 0.0f}, {0.0f, 0.25f});
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const bool inside = x >= q.first_x && x <= q.last_x && y >= q.first_y && y <= q.last_y;
        ASSERT_EQ(pixels[(y * 8 + x) * 3], inside ? 255 : 0) << q.x0 << "," << q.y0 << " at " << x << "," << y;
      }
  }
  // A triangle: the left vertex repeats the bottom one.
  std::vector<uint8_t> pixels(8 * 8 * 3, 0);
  ground_raster_quad(pixels.data(), 8, white.data(), 1, 1, {0, 0}, {0, 8}, {0, 8}, {8, 8}, {0, 0}, {1, 0}, {0, 1});
  int filled = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) filled += pixels[(y * 8 + x) * 3] == 255;
  EXPECT_EQ(filled, 36);  // row y has y + 1 centres left of the diagonal
  // Non-finite corners draw nothing.
  std::vector<uint8_t> untouched(8 * 8 * 3, 0);
  ground_raster_quad(untouched.data(), 8, white.data(), 1, 1, {0, NAN}, {0, 8}, {8, 8}, {8, 0}, {0, 0}, {1, 0}, {0, 1});
  EXPECT_EQ(untouched, std::vector<uint8_t>(8 * 8 * 3, 0));
}

TEST(GroundCompositeSoft, MipLevelsAverageTheLevelAbove) {
  small_terrain s;
  s.tiles[1] = 1;  // node (1, 0) green beside red
  ASSERT_TRUE(ground_composite_soft_buffer(s.t, 0, 0, 2, 1));
  const uint8_t *level1 = s.t->composite_buffer + 16 * 16 * 3, *level4 = level1 + (64 + 16 + 4) * 3;
  EXPECT_EQ(rgb(level1), (std::vector<int>{200, 0, 0}));
  EXPECT_EQ(rgb(level1 + 7 * 3), (std::vector<int>{0, 100, 0}));
  // 1 x 1: the mean of three red nodes and one green.
  EXPECT_NEAR(level4[0], 150, 2);
  EXPECT_NEAR(level4[1], 25, 2);
}

TEST(GroundCompositeSoft, UnusableRegionsAreRefused) {
  small_terrain s;
  EXPECT_FALSE(ground_composite_soft_buffer(s.t, -1, 0, 2, 0));
  EXPECT_FALSE(ground_composite_soft_buffer(s.t, 127, 0, 2, 0));
  EXPECT_FALSE(ground_composite_soft_buffer(s.t, 0, 0, 0, 0));
  s.t->texture_size = 2048;  // more than the composite buffer holds
  EXPECT_FALSE(ground_composite_soft_buffer(s.t, 0, 0, 2, 0));
}
