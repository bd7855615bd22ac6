// Decals: textures laid over the ground at a position, angle and size, read
// from the track's "decals" file, kept in a list and an 8 x 8 grid of the
// decals each part of the field shows.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/intern.h"
#include "core/message_log.h"
#include "core/vfs.h"
#include "world/terrain.h"
#include "world/terrain_shading.h"
#include "world/terrain_surface.h"
#include "world/track_internal.h"
#include "world/world_services.h"

static void free_list(growable_array *list) {
  if (list->data) growable_array_free(list);
  list->data = nullptr;
  list->capacity = list->count = 0;
}

void terrain_decals_free(terrain_state *terrain) {
  free_list(&terrain->decals);
  for (auto &row : terrain->decal_grid)
    for (auto &cell : row) free_list(&cell);
  free_list(&terrain->decal_scratch_a);
  free_list(&terrain->decal_scratch_b);
}

// A map beside the decal's texture: base + suffix, the base being the name
// without the part from its last '.'.
static int32_t decal_map(const char *name, const char *const suffixes[2]) {
  const char *dot = strrchr(name, '.');
  if (!dot) return 0;
  size_t base = static_cast<size_t>(dot - name);
  char path[1100];
  for (int k = 0; k < 2; ++k) {
    if (base + strlen(suffixes[k]) >= sizeof path) return 0;
    memcpy(path, name, base);
    strcpy(path + base, suffixes[k]);
    uint32_t id = world_services.texture_load(path);
    if (id) return static_cast<int32_t>(id);
  }
  return 0;
}

int32_t decal_frame_stamp = 1;

void decal_mark_dirty(terrain_state *terrain, int32_t index) {
  const terrain_decal *decal = static_cast<const terrain_decal *>(growable_array_at(&terrain->decals, index));
  if (!decal || !terrain->tile_stamps || terrain->grid_exponent < 6 || !(terrain->cell_spacing > 0)) return;
  float hx, hz;
  decal_half_extents(decal, &hx, &hz);
  // Grid units, truncated toward zero; a tile is 128 grid cells.
  auto tile = [&](float v, int32_t tiles) {
    float g = truncf(v / terrain->cell_spacing);
    int32_t t = !(g >= 0) ? 0 : g > 1e9f ? tiles - 1 : static_cast<int32_t>(g) >> 7;
    return t > tiles - 1 ? tiles - 1 : t;
  };
  const int32_t tiles = 1 << (terrain->grid_exponent - 6);
  const int32_t x0 = tile(decal->x - hx, tiles), x1 = tile(decal->x + hx, tiles);
  const int32_t z0 = tile(decal->z - hz, tiles), z1 = tile(decal->z + hz, tiles);
  // A clean tile (stamp 0) is stamped; tiles already waiting or never built
  // keep their stamp, so the oldest work stays first in line.
  for (int32_t j = z0; j <= z1; ++j)
    for (int32_t i = x0; i <= x1; ++i)
      if (terrain->tile_stamps[j * tiles + i] == 0) terrain->tile_stamps[j * tiles + i] = decal_frame_stamp;
}

void decal_half_extents(const terrain_decal *decal, float *hx, float *hz) {
  const float along_s = decal->aspect * decal->size, along_t = decal->size;
  *hx = fabsf(along_s * decal->cosine) / 2 + fabsf(along_t * decal->sine) / 2;
  *hz = fabsf(along_s * decal->sine) / 2 + fabsf(along_t * decal->cosine) / 2;
}

int terrain_surface_load_decals(terrain_state *terrain, const char *folder) {
  vfs_stream *stream = terrain_open_file(folder, "decals", "rb", 0);
  if (!stream) return 1;
  terrain_decals_free(terrain);
  growable_array_create(&terrain->decals, sizeof(terrain_decal), 16);
  growable_array_create(&terrain->decal_scratch_a, sizeof(int32_t), 16);
  growable_array_create(&terrain->decal_scratch_b, sizeof(int32_t), 16);
  for (auto &row : terrain->decal_grid)
    for (auto &cell : row) growable_array_create(&cell, sizeof(int32_t), 16);

  static const char *const normal_suffixes[2] = {"_tnorm.png", "_tnorm.ppm"};
  static const char *const specular_suffixes[2] = {"_tspec.png", "_tspec.ppm"};
  static char name[1024];
  float v[5];
  int32_t entry = 1;
  for (; vfs_scanf(stream, " [ %f %f ] %f %f %f %1023s ", &v[0], &v[1], &v[2], &v[3], &v[4], name) == 6; ++entry) {
    int finite = 1;
    for (float value : v) finite = finite && std::isfinite(value);
    // A size or aspect of 0 has no footprint and would divide by zero when
    // the decal's texture coordinates are made.
    if (!finite || v[3] == 0.0f || v[4] == 0.0f) {
      msg_print("Warning: decals: entry with a number out of range skipped");
      continue;
    }
    terrain_decal decal = {};
    // A refused name loads nothing; the decal stays with its name, so a
    // save of the terrain gives it back as it was.
    const int safe = track_file_name_safe(name, "decal texture");
    if (safe && terrain->texture_method == 1)
      world_services.texture_image_load(name, &decal.image, &decal.image_width, &decal.image_height);
    else if (safe)
      decal.texture = static_cast<int32_t>(world_services.texture_load(name));
    if (safe && terrain->per_pixel_lighting) {
      decal.normal_texture = decal_map(name, normal_suffixes);
      decal.specular_texture = decal_map(name, specular_suffixes);
    }
    decal.x = v[0];
    decal.z = v[1];
    decal.angle = v[2];
    decal.size = v[3];
    decal.aspect = v[4];
    decal.sine = sinf(decal.angle);
    decal.cosine = cosf(decal.angle);
    decal.name = intern_string(name);
    // A decal whose texture did not load stays in the list with its name
    // (compositing skips it: it has no texture or image), so a save of the
    // terrain keeps it.
    growable_array_append(&terrain->decals, &decal);
  }
  track_read_stopped(stream, "decals", entry);
  vfs_close(stream);
  decal_grid_rebuild(terrain);
  return 1;
}

int terrain_surface_save_decals(terrain_state *terrain, const char *folder) {
  if (!terrain->decals.data) return 1;
  vfs_stream *stream = terrain_open_file(folder, "decals.new", "wb", 0);
  if (!stream) {
    msg_print("Can't open 'decals'");
    return 0;
  }
  int ok = 1;
  const terrain_decal *decals = growable_array_items<terrain_decal>(&terrain->decals);
  for (int32_t i = 0; i < terrain->decals.count; ++i) {
    const terrain_decal &d = decals[i];
    const char *name = terrain->texture_method == 1 ? world_services.texture_image_name(d.image)
                                                     : world_services.texture_name(static_cast<uint32_t>(d.texture));
    if (!name) name = d.name ? d.name : "null";
    ok = vfs_printf(stream, "[%f %f] %f %f %f %s\n", d.x, d.z, d.angle, d.size, d.aspect, name) > 0 && ok;
  }
  ok = vfs_close(stream) && ok;
  ok = ok && terrain_replace_file(folder, "decals");
  if (!ok) msg_print("Can't open 'decals'");
  return ok;
}
