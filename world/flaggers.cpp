// The "flaggers" file: the start flagger who walks off the line, the lap
// flagger, and the trackside flaggers who wave when a rider is down in their
// sections. Each flagger is a billboard with alternative textures.
#include <cstring>

#include "core/vfs.h"
#include "world/track.h"
#include "world/track_internal.h"
#include "world/world_services.h"

// Fills the start, lap and trackside flagger records of the global track from one text file read
// strictly in order. track_flaggers_read resets first, so a file that won't open leaves billboard
// -1 and duration 1. A section that fails to parse ends the reading and keeps what was stored
// before it. Checkpoints must be loaded earlier, since gate numbers are clamped against their
// count.
void track_flaggers_reset() {
  track_start_flagger &start = track.start_flagger;
  memset(&start, 0, sizeof start);
  start.billboard = -1;
  start.duration = 1;
  memset(&track.lap_flagger, 0, sizeof track.lap_flagger);
  track.lap_flagger.billboard = -1;
}

static int read_name(vfs_stream *stream, char *name) { return vfs_scanf(stream, " %1023s ", name) == 1; }

// -1 is the lowest result: with 12 checkpoints 40 becomes 11 and -7 becomes -1; with none, every
// index becomes -1.
static int32_t clamp_checkpoint(int32_t index) {
  if (index < -1) return -1;
  return index < track.checkpoint_count - 1 ? index : track.checkpoint_count - 1;
}

static void read_flaggers(vfs_stream *stream) {
  static char name[TRACK_NAME_CHARS + 1], alternate[TRACK_NAME_CHARS + 1];
  float v[9];
  track_start_flagger &start = track.start_flagger;
  if (vfs_scanf(stream, " [ %f %f %f ] [ %f %f %f ] %f %f %f ", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                &v[7], &v[8]) != 9 ||
      !track_values_finite(v, 9, "flaggers"))
    return;
  for (int k = 0; k < 3; ++k) {
    start.start[k] = v[k];
    start.end[k] = v[3 + k];
  }
  start.duration = v[8];
  for (int k = 0; k < 5; ++k) {
    if (!read_name(stream, name)) return;
    // Added only once its first name is read, so a file cut short before that leaves billboard at
    // -1.
    if (k == 0) start.billboard = track_billboard_add(v[0], v[1], v[2], v[6], v[7], name);
    start.textures[k] = world_services.texture_load(name);
  }

  track_lap_flagger &lap = track.lap_flagger;
  if (vfs_scanf(stream, " [ %f %f %f ] %f %f ", &v[0], &v[1], &v[2], &v[3], &v[4]) != 5 ||
      !track_values_finite(v, 5, "flaggers"))
    return;
  for (int k = 0; k < 4; ++k) {
    if (!read_name(stream, name)) return;
    if (k == 0) lap.billboard = track_billboard_add(v[0], v[1], v[2], v[3], v[4], name);
    lap.textures[k] = world_services.texture_load(name);
  }

  int32_t gates[4];
  while (vfs_scanf(stream, " [ %f %f %f ] %f %f %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4], &gates[0],
                   &gates[1], &gates[2], &gates[3]) == 9) {
    if (!read_name(stream, name) || !read_name(stream, alternate)) return;
    // Tested after both names are consumed, so a skipped record leaves the stream at the start of
    // the next one.
    if (!track_values_finite(v, 5, "flaggers")) continue;
    track_flagger flagger;
    flagger.billboard = track_billboard_add(v[0], v[1], v[2], v[3], v[4], name);
    const track_billboard *billboard =
        static_cast<const track_billboard *>(growable_array_at(&track.billboards, flagger.billboard));
    // Reuses the texture id the billboard already holds; 0 if the billboard can't be found.
    flagger.normal_texture = billboard ? billboard->texture : 0;
    flagger.alternate_texture = world_services.texture_load(alternate);
    for (int k = 0; k < 4; ++k) flagger.checkpoints[k] = clamp_checkpoint(gates[k]);
    growable_array_append(&track.flaggers, &flagger);
  }
}

void track_flaggers_read(const char *path) {
  track_flaggers_reset();
  vfs_stream *stream = vfs_open(path, "rb");
  if (!stream) return;
  read_flaggers(stream);
  vfs_close(stream);
}
