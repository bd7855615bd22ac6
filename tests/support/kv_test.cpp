/*
 * Finds the test folders through environment variables, giving an empty string when one is unset,
 * and reads and writes whole files in binary mode so that sample bytes stay unchanged.
 */
#include "support/kv_test.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

std::string kv_test_data_dir() {
  const char *d = std::getenv("KV_TEST_DATA");
  return d ? d : "";
}

std::string kv_test_source_dir() {
  const char *d = std::getenv("KV_TEST_SOURCE");
  return d ? d : "";
}

// For "/a/b/c" this makes "/a", then "/a/b". Results of mkdir are ignored, as folders may already
// exist.
static void make_parents(const std::string &path) {
  for (size_t i = 1; i < path.size(); ++i)
    if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
}

bool kv_test_write_file(const std::string &path, const std::string &bytes) {
  make_parents(path);
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Closing comes first so it happens even after a short write; it can also report a failed flush.
  return std::fclose(f) == 0 && ok;
}

std::string kv_test_read_file(const std::string &path, bool *ok) {
  std::string out;
  FILE *f = std::fopen(path.c_str(), "rb");
  if (ok) *ok = f != nullptr;
  if (!f) return out;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

bool kv_test_file_exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}
