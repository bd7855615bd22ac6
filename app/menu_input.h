// The menus' share of the input step: key events reaching the open screen
// (and a control capture), the Esc key opening and closing the main menu,
// the pointer selecting the item under it, and an axis capture completed
// after each step's events.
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
// One event of the step. 1 when the menus took it (nothing else may act on
// it), 0 when it goes on to the game's keys.
int menu_input_event(uint32_t code, int32_t pressed);
// After a step's events: an axis capture may complete.
void menu_input_step_end();
// Once per frame: the pointer position, a drag or the item under it.
void menu_input_frame(int32_t x, int32_t y);
void menu_input_frame_read();
