// Drawing the open menu screen over the frame with the widget kit: the
// common backdrop, each screen's items (setting their hit rectangles as
// they are drawn) and the screens' own texts.
#pragma once
#include <cstdint>

// The open screen (the console by its own drawing); nothing when no menu
// is open.
void menu_draw();
void menu_draw_backdrop();
// A screen in the common frame: its title and items (and its own texts).
void menu_draw_framed(int32_t id);
// The overlay projection for a window of that size, then menu_draw.
void menu_draw_frame(int32_t width, int32_t height);

// The label of the backdrop's corner and the quit screen's notice.
extern const char *const menu_build_label;
extern const char *const menu_notice_lines[2];
