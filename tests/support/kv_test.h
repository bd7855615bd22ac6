// Helpers shared by the test programs.
#pragma once
#include <string>

// The fresh folder this test process runs in (also HOME, XDG_DATA_HOME, KV_HOME).
const std::string &kv_test_home();
// The build's generated game data folder, or "" when the build has none.
std::string kv_test_data_dir();
// The source tree's top folder.
std::string kv_test_source_dir();
// Whole-file helpers; write creates the parent folders.
bool kv_test_write_file(const std::string &path, const std::string &bytes);
std::string kv_test_read_file(const std::string &path, bool *ok = nullptr);
bool kv_test_file_exists(const std::string &path);
