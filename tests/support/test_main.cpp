// Every test process runs in a fresh home folder, with no message boxes and
// the dummy audio driver, so tests never touch the real user's files.
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/kv_test.h"

// LeakSanitizer reads its options before main; the suppressions name only
// system libraries (SDL's and Mesa's).
extern "C" const char *__lsan_default_options() {
  return "suppressions=" KV_LSAN_SUPPRESSIONS ":print_suppressions=0";
}

static std::string g_home;

const std::string &kv_test_home() { return g_home; }

static int remove_entry(const char *path, const struct stat *, int, struct FTW *) {
  return ::remove(path);
}

int main(int argc, char **argv) {
  const char *tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kvtest.XXXXXX";
  char *dir = mkdtemp(&pattern[0]);
  if (!dir) return 2;
  g_home = dir;
  setenv("HOME", dir, 1);
  setenv("XDG_DATA_HOME", dir, 1);
  setenv("KV_HOME", dir, 1);
  setenv("VELK_NO_MESSAGE_BOX", "1", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // Mesa's softpipe draws on the calling thread. llvmpipe's worker threads
  // make LeakSanitizer's stop-the-world at exit crash now and then ("Tracer
  // caught signal 11"), failing a test that passed; softpipe never does.
  setenv("GALLIUM_DRIVER", "softpipe", 0);
  unsetenv("VELK_LOGFILE");
  unsetenv("VELK_LOGFILE_FLAGS");
  unsetenv("VELK_OPTIONS");

  testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  if (!std::getenv("KV_TEST_KEEP")) nftw(dir, remove_entry, 16, FTW_DEPTH | FTW_PHYS);
  return rc;
}
