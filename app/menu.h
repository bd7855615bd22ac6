// The menu screens: which items each screen shows, where, and which setting
// each item changes; the hit rectangles of a screen for a window size; the
// texts a screen shows; and the per-screen state (selected item, the paged
// chooser, the demo list page, the server history position). The values
// themselves live in the `config` and `setup` records; a screen's items
// point at them. The open screen is main_loop.menu_screen.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "app/config_values.h"
#include "app/widget.h"

enum menu_screen_id {
  MENU_NONE = -1,
  MENU_MAIN = 0,
  MENU_NEW_RACE = 1,
  MENU_CHOOSER = 2,
  MENU_PLAYBACK = 3,
  MENU_SERIES_LIST = 4,
  MENU_STANDINGS = 5,
  MENU_TIME_TRIAL = 6,
  MENU_BIKE_SETUP = 7,
  MENU_SUSPENSION = 8,
  MENU_STABILITY = 9,
  MENU_CONTROLS = 10,
  MENU_GRAPHICS = 11,
  MENU_ADVANCED_GRAPHICS = 12,
  MENU_MULTIPLAYER = 13,
  MENU_CONSOLE = 16,
  MENU_QUIT = 18,
  MENU_SCREEN_IDS = 19,
};

enum menu_item_kind {
  MENU_ITEM_BUTTON,
  MENU_ITEM_GO,       // a start label drawn in the go style, acting as a button
  MENU_ITEM_ROW,      // one row of a paged list (a toggle-shaded button)
  MENU_ITEM_CHOICE,
  MENU_ITEM_NUMBER,
  MENU_ITEM_TEXT,
  MENU_ITEM_BINDING,  // one control binding row
};

// Where a screen's items are laid out: the common frame (32 units, origin
// (0, -1 - border)), the main menu's (32 units at (0, -4.5)) and the New
// Race gate slots' (42 units at (4.6666665, -13.5)).
enum menu_projection { MENU_PROJ_FRAME, MENU_PROJ_MAIN, MENU_PROJ_GATES };

constexpr int32_t MENU_PAGE_ROWS = 20;

struct menu_item {
  menu_item_kind kind;
  const char *label;
  menu_projection projection;
  float x, y, width, split, align;
  config_choice *choice;
  config_number *number;
  config_text *text;
  int32_t insert;   // text fields: 1 inserts, 0 overwrites
  int32_t index;    // list rows: the row; bindings: the binding
  // Refreshed by the layout (and by drawing).
  widget_rect rect;
  int32_t bar_x0, bar_x1;
  int32_t cursor;   // text fields
};

struct menu_screen_record {
  int32_t id;
  const char *title;  // null: none (main, quit)
  std::vector<menu_item> items;
  std::vector<const widget_rect *> hit_list;  // item order, null-terminated
};

struct menu_list_page {
  int32_t page;
  const char *rows[MENU_PAGE_ROWS];  // null past the end of the list
};

struct menu_chooser_record {
  const char *title;
  config_choice *choice;
  void (*store)(int32_t index);
  int32_t return_screen;
  menu_list_page page;
};

struct menu_state_record {
  int32_t item;                 // the selected item of the open screen
  menu_chooser_record chooser;
  menu_list_page demo_page;
  int32_t server_history_pos;   // -1: the field holds the player's own text
  int32_t rider_info_changed;
  int32_t last_key_up;          // the last navigation key was "up"
  config_choice track;          // the Track choice: the track list's display names
  std::vector<std::string> demo_paths, demo_names;
  std::vector<const char *> demo_name_list;
  int32_t layout_width, layout_height;  // the window size of the last layout
};
extern menu_state_record menu_state;

// Everything back to the start: item 0, no chooser, page 0, the Track
// choice from the track list with the chosen track current, the demo list
// from the file index.
void menu_reset();
// The Track choice again from the track list; folder becomes current when
// listed.
void menu_set_tracks(const char *chosen_folder);
// The demo list (paths as the file index names them, display names).
void menu_set_demos(const std::vector<std::string> &paths, const std::vector<std::string> &names);
// The folder of the Track choice's current option, or null.
const char *menu_track_folder();

// The screen's record, or null for an id without items (series, console).
menu_screen_record *menu_screen_get(int32_t id);
// The null-terminated hit list of a screen (null when it has none).
const widget_rect *const *menu_hit_list(int32_t id);
// The label an item shows now (list rows from their page, the Connect
// button by the client's socket).
const char *menu_item_label(const menu_screen_record *screen, const menu_item &item);

// Every item's hit rectangle (and bar columns) for a window of the given
// size in pixels, as drawing would set them; hidden rows get all -1.
void menu_layout(int32_t id, int32_t width, int32_t height);

// The current-preset line of the Graphics/Sound screen.
const char *menu_preset_line();

// Fills a page's rows from entry page x 20 of the list.
void menu_page_fill(menu_list_page *page, const char *const *list, int32_t count);
