// What the window writes to the log; each TEST is its own process, so the
// log and the options are read afresh.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/velk_log.h"
#include "platform/velk_window.h"
#include "support/kv_test.h"

namespace {

// Opens and closes one window under the given options and returns all that was logged. Both
// variables must be set before the window opens, because the log and the options are read once per
// process.
std::string run_and_read_log(const char *options) {
  std::string path = kv_test_home() + "/window_log.txt";
  setenv("VELK_LOGFILE", path.c_str(), 1);
  setenv("VELK_OPTIONS", options, 1);
  velk_window *w = velk_gl_window_open("Kestrova test", 160, 120, 24, 0, 16, 0, 0);
  EXPECT_NE(nullptr, w);
  velk_gl_window_close(w);
  velk_log(nullptr);
  return kv_test_read_file(path);
}

// The option is taken and logged as on, and a further line says that the platform does not support
// it; the window still opens and shuts down in full.
TEST(VelkWindowLog, ThreadedIsAcceptedAndRunsOnTheMainThread) {
  std::string log = run_and_read_log("[threaded:on]");
  EXPECT_NE(std::string::npos, log.find(" threaded: [on]\n")) << log;
  EXPECT_NE(std::string::npos, log.find("not supported on this platform")) << log;
  EXPECT_NE(std::string::npos, log.find("Creating window\n")) << log;
  EXPECT_NE(std::string::npos, log.find("Deleting OpenGL context\n")) << log;
  EXPECT_NE(std::string::npos, log.find("Window shutdown complete\n")) << log;
}

// An empty option text leaves the default, so no complaint about support may appear.
TEST(VelkWindowLog, ThreadedOffByDefault) {
  std::string log = run_and_read_log("");
  EXPECT_NE(std::string::npos, log.find(" threaded: [off]\n")) << log;
  EXPECT_EQ(std::string::npos, log.find("not supported")) << log;
  EXPECT_NE(std::string::npos, log.find("DirectInput roll call...\n")) << log;
}

// The disabled line replaces the roll call, so the search for joysticks must not be announced at
// all.
TEST(VelkWindowLog, JoysticksSwitchedOffAreSaidSo) {
  std::string log = run_and_read_log("[dinput:off]");
  EXPECT_NE(std::string::npos, log.find("DirectInput disabled\n")) << log;
  EXPECT_EQ(std::string::npos, log.find("roll call")) << log;
}

}  // namespace
