// Display modes: the list the video menu offers and the mode picker used
// when going fullscreen. Building and picking are pure functions over a list;
// velk_display_modes asks the system once and keeps the result.
#pragma once
#include <cstdint>

struct velk_display_mode {
  int32_t width;
  int32_t height;
  int32_t bits_per_pixel;
};

// One mode as the system reports it (the refresh rate is only logged).
struct velk_display_mode_found {
  int32_t width;
  int32_t height;
  int32_t bits_per_pixel;
  int32_t refresh_hz;
};

// Fills list (room for count + 2 entries) with the desktop mode first (when
// given and of a usable depth), then the found modes in order, leaving out
// odd depths and repeats of width, height and depth; an all-zero entry ends
// it. Returns the number of modes before the end entry.
int32_t velk_display_modes_build(const velk_display_mode_found *desktop, const velk_display_mode_found *found,
                                 int32_t count, velk_display_mode *list);

// The fullscreen size for a request of width x height: 0 (or less) in either gives the
// desktop size; else the listed mode at least that large with the smallest
// excess (width - W) + (height - H), the earliest on a tie; the desktop size
// when none qualifies or there is no list.
void velk_display_mode_pick(const velk_display_mode *list, int32_t desktop_width, int32_t desktop_height,
                            int32_t width, int32_t height, int32_t *out_width, int32_t *out_height);

// The system's list, built on the first call and kept for the process; a
// list holding only the end entry when no display can be had; null when
// memory runs out.
const velk_display_mode *velk_display_modes();

// The desktop size, or 640 x 480 when it cannot be read; 1 when it was read.
int velk_display_desktop_size(int32_t *width, int32_t *height);

// Starts SDL's video for the caller (counted, as SDL does). A stand-in
// driver without a screen ("offscreen", "dummy") counts as no display unless
// SDL_VIDEODRIVER asked for it, so a game without a display fails to open
// instead of running unseen. 1 when a display is there.
int velk_display_start();
void velk_display_stop();
