// The file index: every file below the base folders and every member of the
// ".saf" archives found there, sorted by name (case-insensitively) and then
// by priority (ties by exact name, then by offset), so the first entry of a
// name is the one that wins.
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

#include "core/archive.h"
#include "core/growable_array.h"
#include "core/heap_sort.h"
#include "core/vfs.h"
#include "core/vfs_internal.h"
#include "core/xmalloc.h"

namespace {

struct vfs_visited_folder {
  dev_t device;
  ino_t inode;
};

struct vfs_index_state {
  int built;
  growable_array entries;  // vfs_index_entry
  growable_array visited;  // vfs_visited_folder: folders already scanned
  const char **unique;     // null-terminated distinct names
};

vfs_index_state vfs_index;

vfs_index_entry *vfs_index_entries() { return growable_array_items<vfs_index_entry>(&vfs_index.entries); }

// 1 when the folder was scanned before (a link back up the tree, or the user
// folder seen again inside the data folder).
int vfs_index_visit(const struct stat *st) {
  vfs_visited_folder *seen = growable_array_items<vfs_visited_folder>(&vfs_index.visited);
  for (int32_t i = 0; i < vfs_index.visited.count; ++i)
    if (seen[i].device == st->st_dev && seen[i].inode == st->st_ino) return 1;
  vfs_visited_folder folder = {st->st_dev, st->st_ino};
  growable_array_append(&vfs_index.visited, &folder);
  return 0;
}

void vfs_index_scan_folder(const char *folder, size_t base_length, int32_t priority) {
  DIR *dir = opendir(folder);
  if (!dir) return;
  size_t folder_length = strlen(folder);
  while (folder_length > 0 && folder[folder_length - 1] == '/') --folder_length;
  while (struct dirent *item = readdir(dir)) {
    const char *name = item->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
    size_t name_length = strlen(name);
    char *full = static_cast<char *>(xmalloc(folder_length + name_length + 2));
    memcpy(full, folder, folder_length);
    full[folder_length] = '/';
    memcpy(full + folder_length + 1, name, name_length + 1);
    struct stat st;
    if (stat(full, &st) != 0 || strlen(full + base_length) > VFS_NAME_MAX) {
      free(full);
    } else if (S_ISDIR(st.st_mode)) {
      if (!vfs_index_visit(&st)) vfs_index_scan_folder(full, base_length, priority);
      free(full);
    } else if (S_ISREG(st.st_mode) && st.st_size <= INT32_MAX) {
      vfs_index_entry entry = {full, full + base_length, 0, static_cast<int32_t>(st.st_size), priority};
      growable_array_append(&vfs_index.entries, &entry);
    } else {
      free(full);
    }
  }
  closedir(dir);
}

int vfs_ends_with_saf(const char *name) {
  size_t len = strlen(name);
  if (len <= 4) return 0;
  const char *s = name + len - 4;
  return s[0] == '.' && (s[1] | 0x20) == 's' && (s[2] | 0x20) == 'a' && (s[3] | 0x20) == 'f';
}

void vfs_index_build() {
  if (vfs_index.built) return;
  vfs_index.built = 1;
  growable_array_create(&vfs_index.entries, sizeof(vfs_index_entry), 16);
  growable_array_create(&vfs_index.visited, sizeof(vfs_visited_folder), 8);
  int32_t folders = vfs_base_folder_count();
  for (int32_t i = 0; i < folders; ++i) {
    const char *folder = vfs_base_folder(i);
    struct stat st;
    if (stat(folder, &st) != 0 || !S_ISDIR(st.st_mode) || vfs_index_visit(&st)) continue;
    vfs_index_scan_folder(folder, strlen(folder), i);
  }
  heap_sort(vfs_index.entries.data, vfs_index.entries.count, sizeof(vfs_index_entry), vfs_index_compare);
  // Archives: each ".saf" among the plain files adds its members, ranked
  // after every plain file and in the order the archives sort.
  int32_t plain = vfs_index.entries.count;
  int32_t archive_priority = folders;
  for (int32_t i = 0; i < plain; ++i) {
    vfs_index_entry archive = vfs_index_entries()[i];
    if (!vfs_ends_with_saf(archive.relative_name)) continue;
    int32_t count = 0;
    archive_member *members = archive_read_members(archive.container_path, &count);
    for (int32_t m = 0; m < count; ++m) {
      vfs_index_entry entry = {archive.container_path, members[m].name, members[m].offset, members[m].size,
                               archive_priority};
      members[m].name = nullptr;  // the index keeps it
      growable_array_append(&vfs_index.entries, &entry);
    }
    archive_members_free(members, count);
    ++archive_priority;
  }
  heap_sort(vfs_index.entries.data, vfs_index.entries.count, sizeof(vfs_index_entry), vfs_index_compare);
  // Distinct names, each spelled as its first (winning) entry.
  vfs_index_entry *entries = vfs_index_entries();
  int32_t count = vfs_index.entries.count;
  vfs_index.unique = static_cast<const char **>(xmalloc_array(static_cast<size_t>(count) + 1, sizeof(char *)));
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i)
    if (n == 0 || vfs_index_name_compare(vfs_index.unique[n - 1], entries[i].relative_name) != 0)
      vfs_index.unique[n++] = entries[i].relative_name;
  vfs_index.unique[n] = nullptr;
}

}  // namespace

int vfs_index_name_compare(const char *a, const char *b) {
  for (;; ++a, ++b) {
    unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
    if (ca >= 'A' && ca <= 'Z') ca += 32;
    if (cb >= 'A' && cb <= 'Z') cb += 32;
    if (ca != cb || ca == 0) return static_cast<signed char>(ca) - static_cast<signed char>(cb);
  }
}

int32_t vfs_index_compare(const void *a, const void *b) {
  const vfs_index_entry *x = static_cast<const vfs_index_entry *>(a);
  const vfs_index_entry *y = static_cast<const vfs_index_entry *>(b);
  int c = vfs_index_name_compare(x->relative_name, y->relative_name);
  if (c != 0) return c;
  if (x->priority != y->priority) return x->priority < y->priority ? -1 : 1;
  // Ties (names that differ only in case, or one name twice in an archive)
  // must not be left to the sort or the folder's listing order: the first in
  // byte order wins, then the earlier member.
  c = strcmp(x->relative_name, y->relative_name);
  if (c != 0) return c;
  return x->offset < y->offset ? -1 : x->offset > y->offset;
}

int32_t vfs_index_find(const char *name) {
  vfs_index_build();
  const vfs_index_entry *entries = vfs_index_entries();
  int32_t low = 0, high = vfs_index.entries.count;  // first match lies in [low, high]
  while (low < high) {
    int32_t mid = low + (high - low) / 2;
    if (vfs_index_name_compare(entries[mid].relative_name, name) < 0) low = mid + 1;
    else high = mid;
  }
  if (low < vfs_index.entries.count && vfs_index_name_compare(entries[low].relative_name, name) == 0) return low;
  return -1;
}

const vfs_index_entry *vfs_index_lookup(const char *name) {
  int32_t i = vfs_index_find(name);
  return i < 0 ? nullptr : vfs_index_entries() + i;
}

const char *const *vfs_list() {
  vfs_index_build();
  return vfs_index.unique;
}
