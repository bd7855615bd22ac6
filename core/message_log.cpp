/*
 * Writes each message to the log and stores a shortened copy in a ring, while a count and a
 * deadline decide how many of the newest lines stay on screen. Each new message pushes the
 * deadline back for all of them.
 */
#include "core/message_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/shell_values.h"
#include "platform/velk_log.h"

message_log_state message_log;

void msg_print(const char *text) {
  size_t len = strlen(text);
  // A coloured message resets the colour in the log.
  const char *reset = strchr(text, 27) ? "\033[0m" : "";
  if (len > 0 && text[len - 1] == '\n') velk_log("%s%s", text, reset);
  else velk_log("%s%s\n", text, reset);

  char *slot = message_log.lines[message_log.next];
  size_t keep = len < MESSAGE_LOG_LINE_CHARS - 1 ? len : MESSAGE_LOG_LINE_CHARS - 1;
  memcpy(slot, text, keep);
  slot[keep] = '\0';
  message_log.next = (message_log.next + 1) % MESSAGE_LOG_LINES;
  if (message_log.visible < message_lines) message_log.visible++;
  message_log.deadline = sim_clock + 2.0;
}

void msg_printf(const char *format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  msg_print(text);
}

void msg_expire() {
  if (sim_clock > message_log.deadline && message_log.visible > 0) {
    message_log.visible--;
    // Later lines follow one at a time, five seconds apart.
    message_log.deadline = sim_clock + 5.0;
  }
}

const char *msg_line_back(int32_t k) {
  // The second modulo lifts negative remainders: next 0 and k 1 give -1, then 999.
  int32_t slot = ((message_log.next - k) % MESSAGE_LOG_LINES + MESSAGE_LOG_LINES) % MESSAGE_LOG_LINES;
  return message_log.lines[slot];
}
