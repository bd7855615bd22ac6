// The menus' share of the input step beside the controls' (which route
// presses to menu_key, Esc and a capture): the open screen changing among
// a frame's events (menu_changed), and once per frame the pointer selecting
// the item under it or dragging a slider.
#pragma once
#include <cstdint>

struct velk_window;

struct menu_input_state_record {
  int32_t pointer_held;         // the last select-button event was a press
  int32_t hover_x, hover_y;     // where the item under the pointer was last looked up
  int32_t last_x, last_y;       // the pointer in the previous frame
  int32_t screen_before;        // menu_screen when the previous event was handled
  void *cursor_x, *cursor_y;    // the pointer's axes (null: not open)
};
extern menu_input_state_record menu_input_state;
void menu_input_reset();

// Opens the pointer's axes on the window.
void menu_input_open(velk_window *window);
void menu_input_close();

// Before a step's events: remembers the open screen.
void menu_input_step_begin();
// One event of the step, before the controls act on it.
void menu_input_event(uint32_t code, int32_t pressed);
// Once per frame: the pointer position, a drag or the item under it.
void menu_input_frame(int32_t x, int32_t y);
void menu_input_frame_read();
