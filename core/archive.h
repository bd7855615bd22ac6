// ".saf" archives: a text header of member lines ("size name", one per line,
// ending with a line that is exactly "-") followed by the members' bytes back
// to back in the order of the lines.
#pragma once
#include <cstdint>

struct archive_member {
  char *name;  // relative name, "/" separators (xmalloc storage)
  int32_t offset;  // of the data in the archive
  int32_t size;
};

// Reads an archive's header and checks it against the file: every line ends
// with a line feed within 1023 bytes, sizes are plain decimal numbers, names
// are relative with no ".." part, and every member lies inside the file.
// The members (xmalloc array the caller frees with archive_members_free), or
// null with a warning when the archive is refused or cannot be read.
archive_member *archive_read_members(const char *path, int32_t *count);
void archive_members_free(archive_member *members, int32_t count);

// Writes an archive of the files (each member named by its path as given,
// backslashes turned into "/") under a temporary name and renames it into
// place. 1 on success; 0 with a message on standard error otherwise.
int archive_pack(const char *archive_path, const char *const *files, int32_t count);
