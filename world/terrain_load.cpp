// Loading a track folder's terrain: "terrain.hf" (with its heights in the
// file or in "terrain.png"), then the surface, ground types and tile map.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/intern.h"
#include "core/message_log.h"
#include "core/ripemd160.h"
#include "core/shell_values.h"
#include "core/vfs.h"
#include "core/xmalloc.h"
#include "platform/velk_log.h"
#include "world/image.h"
#include "world/terrain.h"
#include "world/terrain_shading.h"
#include "world/terrain_surface.h"
#include "world/world_services.h"

// Loading a track runs in a fixed order because each step uses what the one before left in the
// record. The heights come first, since the grid size read with them sizes every later array. The
// texture method and shading follow, then the ground types and tile map, and last the renderer's
// textures and the decals, which need all of that in place. Optional files fall back to something
// else, while a required one that fails stops the load. Once the heights are in, each later
// failure empties the record through terrain_free, so a caller gets a full terrain or none.
char *terrain_file_path(const char *folder, const char *name) {
  size_t folder_length = strlen(folder), name_length = strlen(name);
  char *path = (char *)xmalloc(folder_length + name_length + 2);
  memcpy(path, folder, folder_length);
  path[folder_length] = '/';
  memcpy(path + folder_length + 1, name, name_length + 1);
  return path;
}

vfs_stream *terrain_open_file(const char *folder, const char *name, const char *mode, int required) {
  char *path = terrain_file_path(folder, name);
  vfs_stream *stream = vfs_open(path, mode);
  if (!stream && required) msg_printf("Can't open '%.950s'", path);
  free(path);
  return stream;
}

// Nodes of a full quadtree whose finest level has 2^N x 2^N nodes. The division drops a remainder
// of 1 and so gives the exact sum 1 + 4 + ... + 4^N: for N = 6, 4 * 4096 / 3 = 5461.
static int64_t lod_node_count(int32_t exponent) {
  int64_t side = (int64_t)1 << exponent;
  return 4 * side * side / 3;
}

// Sample (i, j) of the grid from "terrain.png", edges repeated, as two
// bytes low first; 0 when the image cannot be read.
static int read_png_samples(const char *folder, int32_t grid, uint8_t *samples) {
  char *path = terrain_file_path(folder, "terrain.png");
  uint8_t *png = nullptr;
  int32_t width = 0, height = 0;
  int ok = image_read_png_grey16(path, &png, &width, &height);
  free(path);
  if (!ok) return 0;
  for (int32_t j = 0; j < grid; ++j) {
    // An image smaller than the grid has its last row and column repeated, and a larger one is
    // cropped: with 100 rows, grid row 120 reads row 99.
    int32_t row = j < height ? j : height - 1;
    for (int32_t i = 0; i < grid; ++i) {
      int32_t column = i < width ? i : width - 1;
      const uint8_t *s = png + ((size_t)row * width + column) * 2;
      uint8_t *d = samples + ((size_t)j * grid + i) * 2;
      d[0] = s[0];
      d[1] = s[1];
    }
  }
  free(png);
  return 1;
}

void terrain_log_texture_memory(const char *when) {
  if (debug_level != 0) velk_log("%lu bytes texture memory used %.100s\n", (unsigned long)texture_memory_bytes, when);
}

int terrain_load_heights(terrain_state *terrain, const char *folder) {
  // This drops the array pointers without freeing them, so a record that still holds a terrain
  // must go through terrain_free first.
  terrain_reset(terrain);
  vfs_stream *stream = terrain_open_file(folder, "terrain.hf", "rb", 1);
  if (!stream) return 0;
  int exponent = 0;
  float spacing = 0.0f, min_height = 0.0f, max_height = 0.0f;
  // The trailing space in the format skips the line end, so the next character read is the flag.
  // Samples start after the flag, so bytes that happen to look like white space are not skipped.
  int fields = vfs_scanf(stream, "%d %f %f %f ", &exponent, &spacing, &min_height, &max_height);
  // A grid outside what the renderer and memory allow, heights that are not
  // numbers, or a minimum above the maximum (the field would load upside
  // down) would make every later step wrong: refuse them here.
  if (fields < 4 || !terrain_grid_valid(exponent, spacing) || !(std::fabs(min_height) <= TERRAIN_MAX_HEIGHT) ||
      !(std::fabs(max_height) <= TERRAIN_MAX_HEIGHT) || min_height > max_height) {
    // The height tests are negated "<=" comparisons, so a NaN, which fails every comparison, ends
    // up here too.
    msg_print("Bad height field parameters");
    msg_print("Error reading heights");
    vfs_close(stream);
    return 0;
  }
  // A ':' means the samples follow in this file. Anything else, the end of the file included,
  // sends the load to "terrain.png".
  int flag = vfs_getc(stream);
  int32_t grid = terrain_grid_points(exponent);
  terrain->grid_exponent = exponent;
  terrain->grid_size = grid;
  terrain->cell_spacing = spacing;
  terrain->tile_size = 2.0f * spacing;
  // The field is one cell less than the points per side: N = 6 gives 129 points but 128 cells, so
  // a spacing of 8 makes it 1024 feet wide.
  terrain->field_size = (float)(2 << exponent) * spacing;
  terrain->detail = terrain_detail_setting;
  terrain->min_texture_level = terrain_min_texture_level;
  terrain->min_height = min_height;
  terrain->max_height = max_height;
  // Errors of generation 0 are "complete" but the heights are generation 1,
  // so the first error pass computes them all.
  terrain->lod_pass_working = 0;
  terrain->lod_pass_accumulator = 0.0f;
  terrain->lod_pass_level = exponent;
  terrain->lod_pass_x = 0;
  terrain->lod_pass_z = 0;
  terrain->lod_pass_row = terrain->lod_pass_second = terrain->lod_pass_budget = 0;
  terrain->edit_generation = 1;
  terrain->frame_stamp = 0;
  terrain->folder = intern_string(folder);
  // One bit per node, rounded up to whole bytes: 5461 nodes take 683 bytes.
  terrain->node_split_bits = (uint8_t *)xcalloc((size_t)((lod_node_count(exponent) + 7) / 8), 1);
  size_t points = (size_t)grid * grid;
  terrain->heights = (float *)xmalloc_array(points, sizeof(float));

  uint8_t *samples = (uint8_t *)xmalloc_array(points, 2);
  int have_samples;
  if (flag == ':') {
    have_samples = vfs_read(stream, samples, points * 2) == points * 2;
    if (!have_samples) {
      // A cut-short body would read as made-up heights.
      msg_print("Error reading heights");
      free(samples);
      vfs_close(stream);
      terrain_free(terrain);
      return 0;
    }
  } else {
    // An unreadable image is not an error here: the load goes on with a flat field at the minimum
    // height.
    have_samples = read_png_samples(folder, grid, samples);
  }
  if (have_samples) {
    float range = max_height - min_height;
    for (size_t k = 0; k < points; ++k) {
      int32_t s = samples[2 * k] | (samples[2 * k + 1] << 8);
      // Samples 0..65535 are spread evenly from min_height to max_height; the constant is 1/65535.
      // With a range of 100 and a minimum of -20, sample 13107 gives 20 - 20 = 0 feet.
      terrain->heights[k] = (float)((double)((float)s * range) * 1.5259021896696422e-05 + (double)min_height);
    }
    // The samples' digest is only logged, so it is only computed for the log.
    if (debug_level == 2) {
      ripemd160_context digest;
      ripemd160_init(&digest);
      ripemd160_update(&digest, samples, points * 2);
      ripemd160_final(&digest);
      char hex[41];
      ripemd160_to_hex(digest.digest, hex);
      velk_log("%s\n", hex);
    }
  } else {
    for (size_t k = 0; k < points; ++k) terrain->heights[k] = min_height;
  }
  free(samples);

  size_t nodes = (size_t)lod_node_count(exponent);
  terrain->node_errors_a = (float *)xcalloc(nodes, sizeof(float));
  terrain->node_errors_b = (float *)xcalloc(nodes, sizeof(float));
  // The pass needs the heights, both error arrays and the resume fields set above. The largest
  // possible budget keeps it from stopping early for lack of budget.
  world_services.terrain_lod_errors_step(terrain, 2147483647);
  vfs_close(stream);
  return 1;
}

static int load_ground_types(terrain_state *terrain, const char *folder) {
  // "tileinfo" is optional, so its absence is silent and "texturelist" is tried instead. A
  // "tileinfo" that is there but does not parse fails the load without that fallback.
  vfs_stream *stream = terrain_open_file(folder, "tileinfo", "rb", 0);
  if (stream) {
    int ok = tileinfo_parse(terrain, stream);
    vfs_close(stream);
    if (!ok) msg_print("Error reading tileinfo");
    return ok;
  }
  stream = terrain_open_file(folder, "texturelist", "rb", 1);
  if (!stream) return 0;
  texturelist_parse(terrain, stream);
  vfs_close(stream);
  return 1;
}

static int load_tile_map(terrain_state *terrain, const char *folder) {
  vfs_stream *stream = terrain_open_file(folder, "tilemap", "rb", 1);
  if (!stream) return 0;
  size_t side = (size_t)1 << terrain->grid_exponent;
  // One byte per tile, with the side taken from the exponent already loaded: N = 6 gives 64 x 64 =
  // 4096 bytes.
  terrain->tile_map = (uint8_t *)xmalloc(side * side);
  tilemap_read(terrain, stream);
  vfs_close(stream);
  return 1;
}

int terrain_load(terrain_state *terrain, const char *folder, int32_t texture_method) {
  // No terrain_free is needed on this path, because terrain_load_heights leaves nothing allocated
  // when it fails.
  if (!terrain_load_heights(terrain, folder)) return 0;
  if (!terrain_surface_choose_method(terrain, texture_method) || !terrain_surface_load_shading(terrain, folder)) {
    terrain_free(terrain);
    return 0;
  }
  terrain_log_texture_memory("before ground tiles loaded");
  if (!load_ground_types(terrain, folder)) {
    terrain_free(terrain);
    return 0;
  }
  terrain_log_texture_memory("after ground tiles loaded");
  // The renderer set-up reads the shading and shadows loaded above, so it cannot move ahead of
  // them.
  if (!load_tile_map(terrain, folder) || !terrain_surface_setup_renderer(terrain) ||
      !terrain_surface_load_decals(terrain, folder)) {
    terrain_free(terrain);
    return 0;
  }
  return 1;
}
