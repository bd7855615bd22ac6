/*
 * Tracks the pointer for the open menu and turns its movement into selection changes or slider
 * drags. Events are compared with the last known screen, and a difference raises menu_changed,
 * which makes menu_key drop presses. Once per frame the axes opened on the window are sampled and
 * the position is passed on to menu_input_frame. The functions share menu_input_state, so a reset
 * must come before the axes are opened or it would lose their handles.
 */
#include "app/menu_input.h"

#include "app/binding.h"
#include "app/main_loop.h"
#include "app/menu.h"
#include "app/menu_keys.h"
#include "platform/velk_input.h"

menu_input_state_record menu_input_state;

void menu_input_reset() {
  menu_input_state = menu_input_state_record{};
  menu_input_state.hover_x = menu_input_state.hover_y = -1;
  menu_input_state.screen_before = main_loop.menu_screen;
}

void menu_input_open(velk_window *window) {
  menu_input_state.cursor_x = velk_axis_open(window, "cursor-x");
  menu_input_state.cursor_y = velk_axis_open(window, "cursor-y");
}

void menu_input_close() {
  if (menu_input_state.cursor_x) velk_axis_close(static_cast<velk_axis *>(menu_input_state.cursor_x));
  if (menu_input_state.cursor_y) velk_axis_close(static_cast<velk_axis *>(menu_input_state.cursor_y));
  menu_input_state.cursor_x = menu_input_state.cursor_y = nullptr;
}

void menu_input_step_begin() { menu_input_state.screen_before = main_loop.menu_screen; }

void menu_input_event(uint32_t code, int32_t pressed) {
  menu_input_state_record &s = menu_input_state;
  if (main_loop.menu_screen != s.screen_before) main_loop.menu_changed = 1;
  s.screen_before = main_loop.menu_screen;
  if (menu_keys.cursor_left && code == menu_keys.cursor_left) s.pointer_held = pressed;
}

void menu_input_frame(int32_t x, int32_t y) {
  menu_input_state_record &s = menu_input_state;
  widget_pointer = {x, y};
  const bool moved = x != s.last_x || y != s.last_y;
  // Updated even with no menu open, so that opening one does not count as movement.
  s.last_x = x;
  s.last_y = y;
  if (main_loop.menu_screen < 0) return;
  // A drag returns before the lookup below, so the selection stays on the slider when the pointer
  // leaves its row.
  if (s.pointer_held && moved) {
    menu_key(WIDGET_DRAG_CODE);
    return;
  }
  if (binding_capture_active() || (x == s.hover_x && y == s.hover_y)) return;
  s.hover_x = x;
  s.hover_y = y;
  const int hit = widget_hit_index(menu_hit_list(main_loop.menu_screen));
  if (hit >= 0) menu_state.item = hit;
}

void menu_input_frame_read() {
  const menu_input_state_record &s = menu_input_state;
  const int32_t x = s.cursor_x ? velk_axis_read(static_cast<velk_axis *>(s.cursor_x)) : 0;
  const int32_t y = s.cursor_y ? velk_axis_read(static_cast<velk_axis *>(s.cursor_y)) : 0;
  menu_input_frame(x, y);
}
