// Statues: 3D track objects with optional collision shapes, read from the
// track's "statues" file, made for the starting gate and placed by the editor.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/intern.h"
#include "core/vfs.h"
#include "core/xmalloc.h"
#include "world/terrain_shading.h"
#include "world/track.h"
#include "world/track_internal.h"
#include "world/world_services.h"

// Turns statue entries into track records and writes them back. Each entry read is added through
// one function, which withholds unsafe names from the loaders but keeps printable ones for saving,
// asks the world services for model, textures and shape, then seats the statue on the ground and
// appends it. The normal and specular maps are found by cutting a texture or model name and
// putting a new suffix on it; a cut position outside the name gives 0. The terrain has to be
// loaded first, because seating reads its height.
uint32_t track_texture_by_suffix(const char *name, int32_t position, const char *suffix) {
  size_t length = strlen(name), extra = strlen(suffix);
  if (position < 0 || static_cast<size_t>(position) > length) return 0;
  char *cut = static_cast<char *>(xmalloc(position + extra + 1));
  memcpy(cut, name, position);
  memcpy(cut + position, suffix, extra + 1);
  uint32_t id = world_services.texture_load(cut);
  free(cut);
  return id;
}

static int ends_with(const char *text, const char *end) {
  size_t a = strlen(text), b = strlen(end);
  // The length test must come first; with a shorter text the pointer would start before the
  // string.
  return a >= b && strcmp(text + a - b, end) == 0;
}

// The normal ("_norm") or specular ("_spec") map beside a statue's texture,
// else beside its model.
static uint32_t statue_map(const char *texture, const char *model, const char *kind) {
  // The "-repeat" part has to stay at the end of the map's name, so the cut goes before it:
  // "fence-repeat.png" leads to "fence_norm-repeat.png", while "fence.png" leads to
  // "fence_norm.png".
  int repeat = ends_with(texture, "-repeat.png") || ends_with(texture, "-repeat.ppm") ||
               ends_with(texture, "-repeat.seq");
  const char *cut = strrchr(texture, repeat ? '-' : '.');
  // A texture name without a dot ends the search here, before the model's name is tried.
  if (!cut) return 0;
  static const char *const plain[] = {".seq", ".png", ".ppm"};
  static const char *const repeated[] = {"-repeat.seq", "-repeat.png", "-repeat.ppm"};
  char suffix[64];
  // The first name that loads wins, in the order .seq, .png, .ppm, whatever the texture's own
  // extension is. The longest suffix, such as "_norm-repeat.seq", has 16 characters and fits the
  // buffer easily.
  for (int i = 0; i < 3; ++i) {
    snprintf(suffix, sizeof suffix, "%s%s", kind, repeat ? repeated[i] : plain[i]);
    uint32_t id = track_texture_by_suffix(texture, static_cast<int32_t>(cut - texture), suffix);
    if (id) return id;
  }
  const char *model_cut = model ? strrchr(model, '.') : nullptr;
  if (!model_cut) return 0;
  // Beside the model only the plain endings are tried, even when the texture is a repeating one.
  for (int i = 0; i < 3; ++i) {
    snprintf(suffix, sizeof suffix, "%s%s", kind, plain[i]);
    uint32_t id = track_texture_by_suffix(model, static_cast<int32_t>(model_cut - model), suffix);
    if (id) return id;
  }
  return 0;
}

int32_t track_statue_add(float x, float height_offset, float z, float angle, const char *model_name,
                         const char *texture_name, const char *shape_name) {
  // A refused name loads nothing, but the statue stays; a one-word name is
  // kept for saving, so a save gives the file back as it was.
  const char *given_model = track_checked_name(model_name, "statue model") ? model_name : nullptr;
  const char *given_texture = track_checked_name(texture_name, "statue texture") ? texture_name : nullptr;
  const char *given_shape = track_checked_name(shape_name, "statue shape") ? shape_name : nullptr;
  model_name = track_file_name_safe(given_model, "statue model") ? given_model : nullptr;
  texture_name = track_file_name_safe(given_texture, "statue texture") ? given_texture : nullptr;
  shape_name = track_file_name_safe(given_shape, "statue shape") ? given_shape : nullptr;
  track_statue statue = {};
  // Headings within -pi..pi stay below 3.25, so larger values are free to carry a distance: an
  // angle of 4 gives 16, an angle of 1 gives 0.
  statue.face_distance = angle >= 3.25f ? exp2f(angle) : 0.0f;
  if (model_name) statue.model = world_services.model_get(model_name);
  // Without a model no texture is looked up, though its name is still kept for saving.
  if (statue.model && texture_name) {
    statue.texture = world_services.texture_load(texture_name);
    if (world_settings.shader_programs) {  // normal and specular maps are drawn with shaders only
      statue.normal_texture = statue_map(texture_name, model_name, "_norm");
      statue.specular_texture = statue_map(texture_name, model_name, "_spec");
    }
  }
  if (shape_name) {
    statue.shape = world_services.shape_instance_create(shape_name);
    // A missing shape is only a warning: the statue is added with a null shape and keeps the
    // shape's name.
    if (!statue.shape) {
      char text[1000];
      snprintf(text, sizeof text, "Warning: missing shape file %.900s", shape_name);
      msg_print(text);
    }
  }
  statue.x = x;
  statue.z = z;
  statue.height_offset = height_offset;
  statue.angle = angle;
  // The given names are stored, not the ones cleared for loading. They are interned because the
  // reader's buffers are overwritten by the next entry.
  statue.model_name = track_intern_or_null(given_model);
  statue.texture_name = track_intern_or_null(given_texture);
  statue.shape_name = track_intern_or_null(given_shape);
  // Needs x, z, the height offset and the angle already set, as it derives y and the orientation
  // from them.
  track_statue_reseat(&statue);
  statue.last_contact_tick = 0;
  growable_array_append(&track.statues, &statue);
  return track.statues.count - 1;
}

// Changes only y and the orientation, so it can be called again after the position, angle or
// terrain has changed. The height is rebuilt from the ground each time, so repeated calls do not
// add the offset twice.
void track_statue_reseat(track_statue *statue) {
  statue->y = track_ground_height(statue->x, statue->z) + statue->height_offset;
  world_services.orient_on_terrain(statue->orientation, statue->x, statue->z, statue->angle);
}

void track_statues_read(const char *path) {
  // Statues already in the list, such as those made for the starting gate, fall below this mark
  // and are not saved with the file's own.
  track.first_file_statue = track.statues.count;
  vfs_stream *stream = vfs_open(path, "rb");
  if (!stream) return;
  float x, h0, z, angle;
  static char model[TRACK_NAME_CHARS + 1], texture[TRACK_NAME_CHARS + 1], shape[TRACK_NAME_CHARS + 1];
  int32_t entry = 1;
  // All seven values must parse; a missing shape name must be written as "null", or the words that
  // follow would be taken for it.
  for (; vfs_scanf(stream, " [ %f %f %f ] %f %1023s %1023s %1023s ", &x, &h0, &z, &angle, model, texture,
                   shape) == 7;
       ++entry) {
    const float values[] = {x, h0, z, angle};
    if (track_values_finite(values, 4, "statues"))
      track_statue_add(x, h0, z, angle, track_null_is_none(model), track_null_is_none(texture),
                       track_null_is_none(shape));
  }
  track_read_stopped(stream, "statues", entry);
  vfs_close(stream);
}

int track_statues_write() {
  track_writer writer;
  if (!track_writer_open(&writer, "statues")) return 0;
  const track_statue *list = growable_array_items<track_statue>(&track.statues);
  for (int32_t i = track.first_file_statue; i < track.statues.count; ++i) {
    const track_statue &s = list[i];
    // The height offset and the angle go out as given, so a view distance held in the angle
    // survives the round trip.
    track_writer_printf(&writer, "[%f %f %f] %f %s %s %s\n", s.x, s.height_offset, s.z, s.angle,
                        track_name_or_null(s.model_name), track_name_or_null(s.texture_name),
                        track_name_or_null(s.shape_name));
  }
  return track_writer_close(&writer);
}
