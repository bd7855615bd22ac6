// The track and demo lists of the file index: every folder holding a
// terrain height file, with its display name (the first line of its "desc"
// file, or the folder name), sorted by display name; and the demo files
// under "demos/".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct track_list_entry {
  std::string folder;
  std::string display_name;
};

// From a null-terminated list of file names. desc(folder, &name) gives the
// display name and returns 1, or 0 when the folder has no "desc" file (the
// folder name stands in). Sorted by lower-cased display name, ties by
// folder name, so the order is the same on every machine; a folder is
// listed once.
std::vector<track_list_entry> track_list_build(const char *const *names, int (*desc)(const char *folder, std::string *name));
// The first line of "@folder/desc" (up to a carriage return, line feed or
// zero byte); 0 when it cannot be opened.
int track_list_desc(const char *folder, std::string *name);

// The game's track list (start-up sets it from the file index); the Track
// choice and the points series refer to tracks by their index in it.
void track_list_set(const std::vector<track_list_entry> &list);
const std::vector<track_list_entry> &track_list_current();
// Index of the folder (exact match) in the game's list, or -1. Before
// start-up set the list, it is built from the file index on first use.
int32_t track_list_find(const char *folder);

struct demo_list_entry {
  std::string path;
  std::string display_name;  // file name without folders and ".kvdemo"
};
std::vector<demo_list_entry> track_list_demos(const char *const *names);
