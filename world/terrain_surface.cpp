// The surface steps of a terrain load and save: texture method, shading,
// shadows, the renderer's arrays and the decals. Without a GL renderer the
// texture ids stay 0; the arrays the renderer and the editor use are made.
#include "world/terrain_surface.h"

#include <cstdlib>
#include <cstring>

#include "core/message_log.h"
#include "core/render_services.h"
#include "core/vfs.h"
#include "core/xmalloc.h"
#include "platform/velk_log.h"
#include "world/image.h"
#include "world/terrain.h"

// Takes a terrain through its surface steps: choosing a texture method, reading the baked light,
// making the renderer's arrays, writing the light back and freeing the decal lists. The method has
// to be chosen before terrain_surface_setup_renderer, because texture_method decides whether the
// low-detail arrays are made. Shading and shadows hang on the terrain record between load and
// save, and grid_size fixes the size both images must have.
int terrain_surface_choose_method(terrain_state *terrain, int32_t requested_method) {
  // Framebuffer objects need the renderer's GL probe; without it method 3
  // falls back to method 1.
  const int32_t resolution = 128;
  if (requested_method == 2) {
    terrain->texture_size = resolution < 256 ? resolution : 256;
    terrain->texture_method = 2;
  }
  // A request for method 3 ends here too. texture_method is not cleared above, so this fallback
  // relies on the record arriving with 0.
  if (terrain->texture_method == 0) {
    terrain->texture_size = resolution < 256 ? resolution : 256;
    terrain->texture_method = 1;
  }
  msg_print(terrain->texture_method == 1 ? "Terrain texture rendering with TexSubImage"
                                         : "Terrain texture rendering with CopyTexSubImage");
  terrain->per_pixel_lighting = 0;
  return 1;
}

int terrain_surface_load_shading(terrain_state *terrain, const char *folder) {
  int32_t grid = terrain->grid_size;
  size_t points = (size_t)grid * grid;
  int halve = 0;
  // The half-scale file is preferred because its bytes can be held as they are; shading.ppm has to
  // be halved.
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
    msg_printf("Bad shading dimensions (%dx%d)", width, height);
    free(pixels);
    return 0;
  }
  terrain->shading = (uint8_t *)xmalloc_array(points, 3);
  for (size_t k = 0; k < points * 3; ++k) terrain->shading[k] = halve ? (uint8_t)(pixels[k] >> 1) : pixels[k];
  free(pixels);

  // Zeroed bytes mean lit ground, which is what remains when shadows.pgm is absent.
  terrain->shadows = (uint8_t *)xcalloc(points, 1);
  stream = terrain_open_file(folder, "shadows.pgm", "rb", 0);
  if (!stream) return 1;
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
  // The file stores light and the record holds shadow: 255 (lit) becomes 0, and 0 becomes 255.
  for (size_t k = 0; k < points; ++k) terrain->shadows[k] = (uint8_t)(255 - pixels[k]);
  free(pixels);
  return 1;
}

int terrain_surface_setup_renderer(terrain_state *terrain) {
  int32_t exponent = terrain->grid_exponent;
  if (terrain->texture_method == 2 || terrain->texture_method == 3) {
    // Divides by three, rounding up: exponent 9 gives 1024 / 128 = 8, so v is 3, with 9 texture
    // ids and a bit set of (9 + 7) / 8 = 2 bytes.
    int32_t v = ((2 << exponent) / 128 + 2) / 3;
    terrain->low_detail_count = v;
    terrain->low_detail_textures = (int32_t *)xcalloc((size_t)v * v, sizeof(int32_t));
    terrain->low_detail_dirty = (uint8_t *)xcalloc(((size_t)v * v + 7) / 8, 1);
  }
  // A side has 2^(exponent - 6) tiles, so exponent 9 gives 8 x 8 = 64. The exponent must be at
  // least 6, or the shift count would be negative.
  size_t tiles = (size_t)1 << (2 * (exponent - 6));
  terrain->tile_textures = (int32_t *)xcalloc(tiles, sizeof(int32_t));
  terrain->tile_stamps = (int32_t *)xmalloc_array(tiles, sizeof(int32_t));
  // A new tile has no texture yet, and -1 keeps it apart from clean tiles, whose stamp is 0.
  for (size_t k = 0; k < tiles; ++k) terrain->tile_stamps[k] = -1;
  return 1;
}

int terrain_surface_load_decals(terrain_state *, const char *) { return 1; }

static int write_shading(const terrain_state *terrain, const char *folder, const char *name, int doubled) {
  vfs_stream *stream = terrain_open_file(folder, name, "wb", 0);
  if (!stream) return 0;
  int32_t grid = terrain->grid_size;
  vfs_printf(stream, "P6\n%d %d\n255\n", grid, grid);
  size_t bytes = (size_t)grid * grid * 3;
  uint8_t *row = (uint8_t *)xmalloc(bytes);
  for (size_t k = 0; k < bytes; ++k) {
    int v = terrain->shading[k];
    // Doubling turns a held 100 into 200 and clips everything from 128 up to 255.
    row[k] = doubled ? (uint8_t)(v * 2 > 255 ? 255 : v * 2) : (uint8_t)v;
  }
  size_t written = vfs_write(stream, row, bytes);
  free(row);
  int closed = vfs_close(stream);
  return written == bytes && closed;
}

int terrain_surface_save_shading(terrain_state *terrain, const char *folder) {
  // A terrain without shading has nothing to write, and that counts as success.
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

int terrain_surface_save_decals(terrain_state *, const char *) { return 1; }

// Shading, shadows and the arrays made in terrain_surface_setup_renderer are not freed here; only
// the decal list, the grid cells and the two scratch lists are.
void terrain_surface_free(terrain_state *terrain) {
  if (terrain->decals.data) growable_array_free(&terrain->decals);
  terrain->decals.data = nullptr;
  terrain->decals.capacity = terrain->decals.count = 0;
  for (auto &row : terrain->decal_grid)
    for (auto &cell : row) {
      if (cell.data) growable_array_free(&cell);
      cell.capacity = cell.count = 0;
    }
  if (terrain->decal_scratch_a.data) growable_array_free(&terrain->decal_scratch_a);
  if (terrain->decal_scratch_b.data) growable_array_free(&terrain->decal_scratch_b);
  terrain->decal_scratch_a.capacity = terrain->decal_scratch_a.count = 0;
  terrain->decal_scratch_b.capacity = terrain->decal_scratch_b.count = 0;
}
