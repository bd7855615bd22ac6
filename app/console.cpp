// The console's input line, its history and scroll-back, and what a line
// does when it is run: a command (console_commands.cpp) or a chat line for
// the race server.
#include "app/console.h"

#include <cctype>
#include <cstring>

#include "app/console_commands.h"
#include "app/menu_keys.h"
#include "app/widget.h"
#include "net/net.h"

console_state_record console_state;

namespace {

void copy_line(char *to, const char *from) {
  size_t n = strnlen(from, CONSOLE_HISTORY_CHARS - 1);
  memcpy(to, from, n);
  to[n] = 0;
}

// A menu key that is unresolved (code 0) matches nothing.
bool is_key(uint32_t code, uint32_t key) { return key != 0 && code == key; }

void load_input(const char *text) {
  widget_text_set(&console_state.input, text);
  console_state.input.cursor = static_cast<int32_t>(strlen(console_state.input_buffer));
}

// Up or down through the history: the input is kept in the line it came
// from, and the line browsed to replaces it.
void browse(int32_t direction) {
  console_state_record &s = console_state;
  copy_line(s.history[s.browse], s.input_buffer);
  int32_t b = s.browse + direction;
  if (b > s.history_count - 1) b = s.history_count - 1;
  if (b < 0) b = 0;
  s.browse = b;
  load_input(s.history[b]);
}

// A line that was run goes in as the newest earlier line; the oldest of a
// full history falls off.
void remember(const char *line) {
  console_state_record &s = console_state;
  copy_line(s.history[0], line);
  if (s.history_count < CONSOLE_HISTORY_LINES) s.history_count++;
  for (int32_t i = s.history_count - 2; i >= 0; i--) memcpy(s.history[i + 1], s.history[i], CONSOLE_HISTORY_CHARS);
  s.history[0][0] = 0;
  s.browse = 0;
  load_input("");
}

bool blank(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

void console_reset() {
  console_state_record &s = console_state;
  memset(&s, 0, sizeof s);
  s.input.label = "> ";
  s.input.max_length = CONSOLE_INPUT_CHARS;
  s.input.buffer = s.input_buffer;
  s.input.insert = 1;
  s.input.rect = {-1, -1, -1, -1};
  s.history_count = 1;
  s.hit_list[0] = &s.input.rect;
  s.hit_list[1] = nullptr;
}

const widget_rect *const *console_hit_list() {
  if (!console_state.input.buffer) console_reset();
  return console_state.hit_list;
}

void console_key(uint32_t code) {
  console_state_record &s = console_state;
  if (!s.input.buffer) console_reset();
  if (is_key(code, menu_keys.enter) || is_key(code, menu_keys.keypad_enter)) {
    char line[CONSOLE_INPUT_CHARS + 1];
    memcpy(line, s.input_buffer, sizeof line);
    line[CONSOLE_INPUT_CHARS] = 0;
    if (console_execute(line)) remember(line);
  } else if (is_key(code, menu_keys.up)) {
    browse(1);
  } else if (is_key(code, menu_keys.down)) {
    browse(-1);
  } else if (is_key(code, menu_keys.page_up)) {
    if (++s.scroll > CONSOLE_SCROLL_MAX) s.scroll = CONSOLE_SCROLL_MAX;
  } else if (is_key(code, menu_keys.page_down)) {
    if (--s.scroll < 0) s.scroll = 0;
  } else {
    widget_text_key(&s.input, code);
  }
}

int console_execute(const char *line) {
  if (line[0] == '/' || line[0] == '\\') return console_commands_run(line + 1);
  // Chat: net_chat keeps the two-second pause and says when it is too soon
  // (0: the line stays) or when there is no server (1).
  return net_chat(line);
}

void console_send_file(const char *line) {
  const char *p = line;
  if (*p == '/' || *p == '\\') p++;
  while (blank(*p)) p++;
  while (*p && !blank(*p)) p++;
  while (blank(*p)) p++;
  net_send_file(p);
}

int console_name_ok(const char *name) {
  if (!name[0] || strcmp(name, ".") == 0 || strstr(name, "..")) return 0;
  for (const char *c = name; *c; c++) {
    const bool letter = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z');
    const bool digit = *c >= '0' && *c <= '9';
    if (!letter && !digit && *c != '_' && *c != '.') return 0;
  }
  return 1;
}
