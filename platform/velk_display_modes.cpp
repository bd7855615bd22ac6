/*
 * Builds the list of display modes from what SDL reports, picks a fullscreen size from it and
 * decides whether a real display is present. System queries run inside with_video, which takes one
 * counted hold on SDL's video subsystem and gives it back, so a hold taken elsewhere stays in
 * force. velk_display_modes gathers the raw modes there, passes them to the pure builder and keeps
 * the result in an unlocked, process-wide record.
 */
#include "platform/velk_display_modes.h"

#include <SDL.h>
#include <cstdlib>
#include <cstring>

#include "platform/velk_log.h"

namespace {

bool usable_depth(int32_t bits) { return bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32; }

velk_display_mode_found from_sdl(const SDL_DisplayMode &m) {
  return velk_display_mode_found{m.w, m.h, int32_t(SDL_BITSPERPIXEL(m.format)), m.refresh_rate};
}

bool stand_in_driver() {
  const char *driver = SDL_GetCurrentVideoDriver();
  if (!driver) return true;
  if (strcmp(driver, "offscreen") != 0 && strcmp(driver, "dummy") != 0) return false;
  const char *asked = getenv("SDL_VIDEODRIVER");
  return !(asked && strstr(asked, driver));
}

// Runs fn with the video subsystem up, starting it for the call when needed.
template <typename Fn>
bool with_video(Fn fn) {
  // When the start fails fn never runs, so callers must preset whatever it would have filled in.
  if (!velk_display_start()) return false;
  fn();
  velk_display_stop();
  return true;
}

struct modes_block {
  velk_display_mode *list = nullptr;
  bool built = false;
} modes;

}  // namespace

int32_t velk_display_modes_build(const velk_display_mode_found *desktop, const velk_display_mode_found *found,
                                 int32_t count, velk_display_mode *list) {
  int32_t n = 0;
  if (desktop) {
    if (usable_depth(desktop->bits_per_pixel)) {
      list[n++] = velk_display_mode{desktop->width, desktop->height, desktop->bits_per_pixel};
      velk_log("Registry mode is %dx%dx%d@%dhz\n", desktop->width, desktop->height, desktop->bits_per_pixel,
               desktop->refresh_hz);
    } else {
      velk_log("Registry mode is %dx%dx%d@%dhz (ignored)\n", desktop->width, desktop->height,
               desktop->bits_per_pixel, desktop->refresh_hz);
    }
  }
  for (int32_t i = 0; i < count; ++i) {
    const velk_display_mode_found &f = found[i];
    // A width of 0 would read as the end entry and hide every mode after it from
    // velk_display_mode_pick.
    if (!usable_depth(f.bits_per_pixel) || f.width <= 0 || f.height <= 0) {
      velk_log("Found mode %dx%dx%d@%dhz (ignored)\n", f.width, f.height, f.bits_per_pixel, f.refresh_hz);
      continue;
    }
    bool repeat = false;
    // The search covers the desktop entry too. 1920x1080x32 found at 60 and at 144 Hz gives one
    // entry, or none new if it is the desktop mode.
    for (int32_t j = 0; j < n && !repeat; ++j)
      repeat = list[j].width == f.width && list[j].height == f.height && list[j].bits_per_pixel == f.bits_per_pixel;
    if (repeat) continue;  // refresh rates are not kept, so these collapse
    list[n++] = velk_display_mode{f.width, f.height, f.bits_per_pixel};
    velk_log("Found mode %dx%dx%d@%dhz\n", f.width, f.height, f.bits_per_pixel, f.refresh_hz);
  }
  list[n] = velk_display_mode{0, 0, 0};
  return n;
}

void velk_display_mode_pick(const velk_display_mode *list, int32_t desktop_width, int32_t desktop_height,
                            int32_t width, int32_t height, int32_t *out_width, int32_t *out_height) {
  *out_width = desktop_width;
  *out_height = desktop_height;
  if (width <= 0 || height <= 0 || !list) return;
  int64_t best = -1;
  for (const velk_display_mode *m = list; m->width != 0; ++m) {
    if (m->width < width || m->height < height) continue;
    // For a request of 800x600, 1024x768 has an excess of 224 + 168 = 392 and 1280x720 one of 480
    // + 120 = 600, so the first wins. Depth plays no part.
    int64_t excess = int64_t(m->width) - width + (int64_t(m->height) - height);
    if (best < 0 || excess < best) {
      best = excess;
      *out_width = m->width;
      *out_height = m->height;
    }
  }
}

const velk_display_mode *velk_display_modes() {
  if (modes.built) return modes.list;
  velk_display_mode_found desktop{};
  bool have_desktop = false;
  velk_display_mode_found *found = nullptr;
  int32_t count = 0;
  bool memory_ok = true;
  // Without a display, found stays null and count 0, so an empty list is built and kept.
  with_video([&] {
    SDL_DisplayMode m;
    if (SDL_GetDesktopDisplayMode(0, &m) == 0) {
      desktop = from_sdl(m);
      have_desktop = true;
    }
    int n = SDL_GetNumDisplayModes(0);
    if (n < 0) n = 0;
    // The extra element avoids malloc(0), whose null result could be mistaken for running out of
    // memory.
    found = static_cast<velk_display_mode_found *>(malloc(sizeof(velk_display_mode_found) * (size_t(n) + 1)));
    if (!found) {
      memory_ok = false;
      return;
    }
    for (int i = 0; i < n; ++i)
      if (SDL_GetDisplayMode(0, i, &m) == 0) found[count++] = from_sdl(m);
  });
  if (!memory_ok) return nullptr;  // tried again on the next call
  // Two entries beyond count: the desktop mode and the end entry.
  velk_display_mode *list = static_cast<velk_display_mode *>(malloc(sizeof(velk_display_mode) * (size_t(count) + 2)));
  if (!list) {
    free(found);
    return nullptr;
  }
  velk_display_modes_build(have_desktop ? &desktop : nullptr, found, count, list);
  free(found);
  modes.list = list;
  modes.built = true;
  return modes.list;
}

int velk_display_desktop_size(int32_t *width, int32_t *height) {
  *width = 640;
  *height = 480;
  int ok = 0;
  with_video([&] {
    SDL_DisplayMode m;
    if (SDL_GetDesktopDisplayMode(0, &m) == 0 && m.w > 0 && m.h > 0) {
      *width = m.w;
      *height = m.h;
      ok = 1;
    }
  });
  return ok;
}

int velk_display_start() {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    velk_log("Can't open the display: %.200s\n", SDL_GetError());
    return 0;
  }
  if (stand_in_driver()) {
    velk_log("No display (video driver %.40s)\n", SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "none");
    // The hold is given back before failing, so a caller owes velk_display_stop only after a 1.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return 0;
  }
  return 1;
}

void velk_display_stop() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
