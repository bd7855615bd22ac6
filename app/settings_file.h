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

// 1 when the file was written and renamed into place.
int settings_file_write(const char *path, const std::vector<std::pair<std::string, std::string>> &values);
