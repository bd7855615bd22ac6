// The headless world services: nothing loads, the loading screen only logs.
#include "world/world_services.h"

#include <cmath>

#include "platform/velk_log.h"
#include "world/track.h"

namespace {

// Id 0 means no texture, so with this table every map search in the statue code runs through its
// names and ends with 0.
uint32_t headless_texture_load(const char *) { return 0; }
// The outputs are cleared although the call fails, so a caller sees no pixels and a size of 0 by
// 0. Each output pointer may be null.
int headless_texture_image_load(const char *, uint8_t **pixels, int32_t *width, int32_t *height) {
  if (pixels) *pixels = nullptr;
  if (width) *width = 0;
  if (height) *height = 0;
  return 0;
}
const char *headless_texture_info_text(uint32_t) { return nullptr; }
const char *headless_texture_name(uint32_t) { return nullptr; }
const char *headless_texture_image_name(const uint8_t *) { return nullptr; }
uint32_t headless_texture_create(const uint8_t *, int32_t, int32_t, int32_t) { return 0; }
uint32_t headless_texture_create_number_plate(const char *, int32_t, int32_t, const uint8_t *, const uint8_t *) {
  return 0;
}
void headless_texture_delete(uint32_t) {}
// Shared by several table slots that take no arguments and return nothing.
void headless_nothing() {}
// A null model also keeps a statue's texture from being looked up, since that is done only for
// statues with a model.
void *headless_model_get(const char *) { return nullptr; }
const char *headless_model_name(const void *) { return nullptr; }
void headless_set_projection(int32_t, int32_t, float) {}
void headless_loading_screen(const char *text) { velk_log("%.900s\n", text); }
void headless_fog_apply(const float *, float) {}
int headless_lod_errors_step(terrain_state *, int32_t) { return 1; }
// Each id is written, so the caller does not go on with uninitialised values.
void headless_gen_framebuffers(int32_t count, uint32_t *ids) {
  for (int32_t i = 0; i < count; i++) ids[i] = 0;
}
void headless_delete_framebuffers(int32_t, const uint32_t *) {}
void headless_placeholder_filter(uint32_t, int32_t) {}

// With no instance made, adding a statue with a shape name prints the missing-shape warning, and
// the track digest takes in no shape files.
void *headless_shape_instance_create(const char *) { return nullptr; }
void headless_shape_instance_free(void *) {}
// Upright with the yaw only; an angle of 3.25 or more means no turn at all.
void headless_orient_on_terrain(float out[3][3], float, float, float angle) {
  // The limit is the one used when a statue is added: from 3.25 on, the angle holds a distance and
  // not a heading, so the identity is written.
  if (angle >= 3.25f) {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) out[r][c] = r == c ? 1.0f : 0.0f;
    return;
  }
  // The position is ignored, so the ground's slope has no effect. An angle of 0 gives the
  // identity; pi/2 gives c = 0 and s = 1, which turns the object's z axis to the world's +x.
  float c = cosf(angle), s = sinf(angle);
  // Columns are the object's axes in the world: x = (c, 0, -s), y up, z = (s, 0, c).
  out[0][0] = c;  out[0][1] = 0; out[0][2] = s;
  out[1][0] = 0;  out[1][1] = 1; out[1][2] = 0;
  out[2][0] = -s; out[2][1] = 0; out[2][2] = c;
}
void headless_statue_grid_rebuild() {
  // Setting the count to 0 empties a cell but leaves its storage in place.
  for (growable_array &cell : track.statue_grid) cell.count = 0;
}
const char *headless_shape_file_name(const void *) { return nullptr; }
void headless_particle_billboard_set(int32_t, int32_t) {}
void headless_line_tables_make(int32_t, int32_t) {}
// Null makes the loader show the folder name as the display name.
const char *headless_display_name(const char *) { return nullptr; }
void headless_editor_open(velk_window *, terrain_state *) {}
void headless_step_done(int32_t) {}

// The entries are matched to the table's members by position. Several share a signature, and some
// functions appear more than once, so two swapped lines can compile without an error; keep the
// order of the declaration.
const world_services_table headless = {
    headless_texture_load,
    headless_texture_image_load,
    headless_texture_info_text,
    headless_texture_name,
    headless_texture_image_name,
    headless_texture_create,
    headless_texture_create,
    headless_texture_create_number_plate,
    headless_texture_delete,
    headless_nothing,
    headless_model_get,
    headless_model_name,
    headless_nothing,
    headless_set_projection,
    headless_loading_screen,
    headless_fog_apply,
    headless_lod_errors_step,
    headless_gen_framebuffers,
    headless_delete_framebuffers,
    headless_placeholder_filter,
    headless_shape_instance_create,
    headless_shape_instance_free,
    headless_orient_on_terrain,
    headless_statue_grid_rebuild,
    headless_shape_file_name,
    headless_particle_billboard_set,
    headless_line_tables_make,
    headless_nothing,
    headless_display_name,
    headless_editor_open,
    headless_nothing,
    headless_step_done,
};

}  // namespace

// A writable copy of the headless table, so callers find a function in these slots before anything
// else is put there.
world_services_table world_services = headless;
// Everything starts at 0, which includes shader_programs, so statues look for no normal or
// specular maps until it is set.
world_settings_record world_settings = {0, 0, 0};
int64_t texture_memory_bytes = 0;
int32_t texture_generation = 0;
int32_t model_generation = 0;

// Copies the whole table back, undoing every replaced entry at once; the settings and the counters
// above keep their values.
void world_services_reset() { world_services = headless; }
