/*
 * Turns the file index into two lists: track folders, recognised by a terrain height file, and
 * demo files, which keep the index's order. The track list in use lives in one file-level state.
 * track_list_set replaces it, and track_list_current builds it from vfs_list only while nothing
 * has been set, so a list set empty stays empty. An index from track_list_find holds only until
 * the list is next replaced.
 */
#include "app/track_list.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/vfs.h"

namespace {

bool ends_with(const std::string &s, const char *tail) {
  size_t n = strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

std::string lower(const std::string &s) {
  std::string out = s;
  for (char &c : out)
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
  return out;
}

int byte_compare(const std::string &a, const std::string &b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  int c = memcmp(a.data(), b.data(), n);
  if (c != 0) return c;
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace

int track_list_desc(const char *folder, std::string *name) {
  std::string path = std::string("@") + folder + "/desc";
  size_t size = 0;
  char *text = static_cast<char *>(vfs_load(path.c_str(), &size));
  if (!text) return 0;
  // The scan is bounded by size, so the text needs no terminating zero. An empty first line still
  // returns 1 and leaves an empty display name.
  size_t n = 0;
  while (n < size && text[n] != '\r' && text[n] != '\n' && text[n] != 0) n++;
  name->assign(text, n);
  free(text);
  return 1;
}

std::vector<track_list_entry> track_list_build(const char *const *names,
                                               int (*desc)(const char *folder, std::string *name)) {
  static const char *const heights[] = {"/terrain.hf", "/terrain.hf.gz", "/terrain.hf.scram", "/terrain.hf.gz.scram"};
  std::vector<track_list_entry> list;
  for (const char *const *p = names; p && *p; ++p) {
    std::string name = *p;
    bool kept = false;
    for (const char *h : heights) kept |= ends_with(name, h);
    if (!kept) continue;
    // Every accepted ending starts with a slash, so rfind finds one: "rabbithill/terrain.hf.gz"
    // gives "rabbithill". A height file directly under the root gives an empty folder and is
    // passed over.
    std::string folder = name.substr(0, name.rfind('/'));
    if (folder.empty()) continue;
    bool listed = false;
    // A folder holding both a plain and a packed height file matches twice; checking before desc
    // also reads its name only once.
    for (const track_list_entry &e : list) listed |= e.folder == folder;
    if (listed) continue;
    track_list_entry e;
    e.folder = folder;
    if (!desc(folder.c_str(), &e.display_name)) e.display_name = folder;
    list.push_back(e);
  }
  std::sort(list.begin(), list.end(), [](const track_list_entry &a, const track_list_entry &b) {
    // As unsigned bytes (std::string compares chars, signed here).
    int c = byte_compare(lower(a.display_name), lower(b.display_name));
    // Folders are unique in the list, so this tie-break leaves no two entries equal and std::sort,
    // which is not stable, has one possible result.
    return c != 0 ? c < 0 : byte_compare(a.folder, b.folder) < 0;
  });
  return list;
}

namespace {
struct track_list_state {
  std::vector<track_list_entry> list;
  bool set = false;
} state;
}  // namespace

void track_list_set(const std::vector<track_list_entry> &list) {
  state.list = list;
  state.set = true;
}

const std::vector<track_list_entry> &track_list_current() {
  if (!state.set) track_list_set(track_list_build(vfs_list(), track_list_desc));
  return state.list;
}

int32_t track_list_find(const char *folder) {
  if (!folder) return -1;
  const std::vector<track_list_entry> &list = track_list_current();
  for (size_t i = 0; i < list.size(); i++)
    if (list[i].folder == folder) return (int32_t)i;
  return -1;
}

std::vector<demo_list_entry> track_list_demos(const char *const *names) {
  std::vector<demo_list_entry> list;
  for (const char *const *p = names; p && *p; ++p) {
    std::string name = *p;
    if (name.compare(0, 6, "demos/") != 0 || !ends_with(name, ".kvdemo")) continue;
    std::string file = name.substr(name.rfind('/') + 1);
    // 7 is the length of ".kvdemo": "demos/a/b.kvdemo" is shown as "b".
    list.push_back({name, file.substr(0, file.size() - 7)});
  }
  return list;
}
