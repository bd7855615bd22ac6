// The points series screens: the paged list of the loaded series (screen 4)
// and the standings of one series (screen 5) with its table of rounds and
// totals and the buttons that start its next event for points or as
// practice, or reset its points. Starting an event lines the riders up on
// the gates by the previous event's result.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct menu_screen_record;
struct series_record;

// Rounds shown side by side in one block of the standings table.
constexpr int32_t SERIES_BLOCK_ROUNDS = 8;

// The screens' own state: the list's page (persisting for the whole run).
struct series_screen_state_record {
  int32_t page;
};
extern series_screen_state_record series_screen_state;
void series_screen_reset();

// The items of both screens, in item order (called by the menus' build).
void series_screen_build(menu_screen_record *list, menu_screen_record *standings);
// The label the list screen's item shows now; null for a hidden item
// ("Prev Page" on page 0, an empty row, "Next Page" on the last page).
const char *series_screen_list_label(int32_t item);

// One entry of the standings: rider index (robot i < N, the player N), the
// total points and the place in the latest completed round.
struct series_standing {
  int32_t rider, total, last_place;
};
// heap_sort comparator: higher total first, then the better last place.
int32_t menu_compare_standings(const void *a, const void *b);

// The standings table as text, block by block (block b holds rounds 8b to
// 8b + 7; its totals count every completed round up to its last).
struct series_table_row {
  int32_t rider = 0, total = 0, last_place = 0;
  int32_t player = 0;
  std::string number;              // the robot's number, the player's "Number" setting
  std::vector<std::string> cells;  // one per round of the block
  std::string total_text;
};
struct series_table_block {
  int32_t first_round = 0;
  std::vector<std::string> headers;  // "Rd %d" per round of the block
  std::vector<series_table_row> rows;  // in standings order
};
std::vector<series_table_block> series_screen_table(const series_record *s, const char *player_number);
// The line above the table: "Next Event: <name>" or "<series> Final Standings".
std::string series_screen_heading(const series_record *s);

void menu_draw_series_list();
void menu_draw_standings();
void menu_key_series_list(uint32_t code);
void menu_key_standings(uint32_t code);

// Starts the selected series' next event: the lineup from the previous
// event's finishing places, its track as the Track choice's option, then
// the race. 1 when a race was started, 0 when no event is left.
int menu_start_series_event();
