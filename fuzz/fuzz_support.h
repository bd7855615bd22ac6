// What every fuzz target shares: a private home folder for the process (the
// user folder and the data folder the file layer uses), and the input
// written to a file there, since the game's readers read files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fuzz {

inline int remove_entry(const char *path, const struct stat *, int, struct FTW *) { return ::remove(path); }

// The process's own folder: HOME, XDG_DATA_HOME and (unless data_folder is
// given) KV_HOME point into it. Call once, before any file is opened.
inline const std::string &home(const char *data_folder = nullptr) {
  static std::string folder;
  if (folder.empty()) {
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/kv-fuzz-XXXXXX";
    char *made = mkdtemp(&pattern[0]);
    if (!made) abort();
    folder = made;
    atexit([] { nftw(folder.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS); });
    setenv("HOME", folder.c_str(), 1);
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    setenv("KV_HOME", data_folder ? data_folder : folder.c_str(), 1);
    setenv("VELK_NO_MESSAGE_BOX", "1", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    mkdir((folder + "/Kestrova").c_str(), 0755);
  }
  return folder;
}

// Makes the folders of a path below home.
inline void make_parents(const std::string &path) {
  for (size_t i = home().size() + 1; i < path.size(); ++i)
    if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
}

// Writes bytes to home/name (folders made) and gives the full path.
inline std::string write(const std::string &name, const uint8_t *data, size_t size) {
  std::string path = home() + "/" + name;
  make_parents(path);
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size && fwrite(data, 1, size, f) != size) abort();
  fclose(f);
  return path;
}

inline void remove_file(const std::string &name) { unlink((home() + "/" + name).c_str()); }

}  // namespace fuzz
