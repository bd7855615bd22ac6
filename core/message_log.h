// The player message log: every message is logged and kept in a ring of 1000
// lines; the newest few are shown on screen for a few seconds.
#pragma once
#include <cstdint>

enum { MESSAGE_LOG_LINES = 1000, MESSAGE_LOG_LINE_CHARS = 128 };

struct message_log_state {
  char lines[MESSAGE_LOG_LINES][MESSAGE_LOG_LINE_CHARS];
  int32_t next;     // slot the next message goes into
  int32_t visible;  // newest lines on screen, 0..message_lines
  double deadline;  // sim_clock time at which the oldest visible line goes
};

extern message_log_state message_log;

// Logs the text and stores its first 127 characters as the newest line.
void msg_print(const char *text);
// printf-style convenience over msg_print (the text is cut at 1023 characters).
void msg_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Once per displayed frame: after the deadline the oldest visible line goes.
void msg_expire();
// The line k back from the newest (k = 1 is the newest).
const char *msg_line_back(int32_t k);
