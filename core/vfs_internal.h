// The file layer's private parts: the stream record and the steps the
// stream, gzip, index and archive files share. Not for use outside core/.
#pragma once
#include <cstdint>
#include <cstdio>

#include "core/vfs_stream.h"

struct scram_handle;
struct vfs_gzip;

struct vfs_stream {
  FILE *file;
  int32_t container_offset;  // where the data start in the file
  int64_t length_limit;      // bytes that may be read from the source
  uint64_t position;         // bytes delivered so far (64-bit: large demos)
  int32_t pushback;          // one byte read ahead, or -1
  int32_t gzip;              // the data are gzip members
  int32_t scrambled;         // the bytes come through the deciphering handle
  int32_t error;             // a read error ended the data
  int32_t write_failed;      // a write or flush failed
  vfs_gzip *gz;
  scram_handle *scram;
  char *name;  // for warnings (xmalloc storage)
};

// Bytes under the gzip layer: deciphered bytes for a scrambled stream, file
// bytes otherwise (the caller bounds the count).
size_t vfs_source_read(vfs_stream *stream, void *dest, size_t count);
// The next byte for the scanner and vfs_getc (pushback first).
int vfs_stream_getc(vfs_stream *stream);
// Leaves one byte unread (it counts as delivered).
void vfs_stream_ungetc(vfs_stream *stream, int byte);

// Gzip members (gzip_member.cpp): start reads the first header; read delivers
// inflated bytes, going on through further members and checking each
// member's trailer; end frees the inflater.
int vfs_gzip_start(vfs_stream *stream);
size_t vfs_gzip_read(vfs_stream *stream, void *dest, size_t count);
void vfs_gzip_end(vfs_stream *stream);

// Index entries (vfs_index.cpp).
struct vfs_index_entry {
  const char *container_path;
  const char *relative_name;
  int32_t offset;
  int32_t size;
  int32_t priority;
};
// Builds the index once (on first use); the entry of the first match of the
// name under the index comparison, or null.
const vfs_index_entry *vfs_index_lookup(const char *name);
int32_t vfs_index_compare(const void *a, const void *b);
// Case-insensitive name order of the index (bytes lowered, compared signed).
int vfs_index_name_compare(const char *a, const char *b);
int32_t vfs_index_find(const char *name);
int32_t vfs_base_folder_count();
// 1 when a part of the name between separators ("/" or backslash) is "..".
int vfs_name_has_parent_part(const char *name);
