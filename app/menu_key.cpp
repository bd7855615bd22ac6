// Key presses of the open menu screen and the actions behind its buttons.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/binding.h"
#include "app/config.h"
#include "app/console.h"
#include "app/main_loop.h"
#include "app/menu.h"
#include "app/menu_keys.h"
#include "app/menu_lists.h"
#include "app/series_screen.h"
#include "app/setup.h"
#include "app/track_list.h"
#include "core/intern.h"
#include "core/message_log.h"
#include "net/net.h"
#include "platform/velk_input.h"
#include "platform/velk_window.h"
#include "race/race_net.h"
#include "race/race_reset.h"
#include "race/race_services.h"
#include "race/race_state.h"
#include "render/model_draw.h"
#include "sim/rider.h"
#include "sim/roost.h"

menu_key_codes menu_keys;
// These hooks are called without a null check, so menu_actions_reset has to fill them before the
// first key.
menu_actions_record menu_actions;

namespace {

int default_set_window_mode(int32_t width, int32_t height, int32_t flags) {
  if (!main_loop.window) return 0;
  return velk_window_set_mode(main_loop.window, width, height, flags);
}

// The selection is an index into the current screen's items, so it restarts at 0 with each screen
// opened here.
void go_to(int32_t screen) {
  menu_state.item = 0;
  main_loop.menu_screen = screen;
}

// Moves the selection on "down"/"up", clamped to the screen's items.
void navigate(uint32_t code, int32_t count) {
  // Any key other than "up" clears last_key_up, so skip_empty_rows moves upward only right after
  // an "up" press.
  if (code == menu_keys.down) {
    menu_state.item++;
    menu_state.last_key_up = 0;
  } else if (code == menu_keys.up) {
    menu_state.item--;
    menu_state.last_key_up = 1;
  } else {
    menu_state.last_key_up = 0;
  }
  // The lower bound is applied last, so a count of 0 gives item 0 and not -1.
  if (menu_state.item > count - 1) menu_state.item = count - 1;
  if (menu_state.item < 0) menu_state.item = 0;
}

// On a list's last page the selection passes over rows that show nothing,
// in the direction of the last navigation key.
void skip_empty_rows(int32_t first_row, int32_t entries, int32_t page, int32_t count) {
  // The number of entries from this page onward. With 3 left and first_row 2, items 2 to 4 are
  // filled: coming down onto item 5 runs on to the item after the rows, and coming up onto it
  // falls back to item 4.
  const int32_t n = entries - page * MENU_PAGE_ROWS;
  if (n <= MENU_PAGE_ROWS) {
    while (menu_state.item >= first_row && menu_state.item < first_row + MENU_PAGE_ROWS &&
           menu_state.item - first_row >= n)
      menu_state.item += menu_state.last_key_up ? -1 : 1;
  }
  if (menu_state.item > count - 1) menu_state.item = count - 1;
  if (menu_state.item < 0) menu_state.item = 0;
}

void turn_page(menu_list_page *page, int32_t delta, const char *const *list, int32_t count) {
  // Rounds up, so one entry more than a full page makes 2 pages. An empty list still has one page,
  // which keeps the clamped page number at 0.
  const int32_t pages = count <= 0 ? 1 : (count + MENU_PAGE_ROWS - 1) / MENU_PAGE_ROWS;
  int32_t p = page->page + delta;
  if (p > pages - 1) p = pages - 1;
  if (p < 0) p = 0;
  page->page = p;
  menu_page_fill(page, list, count);
}

// The widget kit's records over the settings they show.
widget_button as_button(const menu_item &i) { return {i.label, i.rect}; }
// The record borrows the option array but copies the index, so an edit is lost unless the caller
// writes it back, as value_key does.
widget_choice as_choice(const menu_item &i) {
  return {i.label, i.choice->options.data(), static_cast<int32_t>(i.choice->options.size()), i.choice->index, i.rect};
}
widget_number as_number(const menu_item &i) {
  return {i.label, i.number->value, i.number->step, i.number->min, i.number->max, i.rect, i.bar_x0, i.bar_x1};
}

// Tests against a temporary button with the item's stored rectangle, so a pointer press depends on
// the rectangle being current.
bool pressed(const menu_item &i, uint32_t code) {
  widget_button b = as_button(i);
  return widget_button_pressed(&b, code) != 0;
}
// A value row (choice, number or text field) takes the key as its own edit;
// other kinds of item ignore it.
void value_key(menu_item &i, uint32_t code) {
  // Each case copies the setting into a widget record, lets the widget handle the key, then copies
  // the result back.
  switch (i.kind) {
    case MENU_ITEM_CHOICE: {
      widget_choice c = as_choice(i);
      widget_choice_key(&c, code);
      i.choice->index = c.current;
      break;
    }
    case MENU_ITEM_NUMBER: {
      widget_number n = as_number(i);
      widget_slider_key(&n, code);
      i.number->value = n.value;
      break;
    }
    case MENU_ITEM_TEXT: {
      config_text *t = i.text;
      // One byte more than max_length and zero-filled, so the text is always terminated. A longer
      // stored text is cut to max_length.
      std::string buffer(t->max_length + 1, '\0');
      memcpy(&buffer[0], t->text.data(), t->text.size() < t->max_length ? t->text.size() : t->max_length);
      widget_text w{i.label, static_cast<int32_t>(t->max_length), &buffer[0], i.cursor, i.insert, i.rect};
      widget_text_key(&w, code);
      // Assigning from the C string stops at the first zero and so drops the padding.
      t->text = buffer.c_str();
      i.cursor = w.cursor;
      break;
    }
    default: break;
  }
}

// Keys that open the chooser from a choice row.
bool opens_chooser(uint32_t code) {
  // Left and right are not in this set, so on a choice row they reach value_key and can change the
  // option in place.
  return code == menu_keys.enter || code == menu_keys.keypad_enter || code == 32 || code == menu_keys.cursor_left;
}

// Needs a non-empty screen and an item in range; menu_key and navigate both see to the range
// before this is used.
menu_item &selected(menu_screen_record *s) { return s->items[menu_state.item]; }

// The viewed rider when it is the local human, else null.
rider *local_viewed_rider() {
  // The slot is checked before it indexes race_slot_kind, since it may be outside the table.
  const int32_t v = race_state.watched_slot;
  if (v < 0 || v >= RACE_SLOTS || race_slot_kind[v] != RACE_KIND_LOCAL) return nullptr;
  return race_slot_rider(v);
}
// Does nothing while another rider is being viewed; the changed settings are still kept in setup.
void apply_setup() {
  if (rider *r = local_viewed_rider()) menu_actions.apply_to_bike(r);
}

// When there is no folder, both the race's track and the saved selection keep their previous
// values.
void set_chosen_track() {
  if (const char *folder = menu_track_folder()) {
    race_settings.chosen_track = folder;
    config.track_selected = folder;
  }
}

int32_t rotate_amount() { return main_loop.options ? main_loop.options->rotate_lineup : 0; }

// Closes the menu, leaves any network game, then resets the race with the lineup taken from the
// config. The lineup rotation comes last and alters only the config, so it takes effect at the
// next start and not in this race.
void start_new_race() {
  main_loop.menu_screen = MENU_NONE;
  race_lineup lineup{};
  for (int32_t g = 0; g < CONFIG_GATE_SLOTS; g++) lineup.entries[g] = config.slots[g].index;
  menu_actions.disconnect();
  set_chosen_track();
  // Minutes become ticks at 128 per second: 5 minutes give 5 * 60 * 128 = 38400. A fraction of a
  // tick is cut off.
  const int32_t ticks = static_cast<int32_t>(config.minutes.value * 60 * 128);
  const int32_t laps = static_cast<int32_t>(config.laps.value);
  main_loop.lineup = lineup;
  main_loop.record_demo = config.record.index;
  main_loop.skill = config.skill.index;
  menu_actions.race_reset(&lineup, 0, config.record.index, ticks, laps, config.skill.index);
  const int32_t r = rotate_amount();
  if (r == 0) return;
  race_lineup rotated{};
  for (int32_t i = 0; i < RACE_SLOTS; i++) {
    int32_t to = (i + r) % RACE_SLOTS;
    // The remainder of a negative number is negative in C++. With a rotation of -1, slot 0 gives
    // -1, which becomes the last slot.
    if (to < 0) to += RACE_SLOTS;
    rotated.entries[to] = lineup.entries[i];
  }
  for (int32_t g = 0; g < CONFIG_GATE_SLOTS; g++) {
    // An entry that is not a valid option index falls back to option 0, so the choice row never
    // points outside its list.
    int32_t e = rotated.entries[g];
    config.slots[g].index = e >= 0 && static_cast<size_t>(e) < config.slots[g].options.size() ? e : 0;
  }
}

// Unlike a new race, this passes no lineup, never records, and uses fixed limits of 0 ticks and
// 1000 laps in place of the configured ones.
void start_time_trial() {
  main_loop.menu_screen = MENU_NONE;
  menu_actions.disconnect();
  set_chosen_track();
  menu_actions.race_reset(nullptr, 0, 0, 0, 1000, config.skill.index);
}

// Replays the demo at index d of demo_paths; an index outside the list is ignored. In "Race
// Against" mode the human also gets a gate and the new run may be recorded.
void play_demo(int32_t d) {
  if (d < 0 || static_cast<size_t>(d) >= menu_state.demo_paths.size()) return;
  race_lineup lineup{};
  int32_t record = 0;
  std::string path = "@" + menu_state.demo_paths[d];
  if (config.playback_mode.index == 1) {  // "Race Against"
    // Takes the first gate configured as human, or gate 0 when there is none.
    int32_t gate = 0;
    for (int32_t g = 0; g < CONFIG_GATE_SLOTS; g++)
      if (config.slots[g].index == LINEUP_HUMAN) {
        gate = g;
        break;
      }
    lineup.entries[gate] = LINEUP_HUMAN;
    record = config.record.index;
    // The comparison includes the "@" put in front of the path above. Playback goes ahead, only
    // the recording is dropped.
    if (path == "@demos/default.kvdemo") {
      msg_print("Can't record and play from same file - recording disabled");
      record = 0;
    }
  }
  main_loop.menu_screen = MENU_NONE;
  // Points into the local string, which dies on return. The path is therefore valid only during
  // race_reset and is cleared right after it.
  race_state.playback_path = path.c_str();
  menu_actions.disconnect();
  menu_actions.race_reset(&lineup, 1, record, 0, 10, config.skill.index);
  race_state.playback_path = nullptr;
}

// The targets are indexed by item, so their order must match the main screen's items, and a new
// item needs an entry here.
void key_main(menu_screen_record *s, uint32_t code) {
  navigate(code, static_cast<int32_t>(s->items.size()));
  static const int32_t targets[] = {MENU_NEW_RACE,   MENU_PLAYBACK, MENU_SERIES_LIST, MENU_TIME_TRIAL, MENU_MULTIPLAYER,
                                    MENU_BIKE_SETUP, MENU_GRAPHICS, MENU_CONTROLS,    MENU_QUIT};
  if (!pressed(selected(s), code)) return;
  go_to(targets[menu_state.item]);
  // The quit screen takes any press as consent. Raising menu_changed makes menu_key drop further
  // presses until the flag is cleared, so the press that opened the screen cannot also confirm it.
  if (main_loop.menu_screen == MENU_QUIT) main_loop.menu_changed = 1;
}

// Item 0 goes back, 1 starts the race, 2 is the track choice, and the rest are plain value rows.
void key_new_race(menu_screen_record *s, uint32_t code) {
  navigate(code, static_cast<int32_t>(s->items.size()));
  menu_item &i = selected(s);
  const int32_t item = menu_state.item;
  if (item == 0) {
    if (pressed(i, code)) go_to(MENU_MAIN);
  } else if (item == 1) {
    if (pressed(i, code)) start_new_race();
  } else if (item == 2) {
    if (opens_chooser(code)) menu_open_chooser("Choose Track", &menu_state.track, menu_chooser_store);
    else value_key(i, code);
  } else {
    value_key(i, code);
  }
}

// Uses the same item order as the new race screen, with the time trial's own start.
void key_time_trial(menu_screen_record *s, uint32_t code) {
  navigate(code, static_cast<int32_t>(s->items.size()));
  menu_item &i = selected(s);
  switch (menu_state.item) {
    case 0: if (pressed(i, code)) go_to(MENU_MAIN); break;
    case 1: if (pressed(i, code)) start_time_trial(); break;
    case 2:
      if (opens_chooser(code)) menu_open_chooser("Choose Track", &menu_state.track, menu_chooser_store);
      else value_key(i, code);
      break;
    default: value_key(i, code); break;
  }
}

// Item 0 goes back, item 1 and the last one turn the page, and the list rows between them start at
// item 2. Without a choice the list counts as empty.
void key_chooser(menu_screen_record *s, uint32_t code) {
  const int32_t count = static_cast<int32_t>(s->items.size());
  menu_chooser_record &c = menu_state.chooser;
  const int32_t entries = c.choice ? static_cast<int32_t>(c.choice->options.size()) : 0;
  const char *const *list = c.choice ? c.choice->options.data() : nullptr;
  navigate(code, count);
  skip_empty_rows(2, entries, c.page.page, count);
  menu_item &i = selected(s);
  const int32_t item = menu_state.item;
  if (item == 0) {
    if (pressed(i, code)) go_to(c.return_screen);
  } else if (item == 1 || item == count - 1) {
    if (pressed(i, code)) turn_page(&c.page, item == 1 ? -1 : 1, list, entries);
  } else {
    const int32_t r = item - 2;
    // Empty rows have a null label and cannot be picked. The return screen is opened before the
    // store runs, and the index counts over all pages: row 3 of page 1 is MENU_PAGE_ROWS + 3.
    if (c.page.rows[r] && pressed(i, code)) {
      go_to(c.return_screen);
      if (c.store) c.store(c.page.page * MENU_PAGE_ROWS + r);
    }
  }
}

// Laid out like the chooser, but a value row at item 1 moves the page buttons and rows down by
// one, so the list starts at item 3.
void key_playback(menu_screen_record *s, uint32_t code) {
  const int32_t count = static_cast<int32_t>(s->items.size());
  const int32_t entries = static_cast<int32_t>(menu_state.demo_name_list.size());
  menu_list_page &page = menu_state.demo_page;
  navigate(code, count);
  skip_empty_rows(3, entries, page.page, count);
  menu_item &i = selected(s);
  const int32_t item = menu_state.item;
  if (item == 0) {
    if (pressed(i, code)) go_to(MENU_MAIN);
  } else if (item == 1) {
    value_key(i, code);
  } else if (item == 2 || item == count - 1) {
    if (pressed(i, code)) turn_page(&page, item == 2 ? -1 : 1, menu_state.demo_name_list.data(), entries);
  } else {
    const int32_t r = item - 3;
    if (page.rows[r] && pressed(i, code)) play_demo(page.page * MENU_PAGE_ROWS + r);
  }
}

void key_graphics(menu_screen_record *s, uint32_t code) {
  navigate(code, static_cast<int32_t>(s->items.size()));
  menu_item &i = selected(s);
  const int32_t item = menu_state.item;
  if (item == 0) {
    if (pressed(i, code)) go_to(MENU_MAIN);
  } else if (item == 1) {
    // Items 2 to 5 are the preset buttons and pass presets 0 to 3.
    if (pressed(i, code)) go_to(MENU_ADVANCED_GRAPHICS);
  } else if (item >= 2 && item <= 5) {
    if (pressed(i, code)) config_graphics_preset(item - 2);
  } else if (item == 7) {
    if (!pressed(i, code)) return;
    // The window changes only when this button is pressed. Until then the chosen mode and size are
    // just stored, and video_mode_current keeps the last mode requested here.
    const int32_t m = config.video_mode.index;
    const menu_window_request r = menu_video_mode_request(m, config.xres, config.yres);
    menu_actions.set_window_mode(r.width, r.height, r.flags);
    config.video_mode_current = m;
  } else {
    value_key(i, code);
  }
}

void key_advanced_graphics(menu_screen_record *s, uint32_t code) {
  navigate(code, static_cast<int32_t>(s->items.size()));
  menu_item &i = selected(s);
  const int32_t item = menu_state.item;
  if (item == 0) {
    if (pressed(i, code)) go_to(MENU_GRAPHICS);
    return;
  }
  value_key(i, code);
  // These two settings have working copies outside the config, which must be refreshed for an edit
  // to take effect.
  if (item == 10) roost_frequency = static_cast<int32_t>(config.roost_density.value);
  if (item == 12) model_draw_settings.reflections_enabled = config.reflections.index;
}

// Shared by stepping through the bikes in place and by picking one in the chooser, so both rebuild
// the graphics and flag the rider info.
void bike_choice_changed() {
  setup_rebuild_bike_graphics();
  menu_state.rider_info_changed = 1;
}

// Dispatches by item number, so moving a row means changing these ranges as well. Items 0 to 2
// open screens, 3 to 9 concern the bike and the rider's look, 10 to 14 go through apply_setup, and
// from 15 on they are riding aids.
void key_bike_setup(menu_screen_record *s, uint32_t code) {
  navigate(code, static_cast<int32_t>(s->items.size()));
  menu_item &i = selected(s);
  const int32_t item = menu_state.item;
  if (item <= 2) {
    static const int32_t targets[] = {MENU_MAIN, MENU_SUSPENSION, MENU_STABILITY};
    if (pressed(i, code)) go_to(targets[item]);
  } else if (item == 3) {
    if (opens_chooser(code)) {
      menu_open_chooser("Choose Bike", &setup.bike, menu_bike_chooser_store);
    } else {
      // The index is compared around the edit because value_key also runs for keys that change
      // nothing, and the graphics should be rebuilt only for a different bike.
      const int32_t before = setup.bike.index;
      value_key(i, code);
      if (setup.bike.index != before) bike_choice_changed();
    }
  } else if (item == 4 || item == 5) {
    value_key(i, code);
    menu_state.rider_info_changed = 1;
  } else if (item >= 6 && item <= 9) {
    static const char *const titles[] = {"Choose Riding Gear", "Choose Helmet", "Choose Bike Graphics",
                                         "Choose Wheel Graphics"};
    if (opens_chooser(code)) menu_open_chooser(titles[item - 6], i.choice, menu_chooser_store);
    else value_key(i, code);
    menu_state.rider_info_changed = 1;
  } else if (item == 10) {
    if (code == 42) {
      go_to(MENU_STABILITY);
      return;
    }
    // Compared as whole numbers: going from 2 to 3 applies the new level, while a change within
    // the same whole number does not. The level is applied to setup first, then setup to the bike.
    const int32_t before = static_cast<int32_t>(setup.stability.value);
    value_key(i, code);
    const int32_t after = static_cast<int32_t>(setup.stability.value);
    if (after != before) setup_apply_stability(after);
    apply_setup();
  } else if (item <= 14) {
    value_key(i, code);
    apply_setup();
  } else {
    value_key(i, code);
    rider *r = local_viewed_rider();
    if (!r) return;
    // Assumes that every row from 15 on is a choice; a row of another kind would need handling
    // before this line.
    const int32_t v = i.choice->index;
    switch (item) {
      // While arcade mode is disabled for the network game the rider gets 0, but the chosen option
      // stays stored.
      case 15: rider_set_arcade(r, net_arcade_disabled() ? 0 : v); break;
      case 16: rider_set_front_brake_mode(r, v); break;
      case 17: rider_set_rear_brake_mode(r, v); break;
      // Options do not map straight to modes: option 1 becomes 3, option 2 stays 2, and anything
      // else is 0.
      case 18: rider_set_stop_wheelies(r, v == 1 ? 3 : v == 2 ? 2 : 0); break;
      case 19: rider_set_auto_shift(r, v); break;
      case 20: rider_set_auto_dab(r, v); break;
      case 22: rider_set_auto_align(r, v); break;
      default: break;  // read every step or frame by their users
    }
  }
}

void key_suspension(menu_screen_record *s, uint32_t code) {
  navigate(code, static_cast<int32_t>(s->items.size()));
  menu_item &i = selected(s);
  if (menu_state.item == 0) {
    if (pressed(i, code)) go_to(MENU_BIKE_SETUP);
    return;
  }
  value_key(i, code);
  apply_setup();
}

// The edit is kept even with no local rider in view; the matching setter then runs after every
// key, changed or not. Rows after the first must all be number rows, because i.number is read
// without a check.
void key_stability(menu_screen_record *s, uint32_t code) {
  navigate(code, static_cast<int32_t>(s->items.size()));
  menu_item &i = selected(s);
  const int32_t item = menu_state.item;
  if (item == 0) {
    if (pressed(i, code)) go_to(MENU_BIKE_SETUP);
    return;
  }
  value_key(i, code);
  rider *r = local_viewed_rider();
  if (!r) return;
  const float v = static_cast<float>(i.number->value);
  // Rows 3 and 15 hold degrees while their setters take radians: 90 becomes about 1.571. The other
  // rows pass their value unchanged.
  const float radians = static_cast<float>(i.number->value * 0.017453292519943295);
  switch (item) {
    case 1: rider_set_leveling(r, v); break;
    case 2: rider_set_roll_damping(r, v); break;
    case 3: rider_set_roll_limit_angle(r, radians); break;
    case 4: rider_set_roll_limit_factor(r, v); break;
    case 5: rider_set_steering_damping(r, v); break;
    case 6: rider_set_steering_strength(r, v); break;
    case 7: rider_set_max_steering_force(r, v); break;
    case 8: rider_set_direct_steering(r, v); break;
    case 9: rider_set_slow_damping_speed(r, v); break;
    case 10: rider_set_slow_damping_factor(r, v); break;
    case 11: rider_set_land_damping_falloff(r, v); break;
    case 12: rider_set_land_damping_factor(r, v); break;
    case 13: rider_set_full_lock_speed(r, v); break;
    case 14: rider_set_restricted_lock_speed(r, v); break;
    case 15: rider_set_restricted_lock(r, radians); break;
  }
}

// Only the newest entry is checked for a repeat, so an older copy of the same name can remain
// further down.
void push_server_history(const std::string &server) {
  if (server.empty() || server == config.server_history[0]) return;
  // Runs from the end so that each entry is copied before it is overwritten. Adding D to A, B, C
  // in a history of three gives D, A, B, and C is dropped.
  for (int32_t k = CONFIG_SERVER_HISTORY - 1; k > 0; k--) config.server_history[k] = config.server_history[k - 1];
  config.server_history[0] = server;
}

void key_multiplayer(menu_screen_record *s, uint32_t code) {
  navigate(code, static_cast<int32_t>(s->items.size()));
  menu_item &i = selected(s);
  const int32_t item = menu_state.item;
  if (item == 0) {
    if (pressed(i, code)) go_to(MENU_MAIN);
  } else if (item == 1) {
    if (!pressed(i, code)) return;
    // One button, three cases: past the contacting stage the client is told to leave, while still
    // contacting the connection is dropped at once, and with no socket a new connection is made.
    if (race_net.socket >= 0 && net_client.conn_state != NET_STATE_CONTACTING) {
      net_client.conn_state = NET_STATE_DISCONNECTING;  // the client leaves and closes by itself
    } else if (race_net.socket >= 0) {
      msg_print("Disconnected\n");
      menu_actions.disconnect();
    } else {
      push_server_history(config.server_name.text);
      // -1 means that no history entry is being shown, so the next page up starts from the newest.
      menu_state.server_history_pos = -1;
      menu_actions.connect(config.server_name.text.c_str());
      go_to(MENU_NONE);
    }
  } else if (item == 2) {
    if (!pressed(i, code)) return;
    menu_actions.request_restart();
    go_to(MENU_NONE);
  } else if (item == 3) {
    int32_t &pos = menu_state.server_history_pos;
    config_text &field = config.server_name;
    if (code == menu_keys.page_up) {
      int32_t p = pos + 1 > CONFIG_SERVER_HISTORY - 1 ? CONFIG_SERVER_HISTORY - 1 : pos + 1;
      // The newest entry is skipped when the field already shows it, as the key would otherwise
      // seem to do nothing. With history A, B and field A, the first page up shows B.
      if (p == 0 && config.server_history[0] == field.text) p = 1;
      // Past the oldest entry the position stays on the last filled one and the text is left
      // alone.
      if (p >= CONFIG_SERVER_HISTORY || config.server_history[p].empty()) {
        pos = p - 1;
      } else {
        pos = p;
        config_values_text_set(&field, config.server_history[p].c_str());
      }
    } else if (code == menu_keys.page_down) {
      if (pos == 0) {
        // Stepping below the newest entry only leaves the history; the field keeps its text.
        pos = -1;
      } else if (pos > 0) {
        pos--;
        config_values_text_set(&field, config.server_history[pos].c_str());
      }
    }
    // A history entry may be shorter than the text it replaced, so the cursor is pulled back to
    // its end before the widget uses it.
    if (i.cursor > static_cast<int32_t>(field.text.size())) i.cursor = static_cast<int32_t>(field.text.size());
    value_key(i, code);
  }
}

}  // namespace

// The widgets keep their own copy of the codes, so change them through here or the menus and
// widgets will disagree.
void menu_keys_set(const menu_key_codes &codes) {
  menu_keys = codes;
  widget_keys = {codes.enter, codes.keypad_enter, codes.left, codes.right, codes.cursor_left};
}

// The names are in the order in which the codes are passed to menu_keys_set; the two lists must
// change together. A name the window does not know gives code 0.
void menu_keys_resolve(velk_window *window) {
  static const char *const names[12] = {"up",     "down",  "left",        "right",        "enter",   "keypad enter",
                                        "esc",    "pause", "cursor-left", "cursor-right", "page up", "page down"};
  uint32_t codes[12];
  for (int32_t k = 0; k < 12; k++)
    if (!velk_key_code(window, &codes[k], names[k])) codes[k] = 0;
  menu_keys_set({codes[0], codes[1], codes[2], codes[3], codes[4], codes[5], codes[6], codes[7], codes[8], codes[9],
                 codes[10], codes[11]});
}

void menu_actions_reset() {
  menu_actions.race_reset = race_reset;
  menu_actions.disconnect = net_disconnect;
  menu_actions.connect = net_connect;
  menu_actions.request_restart = net_request_restart;
  menu_actions.set_window_mode = default_set_window_mode;
  menu_actions.apply_to_bike = setup_apply_to_bike;
}

void menu_open_chooser(const char *title, config_choice *choice, void (*store)(int32_t)) {
  menu_chooser_record &c = menu_state.chooser;
  // Must be read before go_to replaces the open screen. The choice is kept by pointer, so it has
  // to outlive the chooser.
  c.return_screen = main_loop.menu_screen;
  c.choice = choice;
  c.title = title;
  c.store = store;
  go_to(MENU_CHOOSER);
  c.page.page = 0;
  menu_page_fill(&c.page, choice->options.data(), static_cast<int32_t>(choice->options.size()));
}

// Sets the choice the chooser was opened for and ignores an index outside its options. The track
// choice also has to update the race settings and the saved selection.
void menu_chooser_store(int32_t index) {
  config_choice *c = menu_state.chooser.choice;
  if (!c || index < 0 || static_cast<size_t>(index) >= c->options.size()) return;
  c->index = index;
  if (c == &menu_state.track) set_chosen_track();
}

// Picking the current bike again returns early, which avoids a needless rebuild of its graphics.
void menu_bike_chooser_store(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(setup.bike.options.size()) || index == setup.bike.index) return;
  setup.bike.index = index;
  bike_choice_changed();
}

// Entry point for presses and slider drags. The order of the checks matters: a capture comes
// first, then presses are dropped after a screen change, then the quit, controls and console
// screens are served without an item list.
void menu_key(uint32_t code) {
  // While a control is being captured every press goes to the capture.
  if (binding_capture_active()) {
    binding_capture_key(code);
    return;
  }
  if (main_loop.menu_changed) return;
  const int32_t id = main_loop.menu_screen;
  if (id == MENU_QUIT) {
    main_loop.quit_requested = 1;
    return;
  }
  if (id == MENU_CONTROLS) {
    binding_screen_key(code);
    return;
  }
  if (id == MENU_CONSOLE) {
    console_key(code);
    return;
  }
  menu_screen_record *s = menu_screen_get(id);
  if (!s) return;
  // The selection may come from a screen with more items, so it is brought into range before a
  // handler indexes the list.
  if (menu_state.item < 0 || menu_state.item >= static_cast<int32_t>(s->items.size())) menu_state.item = 0;
  switch (id) {
    case MENU_MAIN: key_main(s, code); break;
    case MENU_NEW_RACE: key_new_race(s, code); break;
    case MENU_CHOOSER: key_chooser(s, code); break;
    case MENU_PLAYBACK: key_playback(s, code); break;
    case MENU_TIME_TRIAL: key_time_trial(s, code); break;
    case MENU_BIKE_SETUP: key_bike_setup(s, code); break;
    case MENU_SUSPENSION: key_suspension(s, code); break;
    case MENU_STABILITY: key_stability(s, code); break;
    case MENU_GRAPHICS: key_graphics(s, code); break;
    case MENU_ADVANCED_GRAPHICS: key_advanced_graphics(s, code); break;
    case MENU_MULTIPLAYER: key_multiplayer(s, code); break;
    case MENU_SERIES_LIST: menu_key_series_list(code); break;
    case MENU_STANDINGS: menu_key_standings(code); break;
    default: break;
  }
}
