// What the terrain renderer draws from, made at the end of a terrain load:
// per-pixel lighting data, low-detail textures from the shading, and the
// placeholder textures of the level-of-detail windows and the tiles. Texture
// creation and filters go through the world's service table, so without a
// renderer the ids stay 0 and nothing reaches GL.

#include <cstdlib>
#include <cstring>

#include "core/shell_values.h"
#include "core/xmalloc.h"
#include "platform/velk_log.h"
#include "world/image.h"
#include "world/terrain.h"
#include "world/terrain_shading.h"
#include "world/terrain_surface.h"
#include "world/world_services.h"

// The set-up turns loaded terrain data into textures and keeps their ids in the terrain record.
// Lighting bytes are packed first when per-pixel lighting is on, because the low-detail pieces are
// then coloured from them. After that each window slot and tile gets a chequered placeholder
// texture of its own, all cut from one shared texel buffer that is dropped at the end.
// terrain_surface_free undoes this by deleting the textures, and it relies on the exponent, the
// piece count and the layer pointers still being as the set-up left them.
static int32_t power_of_two_at_least(int64_t value) {
  int32_t p = 1;
  while (p < value && p < (1 << 30)) p <<= 1;
  return p;
}

// Maps a component from -1..1 to 1..255 with 128 as zero: 0.5 becomes 63 and then 191. The clamp
// keeps a value slightly beyond 1 from wrapping round to a dark byte.
static uint8_t normal_byte(float component) {
  int v = static_cast<int>(component * 127);  // truncates toward zero
  v = v < -127 ? -127 : v > 127 ? 127 : v;
  return static_cast<uint8_t>(v + 128);
}

// Packs three bytes per grid point: the normal's x, the light and the normal's z. The normal's y
// is not stored. Both the heights and the shadows must be loaded by now.
static void fill_pixel_light(terrain_state *terrain) {
  const int32_t grid = terrain->grid_size;
  const size_t points = static_cast<size_t>(grid) * static_cast<size_t>(grid);
  terrain->pixel_light = static_cast<uint8_t *>(xmalloc_array(points, 3));
  for (int32_t j = 0; j < grid; ++j)
    for (int32_t i = 0; i < grid; ++i) {
      size_t k = static_cast<size_t>(j) * grid + i;
      float n[3];
      ground_grid_normal(terrain, i, j, n);
      terrain->pixel_light[k * 3 + 0] = normal_byte(n[0]);
      // Shadows count up towards dark, so they are inverted: 0 (lit) is stored as 255.
      terrain->pixel_light[k * 3 + 1] = static_cast<uint8_t>(255 - terrain->shadows[k]);
      terrain->pixel_light[k * 3 + 2] = normal_byte(n[2]);
    }
}

// Low-detail textures: V x V overlapping pieces of 384 grid cells with 64
// cells of margin each side, coloured from the shading (or the lighting data).
static void make_low_detail_textures(terrain_state *terrain) {
  const int32_t n = terrain->grid_exponent, grid = terrain->grid_size;
  const int32_t field = 2 << n;
  // Each piece advances by three 128-cell tiles, so this is the tile count divided by 3 and
  // rounded up: N = 8 has 512 cells, or 4 tiles, and needs 2 pieces per side.
  const int32_t count = (field / 128 + 2) / 3;
  terrain->low_detail_count = count;
  terrain->low_detail_textures = static_cast<int32_t *>(xcalloc(static_cast<size_t>(count) * count, sizeof(int32_t)));
  terrain->low_detail_dirty = static_cast<uint8_t *>(xcalloc((static_cast<size_t>(count) * count + 7) / 8, 1));
  int32_t k = power_of_two_at_least(static_cast<int64_t>(field) - 384 * (count - 1) + 128);
  terrain->low_detail_texel_scale = 1.0f / static_cast<float>(k < 512 ? k : 512);
  if (debug_level) velk_log("%dx%d low detail textures needed for %dx%d field\n", count, count, grid, grid);
  // With per-pixel lighting this needs fill_pixel_light to have run already.
  const uint8_t *source = terrain->per_pixel_lighting ? terrain->pixel_light : terrain->shading;
  auto side = [&](int32_t index) {
    // Cells left from this piece's start to the field's edge plus both margins, rounded up to a
    // power of two and capped at 512. For N = 8, piece 0 has 640 cells and gets 512 texels, while
    // piece 1 has 256 and gets 256.
    int32_t s = power_of_two_at_least(static_cast<int64_t>(field) - 384 * index + 128);
    return s < 512 ? s : 512;
  };
  // Margins reach outside the grid, so coordinates there take the nearest edge point.
  auto clamp = [&](int32_t v) { return v < 0 ? 0 : v > grid - 1 ? grid - 1 : v; };
  for (int32_t r = 0; r < count; ++r)
    for (int32_t c = 0; c < count; ++c) {
      const int32_t width = side(c), height = side(r);
      // One texel covers one cell. Piece 0 spans cells -64..447 at full size and piece 1 starts at
      // 320, so neighbours share 128 cells.
      const int32_t x0 = 384 * c - 64, z0 = 384 * r - 64;
      // The record's composite buffer serves as scratch space. The largest piece takes 512 * 512 *
      // 3 = 786432 bytes, well within its 4 MiB.
      uint8_t *texels = terrain->composite_buffer;
      for (int32_t w = 0; w < height; ++w)
        for (int32_t u = 0; u < width; ++u) {
          size_t from = (static_cast<size_t>(clamp(z0 + w)) * grid + clamp(x0 + u)) * 3;
          uint8_t *to = texels + (static_cast<size_t>(w) * width + u) * 3;
          to[0] = source[from];
          to[1] = source[from + 1];
          to[2] = source[from + 2];
        }
      terrain->low_detail_textures[r * count + c] =
          static_cast<int32_t>(world_services.texture_create_nomip(texels, width, height, 3));
    }
  memset(terrain->low_detail_dirty, 0, (static_cast<size_t>(count) * count + 7) / 8);
}

// The texels of the last placeholder made: the set-up asks for the same
// chequer many times in a row (16 windows a level, every tile), so it is
// built once per run.
struct placeholder_texels {
  int32_t size, square, brightness;
  size_t bytes;
  uint8_t *texels;
};
static placeholder_texels last_placeholder;

// The returned texels stay owned by the cache and last only until a call with other arguments or
// placeholder_release, so callers must neither free nor keep them.
static const uint8_t *placeholder_build(int32_t size, int32_t square, int32_t brightness) {
  placeholder_texels &p = last_placeholder;
  if (p.texels && p.size == size && p.square == square && p.brightness == brightness) return p.texels;
  int64_t chain = image_chain_pixels(size, size);
  // This leaves before the old texels are freed, so a refused size keeps the cached pattern
  // intact.
  if (chain <= 0) return nullptr;
  free(p.texels);
  p.bytes = static_cast<size_t>(chain) * 3;
  p.texels = static_cast<uint8_t *>(xmalloc_array(static_cast<size_t>(chain), 3));
  p.size = size;
  p.square = square;
  p.brightness = brightness;
  for (int32_t y = 0; y < size; ++y)
    for (int32_t x = 0; x < size; ++x) {
      // Squares alternate by the parity of their column and row numbers, and the next line scales
      // white down to the brightness while black stays 0.
      uint8_t v = ((x / square) ^ (y / square)) & 1 ? 255 : 0;
      v = static_cast<uint8_t>(v * brightness / 255);
      uint8_t *t = p.texels + (static_cast<size_t>(y) * size + x) * 3;
      t[0] = t[1] = t[2] = v;
    }
  // The allocation covers the whole mip chain, and the smaller levels are derived from the base
  // level, which must be filled first.
  image_build_mips_rgb(p.texels, size, size);
  return p.texels;
}

static void placeholder_release() {
  free(last_placeholder.texels);
  // Clearing the whole record also nulls the pointer, so a later build cannot match freed texels
  // and a second release does nothing.
  last_placeholder = placeholder_texels{};
}

int32_t terrain_placeholder_texture(const terrain_state *terrain, int32_t square, int32_t brightness) {
  const int32_t size = terrain->texture_size;
  // The chequer divides by the square size, so zero must be stopped here. All failures return 0,
  // which the record treats as "no texture".
  if (square <= 0) return 0;
  const uint8_t *texels = placeholder_build(size, square, brightness);
  if (!texels) return 0;
  uint32_t id = world_services.texture_create(texels, size, size, 3);
  if (!id) return 0;
  // Nearest filtering is the fallback: it also applies with mipmaps on when method 2 runs without
  // generate_mipmap.
  int32_t mode = WORLD_FILTER_NEAREST;
  if (terrain_ground_mipmaps) {
    if (terrain->texture_method == 3)
      mode = WORLD_FILTER_MIPMAPS_GENERATED;
    else if (terrain->texture_method == 2 && world_settings.generate_mipmap)
      mode = WORLD_FILTER_MIPMAPS_AUTOMATIC;
    else if (terrain->texture_method == 1)
      mode = WORLD_FILTER_MIPMAPS;
  }
  world_services.placeholder_filter(id, mode);
  return static_cast<int32_t>(id);
}

int terrain_surface_setup_renderer(terrain_state *terrain) {
  // The tile arrays below are sized by a shift of N - 6, which would be negative for a smaller
  // exponent.
  const int32_t n = terrain->grid_exponent;
  // The loader keeps N within its bounds; the texture tiles need N >= 6.
  if (n < 6 || n > TERRAIN_MAX_EXPONENT) {
    velk_log("Terrain too small or too large for the renderer (N = %d)\n", n);
    return 0;
  }
  if (terrain->per_pixel_lighting) fill_pixel_light(terrain);
  // Method 1 leaves the low-detail array null, and terrain_surface_free checks for that.
  if (terrain->texture_method == 2 || terrain->texture_method == 3) make_low_detail_textures(terrain);
  terrain_log_texture_memory("after low detail ground textures");

  for (int32_t level = 0; level < TERRAIN_LOD_LEVELS; ++level) {
    // Finer squares and darker shades mark the higher levels: level 0 has squares of 64 at
    // brightness 255, level 3 squares of 8 at 127 and level 5 squares of 2 at 42.
    const int32_t square = 64 >> level, brightness = (1530 - 255 * level) / 6;
    for (int32_t a = 0; a < TERRAIN_WINDOWS; ++a)
      for (int32_t b = 0; b < TERRAIN_WINDOWS; ++b) {
        terrain->window_textures[level][a][b] = terrain_placeholder_texture(terrain, square, brightness);
        terrain->window_normal_textures[level][a][b] =
            terrain->per_pixel_lighting ? terrain_placeholder_texture(terrain, square, brightness) : 0;
        terrain->window_specular_textures[level][a][b] =
            terrain->per_pixel_lighting ? terrain_placeholder_texture(terrain, square, brightness) : 0;
      }
  }

  const size_t side = static_cast<size_t>(1) << (n - 6), tiles = side * side;
  const size_t layers = terrain->per_pixel_lighting ? 3 : 1;
  // All layers share one allocation, colour first. For N = 8 with per-pixel lighting that is 16
  // tiles in 3 layers, 48 ids, with normals from 16 and specular from 32. Only tile_textures may
  // be passed to free.
  terrain->tile_textures = static_cast<int32_t *>(xcalloc(tiles * layers, sizeof(int32_t)));
  // Brightness 0 makes these tiles plain black, but the square size must still be positive.
  for (size_t k = 0; k < tiles * layers; ++k) terrain->tile_textures[k] = terrain_placeholder_texture(terrain, 16, 0);
  terrain->tile_normal_textures = terrain->per_pixel_lighting ? terrain->tile_textures + tiles : nullptr;
  terrain->tile_specular_textures = terrain->per_pixel_lighting ? terrain->tile_textures + 2 * tiles : nullptr;
  terrain->tile_stamps = static_cast<int32_t *>(xmalloc_array(tiles, sizeof(int32_t)));
  for (size_t k = 0; k < tiles; ++k) terrain->tile_stamps[k] = -1;
  placeholder_release();
  return 1;
}

// Zeroing the id after deletion makes a repeated call harmless.
static void delete_texture(int32_t *id) {
  if (*id) world_services.texture_delete(static_cast<uint32_t>(*id));
  *id = 0;
}

// Works on a partly loaded record too, since zero ids and null arrays are skipped. It deletes the
// textures but does not free the id arrays themselves.
void terrain_surface_free(terrain_state *terrain) {
  if (terrain->framebuffer) world_services.delete_framebuffers(1, &terrain->framebuffer);
  terrain->framebuffer = 0;
  for (auto &level : terrain->window_textures)
    for (auto &row : level)
      for (int32_t &id : row) delete_texture(&id);
  for (auto &level : terrain->window_normal_textures)
    for (auto &row : level)
      for (int32_t &id : row) delete_texture(&id);
  for (auto &level : terrain->window_specular_textures)
    for (auto &row : level)
      for (int32_t &id : row) delete_texture(&id);
  if (terrain->tile_textures && terrain->grid_exponent >= 6) {
    const size_t side = static_cast<size_t>(1) << (terrain->grid_exponent - 6);
    // The normal layer's pointer tells whether there are three layers or one, so it may be cleared
    // only after this loop.
    const size_t count = side * side * (terrain->tile_normal_textures ? 3 : 1);
    for (size_t k = 0; k < count; ++k) delete_texture(&terrain->tile_textures[k]);
  }
  terrain->tile_normal_textures = terrain->tile_specular_textures = nullptr;
  if (terrain->low_detail_textures) {
    const size_t count = static_cast<size_t>(terrain->low_detail_count) * terrain->low_detail_count;
    for (size_t k = 0; k < count; ++k) delete_texture(&terrain->low_detail_textures[k]);
  }
  terrain_decals_free(terrain);
  // Placeholders can also be made outside the set-up, which would leave texels cached after its
  // own release.
  placeholder_release();
}
