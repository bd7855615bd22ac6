// Saving the terrain files into the track folder. The heights go to
// "terrain.hf" and "terrain.png" together: both are written under temporary
// names and renamed only when both were written, so a failed write never
// leaves a header that does not match its samples.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/message_log.h"
#include "core/vfs.h"
#include "core/xmalloc.h"
#include "world/image.h"
#include "world/terrain.h"
#include "world/terrain_surface.h"

int terrain_replace_file(const char *folder, const char *name) {
  char *path = terrain_file_path(folder, name);
  size_t length = strlen(path);
  char *temporary = (char *)xmalloc(length + 5);
  memcpy(temporary, path, length);
  memcpy(temporary + length, ".new", 5);
  int ok = vfs_rename(temporary, path);
  free(temporary);
  free(path);
  return ok;
}

static int write_header(terrain_state *terrain, const char *path) {
  vfs_stream *stream = vfs_open(path, "wb");
  if (!stream) return 0;
  vfs_printf(stream, "%d %f %f %f\n", terrain->grid_exponent, terrain->cell_spacing, terrain->min_height,
             terrain->max_height);
  return vfs_close(stream);
}

static int write_samples(const terrain_state *terrain, const char *path) {
  size_t points = (size_t)terrain->grid_size * terrain->grid_size;
  uint8_t *samples = (uint8_t *)xmalloc_array(points, 2);
  float min = terrain->min_height, max = terrain->max_height;
  float scale = max > min ? 1.0f / (max - min) : 0.0f;
  for (size_t k = 0; k < points; ++k) {
    float s = (terrain->heights[k] - min) * scale * 65535.0f + 0.5f;
    uint32_t v = s >= 65535.0f ? 65535u : (s >= 0.0f ? (uint32_t)s : 0u);  // NaN gives 0
    samples[2 * k] = (uint8_t)(v & 0xFF);
    samples[2 * k + 1] = (uint8_t)(v >> 8);
  }
  int ok = image_write_png_grey16(path, samples, terrain->grid_size, terrain->grid_size);
  free(samples);
  return ok;
}

int terrain_save_heights(terrain_state *terrain) {
  size_t points = (size_t)terrain->grid_size * terrain->grid_size;
  float min = terrain->heights[0], max = terrain->heights[0];
  for (size_t k = 0; k < points; ++k) {
    float h = terrain->heights[k];
    // The loader refuses a height range it cannot hold, so such heights are
    // not saved: the files on disk stay loadable.
    if (!(std::fabs(h) <= TERRAIN_MAX_HEIGHT)) {
      msg_print("Can't save heights out of range");
      return 0;
    }
    if (h < min) min = h;
    if (h > max) max = h;
  }
  terrain->min_height = min;
  terrain->max_height = max;
  const char *folder = terrain->folder;
  char *header_new = terrain_file_path(folder, "terrain.hf.new");
  char *png_new = terrain_file_path(folder, "terrain.png.new");
  int ok = 1;
  if (!write_header(terrain, header_new)) {
    msg_print("Can't open 'terrain.hf'");
    ok = 0;
  } else if (!write_samples(terrain, png_new)) {
    msg_print("Can't open 'terrain.png'");
    ok = 0;
  } else if (!terrain_replace_file(folder, "terrain.png") || !terrain_replace_file(folder, "terrain.hf")) {
    msg_print("Can't rename the terrain height files");
    ok = 0;
  }
  free(header_new);
  free(png_new);
  return ok;
}

int terrain_save(terrain_state *terrain) {
  if (!terrain->heights || !terrain->folder) return 0;
  if (!terrain_save_heights(terrain)) return 0;
  if (!terrain_surface_save_shading(terrain, terrain->folder)) return 0;
  if (terrain->tile_map && !tilemap_write(terrain, terrain->folder)) {
    msg_print("Can't open 'tilemap'");
    return 0;
  }
  return terrain_surface_save_decals(terrain, terrain->folder);
}
