// Numbered screenshots of the window in the user folder.
#pragma once
#include <cstdint>

// The number the next screenshot takes; 0 until the first one looked at the
// existing files.
extern int32_t screenshot_next;

// The number for the next screenshot: after the first call, one more than
// the last; the first call takes one more than the largest "screenshot<n>"
// among the listed names (1 when there is none).
int32_t screenshot_take_number(const char *const *names);
// Saves the window (width x height pixels) as "@screenshot%03d.png" and
// reports "Saved ..." in the message log, or the failure. 1 when written.
int screenshot_save(int32_t width, int32_t height);
void screenshot_reset();
