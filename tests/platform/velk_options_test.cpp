// Options are read once per process: each case runs in a forked child.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/velk_log.h"
#include "platform/velk_options.h"
#include "support/kv_test.h"

namespace {

// One row: the option text, the option to read from it with its default, and the value and
// complaint expected.
struct option_case {
  const char *text;
  const char *name;
  bool boolean;
  int default_value;
  int expected;
  bool complains;  // logs "unrecognized setting for <name>"
};

// A refused value keeps the default and is logged: "On" and "onx" fail because the whole word must
// match in lower case. A number too large is capped at 2147483647 without complaint, a missing
// closing bracket is tolerated, and the first of two settings for one name wins.
const option_case cases[] = {
    {"[sound-rate:44100][threaded:on]", "sound-rate", false, 22050, 44100, false},
    {"[sound-rate:44100][threaded:on]", "threaded", true, 0, 1, false},
    {"[threaded:On]", "threaded", true, 0, 0, true},
    {"[threaded:yes]", "threaded", true, 0, 1, false},
    {"[threaded:off]", "threaded", true, 1, 0, false},
    {"[threaded:no]", "threaded", true, 1, 0, false},
    {"[threaded:onx]", "threaded", true, 1, 1, true},
    {"[sound-rate:abc]", "sound-rate", false, 22050, 22050, true},
    {"[sound-rate:44100", "sound-rate", false, 22050, 44100, false},
    {"[sound-rate:-12]", "sound-rate", false, 22050, -12, false},
    {"[sound-rate:99999999999]", "sound-rate", false, 1, 2147483647, false},
    {"[Sound-Rate:44100]", "sound-rate", false, 22050, 22050, false},
    {"", "dsnd", true, 1, 1, false},
    {"xx[dsnd:no]yy[dsnd:yes]", "dsnd", true, 1, 0, false},
};

}  // namespace

TEST(VelkOptions, Table) {
  for (const option_case &c : cases) {
    SCOPED_TRACE(c.text);
    std::string log = kv_test_home() + "/opt.txt";
    // A complaint left by an earlier row must not count for this one.
    remove(log.c_str());
    // The child compares the value itself and reports it by exit code; the complaint reaches the
    // parent through the log file.
    EXPECT_EXIT(
        {
          setenv("VELK_OPTIONS", c.text, 1);
          velk_log("VELK_LOGFILE=%s", log.c_str());
          int v = c.boolean ? velk_option_bool(c.name, c.default_value) : velk_option_int(c.name, c.default_value);
          velk_log(nullptr);
          exit(v == c.expected ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // The newline after the name makes the match cover the whole name.
    bool complained = kv_test_read_file(log).find(std::string("unrecognized setting for ") + c.name + "\n") !=
                      std::string::npos;
    EXPECT_EQ(complained, c.complains);
  }
}

TEST(VelkOptions, UnsetVariableGivesDefaults) {
  EXPECT_EQ(velk_option_int("sound-mixahead", 125), 125);
  EXPECT_EQ(velk_option_bool("waveout", 1), 1);
}
