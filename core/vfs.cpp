// Base folders, name resolution and opening, and the whole-file operations.
#include "core/vfs.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "core/message_log.h"
#include "core/ripemd160.h"
#include "core/scramble.h"
#include "core/vfs_internal.h"
#include "core/xmalloc.h"
#include "platform/velk_log.h"
#include "platform/velk_open_folder.h"

namespace {

// Filled once by vfs_base_folders_build. At most two folders are stored, so the third slot is
// there for the terminator. has_user also serves as the number of folders that virtual writes may
// use.
struct vfs_base_state {
  int built;
  int has_user;  // folder 0 is the user folder
  int count;
  char *folders[3];  // null-terminated
};

vfs_base_state vfs_bases;

// The four ways a file may be stored, in the order they are tried.
struct vfs_variant {
  const char *suffix;
  int gzip;
  int scrambled;
};
// Suffixes are listed in the order the layers were applied: ".gz.scram" is gzip data that was then
// scrambled, so reading deciphers first and inflates the result.
const vfs_variant vfs_variants[4] = {{"", 0, 0}, {".gz", 1, 0}, {".scram", 0, 1}, {".gz.scram", 1, 1}};

// Runs once, on first need: a later change of the environment has no effect. Code that reads
// vfs_bases must call this first, directly or through vfs_user_folder.
void vfs_base_folders_build() {
  if (vfs_bases.built) return;
  vfs_bases.built = 1;
  // The user folder: $XDG_DATA_HOME/Kestrova/, else ~/.local/share/Kestrova/.
  const char *xdg = getenv("XDG_DATA_HOME");
  const char *home = getenv("HOME");
  char *user = nullptr;
  // A relative XDG_DATA_HOME is ignored and HOME is used instead. vfs_join_path collapses the
  // doubled separator, so "/data/" gives "/data/Kestrova/".
  if (xdg && xdg[0] == '/') user = vfs_join_path(xdg, "/Kestrova/");
  else if (home && home[0]) user = vfs_join_path(home, "/.local/share/Kestrova/");
  if (user) {
    vfs_bases.folders[vfs_bases.count++] = user;
    vfs_bases.has_user = 1;
  }
  // The data folder: KV_HOME, else the folder that holds the program.
  const char *kv_home = getenv("KV_HOME");
  char *data = nullptr;
  if (kv_home && kv_home[0]) {
    data = vfs_join_path(kv_home, "/");
  } else {
    char exe[PATH_MAX + 1];
    ssize_t n = readlink("/proc/self/exe", exe, PATH_MAX);
    // readlink adds no terminating zero, and a result that fills the whole count may have been cut
    // short, so that length is refused too.
    if (n > 0 && n < PATH_MAX) {
      exe[n] = 0;
      char *slash = strrchr(exe, '/');
      if (slash) {
        // Cuts after the last "/" so the folder keeps its separator: "/opt/kv/game" becomes
        // "/opt/kv/".
        slash[1] = 0;
        data = vfs_join_path(exe, "");
      }
    }
  }
  if (data) vfs_bases.folders[vfs_bases.count++] = data;
  vfs_bases.folders[vfs_bases.count] = nullptr;
}

// "r+" counts as writing: it gets missing folders made, no variant suffixes and, for virtual
// names, the user folder only.
int vfs_is_reading(const char *mode) { return strchr(mode, 'r') && !strchr(mode, '+'); }

// Makes every folder along the path (the text before each "/").
void vfs_make_folders(const char *path) {
  size_t len = strlen(path);
  if (len > VFS_PATH_MAX) return;
  char buffer[VFS_PATH_MAX + 1];
  memcpy(buffer, path, len + 1);
  // Starting at 1 skips the root "/". Text after the last "/" is taken as a file name and not
  // made, so a folder path must end in "/".
  for (size_t i = 1; i < len; ++i) {
    if (buffer[i] != '/' || buffer[i - 1] == '/') continue;
    buffer[i] = 0;
    // The result is ignored because mkdir also fails for a folder that already exists; a real
    // failure shows when the file itself is opened.
    mkdir(buffer, 0755);
    buffer[i] = '/';
  }
}

// Takes over the open file: on failure it is closed here and the caller must not close it again.
// The name is copied.
vfs_stream *vfs_stream_new(const char *name, FILE *file, int32_t offset, int64_t limit, int gzip, int scrambled,
                           int64_t available) {
  vfs_stream *stream = static_cast<vfs_stream *>(xcalloc(1, sizeof(vfs_stream)));
  stream->name = xstrdup(name);
  stream->file = file;
  stream->container_offset = offset;
  stream->length_limit = limit;
  stream->position = 0;
  stream->pushback = -1;
  stream->gzip = gzip;
  stream->scrambled = scrambled;
  if (scrambled) {
    stream->scram = scram_open(file, available);
    if (!stream->scram) {
      fclose(file);
      free(stream->name);
      free(stream);
      return nullptr;
    }
  }
  // Comes after the scram handle is set, since reading the first gzip header already needs
  // deciphered bytes.
  if (gzip && !vfs_gzip_start(stream)) {
    vfs_close(stream);
    return nullptr;
  }
  return stream;
}

// Opens for reading only regular files (a folder opens with fopen too).
FILE *vfs_fopen(const char *path, const char *mode, int64_t *size) {
  FILE *file = fopen(path, mode);
  if (!file) return nullptr;
  struct stat st;
  // Checks the opened handle, not the path, so the type and size belong to the very file that will
  // be read.
  if (fstat(fileno(file), &st) != 0 || S_ISDIR(st.st_mode)) {
    fclose(file);
    return nullptr;
  }
  *size = st.st_size;
  return file;
}

// An ordinary path; for reading the variant suffixes are tried in turn.
vfs_stream *vfs_open_path(const char *path, const char *mode) {
  int reading = vfs_is_reading(mode);
  if (!reading) vfs_make_folders(path);
  size_t len = strlen(path);
  for (int v = 0; v < 4; ++v) {
    // Writing uses the exact name only, with no gzip or scrambling added.
    if (v > 0 && !reading) break;
    char name[VFS_PATH_MAX + 1];
    size_t suffix_len = strlen(vfs_variants[v].suffix);
    // Leaves room for the suffix and its zero in the buffer. A variant that would be too long is
    // skipped.
    if (len + suffix_len > VFS_PATH_MAX - 1) continue;
    memcpy(name, path, len);
    memcpy(name + len, vfs_variants[v].suffix, suffix_len + 1);
    int64_t size = 0;
    FILE *file = vfs_fopen(name, mode, &size);
    if (!file) continue;
    // The first variant that opens decides: if its stream cannot be started the result is null and
    // later variants are not tried. INT64_MAX means no length limit.
    return vfs_stream_new(name, file, 0, INT64_MAX, vfs_variants[v].gzip, vfs_variants[v].scrambled, size);
  }
  return nullptr;
}

// Reads the chosen index entry: a plain file or an archive member.
vfs_stream *vfs_open_entry(const vfs_index_entry *entry, const vfs_variant *variant) {
  int64_t size = 0;
  FILE *file = vfs_fopen(entry->container_path, "rb", &size);
  if (!file) return nullptr;
  // The sum is made in 64 bits: offset 2000000000 plus size 1000000000 would overflow int32_t.
  if (entry->offset < 0 || entry->size < 0 || static_cast<int64_t>(entry->offset) + entry->size > size ||
      fseek(file, entry->offset, SEEK_SET) != 0) {
    fclose(file);  // the file changed since the index was built
    return nullptr;
  }
  // The entry's size becomes the length limit, which keeps reads from running into the next
  // archive member.
  return vfs_stream_new(entry->relative_name, file, entry->offset, entry->size, variant->gzip, variant->scrambled, entry->size);
}

// Checks a virtual name (after "@") and gives it with "/" separators, or null.
char *vfs_virtual_name(const char *name) {
  // Cleaning comes before the checks so that they see the final form: "maps\\a//b" is judged as
  // "maps/a/b". The caller frees the result.
  char *clean = vfs_join_path(name, "");
  const char *why = nullptr;
  if (!clean[0]) why = "empty";
  else if (clean[0] == '/') why = "absolute";
  else if (strlen(clean) > VFS_NAME_MAX) why = "too long";
  else if (vfs_name_has_parent_part(clean)) why = "a \"..\" part";
  if (why) {
    msg_printf("Warning: refused file name %.200s (%s)", name, why);
    free(clean);
    return nullptr;
  }
  return clean;
}

// Tries the folders on disk first and the index only when they give nothing. Files made after the
// index was built are therefore still found, while archive members and names in another case are
// reached through the index.
vfs_stream *vfs_open_virtual(const char *name, const char *mode) {
  vfs_base_folders_build();
  char *relative = vfs_virtual_name(name);
  if (!relative) return nullptr;
  int reading = vfs_is_reading(mode);
  vfs_stream *stream = nullptr;
  // Writes go to the user folder only: never into the shipped data.
  int folders = reading ? vfs_bases.count : vfs_bases.has_user;
  for (int i = 0; i < folders && !stream; ++i) {
    char *full = vfs_join_path(vfs_bases.folders[i], relative);
    // VFS_NAME_MAX covers base folder and name together, so a name that passed vfs_virtual_name
    // may still be too long here.
    if (strlen(full) > VFS_NAME_MAX) msg_printf("Warning: refused file name %.200s (too long)", name);
    else stream = vfs_open_path(full, mode);
    free(full);
  }
  if (!stream && reading) {
    // The index: the four variants, the smallest priority winning and the
    // earlier variant on a tie.
    const vfs_index_entry *best = nullptr;
    int best_variant = 0;
    size_t len = strlen(relative);
    for (int v = 0; v < 4; ++v) {
      // The name has at most 511 characters; with the 9 of ".gz.scram" and the zero that is 521
      // bytes of the 527.
      char candidate[VFS_NAME_MAX + 16];
      memcpy(candidate, relative, len);
      strcpy(candidate + len, vfs_variants[v].suffix);
      const vfs_index_entry *entry = vfs_index_lookup(candidate);
      // A lower priority beats an earlier variant: "a.txt" in an archive at priority 2 loses to
      // "a.txt.gz" in folder 1. The strict "<" keeps the earlier variant on a tie.
      if (entry && (!best || entry->priority < best->priority)) {
        best = entry;
        best_variant = v;
      }
    }
    if (best) stream = vfs_open_entry(best, &vfs_variants[best_variant]);
  }
  free(relative);
  return stream;
}

// The user folder, or null when there is none.
const char *vfs_user_folder() {
  vfs_base_folders_build();
  return vfs_bases.has_user ? vfs_bases.folders[0] : nullptr;
}

}  // namespace

int32_t vfs_base_folder_count() {
  vfs_base_folders_build();
  return vfs_bases.count;
}

const char *vfs_base_folder(int index) {
  vfs_base_folders_build();
  if (index < 0 || index >= vfs_bases.count) return nullptr;
  return vfs_bases.folders[index];
}

// Checking the last character written, not the last one read, collapses separators across the join
// as well: "a/" and "\\b" give "a/b". The output can only be shorter than the two inputs, so the
// allocation suffices.
char *vfs_join_path(const char *a, const char *b) {
  if (!a || !b) return nullptr;
  size_t la = strlen(a), lb = strlen(b);
  char *out = static_cast<char *>(xmalloc(la + lb + 1));
  size_t n = 0;
  for (int part = 0; part < 2; ++part) {
    const char *p = part ? b : a;
    for (; *p; ++p) {
      char c = *p == '\\' ? '/' : *p;
      if (c == '/' && n > 0 && out[n - 1] == '/') continue;
      out[n++] = c;
    }
  }
  out[n] = 0;
  return out;
}

vfs_stream *vfs_open(const char *path, const char *mode) {
  if (!path || !mode) return nullptr;
  if (path[0] == '@') return vfs_open_virtual(path + 1, mode);
  if (strlen(path) > VFS_PATH_MAX) {
    msg_printf("Warning: refused file name %.200s (too long)", path);
    return nullptr;
  }
  return vfs_open_path(path, mode);
}

// Unlike vfs_open, this makes no missing folders and tries no variant suffixes. An existing target
// is replaced, as rename does.
int vfs_rename(const char *old_name, const char *new_name) {
  if (!old_name || !new_name) return 0;
  char *paths[2] = {nullptr, nullptr};
  const char *names[2] = {old_name, new_name};
  int ok = 1;
  for (int i = 0; i < 2; ++i) {
    if (names[i][0] == '@') {
      const char *folder = vfs_user_folder();
      // Without a user folder a virtual name has no place to go, so its path stays null and the
      // rename fails.
      char *relative = folder ? vfs_virtual_name(names[i] + 1) : nullptr;
      if (relative) paths[i] = vfs_join_path(folder, relative);
      free(relative);
      if (paths[i] && strlen(paths[i]) > VFS_NAME_MAX) {
        free(paths[i]);
        paths[i] = nullptr;
      }
    } else if (strlen(names[i]) <= VFS_PATH_MAX) {
      paths[i] = xstrdup(names[i]);
    }
    if (!paths[i]) ok = 0;
  }
  if (ok) ok = rename(paths[0], paths[1]) == 0;
  free(paths[0]);
  free(paths[1]);
  return ok;
}

int vfs_check_base_archive(const char *path, const char *base_archive_digest) {
  if (!path || !base_archive_digest) return 0;
  uint8_t digest[20];
  return ripemd160_file(path, 1048576, digest) && ripemd160_hex_equal(base_archive_digest, digest);
}

int vfs_startup(const char *base_archive_digest) {
  vfs_base_folders_build();
  if (vfs_bases.has_user) {
    const char *user = vfs_bases.folders[0];
    vfs_make_folders(user);
    // "lastlog.txt" has 11 characters and 1012 + 11 is VFS_PATH_MAX, so the precision never cuts a
    // folder that passed this check.
    if (strlen(user) + strlen("lastlog.txt") <= VFS_PATH_MAX) velk_log("VELK_LOGFILE=%.1012slastlog.txt", user);
  }
  for (int i = 0; i < vfs_bases.count; ++i) {
    char *path = vfs_join_path(vfs_bases.folders[i], "zzzz.saf");
    int found = vfs_check_base_archive(path, base_archive_digest);
    free(path);
    if (found) return 1;
  }
  return 0;
}

void vfs_open_home() {
  const char *user = vfs_user_folder();
  if (!user || strlen(user) > VFS_PATH_MAX) return;
  vfs_make_folders(user);
  char folder[VFS_PATH_MAX + 1];
  // The length check above makes this copy fit. The copy is needed because trailing slashes are
  // cut off below, while the shared base folder must keep its own; a lone "/" is left whole.
  strcpy(folder, user);
  size_t len = strlen(folder);
  while (len > 1 && folder[len - 1] == '/') folder[--len] = 0;
  velk_open_folder(folder);
}

// Compares whole parts only: "a/../b" and "a\\.." match, while "a..b" and "..." do not.
int vfs_name_has_parent_part(const char *name) {
  for (const char *p = name;;) {
    const char *end = p;
    while (*end && *end != '/' && *end != '\\') ++end;
    if (end - p == 2 && p[0] == '.' && p[1] == '.') return 1;
    if (!*end) return 0;
    p = end + 1;
  }
}

int vfs_name_is_safe(const char *name) {
  if (!name || !name[0] || strlen(name) > VFS_NAME_MAX) return 0;
  if (name[0] == '/' || name[0] == '\\') return 0;
  for (const char *p = name; *p; ++p) {
    // Explicit ASCII ranges keep the answer independent of the locale; bytes from 128 up are
    // refused.
    unsigned char c = static_cast<unsigned char>(*p);
    int ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
             c == '.' || c == '/' || c == '\\';
    if (!ok) return 0;
  }
  return !vfs_name_has_parent_part(name);
}

char *vfs_load(const char *path, size_t *size) {
  if (size) *size = 0;
  vfs_stream *stream = vfs_open(path, "rb");
  if (!stream) return nullptr;
  size_t capacity = 65536, used = 0;
  // One byte beyond the capacity is kept for the final zero.
  char *data = static_cast<char *>(xmalloc(capacity + 1));
  for (;;) {
    if (used == capacity) {
      // Doubling from 65536 reaches VFS_LOAD_MAX exactly, and the next step allows one byte more.
      // A file of exactly 256 MiB thus loads, and only a filled extra byte proves it too large.
      if (capacity > VFS_LOAD_MAX) {
        msg_printf("Warning: %.900s: more than %u MiB, not read", path, unsigned(VFS_LOAD_MAX >> 20));
        vfs_close(stream);
        free(data);
        return nullptr;
      }
      capacity *= 2;
      if (capacity > VFS_LOAD_MAX) capacity = VFS_LOAD_MAX + 1;  // room to see one byte too many
      data = static_cast<char *>(xrealloc(data, capacity + 1));
    }
    size_t got = vfs_read(stream, data + used, capacity - used);
    if (got == 0) break;
    used += got;
  }
  // A zero from vfs_close discards everything read, so data that may be incomplete are not
  // returned as a whole file.
  if (!vfs_close(stream)) {
    free(data);
    return nullptr;
  }
  data[used] = 0;
  if (size) *size = used;
  return data;
}
