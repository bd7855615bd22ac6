/*
 * Drives the message ring, its log file and the count of lines on show. msg_print records a line
 * and raises the visible count up to message_lines, while msg_expire lowers it as sim_clock moves
 * on; the tests set both globals directly.
 */
#include <string>

#include <gtest/gtest.h>

#include "core/message_log.h"
#include "core/shell_values.h"
#include "platform/velk_log.h"
#include "support/kv_test.h"

TEST(MessageLog, KeepsFirst127CharactersAndLogsAll) {
  std::string log = kv_test_home() + "/msg.txt";
  velk_log("VELK_LOGFILE=%s", log.c_str());
  std::string text(200, 'x');
  msg_print(text.c_str());
  msg_print("\033[31mred\n");
  velk_log(nullptr);
  EXPECT_EQ(std::string(msg_line_back(2)), std::string(127, 'x'));
  EXPECT_STREQ(msg_line_back(1), "\033[31mred\n");
  std::string logged = kv_test_read_file(log);
  EXPECT_NE(logged.find("] " + text + "\n"), std::string::npos);
  // The file gets a colour reset after the line, which the ring's copy lacks.
  EXPECT_NE(logged.find("] \033[31mred\n\033[0m"), std::string::npos);
}

TEST(MessageLog, RingWrapsAfter1000Lines) {
  for (int i = 0; i < 1003; ++i) msg_print(std::to_string(i).c_str());
  // 1003 lines leave next at 1003 - 1000 = 3, the slot of the oldest kept line.
  EXPECT_EQ(message_log.next, 3);
  EXPECT_STREQ(msg_line_back(1), "1002");
  EXPECT_STREQ(msg_line_back(1000), "3");
}

TEST(MessageLog, BurstStaysThenLinesGoOneEvery5Seconds) {
  sim_clock = 10.0;
  for (int i = 0; i < 7; ++i) msg_print("m");
  EXPECT_EQ(message_log.visible, 5);  // capped at message_lines
  struct {
    double t;
    // At exactly 12.0 all five still show: a line goes only once its time has passed.
    int visible;
  } steps[] = {{11.9, 5}, {12.0, 5}, {12.01, 4}, {13.0, 4}, {17.0, 4}, {17.02, 3}, {22.03, 2}};
  for (auto s : steps) {
    sim_clock = s.t;
    msg_expire();
    EXPECT_EQ(message_log.visible, s.visible) << s.t;
  }
}

TEST(MessageLog, ZeroMessageLinesShowsNothingButRecords) {
  message_lines = 0;
  msg_print("hidden");
  EXPECT_EQ(message_log.visible, 0);
  EXPECT_STREQ(msg_line_back(1), "hidden");
}
