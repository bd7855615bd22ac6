// The twelve menu keys, resolved by name once the window is open, and the
// key presses of the open menu screen: navigation, the selected widget, and
// what the screens' buttons do (other screens, the chooser, presets and
// video modes, bike setup pushed into the viewed rider, connecting, and
// starting a new race, a time trial or a demo playback).
#pragma once
#include <cstdint>

struct velk_window;
struct race_lineup;
struct rider;

struct menu_key_codes {
  uint32_t up, down, left, right, enter, keypad_enter, esc, pause, cursor_left, cursor_right, page_up, page_down;
};
extern menu_key_codes menu_keys;

// The names "up", "down", "left", "right", "enter", "keypad enter", "esc",
// "pause", "cursor-left", "cursor-right", "page up", "page down" to codes
// (0 for a name that means nothing), into menu_keys and the widget kit's
// codes.
void menu_keys_resolve(velk_window *window);
// The same from codes given directly.
void menu_keys_set(const menu_key_codes &codes);

// What the race-starting and connecting actions call; the real calls by
// default (menu_actions_reset), replaced by tests.
struct menu_actions_record {
  void (*race_reset)(const race_lineup *lineup, int playback, int record, int32_t race_ticks, int32_t laps,
                     int32_t skill);
  void (*disconnect)();
  void (*connect)(const char *server);
  void (*request_restart)();
  int (*set_window_mode)(int32_t width, int32_t height, int32_t flags);
  void (*apply_to_bike)(rider *r);
};
extern menu_actions_record menu_actions;
void menu_actions_reset();

// One key press for the open screen (never a release).
void menu_key(uint32_t code);

// The chooser's callbacks: the chosen choice's option i becomes current; the
// Bike choice's also rebuilds the bike graphics list.
void menu_chooser_store(int32_t index);
void menu_bike_chooser_store(int32_t index);
// Opens the chooser over a choice; Cancel returns to the screen open now.
void menu_open_chooser(const char *title, struct config_choice *choice, void (*store)(int32_t));
