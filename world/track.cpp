// The track record, its object lists and the services table of the layers
// above.
#include "world/track.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/intern.h"
#include "core/vfs.h"
#include "core/xmalloc.h"
#include "world/terrain.h"
#include "world/track_internal.h"
#include "world/world_services.h"

// Holds the one track record and the helpers that fill, check and save it. Object lists are made
// and released as a set, file names are resolved against the track's folder, and names and numbers
// are checked before they are used. Saving runs open, any number of prints, then close: the data
// goes to a temporary file, a failure is remembered in the writer, and only a clean run is renamed
// over the old file.
track_state track;

// Without a loaded terrain (no heights) the ground is at 0.
float track_ground_height(float x, float z) {
  return world_terrain.heights ? terrain_height_at(&world_terrain, x, z) : 0.0f;
}

static void reset_list(growable_array *list, int32_t element_size) {
  growable_array_free(list);
  growable_array_create(list, element_size, 16);
}

void track_objects_create() {
  // reset_list frees just the array, not the shape instances statues point to; track_objects_free
  // releases those and has to run first when there are any.
  reset_list(&track.billboards, sizeof(track_billboard));
  reset_list(&track.billboard_sort, sizeof(int32_t));
  reset_list(&track.statues, sizeof(track_statue));
  for (growable_array &cell : track.statue_grid) reset_list(&cell, sizeof(int32_t));
  reset_list(&track.flaggers, sizeof(track_flagger));
  // Flares and cameras are made only when they have no storage, so unlike the lists above they
  // keep their contents over a repeated call.
  if (!track.flares.data) growable_array_create(&track.flares, sizeof(track_flare), 16);
  if (!track.cameras.data) growable_array_create(&track.cameras, sizeof(track_camera), 16);
  track.first_file_billboard = 0;
  track.first_file_statue = 0;
  track_flaggers_reset();
}

void track_objects_free() {
  track_timing_gates_free();
  track_statue *statues = growable_array_items<track_statue>(&track.statues);
  // Shape instances must go before the statue array, which holds the only pointers used here to
  // reach them.
  for (int32_t i = 0; i < track.statues.count; ++i) {
    if (statues[i].shape) world_services.shape_instance_free(statues[i].shape);
    statues[i].shape = nullptr;
  }
  for (growable_array &cell : track.statue_grid) growable_array_free(&cell);
  growable_array_free(&track.flares);
  growable_array_free(&track.statues);
  growable_array_free(&track.billboards);
  growable_array_free(&track.billboard_sort);
  growable_array_free(&track.flaggers);
  track.first_file_billboard = 0;
  track.first_file_statue = 0;
}

const char *track_files_folder = nullptr;

// The caller frees the result. Folder "hill" and name "flags" give "@hill/flags": 4 + 5 characters
// plus room for '@', '/' and the terminator, 12 bytes. With track_files_folder set there is no
// '@', so one byte less is needed.
char *track_file_path(const char *name) {
  if (track_files_folder) {
    size_t folder = strlen(track_files_folder), length = strlen(name);
    char *path = static_cast<char *>(xmalloc(folder + length + 2));
    memcpy(path, track_files_folder, folder);
    path[folder] = '/';
    memcpy(path + folder + 1, name, length + 1);
    return path;
  }
  size_t folder = strlen(track.folder_name), length = strlen(name);
  char *path = static_cast<char *>(xmalloc(folder + length + 3));
  path[0] = '@';
  memcpy(path + 1, track.folder_name, folder);
  path[1 + folder] = '/';
  memcpy(path + 2 + folder, name, length + 1);
  return path;
}

// Names are saved as blank-separated words, so a blank inside one would split it on reading.
// Comparing as unsigned char lets bytes above 127 through; as signed values they would fall below
// ' '.
int track_name_ok(const char *name) {
  size_t length = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; ++p, ++length)
    if (*p <= ' ' || *p == 127) return 0;
  return length > 0 && length <= TRACK_NAME_CHARS;
}

int track_checked_name(const char *name, const char *what) {
  if (!name || track_name_ok(name)) return 1;
  char text[1100];
  snprintf(text, sizeof text, "Warning: %s name '%.900s' refused (it must be one word)", what, name);
  msg_print(text);
  return 0;
}

int track_file_name_safe(const char *name, const char *what) {
  // A leading '@' is a prefix and not part of the file name, so it is left out of the check.
  if (!name || vfs_name_is_safe(name[0] == '@' ? name + 1 : name)) return 1;
  char text[1100];
  snprintf(text, sizeof text, "Warning: %s name '%.900s' refused (not a safe file name)", what, name);
  msg_print(text);
  return 0;
}

int track_checked_file_name(const char *name, const char *what) {
  return track_checked_name(name, what) && track_file_name_safe(name, what);
}

const char *track_intern_or_null(const char *name) { return name ? intern_string(name) : nullptr; }

// The inverse of track_name_or_null, so a missing name survives a save and a load. The argument
// itself must not be null.
const char *track_null_is_none(const char *name) { return strcmp(name, "null") == 0 ? nullptr : name; }

const char *track_name_or_null(const char *name) { return name ? name : "null"; }

int track_writer_open(track_writer *writer, const char *name) {
  writer->path = track_file_path(name);
  size_t length = strlen(writer->path);
  writer->temporary = static_cast<char *>(xmalloc(length + 5));
  memcpy(writer->temporary, writer->path, length);
  memcpy(writer->temporary + length, ".new", 5);
  writer->failed = 0;
  writer->stream = vfs_open(writer->temporary, "wb");
  // On failure both paths are already freed and there is no stream, so the caller must not go on
  // to print or close.
  if (!writer->stream) {
    char text[1100];
    snprintf(text, sizeof text, "Can't open '%.900s'\n", name);
    msg_print(text);
    free(writer->path);
    free(writer->temporary);
    writer->path = writer->temporary = nullptr;
    return 0;
  }
  return 1;
}

void track_writer_printf(track_writer *writer, const char *format, ...) {
  char text[4096];
  va_list args;
  va_start(args, format);
  int length = vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // Text that does not fit is not written cut short; it fails the whole save. Three names of 1023
  // characters with their blanks and line end take 3073, well within the buffer.
  if (length < 0 || length >= static_cast<int>(sizeof text)) {
    writer->failed = 1;
    return;
  }
  if (vfs_write(writer->stream, text, static_cast<size_t>(length)) != static_cast<size_t>(length)) writer->failed = 1;
}

int track_writer_close(track_writer *writer) {
  // Flush and close are checked before the rename, because a late write error would otherwise
  // replace the good file.
  if (vfs_flush(writer->stream) != 0) writer->failed = 1;
  if (!vfs_close(writer->stream)) writer->failed = 1;
  writer->stream = nullptr;
  int ok = !writer->failed && vfs_rename(writer->temporary, writer->path);
  if (!ok) {
    char text[1100];
    snprintf(text, sizeof text, "Warning: could not save '%.900s'", writer->path);
    msg_print(text);
  }
  free(writer->path);
  free(writer->temporary);
  writer->path = writer->temporary = nullptr;
  return ok;
}

// Scanning with %f accepts "nan" and "inf", so parsed values need this test. One bad value is
// enough to refuse the entry.
int track_values_finite(const float *values, int count, const char *file) {
  for (int i = 0; i < count; ++i)
    if (!std::isfinite(values[i])) {
      char text[200];
      snprintf(text, sizeof text, "Warning: %.100s: entry with a number out of range skipped", file);
      msg_print(text);
      return 0;
    }
  return 1;
}

void track_read_stopped(vfs_stream *stream, const char *file, int32_t entry) {
  // Blanks at the end of a file are no error, so they are skipped before looking for leftover
  // text. The look takes one character from the stream.
  vfs_scanf(stream, " ");
  if (vfs_getc(stream) < 0) return;
  char text[200];
  snprintf(text, sizeof text, "Warning: %.100s: reading stopped at entry %d (it does not parse)", file, entry);
  msg_print(text);
}
