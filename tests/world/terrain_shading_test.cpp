// Shading and shadows files, the texture method choice, per-pixel lighting
// data, low-detail textures and decals, all without GL (texture creation
// goes through a fake renderer table).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "track_fixture.h"
#include "world/terrain_shading.h"
#include "world/terrain_surface.h"
#include "world/world_services.h"

using namespace track_fixture;

namespace {

// What one texture creation call received, kept so that tests can check sizes and single texels.
struct created_texture {
  int32_t width, height;
  std::vector<uint8_t> texels;
};
std::vector<created_texture> created;

// Copies the pixels, so the record does not depend on how long the caller keeps its buffer. The
// returned id is the new length of the list: the first texture after a clear gets 1, and 0 stays
// free to mean no texture.
uint32_t fake_create_nomip(const uint8_t *pixels, int32_t width, int32_t height, int32_t channels) {
  created.push_back({width, height, std::vector<uint8_t>(pixels, pixels + width * height * channels)});
  return static_cast<uint32_t>(created.size());
}

// Builds a binary colour image: a text header, then the bytes as given. A valid image needs side *
// side * 3 bytes, 27 for side 3; the length is not checked here.
std::string ppm(int32_t side, const std::vector<uint8_t> &rgb) {
  std::string text = "P6\n" + std::to_string(side) + " " + std::to_string(side) + "\n255\n";
  text.append(reinterpret_cast<const char *>(rgb.data()), rgb.size());
  return text;
}

// The single-channel counterpart of ppm(), with one byte for each point, so side 3 needs 9 bytes.
std::string pgm(int32_t side, const std::vector<uint8_t> &grey) {
  std::string text = "P5\n" + std::to_string(side) + " " + std::to_string(side) + "\n255\n";
  text.append(reinterpret_cast<const char *>(grey.data()), grey.size());
  return text;
}

// A fresh record of grid exponent n (S = 2^(n+1) + 1) with flat heights.
terrain_state *fresh_terrain(int32_t n, float cell = 1) {
  terrain_state *t = &world_terrain;
  // Must come before the memset, which would wipe the pointers to whatever an earlier test left in
  // the shared record.
  terrain_surface_free(t);
  memset(static_cast<void *>(t), 0, sizeof *t);
  terrain_reset(t);
  t->grid_exponent = n;
  // The shift gives the number of cells on a side and the extra one makes it points: n = 0 gives
  // 3, n = 8 gives 513.
  t->grid_size = (2 << n) + 1;
  t->cell_spacing = cell;
  // Cells times spacing, not points times spacing: n = 7 with a cell of 2 gives 256 * 2 = 512.
  t->field_size = static_cast<float>(2 << n) * cell;
  // Static, so the pointer stored in the record stays valid after the return. The vector owns the
  // memory: tests may write heights through the record but must not pass the pointer to free(),
  // and the next call may move the storage.
  static std::vector<float> heights;
  heights.assign(static_cast<size_t>(t->grid_size) * t->grid_size, 0.0f);
  t->heights = heights.data();
  t->folder = "@testtrack";
  return t;
}

// Puts back the globals that these tests change, so no test depends on the one before it. Clearing
// the created list also restarts the fake texture ids at 1. Call it before fresh_terrain(), and
// set any test-specific switches after it.
void setup_terrain_test() {
  setup();
  created.clear();
  world_services.texture_create_nomip = fake_create_nomip;
  world_settings = world_settings_record{};
  terrain_ground_texture_texels = 128;
  terrain_shader_method_chosen = 0;
  track.lighting.dynamic_lighting = 0;
}

}  // namespace

// Shading from "shading.ppm" is held at half scale, rounded down, so 255 becomes 127 and 200
// becomes 100. Saving writes two files: "shading.ppm" with the values doubled and capped at 255,
// and "shadingx2.ppm" with the held values unchanged. The halving loses the lowest bit, which is
// why the 255 read at the start is saved as 254.
TEST(TerrainShading, HalvingAndDoublingTable) {
  setup_terrain_test();
  terrain_state *t = fresh_terrain(0);  // 3 x 3 points
  // 27 bytes are 3 x 3 points of three channels; index 3 is therefore the first channel of the
  // second point.
  std::vector<uint8_t> rgb(27, 0);
  const uint8_t first[3] = {255, 128, 0};
  memcpy(rgb.data(), first, 3);
  rgb[3] = 200;
  write_data_file("shading.ppm", ppm(3, rgb));
  ASSERT_EQ(terrain_surface_load_shading(t, "@testtrack"), 1);
  EXPECT_EQ(t->shading[0], 127);
  EXPECT_EQ(t->shading[1], 64);
  EXPECT_EQ(t->shading[2], 0);
  EXPECT_EQ(t->shading[3], 100);
  t->shading[3] = 200;  // held 200 saves as 255 at full scale
  ASSERT_EQ(terrain_surface_save_shading(t, "@testtrack"), 1);
  std::string full = saved_file("shading.ppm"), half = saved_file("shadingx2.ppm");
  const std::string header = "P6\n3 3\n255\n";
  ASSERT_EQ(full.size(), header.size() + 27);
  EXPECT_EQ(full.substr(0, header.size()), header);
  EXPECT_EQ(static_cast<uint8_t>(full[header.size() + 0]), 254);
  EXPECT_EQ(static_cast<uint8_t>(full[header.size() + 1]), 128);
  EXPECT_EQ(static_cast<uint8_t>(full[header.size() + 2]), 0);
  EXPECT_EQ(static_cast<uint8_t>(full[header.size() + 3]), 255);
  EXPECT_EQ(static_cast<uint8_t>(half[header.size() + 0]), 127);
  EXPECT_EQ(static_cast<uint8_t>(half[header.size() + 1]), 64);
  EXPECT_EQ(static_cast<uint8_t>(half[header.size() + 3]), 200);
  // Both arrays are released and cleared so that the values checked after the second load can only
  // come from the files.
  free(t->shading);
  free(t->shadows);
  t->shading = t->shadows = nullptr;

  // Both files present now (the saved ones): "shadingx2.ppm" wins and is kept as stored.
  ASSERT_EQ(terrain_surface_load_shading(t, "@testtrack"), 1);
  // Had the load taken "shading.ppm", the 255 stored there would have been halved to 127.
  EXPECT_EQ(t->shading[3], 200);
  free(t->shading);
  free(t->shadows);
  t->shading = t->shadows = nullptr;
}

// Each case must fail the load and end with its own message. The 2 x 2 image is well formed, with
// 12 bytes for 4 points, so only its size disagrees with the 3 x 3 grid.
TEST(TerrainShading, FailuresTable) {
  struct {
    const char *name;
    std::string shading;
    std::string message;
  } cases[] = {
      {"missing", "", "Can't open '@testtrack/shading.ppm'"},
      {"wrong size", ppm(2, std::vector<uint8_t>(12, 9)), "Bad shading dimensions (2x2)"},
      {"not an image", "hello", "Error reading shading"},
  };
  for (auto &c : cases) {
    setup_terrain_test();
    kv_test_write_file(kv_test_home() + "/testtrack/shading.ppm", c.shading);
    // Empty text stands for a missing file: it is written first and then removed, so the path is
    // certain to be vacant when the load runs.
    if (c.shading.empty()) remove((kv_test_home() + "/testtrack/shading.ppm").c_str());
    terrain_state *t = fresh_terrain(0);
    message_mark mark;
    EXPECT_EQ(terrain_surface_load_shading(t, "@testtrack"), 0) << c.name;
    // Only messages issued after the mark count, and the last of them is compared, so earlier ones
    // in the same load do not matter.
    auto messages = mark.since();
    ASSERT_FALSE(messages.empty()) << c.name;
    EXPECT_EQ(messages.back(), c.message) << c.name;
    // A failed load may or may not have left an array behind; free() accepts a null pointer, so
    // one cleanup serves every case.
    free(t->shading);
    t->shading = nullptr;
  }
}

// A shadow value in memory is 255 minus the file's value: 255 (lit) becomes 0, 100 becomes 155 and
// 1 becomes 254. Without a shadows file the load still succeeds and all nine points hold 0.
TEST(TerrainShading, ShadowsAreInverted) {
  setup_terrain_test();
  terrain_state *t = fresh_terrain(0);
  write_data_file("shading.ppm", ppm(3, std::vector<uint8_t>(27, 128)));
  ASSERT_EQ(terrain_surface_load_shading(t, "@testtrack"), 1);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(t->shadows[k], 0);  // no file: no shadows
  free(t->shading);
  free(t->shadows);

  std::vector<uint8_t> grey = {255, 0, 100, 255, 255, 255, 255, 255, 1};
  write_data_file("shadows.pgm", pgm(3, grey));
  ASSERT_EQ(terrain_surface_load_shading(t, "@testtrack"), 1);
  EXPECT_EQ(t->shadows[0], 0);
  EXPECT_EQ(t->shadows[1], 255);
  EXPECT_EQ(t->shadows[2], 155);
  EXPECT_EQ(t->shadows[8], 254);

  // Per-pixel data: the light factor is the file's value again; a flat
  // field's normal is straight up.
  t->per_pixel_lighting = 1;
  // Method and lighting flag are set by hand here rather than through
  // terrain_surface_choose_method().
  t->texture_method = 1;
  // Only the exponent is raised; grid_size stays 3, so the arrays still describe nine points. It
  // goes back to 0 below, before the record is loaded again.
  t->grid_exponent = 6;  // the setup needs at least one texture tile
  ASSERT_EQ(terrain_surface_setup_renderer(t), 1);
  // Three bytes are kept for each point: normal x, light factor, normal z. 128 is the middle of
  // the byte range and stands for a zero component, as on this flat field.
  EXPECT_EQ(t->pixel_light[0], 128);
  EXPECT_EQ(t->pixel_light[1], 255);
  EXPECT_EQ(t->pixel_light[2], 128);
  // The light factor of point 2 is at 2 * 3 + 1 = 7. Its held shadow of 155 is turned back into
  // 255 - 155 = 100, the byte in the file.
  EXPECT_EQ(t->pixel_light[3 * 2 + 1], 100);
  free(t->shading);
  free(t->shadows);
  free(t->pixel_light);
  free(t->tile_textures);
  free(t->tile_stamps);
  t->grid_exponent = 0;
  t->shading = t->shadows = t->pixel_light = nullptr;
  t->tile_textures = t->tile_stamps = nullptr;

  // A 2 x 2 shadows image does not fit the 3 x 3 grid. Unlike a missing shadows file, this fails
  // the load.
  write_data_file("shadows.pgm", pgm(2, std::vector<uint8_t>(4, 7)));
  message_mark mark;
  EXPECT_EQ(terrain_surface_load_shading(t, "@testtrack"), 0);
  EXPECT_TRUE(mark.since().empty());  // reported in the log only
  free(t->shading);
  free(t->shadows);
  t->shading = t->shadows = nullptr;
}

TEST(TerrainShading, GridNormalOfASlope) {
  setup_terrain_test();
  // Exponent 2 gives 9 x 9 points, 2 ft apart, so point (4, 4) is the centre and has neighbours on
  // all sides.
  terrain_state *t = fresh_terrain(2, 2);
  for (int j = 0; j < t->grid_size; ++j)
    for (int i = 0; i < t->grid_size; ++i) t->heights[j * t->grid_size + i] = i * 2 * 0.5f;  // rises 0.5 ft per ft in x
  float n[3];
  ground_grid_normal(t, 4, 4, n);
  // The height rises 1 ft for each 2 ft step, a slope of 0.5. The upward normal before scaling is
  // (-0.5, 1, 0), leaning away from the rise, and its length is sqrt(1 + 0.25).
  const float length = sqrtf(1 + 0.25f);
  EXPECT_NEAR(n[0], -0.5f / length, 1e-5f);
  EXPECT_NEAR(n[1], 1 / length, 1e-5f);
  EXPECT_NEAR(n[2], 0, 1e-6f);
  ground_grid_normal(t, 0, 0, n);  // at a corner the clamped neighbours still give an upward unit normal
  EXPECT_GT(n[1], 0);
  // The squared length is compared with 1, which is enough to show a unit vector without a square
  // root.
  EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1, 1e-5f);
}

TEST(TerrainShading, TextureMethodTable) {
  // Static because the lambda below must convert to a plain function pointer and so cannot
  // capture; it can still reach a static variable.
  static uint32_t next_framebuffer;
  // Method 3 is granted only if the setting allows framebuffer objects and the driver call returns
  // a non-zero id; otherwise the choice drops to method 1. Methods 1 and 2 cap the texture size at
  // 256, so 512 becomes 256 while 64 and 128 stay. Method 3 keeps the full 512.
  struct {
    int32_t requested;
    int fbo;
    uint32_t framebuffer;
    int32_t resolution;
    int32_t method, size;
    const char *message;
  } cases[] = {
      {3, 0, 0, 512, 1, 256, "Terrain texture rendering with TexSubImage"},
      {3, 1, 0, 512, 1, 256, "Terrain texture rendering with TexSubImage"},  // the extension gave no object
      {3, 1, 9, 512, 3, 512, "Terrain texture rendering with framebuffer objects"},
      {2, 1, 9, 512, 2, 256, "Terrain texture rendering with CopyTexSubImage"},
      {2, 0, 0, 64, 2, 64, "Terrain texture rendering with CopyTexSubImage"},
      {1, 1, 9, 128, 1, 128, "Terrain texture rendering with TexSubImage"},
  };
  for (auto &c : cases) {
    setup_terrain_test();
    terrain_state *t = fresh_terrain(0);
    terrain_ground_texture_texels = c.resolution;
    world_settings.framebuffer_objects = c.fbo;
    next_framebuffer = c.framebuffer;
    world_services.gen_framebuffers = [](int32_t, uint32_t *ids) { ids[0] = next_framebuffer; };
    message_mark mark;
    ASSERT_EQ(terrain_surface_choose_method(t, c.requested), 1);
    EXPECT_EQ(t->texture_method, c.method) << c.requested << " " << c.fbo;
    EXPECT_EQ(t->texture_size, c.size) << c.requested << " " << c.fbo;
    // The id is kept only when method 3 was chosen; the other methods leave the field at 0 even if
    // an id was on offer.
    EXPECT_EQ(t->framebuffer, c.method == 3 ? c.framebuffer : 0u);
    ASSERT_EQ(mark.since().size(), 1u);
    EXPECT_EQ(mark.since()[0], c.message);
    // The id is made up, so it is cleared before the next case, where fresh_terrain() begins by
    // freeing what the record holds.
    t->framebuffer = 0;
  }
}

// The first row meets every condition and turns the lighting on. Each later row changes exactly
// one value: the requested method drops to 1, shader programs are off, the shader method is not
// chosen, or dynamic lighting is off. A single missing condition must be enough to turn it off.
TEST(TerrainShading, PerPixelLightingNeedsShadersMethodAndDynamicLighting) {
  struct {
    int shaders, chosen, dynamic;
    int32_t requested;
    int on;
  } cases[] = {{1, 1, 1, 2, 1}, {1, 1, 1, 1, 0}, {0, 1, 1, 2, 0}, {1, 0, 1, 2, 0}, {1, 1, 0, 2, 0}};
  for (auto &c : cases) {
    setup_terrain_test();
    terrain_state *t = fresh_terrain(0);
    world_settings.shader_programs = c.shaders;
    terrain_shader_method_chosen = c.chosen;
    track.lighting.dynamic_lighting = c.dynamic;
    terrain_surface_choose_method(t, c.requested);
    EXPECT_EQ(t->per_pixel_lighting, c.on) << c.shaders << c.chosen << c.dynamic << c.requested;
  }
}

// Checks how a 513-point field is cut into low-detail textures. The first texture column covers
// grid columns -64 to 447 and the second starts at 320, so neighbours share 128 columns. The
// second is 256 wide and reaches column 575; columns past 512 repeat the last one.
TEST(TerrainShading, LowDetailTexturesOfA513Field) {
  setup_terrain_test();
  terrain_state *t = fresh_terrain(8);
  const int32_t s = t->grid_size;
  ASSERT_EQ(s, 513);
  // Allocated with malloc to match the free() at the end of the test.
  t->shading = static_cast<uint8_t *>(malloc(static_cast<size_t>(s) * s * 3));
  for (int32_t j = 0; j < s; ++j)
    for (int32_t i = 0; i < s; ++i) {
      uint8_t *p = t->shading + (static_cast<size_t>(j) * s + i) * 3;
      // The colour encodes the position, so a texel tells which grid point it was copied from.
      // Point (330, 36) gets 330 & 255 = 74 in the first channel, 36 in the second and 1 + 2 * 0 =
      // 1 in the third.
      p[0] = static_cast<uint8_t>(i & 255);
      p[1] = static_cast<uint8_t>(j & 255);
      p[2] = static_cast<uint8_t>((i >> 8) + 2 * (j >> 8));
    }
  t->shadows = static_cast<uint8_t *>(calloc(static_cast<size_t>(s) * s, 1));
  t->texture_method = 2;
  ASSERT_EQ(terrain_surface_setup_renderer(t), 1);
  EXPECT_EQ(t->low_detail_count, 2);
  EXPECT_FLOAT_EQ(t->low_detail_texel_scale, 1.0f / 256);
  // Two textures on a side, created row by row: index 1 is row 0, column 1 and index 3 is row 1,
  // column 1.
  ASSERT_EQ(created.size(), 4u);
  EXPECT_EQ(created[0].width, 512);
  EXPECT_EQ(created[0].height, 512);
  EXPECT_EQ(created[1].width, 256);   // row 0, column 1
  EXPECT_EQ(created[1].height, 512);
  EXPECT_EQ(created[3].width, 256);
  // Texel (0, 0) of the first texture is grid point (0, 0) (column -64 clamps);
  // texel (64, 70) is grid point (0, 6).
  EXPECT_EQ(created[0].texels[0], 0);
  // A texel's offset is (row * width + column) * 3 plus the channel. Taking 64 off both texel
  // coordinates gives the grid point.
  EXPECT_EQ(created[0].texels[(70 * 512 + 64) * 3 + 1], 6);
  EXPECT_EQ(created[0].texels[(70 * 512 + 64) * 3 + 0], 0);
  // Column 1 starts at grid column 320: texel (10, 100) is grid point (330, 36).
  const uint8_t *p = &created[1].texels[(100 * 256 + 10) * 3];
  // The width in this index is 256, not 512, because the textures of the last column are narrower.
  EXPECT_EQ(p[0], 330 & 255);
  EXPECT_EQ(p[1], 36);
  EXPECT_EQ(p[2], 1);
  // Past the field's edge the last column repeats.
  EXPECT_EQ(created[1].texels[(0 * 256 + 255) * 3 + 0], 512 & 255);
  // Ids follow creation order from 1, which holds because setup_terrain_test() emptied the created
  // list.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(t->low_detail_textures[k], k + 1);
  EXPECT_EQ(t->low_detail_dirty[0], 0);
  // Tiles: 2^(8-6) on a side, never built.
  for (int k = 0; k < 16; ++k) EXPECT_EQ(t->tile_stamps[k], -1);
  // Normal textures are tied to per-pixel lighting, which is off in this record.
  EXPECT_EQ(t->tile_normal_textures, nullptr);
  EXPECT_EQ(terrain_placeholder_texture(t, 16, 0), 0);  // headless: no texture
  terrain_surface_free(t);
  free(t->shading);
  free(t->shadows);
  free(t->low_detail_textures);
  free(t->low_detail_dirty);
  free(t->tile_textures);
  free(t->tile_stamps);
  // The record is global and the next fresh_terrain() calls terrain_surface_free() on it, so no
  // pointer to freed memory may stay behind.
  t->shading = t->shadows = t->low_detail_dirty = nullptr;
  t->low_detail_textures = t->tile_textures = t->tile_stamps = nullptr;
}

// A line holds x and z in brackets, then the angle in radians, the size, the aspect and the
// texture name. The size is the extent along z before turning, and size times aspect is the extent
// along x. Follows such lines into the decal list and the coarse grid, then back out to a file.
TEST(TerrainDecals, ReadTableAndRoundTrip) {
  setup_terrain_test();
  terrain_state *t = fresh_terrain(7, 2);  // 512 ft field, 64 ft grid cells
  t->texture_method = 2;
  // With per-pixel lighting on, each decal also asks for a normal and a specular map. Their names
  // come from putting "_tnorm" or "_tspec" before the extension.
  t->per_pixel_lighting = 1;
  write_data_file("decals",
                  "[ 100 40 ] 0 20 0.5 mud.png\n"
                  "[ 10 10 ] 1.5 8 1 missing_tex.png\n"
                  "[ 128 300 ] 0.785398 60 1 skidmark\n"
                  "[ 5 5 ] 0 1 1\n"
                  "[ 6 6 ] 0 1 1 never.png\n");
  ASSERT_EQ(terrain_surface_load_decals(t, "@testtrack"), 1);
  // The decal whose texture does not load is kept (undrawn) for saving; the
  // short line takes the next line's "[" as its name, which is refused but
  // kept for saving too, and the rest of that line ends the list.
  ASSERT_EQ(t->decals.count, 4);
  EXPECT_EQ(item<terrain_decal>(t->decals, 1).texture, 0);
  EXPECT_EQ(item<terrain_decal>(t->decals, 3).texture, 0);
  const terrain_decal &mud = item<terrain_decal>(t->decals, 0);
  EXPECT_EQ(texture_of(static_cast<uint32_t>(mud.texture)), "mud.png");
  EXPECT_EQ(texture_of(static_cast<uint32_t>(mud.normal_texture)), "mud_tnorm.png");
  EXPECT_EQ(texture_of(static_cast<uint32_t>(mud.specular_texture)), "mud_tspec.png");
  // Angle 0: the cosine is worked out at load time and stored with the decal.
  EXPECT_FLOAT_EQ(mud.cosine, 1);
  const terrain_decal &skid = item<terrain_decal>(t->decals, 2);
  EXPECT_EQ(skid.normal_texture, 0);  // no '.' in the name: no maps
  EXPECT_EQ(skid.specular_texture, 0);
  EXPECT_NEAR(skid.sine, sinf(0.785398f), 1e-6f);
  // mud covers x 95..105, z 30..50: cell (1, 0) only.
  EXPECT_EQ(t->decal_grid[0][1].count, 1);
  EXPECT_EQ(t->decal_grid[0][0].count, 2);  // the kept decals at (10, 10) and (5, 5)
  // skid is turned 45 degrees: its box spans 128 +- 42.4, 300 +- 42.4 -> columns 1..2, rows 4..5.
  for (int j = 4; j <= 5; ++j)
    for (int i = 1; i <= 2; ++i) {
      ASSERT_EQ(t->decal_grid[j][i].count, 1) << i << "," << j;
      // The cell stores the decal's index in the list, here 2, not a copy of the decal.
      EXPECT_EQ(growable_array_items<int32_t>(&t->decal_grid[j][i])[0], 2);
    }
  // The box ends at x = 170.4, short of column 3, which starts at 192.
  EXPECT_EQ(t->decal_grid[4][3].count, 0);

  // Saving writes one line for each kept decal, with six decimals and no space inside the
  // brackets. The two that have no texture keep their place, so the order of the list survives a
  // load and save.
  ASSERT_EQ(terrain_surface_save_decals(t, "@testtrack"), 1);
  EXPECT_EQ(saved_file("decals"),
            "[100.000000 40.000000] 0.000000 20.000000 0.500000 mud.png\n"
            "[10.000000 10.000000] 1.500000 8.000000 1.000000 missing_tex.png\n"
            "[128.000000 300.000000] 0.785398 60.000000 1.000000 skidmark\n"
            "[5.000000 5.000000] 0.000000 1.000000 1.000000 [\n");
  // Must release both the list and the index arrays of the grid cells; one of each is checked.
  terrain_surface_free(t);
  EXPECT_EQ(t->decals.data, nullptr);
  EXPECT_EQ(t->decal_grid[4][1].data, nullptr);
}

// The list and the cell arrays are created by hand here, because no load runs to do it.
TEST(TerrainDecals, GridKeepsIndexesSortedAndUnique) {
  setup_terrain_test();
  terrain_state *t = fresh_terrain(7, 2);
  growable_array_create(&t->decals, sizeof(terrain_decal), 16);
  for (auto &row : t->decal_grid)
    for (auto &cell : row) growable_array_create(&cell, sizeof(int32_t), 1);
  for (int k = 0; k < 5; ++k) {
    terrain_decal d = {};
    // The boxes span x 8 to 16 and z 8 to 12, all inside the first 64 ft cell, so the five decals
    // share one index list.
    d.x = 10 + k;
    d.z = 10;
    d.size = 4;
    d.aspect = 1;
    d.cosine = 1;
    growable_array_append(&t->decals, &d);
  }
  // The indexes arrive out of order and 3 comes twice. The cell must end up as 0, 1, 2, 3, 4: the
  // second 3 adds nothing.
  for (int k : {3, 0, 4, 1, 3, 2}) decal_grid_insert(t, k);
  ASSERT_EQ(t->decal_grid[0][0].count, 5);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(growable_array_items<int32_t>(&t->decal_grid[0][0])[k], k);
  // Rebuilding must start from empty cells or drop duplicates; either way the count stays 5
  // instead of growing.
  decal_grid_rebuild(t);
  EXPECT_EQ(t->decal_grid[0][0].count, 5);
  terrain_decals_free(t);
}

// Inserting a decal also marks the texture tiles it touches. A tile stamp of 0 is replaced by the
// current frame stamp, while -1 means the tile was never built and is left alone.
TEST(TerrainDecals, BorderCellsAndDirtyTiles) {
  setup_terrain_test();
  terrain_state *t = fresh_terrain(7, 2);  // 512 ft field, tiles of 256 ft
  growable_array_create(&t->decals, sizeof(terrain_decal), 16);
  for (auto &row : t->decal_grid)
    for (auto &cell : row) growable_array_create(&cell, sizeof(int32_t), 16);
  // Two tiles on a side, stored row by row: index 2 is column 0, row 1. The array is on the stack,
  // so the record may refer to it only until this test ends.
  int32_t stamps[4] = {0, -1, 0, 5};
  t->tile_stamps = stamps;
  decal_frame_stamp = 9;
  // Lies off the field on both axes. It is filed in the nearest border cell, column 0 and row 7,
  // instead of being dropped.
  terrain_decal outside = {};
  outside.x = -100;
  outside.z = 700;
  outside.size = 4;
  outside.aspect = 1;
  outside.cosine = 1;
  terrain_decal across = {};
  across.x = 256;  // straddles the tile border in x
  across.z = 100;
  across.size = 10;
  across.aspect = 2;
  // The cosine stays 0 from the initialiser, which together with sine 1 makes the quarter turn.
  across.sine = 1;  // turned a quarter: 20 ft along z, 10 along x
  growable_array_append(&t->decals, &outside);
  growable_array_append(&t->decals, &across);
  decal_grid_insert(t, 0);
  EXPECT_EQ(t->decal_grid[7][0].count, 1);
  EXPECT_EQ(stamps[2], 9);  // tile (0, 1) under the outside decal's clamp
  decal_grid_insert(t, 1);
  float hx, hz;
  decal_half_extents(&across, &hx, &hz);
  // Before turning, the half extents are 10 * 2 / 2 = 10 along x and 10 / 2 = 5 along z; the
  // quarter turn swaps them.
  EXPECT_FLOAT_EQ(hx, 5);
  EXPECT_FLOAT_EQ(hz, 10);
  // The box spans x 251 to 261 and z 90 to 110. The border at 256 divides columns 3 and 4, so the
  // decal is filed in both, in row 1.
  EXPECT_EQ(t->decal_grid[1][3].count, 1);
  EXPECT_EQ(t->decal_grid[1][4].count, 1);
  EXPECT_EQ(stamps[0], 9);   // clean: stamped
  EXPECT_EQ(stamps[1], -1);  // never built: left alone
  // Neither decal reaches tile (1, 1), so its stamp must not change.
  EXPECT_EQ(stamps[3], 5);
  // Detached before the stack array goes out of scope, since the record outlives the test.
  t->tile_stamps = nullptr;
  terrain_decals_free(t);
}

// A refused name costs the decal its texture but not its entry, so saving the track does not lose
// the line. A name that starts with "@" and stays inside its folder is accepted and gets a
// texture.
TEST(TerrainDecals, UnsafeNamesLoadNothingButTheDecalIsKeptForSaving) {
  setup_terrain_test();
  terrain_state *t = fresh_terrain(7, 2);
  t->texture_method = 2;
  write_data_file("decals",
                  "[ 10 10 ] 0 4 1 ../../outside.png\n"
                  "[ 20 20 ] 0 4 1 /etc/passwd\n"
                  "[ 30 30 ] 0 4 1 @decals/mud.png\n");
  message_mark mark;
  ASSERT_EQ(terrain_surface_load_decals(t, "@testtrack"), 1);
  EXPECT_TRUE(mark.saw("not a safe file name"));
  ASSERT_EQ(t->decals.count, 3);
  EXPECT_EQ(item<terrain_decal>(t->decals, 0).texture, 0);
  EXPECT_STREQ(item<terrain_decal>(t->decals, 0).name, "../../outside.png");
  EXPECT_STREQ(item<terrain_decal>(t->decals, 2).name, "@decals/mud.png");
  EXPECT_NE(item<terrain_decal>(t->decals, 2).texture, 0);
  // No texture was registered under the refused name, so the refusal came before any texture was
  // made for it.
  for (const auto &name : texture_ids()) EXPECT_EQ(name.first.find("outside"), std::string::npos) << name.first;
  ASSERT_EQ(terrain_surface_save_decals(t, "@testtrack"), 1);
  // The save goes to the user folder, so the text is read from there and not from the track
  // folder.
  std::string saved = kv_test_read_file(kv_test_home() + "/Kestrova/testtrack/decals");
  EXPECT_NE(saved.find("../../outside.png"), std::string::npos) << saved;
  EXPECT_NE(saved.find("/etc/passwd"), std::string::npos) << saved;
  EXPECT_NE(saved.find("@decals/mud.png"), std::string::npos) << saved;
  terrain_surface_free(t);
}

// Unlike a decal whose texture fails to load, one with zero size or zero aspect is dropped from
// the list altogether. Only the third line survives, which its x of 30 confirms.
TEST(TerrainDecals, ZeroSizeOrAspectIsSkippedWithAWarning) {
  setup_terrain_test();
  terrain_state *t = fresh_terrain(7, 2);
  t->texture_method = 2;
  write_data_file("decals",
                  "[ 10 10 ] 0 0 1 @decals/mud.png\n"
                  "[ 20 20 ] 0 4 0 @decals/mud.png\n"
                  "[ 30 30 ] 0 4 2 @decals/mud.png\n");
  message_mark mark;
  ASSERT_EQ(terrain_surface_load_decals(t, "@testtrack"), 1);
  EXPECT_TRUE(mark.saw("entry with a number out of range skipped"));
  ASSERT_EQ(t->decals.count, 1);
  EXPECT_EQ(item<terrain_decal>(t->decals, 0).x, 30.0f);
  terrain_surface_free(t);
}

// A track without decals is normal: the load succeeds and creates no list, and saving then
// succeeds without making a file. Needs a setup that leaves no decals file behind.
TEST(TerrainDecals, NoFileNoListAndSaveSucceeds) {
  setup_terrain_test();
  terrain_state *t = fresh_terrain(7, 2);
  ASSERT_EQ(terrain_surface_load_decals(t, "@testtrack"), 1);
  EXPECT_EQ(t->decals.data, nullptr);
  EXPECT_EQ(terrain_surface_save_decals(t, "@testtrack"), 1);
  EXPECT_FALSE(kv_test_file_exists(kv_test_home() + "/Kestrova/testtrack/decals"));
}

// Method 1 draws without GL textures, so a decal holds a pointer to pixels and their size while
// its texture id stays 0.
TEST(TerrainDecals, SoftwareMethodLoadsImages) {
  setup_terrain_test();
  // Static so that the two capture-free lambdas can refer to it; its address is what identifies
  // the image.
  static uint8_t pixels[16];
  world_services.texture_image_load = [](const char *name, uint8_t **out, int32_t *w, int32_t *h) {
    // The fake fails for names containing "missing", giving a null image, zero sizes and a 0
    // result.
    if (strstr(name, "missing")) {
      *out = nullptr;
      *w = *h = 0;
      return 0;
    }
    *out = pixels;
    *w = *h = 2;
    return 1;
  };
  // The reverse lookup, from pixels to name; it knows the one fake image and gives null for
  // others.
  world_services.texture_image_name = [](const uint8_t *p) -> const char * { return p == pixels ? "mud.png" : nullptr; };
  terrain_state *t = fresh_terrain(7, 2);
  t->texture_method = 1;
  write_data_file("decals", "[ 100 40 ] 0 20 0.5 mud.png\n[ 1 1 ] 0 2 1 missing.png\n");
  ASSERT_EQ(terrain_surface_load_decals(t, "@testtrack"), 1);
  ASSERT_EQ(t->decals.count, 2);
  const terrain_decal &d = item<terrain_decal>(t->decals, 0);
  EXPECT_EQ(d.image, pixels);
  EXPECT_EQ(d.image_width, 2);
  EXPECT_EQ(d.texture, 0);
  EXPECT_EQ(item<terrain_decal>(t->decals, 1).image, nullptr);  // kept, not drawn
  // The decal without an image must be written back under its own name, just like the drawn one.
  ASSERT_EQ(terrain_surface_save_decals(t, "@testtrack"), 1);
  EXPECT_EQ(saved_file("decals"),
            "[100.000000 40.000000] 0.000000 20.000000 0.500000 mud.png\n"
            "[1.000000 1.000000] 0.000000 2.000000 1.000000 missing.png\n");
  terrain_surface_free(t);
}
