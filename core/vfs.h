// The virtual file system: every file the game reads or writes is opened
// here. A name that begins with "@" is a virtual path, looked up in the base
// folders (the user folder, then the data folder) and, for reading, in the
// file index, which also holds the members of ".saf" archives. Any other name
// is an ordinary path. For reading, a name N also matches N.gz, N.scram and
// N.gz.scram, tried in that order. Virtual names match case-insensitively
// through the index and a backslash is a folder separator.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/vfs_stream.h"

enum {
  VFS_NAME_MAX = 511,  // longest base folder + virtual name
  VFS_PATH_MAX = 1023,  // longest ordinary path
};

// What a hostile file may take: the bytes one gzip stream may inflate to and
// the bytes vfs_load may hold. Far above any real file of the game (the
// largest height field, 4097 x 4097 samples, is 32 MiB); past them the read
// fails with a warning.
constexpr uint64_t VFS_INFLATE_MAX = uint64_t(256) << 20;
constexpr size_t VFS_LOAD_MAX = size_t(256) << 20;

// A new stream, or null. Modes are the C library's: "rb" reads, "wb" writes.
// A virtual name containing a ".." part or starting with "/", or one too
// long, is refused. Writes of virtual names go to the user folder only
// (missing folders are made); when it cannot be written the open fails.
vfs_stream *vfs_open(const char *path, const char *mode);

// The distinct names of the file index (relative names, "/" separators), in
// index order, null-terminated; owned by the index. Files made after the
// index was built are not listed. Null when the list could not be made.
const char *const *vfs_list();

// Renames a file; "@" names are taken in the user folder. 1 on success.
int vfs_rename(const char *old_name, const char *new_name);

// First call of the main program: makes the user folder, names the log
// "lastlog.txt" in it, and looks for the base archive "zzzz.saf" in each base
// folder, recognised by the RIPEMD-160 digest of its first 1 MiB, given as
// 40 hexadecimal digits. 1 when it was found, else 0 (also for a null or
// malformed digest).
int vfs_startup(const char *base_archive_digest);
// 1 when the file at that real path starts with the base archive's first
// 1 MiB of the given digest (the check vfs_startup makes per folder).
int vfs_check_base_archive(const char *path, const char *base_archive_digest);

// Opens the user folder in the desktop's file browser (xdg-open); silent
// when anything is missing.
void vfs_open_home();

// Base folder index (0 is the user folder when there is one), ending in "/";
// null past the end.
const char *vfs_base_folder(int index);
// a + b as a new xmalloc string with "\" turned into "/" and runs of "/"
// collapsed; null when either is null.
char *vfs_join_path(const char *a, const char *b);

// 1 when a name from data may become a virtual file name: not empty, at most
// VFS_NAME_MAX characters, not absolute, no ".." part, and only letters,
// digits, "_", "-", ".", "/" and "\".
int vfs_name_is_safe(const char *name);

// The whole decoded file with a zero byte after it (xmalloc storage the
// caller frees), or null when it cannot be opened or read or holds more than
// VFS_LOAD_MAX bytes (with a warning). *size may be null.
char *vfs_load(const char *path, size_t *size);
