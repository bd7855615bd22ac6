// The console (menu screen 16): a dark overlay showing the last fifty lines
// of the message log above a one-line input field. A line that begins with
// "/" or "\" is a command (diagnostics, camera keyframes, display toggles,
// setup files, file upload); any other line is chat for the race server.
// The menu dispatchers draw it with console_draw and hand it every key with
// console_key while it is open.
#pragma once
#include <cstdint>

#include "render/widget_draw.h"

enum {
  CONSOLE_INPUT_CHARS = 119,    // the input field's most characters
  CONSOLE_HISTORY_LINES = 100,
  CONSOLE_HISTORY_CHARS = 120,  // a line and its terminator
  CONSOLE_SHOWN_LINES = 50,
  CONSOLE_SCROLL_MAX = 950,
};

struct console_state_record {
  char input_buffer[CONSOLE_INPUT_CHARS + 1];
  widget_text input;  // label "> ", over input_buffer, insert mode
  // Line 0 is the line being edited; lines 1 and up are earlier lines,
  // newest first.
  char history[CONSOLE_HISTORY_LINES][CONSOLE_HISTORY_CHARS];
  int32_t history_count;  // starts at 1 (line 0)
  int32_t browse;         // the history line the input came from
  int32_t scroll;         // lines back from the newest message, 0..950
  const widget_rect *hit_list[2];  // the input field, then null
};
extern console_state_record console_state;

// An empty input line and history, not scrolled.
void console_reset();

// Draws the console over the current frame (overlay projection set).
void console_draw();
// One key press: enter runs the line, up/down browse the history, page
// up/down scroll, anything else edits the input field.
void console_key(uint32_t code);
// Runs a line: 1 when it was consumed (the input then empties), 0 when it
// was not (it stays in the input field).
int console_execute(const char *line);
// The "sendfile" command: the whole command line.
void console_send_file(const char *line);

// The screen's pointer hit list (the input field).
const widget_rect *const *console_hit_list();

// 1 when a name typed at the console may name a file in one of the user
// folder's subfolders: letters, digits, "_" and "." only, no "..".
int console_name_ok(const char *name);
