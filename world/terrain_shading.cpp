// Baked terrain lighting: the texture method choice, "shading.ppm" /
// "shadingx2.ppm" (half-scale RGB per grid point), "shadows.pgm" (stored lit =
// 255, held shadowed = 255) and the grid normals behind per-pixel lighting.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/message_log.h"
#include "core/vfs.h"
#include "core/xmalloc.h"
#include "platform/velk_log.h"
#include "world/image.h"
#include "world/terrain.h"
#include "world/terrain_shading.h"
#include "world/terrain_surface.h"
#include "world/track.h"
#include "world/world_services.h"

// Picks how ground textures are made, and moves baked light between the track folder's images and
// the terrain record. Loading fills terrain->shading and terrain->shadows; saving writes the
// shading back at two scales and leaves the shadows alone. grid_size must be set before loading,
// since an image of any other size is refused. The normals come from the height grid and need none
// of the images.
int32_t terrain_ground_texture_texels = 128;
int terrain_ground_mipmaps = 1;
int32_t terrain_min_texture_level = 0;
int terrain_shader_method_chosen = 0;

int terrain_surface_choose_method(terrain_state *terrain, int32_t requested_method) {
  int32_t resolution = terrain_ground_texture_texels;
  resolution = resolution < 32 ? 32 : resolution > 512 ? 512 : resolution;
  const int32_t copy_limit = resolution < 256 ? resolution : 256;
  terrain->texture_method = 0;
  // Method 3 is taken only when a framebuffer object could be made. Otherwise texture_method stays
  // 0 and the last branch picks method 1, so a setting of 512 texels gives 512 here but 256 after
  // the fallback.
  if (requested_method == 3 && world_settings.framebuffer_objects) {
    uint32_t framebuffer = 0;
    world_services.gen_framebuffers(1, &framebuffer);
    if (framebuffer) {
      terrain->framebuffer = framebuffer;
      terrain->texture_size = resolution;
      terrain->texture_method = 3;
    }
  }
  if (requested_method == 2) {
    terrain->texture_size = copy_limit;
    terrain->texture_method = 2;
  }
  if (terrain->texture_method == 0) {
    terrain->texture_size = copy_limit;
    terrain->texture_method = 1;
  }
  static const char *const names[] = {"", "TexSubImage", "CopyTexSubImage", "framebuffer objects"};
  char text[80];
  snprintf(text, sizeof text, "Terrain texture rendering with %s", names[terrain->texture_method]);
  msg_print(text);
  // Method 1 rules per-pixel lighting out, so this has to follow the final choice of method.
  terrain->per_pixel_lighting = world_settings.shader_programs && terrain_shader_method_chosen &&
                                track.lighting.dynamic_lighting && terrain->texture_method >= 2;
  return 1;
}

int terrain_surface_load_shading(terrain_state *terrain, const char *folder) {
  const int32_t grid = terrain->grid_size;
  const size_t points = static_cast<size_t>(grid) * static_cast<size_t>(grid);
  int halve = 0;
  // The half-scale file comes first because it holds the record's own values; the full-scale one
  // has lost what was clipped at 255.
  vfs_stream *stream = terrain_open_file(folder, "shadingx2.ppm", "rb", 0);
  if (!stream) {
    stream = terrain_open_file(folder, "shading.ppm", "rb", 1);
    if (!stream) return 0;
    halve = 1;
  }
  uint8_t *pixels = nullptr;
  int32_t width = 0, height = 0;
  int ok = image_read_any(stream, &pixels, &width, &height);
  vfs_close(stream);
  if (!ok) {
    msg_print("Error reading shading");
    return 0;
  }
  if (width != grid || height != grid) {
    char text[80];
    snprintf(text, sizeof text, "Bad shading dimensions (%dx%d)", width, height);
    msg_print(text);
    free(pixels);
    return 0;
  }
  // Level 0 of the image is the grid; the mip chain behind it is dropped.
  terrain->shading = static_cast<uint8_t *>(xmalloc_array(points, 3));
  // A full-scale 200 is held as 100, and so is 201, since the shift drops the lowest bit.
  for (size_t k = 0; k < points * 3; ++k) terrain->shading[k] = halve ? static_cast<uint8_t>(pixels[k] >> 1) : pixels[k];
  free(pixels);

  // Zero means lit, so without a shadows.pgm the whole ground is lit and the load still succeeds.
  terrain->shadows = static_cast<uint8_t *>(xcalloc(points, 1));
  stream = terrain_open_file(folder, "shadows.pgm", "rb", 0);
  if (!stream) return 1;
  // pixels still points at the freed shading image, so it is cleared before its next use.
  pixels = nullptr;
  ok = image_read_pgm(stream, &pixels, &width, &height);
  vfs_close(stream);
  if (!ok) {
    msg_print("Error reading shadows");
    return 0;
  }
  if (width != grid || height != grid) {
    velk_log("Bad shadow dimensions (%dx%d)\n", width, height);
    free(pixels);
    return 0;
  }
  for (size_t k = 0; k < points; ++k) terrain->shadows[k] = static_cast<uint8_t>(255 - pixels[k]);
  free(pixels);
  return 1;
}

// One shading file under a temporary name, renamed over the old one.
static int write_shading(const terrain_state *terrain, const char *folder, const char *name, int doubled) {
  char temporary[64];
  snprintf(temporary, sizeof temporary, "%.50s.new", name);
  vfs_stream *stream = terrain_open_file(folder, temporary, "wb", 0);
  if (!stream) return 0;
  const int32_t grid = terrain->grid_size;
  const size_t bytes = static_cast<size_t>(grid) * static_cast<size_t>(grid) * 3;
  int ok = vfs_printf(stream, "P6\n%d %d\n255\n", grid, grid) > 0;
  uint8_t *out = static_cast<uint8_t *>(xmalloc(bytes));
  for (size_t k = 0; k < bytes; ++k) {
    int v = terrain->shading[k];
    // A held 100 is written as 200, but 128 and above become 255, which would load from this file
    // as 127.
    out[k] = doubled ? static_cast<uint8_t>(v * 2 > 255 ? 255 : v * 2) : static_cast<uint8_t>(v);
  }
  ok = vfs_write(stream, out, bytes) == bytes && ok;
  free(out);
  ok = vfs_close(stream) && ok;
  // The rename runs only after header, pixels and close have all succeeded, so a failed write
  // leaves the old file in place.
  return ok && terrain_replace_file(folder, name);
}

int terrain_surface_save_shading(terrain_state *terrain, const char *folder) {
  if (!terrain->shading) return 1;
  if (!write_shading(terrain, folder, "shading.ppm", 1)) {
    msg_print("Can't open 'shading.ppm'");
    return 0;
  }
  if (!write_shading(terrain, folder, "shadingx2.ppm", 0)) {
    msg_print("Can't open 'shadingx2.ppm'");
    return 0;
  }
  return 1;
}

void ground_grid_normal(const terrain_state *terrain, int32_t column, int32_t row, float normal[3]) {
  const int32_t last = terrain->grid_size - 1;
  const float g = terrain->cell_spacing;
  // Points off the grid take the height of the nearest edge point but keep their sideways offset,
  // so the ground runs on level beyond the border.
  auto height = [&](int32_t i, int32_t j) {
    i = i < 0 ? 0 : i > last ? last : i;
    j = j < 0 ? 0 : j > last ? last : j;
    return terrain->heights[static_cast<size_t>(j) * static_cast<size_t>(terrain->grid_size) + i];
  };
  // The eight neighbours in turn around the point.
  static const int32_t ring[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
  const float centre = height(column, row);
  float sum[3] = {0, 0, 0};
  for (int k = 0; k < 8; ++k) {
    const int32_t *a = ring[k], *b = ring[(k + 1) % 8];
    float ax = a[0] * g, ay = height(column + a[0], row + a[1]) - centre, az = a[1] * g;
    float bx = b[0] * g, by = height(column + b[0], row + b[1]) - centre, bz = b[1] * g;
    // b x a points up for this winding (x east, z south, y up).
    float n[3] = {by * az - bz * ay, bz * ax - bx * az, bx * ay - by * ax};
    // The cross products are added unnormalised, so larger triangles pull harder. Each adds g * g
    // to y whatever the heights: ground rising one cell_spacing per column sums to (-8, 8, 0) * g
    // * g, giving about (-0.707, 0.707, 0).
    sum[0] += n[0];
    sum[1] += n[1];
    sum[2] += n[2];
  }
  float length = sqrtf(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
  // Written this way round so that a NaN length also ends in the straight-up normal.
  if (!(length > 0)) {
    normal[0] = 0;
    normal[1] = 1;
    normal[2] = 0;
    return;
  }
  for (int k = 0; k < 3; ++k) normal[k] = sum[k] / length;
}
