// Billboards: camera-facing quads read from the track's "billboards" file,
// made for particles and flaggers, and placed by the editor.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/intern.h"
#include "core/vfs.h"
#include "world/track.h"
#include "world/track_internal.h"
#include "world/world_services.h"

// A name "#rrggbb#rest" gives the colour and the texture name "rest".
static const char *billboard_colour_prefix(const char *name, uint8_t *r, uint8_t *g, uint8_t *b) {
  // The length test comes first so that name[7] exists. The outputs are written only after all six
  // digits have passed, so "#12345g#x" comes back whole and the caller's white stays as it was.
  if (strlen(name) <= 7 || name[0] != '#' || name[7] != '#') return name;
  unsigned value = 0;
  for (int i = 1; i <= 6; ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (!isxdigit(c)) return name;
    // "#ff8000#sign.png" builds 0xff8000, which splits into r 255, g 128, b 0 and leaves
    // "sign.png" as the name.
    value = value * 16 + (isdigit(c) ? c - '0' : (tolower(c) - 'a' + 10));
  }
  *r = static_cast<uint8_t>((value >> 16) & 255);
  *g = static_cast<uint8_t>((value >> 8) & 255);
  *b = static_cast<uint8_t>(value & 255);
  return name + 8;
}

int32_t track_billboard_add(float x, float height_offset, float z, float height, float aspect,
                            const char *texture_name) {
  // A refused name returns before any list is touched, so a -1 leaves the billboards and the sort
  // buffer in step.
  if (!track_checked_name(texture_name, "billboard texture")) return -1;
  track_billboard billboard = {};
  billboard.r = billboard.g = billboard.b = billboard.a = 255;
  if (texture_name) {
    texture_name = billboard_colour_prefix(texture_name, &billboard.r, &billboard.g, &billboard.b);
    // A bare prefix such as "#ff8000#" leaves an empty rest: the billboard gets the colour,
    // texture 0 and a null name.
    if (*texture_name) {
      billboard.texture = world_services.texture_load(texture_name);
      billboard.texture_name = intern_string(texture_name);
    }
  }
  billboard.x = x;
  billboard.z = z;
  billboard.y = track_ground_height(x, z) + height_offset;
  billboard.height = height;
  billboard.height_offset = height_offset;
  billboard.aspect = aspect;
  // The sort buffer must stay at two entries per billboard, so both are appended together with the
  // record.
  const int32_t zero = 0;
  growable_array_append(&track.billboard_sort, &zero);
  growable_array_append(&track.billboard_sort, &zero);
  growable_array_append(&track.billboards, &billboard);
  return track.billboards.count - 1;
}

void track_billboards_read(const char *path) {
  // Taken before the open, so with a missing file the mark equals the count and a save has no
  // entries to write.
  track.first_file_billboard = track.billboards.count;
  vfs_stream *stream = vfs_open(path, "rb");
  if (!stream) return;
  float x, h0, z, height, aspect;
  static char name[TRACK_NAME_CHARS + 1];
  int32_t entry = 1;
  // Reading ends at the first entry that does not give all six values. The width of 1023 leaves
  // room in name for the terminator.
  for (; vfs_scanf(stream, " [ %f %f %f ] %f %f %1023s ", &x, &h0, &z, &height, &aspect, name) == 6; ++entry) {
    const float values[] = {x, h0, z, height, aspect};
    // An entry with a NaN or infinite value is dropped but still counted, so the entry number
    // reported after the loop matches its place in the file.
    if (track_values_finite(values, 5, "billboards")) track_billboard_add(x, h0, z, height, aspect, name);
  }
  track_read_stopped(stream, "billboards", entry);
  vfs_close(stream);
}

int track_billboards_write() {
  track_writer writer;
  if (!track_writer_open(&writer, "billboards")) return 0;
  const track_billboard *list = growable_array_items<track_billboard>(&track.billboards);
  // Billboards below the mark were made by the program and would be doubled by the next load if
  // they were saved.
  for (int32_t i = track.first_file_billboard; i < track.billboards.count; ++i) {
    const track_billboard &b = list[i];
    const char *name = track_name_or_null(b.texture_name);
    // The offset is written, not y, because adding a billboard puts the ground height on top
    // again.
    track_writer_printf(&writer, "[%f %f %f] %f %f ", b.x, b.height_offset, b.z, b.height, b.aspect);
    if (b.r == 255 && b.g == 255 && b.b == 255)
      track_writer_printf(&writer, "%s\n", name);
    else
      track_writer_printf(&writer, "#%02x%02x%02x#%s\n", b.r, b.g, b.b, name);
  }
  return track_writer_close(&writer);
}
