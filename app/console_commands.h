// The console's commands: matched against the text after the "/" or "\"
// in a fixed order, the first match winning. A command's match is whole
// (the text equals it), prefix (the text begins with it; arguments follow
// the command word) or word (white space after the slash is skipped and
// the command word ends at white space or the end of the line).
#pragma once
#include <cstdint>

// Runs the command in text (the line after its slash): 1 when a command
// matched and consumed the line, 0 when none did (or when one that needs a
// viewed rider finds none).
int console_commands_run(const char *text);

// Which keyframe "deletekey" removes from a list sorted by tick, at race
// tick t: -1 when the list should be emptied (at most one keyframe), else
// the index of the first keyframe after t or the one before it, whichever
// lies nearer (the earlier on a tie; the last when none lies after t).
int32_t console_commands_delete_index(const int32_t *ticks, int32_t count, int32_t t);

// The exhaust pipe the "pipe" command sets: arguments "%f %f %f %d %d"
// (length, spread, reflection gain, first and last tap); those not given
// keep the defaults of the bike class (the four-strokes "250f" and "450f"
// have their own).
struct console_pipe {
  float length, spread, gain;
  int32_t first, last;
};
console_pipe console_commands_pipe_values(const char *bike_class, const char *args);
