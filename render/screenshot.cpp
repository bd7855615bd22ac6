// Screenshots: the frame read back bottom row first, written upright.
#include "render/screenshot.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/message_log.h"
#include "core/vfs.h"
#include "render/screen.h"
#include "world/image.h"

int32_t screenshot_next = 0;

// A first call that finds "screenshot007.png" and "screenshot12.png" returns 13 and leaves 14 in
// screenshot_next. Later calls ignore names, so null is fine then; a null list on the first call
// gives 1.
int32_t screenshot_take_number(const char *const *names) {
  if (screenshot_next <= 0) {
    screenshot_next = 0;
    for (const char *const *n = names; n && *n; ++n) {
      const char *p = *n;
      if (strncmp(p, "screenshot", 10) != 0) continue;
      p += 10;
      if (*p < '0' || *p > '9') continue;
      int64_t v = 0;
      for (; *p >= '0' && *p <= '9'; ++p)
        if (v < 100000000) v = v * 10 + (*p - '0');  // an absurd number saturates
      // The digit loop stops growing v at nine digits, at most 999999999, so the cast to int32_t
      // cannot overflow.
      if (v > screenshot_next) screenshot_next = static_cast<int32_t>(v);
    }
    ++screenshot_next;
  }
  return screenshot_next++;
}

int screenshot_save(int32_t width, int32_t height) {
  // The names are listed only while no number is known yet. The number is taken before the size
  // check, so a refused size uses one up too.
  const int32_t number = screenshot_take_number(screenshot_next > 0 ? nullptr : vfs_list());
  if (!image_size_valid(width, height)) return 0;
  // Casting width first makes the whole product size_t arithmetic instead of int32_t, which could
  // overflow.
  uint8_t *pixels = static_cast<uint8_t *>(malloc(static_cast<size_t>(width) * height * 3));
  if (!pixels) return 0;  // the number is used up; nothing to report
  screen_read_rgb(width, height, pixels);
  char path[32];
  snprintf(path, sizeof path, "@screenshot%03d.png", number);
  const int ok = image_write_png_rgb(path, pixels, width, height);
  free(pixels);
  if (ok)
    msg_printf("Saved \"screenshot%03d.png\"", number);
  else
    msg_printf("Could not save \"screenshot%03d.png\"", number);
  return ok;
}

void screenshot_reset() { screenshot_next = 0; }
