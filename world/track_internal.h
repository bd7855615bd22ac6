// Helpers shared by the track file readers and writers (not for other folders).
#pragma once
#include <cstdint>

#include "core/message_log.h"

struct vfs_stream;

// Terrain height under a world point of the loaded terrain.
float track_ground_height(float x, float z);
// Prints a warning and returns 0 when a given name cannot be kept (see
// track_name_ok); a null name is fine.
int track_checked_name(const char *name, const char *what);
// Prints a warning and returns 0 when a name from a track file, which is
// opened as a file, is not a safe file name after a leading "@"
// (vfs_name_is_safe); a null name is fine.
int track_file_name_safe(const char *name, const char *what);
// track_checked_name and track_file_name_safe: a statue's model, texture and
// shape files are opened by these names, and the shape files feed the track
// digest.
int track_checked_file_name(const char *name, const char *what);
// 1 when every value is finite; otherwise warns that the entry of the file is
// skipped and returns 0.
int track_values_finite(const float *values, int count, const char *file);
// After a reader's loop: when text is left that did not parse, warns with
// the number of the entry (counting from 1) at which reading stopped.
void track_read_stopped(vfs_stream *stream, const char *file, int32_t entry);
// The name interned, or null for null.
const char *track_intern_or_null(const char *name);
// A name read from a track file: "null" stands for none (null).
const char *track_null_is_none(const char *name);
// A name for a track file writer: "null" for none.
const char *track_name_or_null(const char *name);

// A track file written under a temporary name and renamed over the old one
// when every write succeeded, so a failed save loses nothing.
struct track_writer {
  vfs_stream *stream;
  char *path;
  char *temporary;
  int failed;
};
// Opens the writer for the track file; on failure prints "Can't open '<name>'\n"
// and returns 0.
int track_writer_open(track_writer *writer, const char *name);
void track_writer_printf(track_writer *writer, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Closes and renames; 1 when everything was written.
int track_writer_close(track_writer *writer);
