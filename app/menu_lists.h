// The choice lists that exist only at run time: the video modes the display
// offers and the rider and bike graphics found among the data files.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/velk_display_modes.h"

// Options "Default Fullscreen", "Windowed", then "%dx%d" for every mode of
// the list whose depth is that of its first entry, in list order; sizes gets
// one pair per option, (0, 0) for the first two. A null or empty list (no
// display) gives the first two only.
void menu_build_video_modes_from(const velk_display_mode *list, std::vector<const char *> *options,
                                 std::vector<std::pair<int32_t, int32_t>> *sizes);
// The same over the platform's list, into the "Video Mode" setting.
void menu_build_video_modes();

// The window a Video Mode option asks for: option 1 ("Windowed") a window
// of xres x yres; any other option full screen (flags VELK_WINDOW_FULLSCREEN)
// at its size in config.video_mode_size, (0, 0) meaning the desktop's (also
// for an option the list does not hold). Start-up opens the window with it
// and the graphics screen's "Switch To Selected Mode Now" switches to it.
struct menu_window_request {
  int32_t width, height, flags;
};
menu_window_request menu_video_mode_request(int32_t option, int32_t xres, int32_t yres);

// One graphics choice's options: entry 0 is the null path named "default"
// (the model's own texture), then one entry per texture file whose base name
// begins with prefix, in the order of names (null-terminated).
void menu_build_variant_list_from(const char *const *names, const char *prefix, std::vector<const char *> *paths,
                                  std::vector<const char *> *option_names);
// The same over the virtual file system's list of data files.
void menu_build_variant_list(std::vector<const char *> *paths, std::vector<const char *> *option_names,
                             const char *prefix);
