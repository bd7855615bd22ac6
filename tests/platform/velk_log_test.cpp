// The log is process-wide and opens once, so each scenario runs in a forked
// child (EXPECT_EXIT) and the parent reads the file it left.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/velk_log.h"
#include "support/kv_test.h"

namespace {

// A newline ends a line and does not start another, so "a\nb\n" gives two lines. Empty lines in
// between are kept, and so is a last line without a newline.
std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Length of a "[h:mm:ss.hh] " stamp at the start of the line, or 0.
size_t stamp_length(const std::string &line) {
  unsigned h, m, s, c;
  int n = 0;
  // sscanf does not count %n in its result, and it returns 4 even if the closing bracket is
  // missing. In that case n is never stored, which is why it starts at 0 and is tested as well.
  if (sscanf(line.c_str(), "[%u:%2u:%2u.%2u] %n", &h, &m, &s, &c, &n) != 4 || n == 0) return 0;
  // Fixed two-digit fields: "[1:02:03.04] " is 13 characters for one hour digit.
  size_t hours = line.find(':') - 1;
  // Catches fields of one digit, which %2u would accept. It also fails on a missing blank, or on
  // text that begins with one, since the blank in the format matches any run of white space.
  if (size_t(n) != hours + 12 || m > 59 || s > 59) return 0;
  return size_t(n);
}

// The text of a line without its stamp; fails on a bad stamp.
std::string body(const std::string &line) {
  size_t n = stamp_length(line);
  EXPECT_NE(n, 0u) << line;
  return line.substr(n);
}

}  // namespace

TEST(VelkLog, RequestMessageOpensForAppendAndIsNotWritten) {
  std::string path = kv_test_home() + "/append.txt";
  ASSERT_TRUE(kv_test_write_file(path, "old line\n"));
  EXPECT_EXIT(
      {
        velk_log("VELK_LOGFILE=>>%s", path.c_str());
        velk_log("hello %d\n", 42);
        exit(0);
      },
      testing::ExitedWithCode(0), "");
  // The old line, two header lines and the message. The request itself leaves no line, and its >>
  // is not part of the name in the header.
  auto lines = lines_of(kv_test_read_file(path));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "old line");
  EXPECT_EQ(body(lines[1]), "Logfile \"" + path + "\" opened");
  EXPECT_EQ(body(lines[2]), "VELK 0.31");
  EXPECT_EQ(body(lines[3]), "hello 42");
}

TEST(VelkLog, VariableWinsAndFirstOrdinaryLineIsThird) {
  std::string path = kv_test_home() + "/env.txt";
  std::string other = kv_test_home() + "/request.txt";
  // The variable is set inside the child, so it is gone when the child exits and later tests start
  // without it.
  EXPECT_EXIT(
      {
        setenv("VELK_LOGFILE", (">" + path).c_str(), 1);
        velk_log("first\n");
        velk_log("VELK_LOGFILE=%s", other.c_str());  // not the first call: an ordinary line
        exit(0);
      },
      testing::ExitedWithCode(0), "");
  auto lines = lines_of(kv_test_read_file(path));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(body(lines[0]), "Logfile \"" + path + "\" opened");
  EXPECT_EQ(body(lines[2]), "first");
  EXPECT_EQ(body(lines[3]), "VELK_LOGFILE=" + other);
  EXPECT_FALSE(kv_test_file_exists(other));
}

TEST(VelkLog, PercentInPathIsNotAFormat) {
  // If the path were itself used as a format, %s and %d would read arguments that were never
  // passed.
  std::string path = kv_test_home() + "/100%sure%d.txt";
  EXPECT_EXIT(
      {
        velk_log("VELK_LOGFILE=%s", path.c_str());
        exit(0);
      },
      testing::ExitedWithCode(0), "");
  auto lines = lines_of(kv_test_read_file(path));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(body(lines[0]), "Logfile \"" + path + "\" opened");
}

TEST(VelkLog, ControlMessagesAndCloseWriteNothing) {
  std::string path = kv_test_home() + "/control.txt";
  // Control messages begin with the byte 0x13. The literals are split because a hex escape takes
  // in every hex digit that follows, and the F of FLUSH is one.
  EXPECT_EXIT(
      {
        velk_log("VELK_LOGFILE=%s", path.c_str());
        velk_log("\x13" "FLUSHX");
        velk_log("\x13" "NOFLUSH");
        velk_log("a\n");
        velk_log("\x13" "FLUSH");
        velk_log("b\n");
        velk_log(nullptr);
        velk_log("after close\n");
        exit(0);
      },
      testing::ExitedWithCode(0), "");
  auto lines = lines_of(kv_test_read_file(path));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(body(lines[2]), "a");
  EXPECT_EQ(body(lines[3]), "b");
}

TEST(VelkLog, NoFileNameDropsEverything) {
  // The first call settles that there is no file, so the later request is dropped too. The child
  // reports what it found through its exit code.
  EXPECT_EXIT(
      {
        velk_log("no file for this\n");
        velk_log("VELK_LOGFILE=%s/late.txt", kv_test_home().c_str());
        exit(kv_test_file_exists(kv_test_home() + "/late.txt") ? 1 : 0);
      },
      testing::ExitedWithCode(0), "");
}

TEST(VelkLog, LinesFromManyThreadsDoNotInterleave) {
  std::string path = kv_test_home() + "/threads.txt";
  // The threads are joined before the null message closes the log, so all 2000 lines must be in
  // the file.
  EXPECT_EXIT(
      {
        velk_log("VELK_LOGFILE=%s", path.c_str());
        velk_log("\x13" "NOFLUSH");
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
          threads.emplace_back([t] {
            for (int i = 0; i < 500; ++i) velk_log("thread %d line %d xxxxxxxxxxxxxxxxxxxxxxxx\n", t, i);
          });
        for (auto &th : threads) th.join();
        velk_log(nullptr);
        exit(0);
      },
      testing::ExitedWithCode(0), "");
  auto lines = lines_of(kv_test_read_file(path));
  ASSERT_EQ(lines.size(), 2u + 2000u);
  for (size_t i = 2; i < lines.size(); ++i) {
    std::string text = body(lines[i]);
    int t = -1, n = -1, end = 0;
    // The result is 2 because %n is not counted. It marks where the tail begins, and that tail
    // must be exactly 24 x characters, so a line cut into by another fails.
    ASSERT_EQ(sscanf(text.c_str(), "thread %d line %d %n", &t, &n, &end), 2) << lines[i];
    ASSERT_EQ(text.substr(size_t(end)), std::string(24, 'x')) << lines[i];
  }
}

// A log file that cannot be opened, or that fails on writing, is reported
// once on standard error; the run goes on.
TEST(VelkLog, UnwritableLogIsReportedOnceOnStandardError) {
  // This path fails on opening. The pattern is anchored at both ends, so a second report before
  // "end" would not match.
  EXPECT_EXIT(
      {
        velk_log("VELK_LOGFILE=%s", "/no/such/folder/lastlog.txt");
        velk_log("one\n");
        velk_log("two\n");
        fputs("end", stderr);
        exit(0);
      },
      testing::ExitedWithCode(0), "^velk: cannot write the log file /no/such/folder/lastlog.txt: [^\n]*\nend$");
  // On Linux /dev/full opens normally and fails on writing, which reaches the other failure. Being
  // a new child, it has its own first report to make.
  EXPECT_EXIT(
      {
        velk_log("VELK_LOGFILE=%s", "/dev/full");
        velk_log("one\n");
        velk_log("two\n");
        fputs("end", stderr);
        exit(0);
      },
      testing::ExitedWithCode(0), "^velk: cannot write the log file /dev/full: [^\n]*\nend$");
}
