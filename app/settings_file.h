// The shutdown write of the settings file "@config": the values the shell
// owns today (window size, overlay switches, the chosen track) replace their
// lines, every other line of the file is kept as it was, and the file is
// written under a temporary name and renamed, so a failed write loses
// nothing. (The whole settings file, read and written, comes with the
// menus.)
#pragma once
#include <string>
#include <utility>
#include <vector>

// Writes text as the whole file: first under path + ".tmp", then renamed
// over path, so a write cut short leaves the previous file whole. 1 when
// written and renamed; else 0 (and a log line).
int settings_file_replace(const char *path, const std::string &text);

// Calls line_found(key, value) for every line of the file holding "=": the
// key is everything before the first "=", the value what follows it, less
// trailing carriage returns and newlines. A line longer than 1023
// characters gives its first 1023 and the rest of it is skipped, never read
// as a line of its own. 0 when the file cannot be opened.
int settings_file_read_lines(const char *path, void (*line_found)(const char *key, const char *value));

// 1 when the file was written and renamed into place.
int settings_file_write(const char *path, const std::vector<std::pair<std::string, std::string>> &values);
