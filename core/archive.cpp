// Reading and writing ".saf" archives.
#include "core/archive.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "core/growable_array.h"
#include "core/message_log.h"
#include "core/vfs.h"
#include "core/vfs_internal.h"
#include "core/xmalloc.h"

namespace {

// Counts the line feed too. The line buffer is two bytes larger, so an overlong line is still seen
// as too long. The writer keeps to the same limit.
enum { ARCHIVE_LINE_MAX = 1023 };

// Collapses separators and drops "." parts; 0 when the name may not be a
// member name (empty, absolute, too long, or with a ".." part).
int archive_clean_name(char *name) {
  if (name[0] == '/' || name[0] == '\\' || vfs_name_has_parent_part(name)) return 0;
  // Cleans in place: out never passes p, because the slash written before a part takes at most the
  // place of a separator already read. So "./a//b\c" becomes "a/b/c".
  char *out = name;
  for (const char *p = name; *p;) {
    const char *end = p;
    while (*end && *end != '/' && *end != '\\') ++end;
    size_t part = static_cast<size_t>(end - p);
    if (part > 0 && !(part == 1 && p[0] == '.')) {
      if (out > name) *out++ = '/';
      // The ranges can overlap once an earlier part or a doubled separator has been dropped, hence
      // memmove.
      memmove(out, p, part);
      out += part;
    }
    p = *end ? end + 1 : end;
  }
  *out = 0;
  return name[0] && strlen(name) <= VFS_NAME_MAX;
}

// A member size as the C library's base-10 conversion reads it: leading
// whitespace, an optional sign, decimal digits. The length of the number's
// text, or 0 when there is no number or it is negative or above 2^31 - 1.
size_t archive_parse_size(const char *text, int32_t *size) {
  size_t i = strspn(text, " \t\v\f\r");
  int negative = text[i] == '-';
  if (text[i] == '-' || text[i] == '+') ++i;
  size_t digits = strspn(text + i, "0123456789");
  if (digits == 0) return 0;
  int64_t value = 0;
  for (size_t k = 0; k < digits; ++k) {
    value = value * 10 + (text[i + k] - '0');
    // Tested at each digit, so value stays far below the 64-bit limit however long the number is,
    // while leading zeros do no harm.
    if (value > INT32_MAX) return 0;
  }
  // "-0" passes as 0; a minus sign before any other value is refused.
  if (negative && value != 0) return 0;
  *size = static_cast<int32_t>(value);
  // Leading whitespace and the sign are included, so the caller finds the separator at exactly
  // this index.
  return i + digits;
}

}  // namespace

void archive_members_free(archive_member *members, int32_t count) {
  if (!members) return;
  for (int32_t i = 0; i < count; ++i) free(members[i].name);
  free(members);
}

// Once the file is accepted, each failure sets problem and falls through to one exit, which closes
// the file and frees the names gathered so far. A path that cannot be opened or is not a regular
// file gives null without a message.
archive_member *archive_read_members(const char *path, int32_t *count) {
  *count = 0;
  FILE *file = fopen(path, "rb");
  if (!file) return nullptr;
  struct stat st;
  if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) {
    fclose(file);
    return nullptr;
  }
  growable_array members;
  growable_array_create(&members, sizeof(archive_member), 16);
  const char *problem = nullptr;
  int64_t header_length = 0;
  int ended = 0;
  char line[ARCHIVE_LINE_MAX + 2];
  while (!problem && !ended) {
    if (!fgets(line, sizeof line, file)) {
      problem = "its header has no end line";
      break;
    }
    size_t len = strlen(line);
    if (len == 0 || line[len - 1] != '\n' || len > ARCHIVE_LINE_MAX) {
      // A line that is too long, holds a zero byte or runs into the end.
      problem = "a header line is cut short or too long";
      break;
    }
    // Counted before the line ending is stripped, so after the end line the sum is the file
    // position of the first data byte.
    header_length += static_cast<int64_t>(len);
    line[--len] = 0;
    if (len > 0 && line[len - 1] == '\r') line[--len] = 0;
    if (strcmp(line, "-") == 0) {
      ended = 1;
      break;
    }
    archive_member member;
    size_t digits = archive_parse_size(line, &member.size);
    // Tells a line with no number from one whose number was refused, since archive_parse_size
    // returns 0 for both.
    if (strspn(line + strspn(line, " \t\v\f\r+-"), "0123456789") == 0) {
      problem = "a header line is not a member line";
    } else if (digits == 0) {
      problem = "a member size is out of range";
    } else if (line[digits] != ' ' && line[digits] != '\t') {
      problem = "a member line has no name";
    } else {
      // Just one separator is skipped; further blanks become part of the name.
      member.name = xstrdup(line + digits + 1);
      member.offset = 0;
      if (!archive_clean_name(member.name)) {
        free(member.name);
        problem = "a member name is empty, absolute, too long or has a \"..\" part";
      } else {
        // The record is copied with its name pointer, so from here the name is freed through the
        // list.
        growable_array_append(&members, &member);
      }
    }
  }
  fclose(file);
  archive_member *list = growable_array_items<archive_member>(&members);
  // Offsets are not stored but summed from the sizes. With the header "5 a", "3 b", "-" in 10
  // bytes, a starts at 10 and b at 15.
  int64_t offset = header_length;
  for (int32_t i = 0; !problem && i < members.count; ++i) {
    // The 64-bit sum cannot wrap, and the second test keeps the cast below in range. An empty
    // member right at the end of the file is accepted.
    if (offset + list[i].size > static_cast<int64_t>(st.st_size) || offset > INT32_MAX) {
      problem = "a member runs past the end of the file";
      break;
    }
    list[i].offset = static_cast<int32_t>(offset);
    offset += list[i].size;
  }
  // Read before detaching, which sets the count to 0.
  int32_t n = members.count;
  list = static_cast<archive_member *>(growable_array_detach(&members, nullptr));
  if (problem) {
    msg_printf("Warning: archive %.900s refused: %s", path, problem);
    archive_members_free(list, n);
    return nullptr;
  }
  *count = n;
  return list;
}

// Works in passes: header lines, duplicate names, then data. A failure clears ok, which skips the
// remaining passes but not the frees or the removal of the temporary file.
int archive_pack(const char *archive_path, const char *const *files, int32_t count) {
  size_t path_len = strlen(archive_path);
  char *temporary = static_cast<char *>(xmalloc(path_len + 16));
  snprintf(temporary, path_len + 16, "%s.tmp", archive_path);
  FILE *out = fopen(temporary, "wb");
  if (!out) {
    fprintf(stderr, "kvdata: cannot write %.900s\n", temporary);
    free(temporary);
    return 0;
  }
  int ok = 1;
  int64_t *sizes = static_cast<int64_t *>(xcalloc(count > 0 ? count : 1, sizeof(int64_t)));
  char **names = static_cast<char **>(xcalloc(count > 0 ? count : 1, sizeof(char *)));
  // Header: every member's size and name, then the end line.
  for (int32_t i = 0; ok && i < count; ++i) {
    struct stat st;
    // Stored before the checks, so the name is freed even when its file is refused; entries not
    // reached stay null.
    char *name = names[i] = xstrdup(files[i]);
    if (stat(files[i], &st) != 0 || !S_ISREG(st.st_mode)) {
      fprintf(stderr, "kvdata: cannot read %.900s\n", files[i]);
      ok = 0;
    } else if (st.st_size > INT32_MAX) {
      fprintf(stderr, "kvdata: %.900s is too large for an archive\n", files[i]);
      ok = 0;
    } else if (!archive_clean_name(name) || strchr(name, '\n') || strchr(name, '\r')) {
      // A line feed in a name would split its header line, and a carriage return at the end would
      // be stripped on reading.
      fprintf(stderr, "kvdata: %.900s cannot be a member name (relative, no \"..\")\n", files[i]);
      ok = 0;
    } else if (strlen(name) + 13 > ARCHIVE_LINE_MAX) {
      // A size has at most ten digits, so with the space and the line feed a line is at most 12
      // bytes longer than its name.
      fprintf(stderr, "kvdata: member name %.900s is too long\n", files[i]);
      ok = 0;
    } else {
      sizes[i] = st.st_size;
      if (fprintf(out, "%lld %s\n", static_cast<long long>(st.st_size), name) < 0) ok = 0;
    }
  }
  // Two members of one name (as the index compares names) could only be told
  // apart by their order: refuse them.
  for (int32_t i = 0; ok && i < count; ++i)
    for (int32_t j = i + 1; ok && j < count; ++j)
      if (vfs_index_name_compare(names[i], names[j]) == 0) {
        fprintf(stderr, "kvdata: %.900s and %.900s are the same member name\n", files[i], files[j]);
        ok = 0;
      }
  for (int32_t i = 0; i < count; ++i) free(names[i]);
  free(names);
  if (ok && fputs("-\n", out) == EOF) ok = 0;
  // Data: each file's bytes, checked against the size in the header.
  char buffer[65536];
  for (int32_t i = 0; ok && i < count; ++i) {
    FILE *in = fopen(files[i], "rb");
    if (!in) {
      fprintf(stderr, "kvdata: cannot read %.900s\n", files[i]);
      ok = 0;
      break;
    }
    int64_t copied = 0;
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, in)) > 0) {
      if (fwrite(buffer, 1, got, out) != got) ok = 0;
      copied += static_cast<int64_t>(got);
    }
    // The reader derives offsets from the header sizes, so one file of another length would shift
    // every member after it.
    if (ferror(in) || copied != sizes[i]) {
      fprintf(stderr, "kvdata: %.900s changed while it was packed\n", files[i]);
      ok = 0;
    }
    fclose(in);
  }
  free(sizes);
  // Closing flushes the last buffered bytes, so a full disk may show up only here; it has to be
  // checked before the rename.
  if (fclose(out) != 0) ok = 0;
  // Until this step an existing archive at the final path is untouched.
  if (ok && rename(temporary, archive_path) != 0) {
    fprintf(stderr, "kvdata: cannot rename %.900s to %.900s\n", temporary, archive_path);
    ok = 0;
  }
  if (!ok) remove(temporary);
  free(temporary);
  return ok;
}
