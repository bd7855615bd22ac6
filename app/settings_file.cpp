/*
 * Rewrites and reads key=value text files. settings_file_write filters the old text, keeping the
 * lines whose keys it was not given, appends the given values at the end and passes the whole to
 * settings_file_replace, which does the writing. Reading goes the other way, one line at a time
 * into a callback.
 */
#include "app/settings_file.h"

#include <cstdlib>
#include <cstring>

#include "core/vfs.h"
#include "platform/velk_log.h"

int settings_file_write(const char *path, const std::vector<std::pair<std::string, std::string>> &values) {
  std::string text;
  size_t size = 0;
  if (char *old = static_cast<char *>(vfs_load(path, &size))) {
    std::string all(old, size);
    free(old);
    size_t start = 0;
    while (start < all.size()) {
      size_t end = all.find('\n', start);
      if (end == std::string::npos) end = all.size();
      std::string line = all.substr(start, end - start);
      start = end + 1;
      if (line.empty()) continue;
      // A line without "=" is all key, since find then gives npos; it is kept unless it equals a
      // given key.
      std::string key = line.substr(0, line.find('='));
      bool ours = false;
      for (const auto &v : values) ours |= key == v.first;
      if (!ours) text += line + "\n";
    }
  }
  for (const auto &v : values) text += v.first + "=" + v.second + "\n";

  return settings_file_replace(path, text);
}

int settings_file_replace(const char *path, const std::string &text) {
  std::string temporary = std::string(path) + ".tmp";
  vfs_stream *out = vfs_open(temporary.c_str(), "wb");
  if (!out) {
    velk_log("Can't write %.200s\n", temporary.c_str());
    return 0;
  }
  bool ok = vfs_write(out, text.data(), text.size()) == text.size();
  // vfs_close stands before the && so the stream is closed even after a short write.
  ok = vfs_close(out) == 1 && ok;
  if (!ok || !vfs_rename(temporary.c_str(), path)) {
    velk_log("Can't write %.200s\n", path);
    return 0;
  }
  return 1;
}

int settings_file_read_lines(const char *path, void (*line_found)(const char *key, const char *value)) {
  vfs_stream *in = vfs_open(path, "rb");
  if (!in) return 0;
  char line[1024];
  bool continuation = false;  // the rest of an over-long line
  while (vfs_gets(in, line, sizeof line)) {
    size_t length = strlen(line);
    const bool whole = length > 0 && line[length - 1] == '\n';
    const bool skip = continuation;
    // The skip above uses the flag from the previous read. A 1500-character line comes as 1023
    // characters without a newline, then 477 that are skipped.
    continuation = !whole;
    if (skip) continue;
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) line[--length] = 0;
    char *equals = strchr(line, '=');
    if (!equals) continue;
    *equals = 0;
    line_found(line, equals + 1);
  }
  vfs_close(in);
  return 1;
}
