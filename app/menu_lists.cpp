/*
 * Turns the display's mode list and the data file names into option lists for the menus. The two
 * builders ending in _from work on a list passed in and replace what the output vectors held; the
 * plain versions feed them the platform's modes and vfs_list(). Each builder fills two vectors in
 * step, so one option index picks both the shown text and its size or path.
 * menu_video_mode_request relies on that pairing when it looks up a size by option.
 */
#include "app/menu_lists.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/config.h"
#include "core/intern.h"
#include "core/vfs.h"
#include "platform/velk_window.h"

void menu_build_video_modes_from(const velk_display_mode *list, std::vector<const char *> *options,
                                 std::vector<std::pair<int32_t, int32_t>> *sizes) {
  options->assign({intern_string("Default Fullscreen"), intern_string("Windowed")});
  sizes->assign({{0, 0}, {0, 0}});
  // An empty list holds only the all-zero end entry: no depth to match.
  if (!list || (list[0].width == 0 && list[0].height == 0 && list[0].bits_per_pixel == 0)) return;
  const int32_t depth = list[0].bits_per_pixel;
  for (const velk_display_mode *m = list; m->width || m->height || m->bits_per_pixel; m++) {
    // With a first entry of 32 bits, a 16-bit 800x600 entry gets no option.
    if (m->bits_per_pixel != depth) continue;
    char text[32];
    snprintf(text, sizeof text, "%dx%d", m->width, m->height);
    options->push_back(intern_string(text));
    sizes->push_back({m->width, m->height});
  }
}

void menu_build_video_modes() {
  menu_build_video_modes_from(velk_display_modes(), &config.video_mode.options, &config.video_mode_size);
  // An index kept from a longer list, say 7 when only 4 options remain, falls back to 0, the
  // default full screen.
  if (config.video_mode.index >= static_cast<int32_t>(config.video_mode.options.size())) config.video_mode.index = 0;
}

menu_window_request menu_video_mode_request(int32_t option, int32_t xres, int32_t yres) {
  if (option == 1) return {xres, yres, 0};
  const bool known = option >= 0 && static_cast<size_t>(option) < config.video_mode_size.size();
  return {known ? config.video_mode_size[option].first : 0, known ? config.video_mode_size[option].second : 0,
          VELK_WINDOW_FULLSCREEN};
}

namespace {

bool ends_with(const std::string &s, const char *tail) {
  size_t n = strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

}  // namespace

void menu_build_variant_list_from(const char *const *names, const char *prefix, std::vector<const char *> *paths,
                                  std::vector<const char *> *option_names) {
  paths->assign({nullptr});
  option_names->assign({intern_string("default")});
  if (!names) return;
  const size_t prefix_length = strlen(prefix);
  for (const char *const *n = names; *n; n++) {
    std::string name = *n;
    size_t suffix = 0;
    if (ends_with(name, ".png") && !ends_with(name, "_norm.png") && !ends_with(name, "_spec.png"))
      suffix = 4;
    else if (ends_with(name, ".png.scram") && !ends_with(name, "_norm.png.scram") && !ends_with(name, "_spec.png.scram"))
      suffix = 10;
    else
      continue;
    size_t slash = name.rfind('/');
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    // The length test keeps the subtraction below from wrapping: with prefix "rider." the name
    // "rider.png" has 9 characters, fewer than 6 + 4, and is skipped.
    if (base.compare(0, prefix_length, prefix) != 0 || base.size() < prefix_length + suffix) continue;
    // Dropping the 6 characters of ".scram" leaves a path ending in ".png" for both kinds of file.
    std::string path = "@" + (suffix == 10 ? name.substr(0, name.size() - 6) : name);
    paths->push_back(intern_string(path.c_str()));
    option_names->push_back(intern_string(base.substr(prefix_length, base.size() - prefix_length - suffix).c_str()));
  }
}

void menu_build_variant_list(std::vector<const char *> *paths, std::vector<const char *> *option_names,
                             const char *prefix) {
  menu_build_variant_list_from(vfs_list(), prefix, paths, option_names);
}
