// The menu screens and their keys, driven headless by synthetic key codes
// and pointer positions: items and texts, hit rectangles, which setting an
// item changes, navigation, the chooser and its pages, and the actions
// that start races, play demos, switch video modes and connect.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/binding.h"
#include "app/config.h"
#include "app/main_loop.h"
#include "app/menu.h"
#include "app/menu_keys.h"
#include "app/options.h"
#include "app/setup.h"
#include "app/track_list.h"
#include "core/message_log.h"
#include "core/vfs.h"
#include "net/net.h"
#include "race/race_net.h"
#include "race/race_services.h"
#include "race/race_state.h"
#include "sim/roost.h"
#include "support/kv_test.h"

namespace {

// Synthetic codes of the twelve menu keys.
const menu_key_codes KEYS = {0x1148, 0x1150, 0x114b, 0x114d, 0x101c, 0x111c,
                             0x1001, 0x1045, 0x2000, 0x2002, 0x1149, 0x1151};
// Taken from KEYS, the same table SetUp hands to menu_keys_set, so the codes the tests send and
// the codes the menu expects cannot drift apart.
const uint32_t UP = KEYS.up, DOWN = KEYS.down, LEFT = KEYS.left, RIGHT = KEYS.right, ENTER = KEYS.enter,
               CLICK = KEYS.cursor_left;

// What one call of the race_reset hook received, copied at the moment of the call. The lineup and
// the path are held by value because the menu may change or clear its own afterwards: DemoPlayback
// finds race_state.playback_path null again once the key returns.
struct race_call {
  bool lineup_given;
  race_lineup lineup;
  int playback, record;
  int32_t ticks, laps, skill;
  std::string playback_path;
  int disconnects_before;
};
// The records are globals so that the hooks can be plain functions and lambdas without captures.
// SetUp empties them, so counts and indices in a test start from zero.
std::vector<race_call> races;
int disconnects = 0;
std::vector<std::string> connects;
int restarts = 0;
struct mode_call {
  int32_t w, h, flags;
};
std::vector<mode_call> modes;

void fake_race_reset(const race_lineup *l, int playback, int record, int32_t ticks, int32_t laps, int32_t skill) {
  // A null lineup is stored as a default one with lineup_given false, and a null path as an empty
  // string, so tests can compare without checking pointers. The disconnect count taken here shows
  // whether the disconnect came before the race.
  race_call c{l != nullptr, l ? *l : race_lineup{}, playback, record, ticks, laps, skill,
              race_state.playback_path ? race_state.playback_path : "", disconnects};
  races.push_back(c);
}

// Puts the menu in a known state with recording hooks in place of the real actions, so a test can
// press keys through menu_key and then look at the settings, menu_state and the records. No
// window, race or connection is needed.
class Menus : public ::testing::Test {
 protected:
  void SetUp() override {
    vfs_startup("0000000000000000000000000000000000000000");
    std::vector<track_list_entry> tracks;
    // One track more than the 20 rows of a chooser page, so the track chooser has a second page
    // holding a single entry.
    for (int k = 0; k < 21; k++) {
      char folder[16], name[16];
      snprintf(folder, sizeof folder, "t%02d", k);
      snprintf(name, sizeof name, "Track %02d", k);
      tracks.push_back({folder, name});
    }
    track_list_set(tracks);
    config_reset();
    setup_reset();
    // Set after config_reset and before menu_reset. NewRaceStartsWithTheGateSlots depends on it:
    // it picks no track itself and expects the race to use "t03".
    config.track_selected = "t03";
    menu_reset();
    menu_keys_set(KEYS);
    menu_actions.race_reset = fake_race_reset;
    menu_actions.disconnect = [] { disconnects++; };
    menu_actions.connect = [](const char *s) { connects.push_back(s); };
    menu_actions.request_restart = [] { restarts++; };
    menu_actions.set_window_mode = [](int32_t w, int32_t h, int32_t f) {
      modes.push_back({w, h, f});
      return 1;
    };
    main_loop.menu_screen = MENU_MAIN;
    main_loop.menu_changed = main_loop.quit_requested = 0;
    // Null unless a test points it at options of its own, as RotatedLineupMovesEveryGateOneOn
    // does.
    main_loop.options = nullptr;
    // Outside the laid-out items, and also away from the -1 coordinates given to hidden chooser
    // rows, so no item is under the pointer until a test moves it.
    widget_pointer = {-100, -100};
    // With -1 the multiplayer screen offers "Connect"; tests that set a socket number get the
    // connected behaviour instead.
    race_net.socket = -1;
    races.clear();
    connects.clear();
    modes.clear();
    disconnects = restarts = 0;
  }
  // Opens a screen as the main loop would, at a fresh frame.
  void open(int32_t screen) {
    main_loop.menu_screen = screen;
    menu_state.item = 0;
    // While this flag is set menu_key ignores keys, so it has to be cleared for the next key to
    // count as one from a later frame.
    main_loop.menu_changed = 0;
  }
  void select(int32_t item) { menu_state.item = item; }
  // Sends the codes one after another with nothing reset between them, so a later code meets the
  // item, cursor and flags that the earlier ones left.
  void keys(std::initializer_list<uint32_t> codes) {
    for (uint32_t c : codes) menu_key(c);
  }
  void type(const char *text) {
    // Cast through uint8_t so that a character above 127 gives a code from 128 to 255 instead of
    // being sign-extended into a huge one.
    for (const char *p = text; *p; ++p) menu_key(static_cast<uint8_t>(*p));
  }
  // The centre of an item's rectangle.
  void point_at(int32_t screen, int32_t item) {
    // The rectangles come from menu_layout, so the screen has to be laid out before this is
    // called. It must also be a screen with a record; MENU_CONSOLE, for one, has none.
    const widget_rect &r = menu_screen_get(screen)->items[item].rect;
    widget_pointer = {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
  }
};

std::vector<std::string> labels_of(int32_t id) {
  std::vector<std::string> out;
  const menu_screen_record *s = menu_screen_get(id);
  for (const menu_item &i : s->items) {
    // A label may be null, and a std::string must not be built from a null pointer, so such an
    // item is listed as "(none)" and keeps its place in the order.
    const char *l = menu_item_label(s, i);
    out.push_back(l ? l : "(none)");
  }
  return out;
}

// The counts follow from the fixed slots: New Race has 7 items before its 40 gates, making 47, and
// gate g is item g + 6. The chooser has Cancel and Prev Page, 20 rows as items 2 to 21, and Next
// Page as item 22. Playback has one item more ahead of its rows, so they begin at item 3.
TEST_F(Menus, ScreensHaveTheirItemsInOrder) {
  struct screen_case {
    int32_t id;
    const char *title;
    size_t count;
    std::vector<std::pair<size_t, std::string>> labels;
  } cases[] = {
      {MENU_MAIN, nullptr, 9, {{0, "New Race"}, {4, "Multiplayer"}, {7, "Customize Controls"}, {8, "Quit"}}},
      {MENU_NEW_RACE, "New Race", 47, {{0, "Back to Main Menu"}, {1, "Start"}, {2, "Track"}, {6, "Laps"},
                                      {7, "Gate 1"}, {46, "Gate 40"}}},
      {MENU_CHOOSER, nullptr, 23, {{0, "Cancel"}, {1, "Prev Page"}, {22, "Next Page"}}},
      {MENU_PLAYBACK, "Playback Race", 24, {{1, "Playback Mode"}, {2, "Prev Page"}, {23, "Next Page"}}},
      {MENU_TIME_TRIAL, "Time Trial", 5, {{3, "Ghost Fade Distance"}, {4, "Backing Up Aborts Attempt"}}},
      {MENU_BIKE_SETUP, "Bike Setup", 25, {{3, "Bike"}, {5, "Number"}, {10, "Stability"},
                                          {14, "Max Dab Speed (MPH)"}, {19, "Automatic Shifting"},
                                          {20, "Dab When Stopped"}, {24, "Lean Indicator"}}},
      {MENU_SUSPENSION, "Suspension and Gearing", 17, {{0, "Back to Bike Setup Menu"}, {10, "Countershaft Sprocket"},
                                                       {16, "Rider Mass Distribution"}}},
      {MENU_STABILITY, "Advanced Stability Setup", 16, {{1, "Leveling"}, {15, "Restricted Lock Angle"}}},
      {MENU_CONTROLS, "Customize Controls", 21, {{1, "Throttle"}, {9, "Sit/Dab"}, {20, "Screenshot"}}},
      {MENU_GRAPHICS, "Graphics/Sound Setup", 16, {{2, "Use Compatibility Settings"}, {6, "Video Mode"},
                                                  {7, "Switch To Selected Mode Now"}, {9, "Rigid 3rd person camera"},
                                                  {15, "Volume"}}},
      {MENU_ADVANCED_GRAPHICS, "Advanced Graphics Setup", 13, {{0, "Back to Graphics/Sound Menu"},
                                                               {6, "Terrain Rendering Method"},
                                                               {12, "Enable Reflections"}}},
      {MENU_MULTIPLAYER, "Multiplayer", 4, {{1, "Connect"}, {2, "Request Restart"}, {3, "Server"}}},
  };
  for (const screen_case &c : cases) {
    const menu_screen_record *s = menu_screen_get(c.id);
    ASSERT_NE(s, nullptr) << c.id;
    EXPECT_EQ(s->items.size(), c.count) << c.id;
    if (c.title) {
      EXPECT_STREQ(s->title, c.title);
    }
    std::vector<std::string> labels = labels_of(c.id);
    for (const auto &l : c.labels) EXPECT_EQ(labels[l.first], l.second) << c.id << " item " << l.first;
    // The hit list is the items' rectangles in item order, null-terminated.
    const widget_rect *const *hits = menu_hit_list(c.id);
    // Compared by address, not by value: the list points at the items' own rectangles, so a new
    // layout shows up in it without the list being rebuilt.
    for (size_t k = 0; k < c.count; k++) EXPECT_EQ(hits[k], &s->items[k].rect);
    EXPECT_EQ(hits[c.count], nullptr);
  }
  EXPECT_EQ(menu_screen_get(MENU_CONSOLE), nullptr);
  // The label is worked out when asked for, so changing the socket is enough to turn "Connect"
  // into "Disconnect" without a menu_reset.
  race_net.socket = 3;
  EXPECT_EQ(labels_of(MENU_MULTIPLAYER)[1], "Disconnect");
  race_net.socket = -1;
}

TEST_F(Menus, RectanglesFollowTheWindowShape) {
  // 640x480: 15 pixels a unit; the main menu starts 4.5 units down.
  menu_layout(MENU_MAIN, 640, 480);
  // A copy, since the next layout overwrites the item. The lower edge is 4.5 x 15 = 67.5 and the
  // upper one is a unit less, 52.5; both lose their fraction, giving 67 and 52. The next row ends
  // at 67.5 + 20.625 = 88.125, so 88.
  const widget_rect r = menu_screen_get(MENU_MAIN)->items[0].rect;
  EXPECT_EQ(r.x0, 0);
  EXPECT_EQ(r.x1, 225);
  EXPECT_EQ(r.y0, 52);
  EXPECT_EQ(r.y1, 67);
  EXPECT_EQ(menu_screen_get(MENU_MAIN)->items[1].rect.y1, 88);  // one row pitch lower (20.625 px)
  // 1280x720: 22.5 pixels a unit, the 4:3 area centred with 160-pixel margins.
  menu_layout(MENU_MAIN, 1280, 720);
  // The 4:3 area is 720 x 4 / 3 = 960 pixels wide, which leaves 320 to share between the two
  // margins. The width of 15 units is 337.5 pixels, hence the tolerance of one pixel, and 4.5 x
  // 22.5 = 101.25 gives 101.
  const widget_rect w = menu_screen_get(MENU_MAIN)->items[0].rect;
  EXPECT_NEAR(w.x0, 160, 1);
  EXPECT_NEAR(w.x1, 160 + 337, 1);
  EXPECT_EQ(w.y1, 101);
  // The gate slots have a projection of their own: gate 21 heads the
  // second column, level with gate 1.
  menu_layout(MENU_NEW_RACE, 640, 480);
  const menu_screen_record *n = menu_screen_get(MENU_NEW_RACE);
  EXPECT_EQ(n->items[7].rect.y0, n->items[27].rect.y0);
  EXPECT_GT(n->items[27].rect.x0, n->items[7].rect.x1);
  // A number's bar starts past its caption and ends with the row.
  const menu_item &minutes = n->items[5];
  EXPECT_GT(minutes.bar_x0, minutes.rect.x0);
  EXPECT_EQ(minutes.bar_x1, minutes.rect.x1);
}

TEST_F(Menus, HoverFindsTheItemUnderThePointer) {
  // Hit testing works on the stored rectangles, so the layout has to come first. A pointer that is
  // over no item gives -1.
  menu_layout(MENU_GRAPHICS, 800, 600);
  point_at(MENU_GRAPHICS, 10);
  EXPECT_EQ(widget_hit_index(menu_hit_list(MENU_GRAPHICS)), 10);
  widget_pointer = {1, 1};
  EXPECT_EQ(widget_hit_index(menu_hit_list(MENU_GRAPHICS)), -1);
}

TEST_F(Menus, ItemsChangeTheirSettings) {
  struct change_case {
    int32_t screen, item;
    uint32_t key;
    std::function<double()> value;
    double before, after;
  };
  // Choices wrap round at their ends: LEFT from index 0 gives 2 for the three skills and 4 for the
  // five gate choices. Numbers move by their own step and stop at their limits, as the volume does
  // at 10. The mass distribution is expected as 0.34f because the stepped value is a float, and
  // the double 0.34 would be too far off for EXPECT_DOUBLE_EQ.
  const change_case cases[] = {
      {MENU_NEW_RACE, 3, RIGHT, [] { return config.record.index; }, 0, 1},
      {MENU_NEW_RACE, 4, LEFT, [] { return config.skill.index; }, 0, 2},
      {MENU_NEW_RACE, 5, RIGHT, [] { return config.minutes.value; }, 0, 1},
      {MENU_NEW_RACE, 6, LEFT, [] { return config.laps.value; }, 5, 4},
      {MENU_NEW_RACE, 7, RIGHT, [] { return config.slots[0].index; }, 0, 1},
      {MENU_NEW_RACE, 46, LEFT, [] { return config.slots[39].index; }, 0, 4},
      {MENU_TIME_TRIAL, 3, RIGHT, [] { return config.ghost_fade_distance.value; }, 10, 11},
      {MENU_TIME_TRIAL, 4, ENTER, [] { return config.time_trial_abort.index; }, 1, 0},
      {MENU_PLAYBACK, 1, RIGHT, [] { return config.playback_mode.index; }, 0, 1},
      {MENU_GRAPHICS, 6, RIGHT, [] { return config.video_mode.index; }, 0, 1},
      {MENU_GRAPHICS, 8, RIGHT, [] { return config.hide_rider.index; }, 0, 1},
      {MENU_GRAPHICS, 10, LEFT, [] { return config.fov.value; }, 110, 109},
      {MENU_GRAPHICS, 11, RIGHT, [] { return config.first_person_height.value; }, 0, 0.03125},
      {MENU_GRAPHICS, 15, RIGHT, [] { return config.volume.value; }, 10, 10},  // held at its maximum
      {MENU_ADVANCED_GRAPHICS, 1, LEFT, [] { return config.ground_detail.value; }, 70, 69},
      {MENU_ADVANCED_GRAPHICS, 3, RIGHT, [] { return config.ground_texture_dim.index; }, 1, 2},
      {MENU_ADVANCED_GRAPHICS, 6, LEFT, [] { return config.render_texture.index; }, 0, 4},
      {MENU_ADVANCED_GRAPHICS, 11, RIGHT, [] { return config.lens_flare.index; }, 1, 0},
      {MENU_BIKE_SETUP, 11, LEFT, [] { return setup.auto_clutch_rpms.value; }, 5000, 4900},
      {MENU_BIKE_SETUP, 14, RIGHT, [] { return setup.max_dab_speed.value; }, 20, 21},
      {MENU_BIKE_SETUP, 18, LEFT, [] { return setup.stop_wheelies.index; }, 0, 2},
      {MENU_BIKE_SETUP, 23, RIGHT, [] { return setup.reverse_steering.index; }, 1, 0},
      {MENU_SUSPENSION, 10, RIGHT, [] { return setup.front_sprocket_adjustment.value; }, 0, 1},
      {MENU_SUSPENSION, 16, RIGHT, [] { return setup.rider_mass_distribution.value; }, 0.33, 0.34f},
      {MENU_STABILITY, 7, RIGHT, [] { return setup.max_steering_force.value; }, 400, 405},
      {MENU_STABILITY, 15, LEFT, [] { return setup.restricted_lock.value; }, 5, 4.875},
  };
  // Nothing is reset between cases, so the "before" values are the defaults only as long as no two
  // cases change the same setting. A new case needs a setting of its own, or a "before" that
  // allows for the earlier change.
  for (const change_case &c : cases) {
    open(c.screen);
    select(c.item);
    EXPECT_DOUBLE_EQ(c.value(), c.before) << c.screen << " item " << c.item;
    menu_key(c.key);
    EXPECT_DOUBLE_EQ(c.value(), c.after) << c.screen << " item " << c.item;
    EXPECT_EQ(main_loop.menu_screen, c.screen);
  }
  // Roost density and reflections take effect at once.
  open(MENU_ADVANCED_GRAPHICS);
  select(10);
  menu_key(LEFT);
  // Read from the simulation's own variable and not from config, which shows that the key press
  // itself applied the new density.
  EXPECT_EQ(roost_frequency, 990);
}

TEST_F(Menus, TextFieldsInsertOrOverwrite) {
  open(MENU_BIKE_SETUP);
  select(5);  // Number, overwrite mode, "999"
  type("1");
  // In overwrite mode the typed character replaces the one under the cursor, here the first 9, and
  // the length stays at three.
  EXPECT_EQ(setup.number.text, "199");
  EXPECT_EQ(menu_state.rider_info_changed, 1);
  select(4);  // Name, insert mode
  type("Al ");
  EXPECT_EQ(setup.name.text, "Al Joe Motocross");
  // Code 8 deletes the character before the cursor. The cursor stands after the typed "Al ", so
  // the space goes and the rest closes up.
  menu_key(8);
  EXPECT_EQ(setup.name.text, "AlJoe Motocross");
  open(MENU_MULTIPLAYER);
  select(3);
  // In a text field RIGHT moves the cursor. Four presses from the start put it after "race", where
  // the x is then inserted.
  keys({RIGHT, RIGHT, RIGHT, RIGHT});
  type("x");
  EXPECT_EQ(config.server_name.text, "racex.kestrova.net");
}

TEST_F(Menus, NavigationStopsAtTheEnds) {
  open(MENU_GRAPHICS);
  keys({UP});
  EXPECT_EQ(menu_state.item, 0);
  // Fifteen presses reach the last of the 16 items; the other five show that the selection stays
  // there and does not wrap to the top.
  for (int k = 0; k < 20; k++) menu_key(DOWN);
  EXPECT_EQ(menu_state.item, 15);
  EXPECT_EQ(config.volume.value, 10);  // down and up never change a widget
  open(MENU_MAIN);
  keys({DOWN, DOWN, UP});
  EXPECT_EQ(menu_state.item, 1);
}

TEST_F(Menus, MainMenuOpensEveryScreen) {
  const int32_t targets[] = {MENU_NEW_RACE, MENU_PLAYBACK,   MENU_SERIES_LIST, MENU_TIME_TRIAL, MENU_MULTIPLAYER,
                             MENU_BIKE_SETUP, MENU_GRAPHICS, MENU_CONTROLS,    MENU_QUIT};
  for (int32_t k = 0; k < 9; k++) {
    open(MENU_MAIN);
    select(k);
    // Space activates a button just as ENTER does. The selection has to return to 0 on the new
    // screen, because k may be beyond that screen's last item.
    menu_key(' ');
    EXPECT_EQ(main_loop.menu_screen, targets[k]) << k;
    EXPECT_EQ(menu_state.item, 0);
  }
}

TEST_F(Menus, AKeyInTheFrameAScreenOpenedDoesNothing) {
  open(MENU_MAIN);
  select(5);
  menu_key(ENTER);
  ASSERT_EQ(main_loop.menu_screen, MENU_BIKE_SETUP);
  // The input step marks the change at the next event of the frame.
  main_loop.menu_changed = 1;
  menu_key(DOWN);
  EXPECT_EQ(menu_state.item, 0);
  // Quit: the choosing press itself marks the change, so the next key of
  // the frame does not end the program; one in a later frame does.
  open(MENU_MAIN);
  select(8);
  menu_key(ENTER);
  ASSERT_EQ(main_loop.menu_screen, MENU_QUIT);
  menu_key('x');
  EXPECT_EQ(main_loop.quit_requested, 0);
  // Stands for the start of the next frame. With the flag down, any key that reaches the quit
  // screen ends the program, so an arbitrary letter will do.
  main_loop.menu_changed = 0;
  menu_key('x');
  EXPECT_EQ(main_loop.quit_requested, 1);
}

TEST_F(Menus, ButtonsClickOnlyInsideAndChoosersOpenAnywhere) {
  open(MENU_NEW_RACE);
  menu_layout(MENU_NEW_RACE, 640, 480);
  widget_pointer = {1, 1};
  // Item 0 is still selected from open, so it is the pointer test alone that keeps this click from
  // going back.
  menu_key(CLICK);  // Back, but the pointer is elsewhere
  EXPECT_EQ(main_loop.menu_screen, MENU_NEW_RACE);
  point_at(MENU_NEW_RACE, 0);
  menu_key(CLICK);
  EXPECT_EQ(main_loop.menu_screen, MENU_MAIN);
  open(MENU_NEW_RACE);
  select(2);
  widget_pointer = {1, 1};
  // The same pointer position that stopped the button does not stop a choice with a chooser: the
  // selected item is enough.
  menu_key(CLICK);
  EXPECT_EQ(main_loop.menu_screen, MENU_CHOOSER);
  EXPECT_STREQ(menu_state.chooser.title, "Choose Track");
}

TEST_F(Menus, ChooserPagesAndPicks) {
  open(MENU_NEW_RACE);
  select(2);
  menu_key(ENTER);
  ASSERT_EQ(main_loop.menu_screen, MENU_CHOOSER);
  EXPECT_STREQ(menu_state.chooser.page.rows[0], "Track 00");
  EXPECT_STREQ(menu_state.chooser.page.rows[19], "Track 19");
  select(1);
  menu_key(ENTER);  // Prev Page on the first page
  // Prev Page stops at the first page; it does not wrap to the last.
  EXPECT_EQ(menu_state.chooser.page.page, 0);
  select(22);
  menu_key(ENTER);  // to the last page: 21 entries, one row shown
  EXPECT_EQ(menu_state.chooser.page.page, 1);
  // The selection stays on Next Page after the page turns, so the key can be pressed repeatedly to
  // move on through the pages.
  EXPECT_EQ(menu_state.item, 22);
  menu_key(ENTER);  // Next Page on the last page
  EXPECT_EQ(menu_state.chooser.page.page, 1);
  EXPECT_STREQ(menu_state.chooser.page.rows[0], "Track 20");
  // Rows beyond the last entry are null. Their items get rectangles of -1 in the layout, and the
  // arrow keys pass over them.
  EXPECT_EQ(menu_state.chooser.page.rows[1], nullptr);
  menu_layout(MENU_CHOOSER, 640, 480);
  const menu_screen_record *s = menu_screen_get(MENU_CHOOSER);
  EXPECT_EQ(s->items[3].rect.x0, -1);  // hidden rows
  EXPECT_EQ(s->items[21].rect.y1, -1);
  EXPECT_GT(s->items[2].rect.x1, 0);
  // "up" from Next Page passes the empty rows to the one entry; "down"
  // from it passes them to Next Page.
  menu_key(UP);
  EXPECT_EQ(menu_state.item, 2);
  menu_key(DOWN);
  EXPECT_EQ(menu_state.item, 22);
  menu_key(UP);
  // Item 2 is row 0 of page 1, so the pick is 1 x 20 + 0 = 20. It is stored in the menu's choice,
  // in race_settings and in config, which must agree.
  menu_key(ENTER);
  EXPECT_EQ(main_loop.menu_screen, MENU_NEW_RACE);
  EXPECT_EQ(menu_state.item, 0);
  EXPECT_EQ(menu_state.track.index, 20);
  EXPECT_STREQ(race_settings.chosen_track, "t20");
  EXPECT_EQ(config.track_selected, "t20");
  // Cancel goes back without a change.
  select(2);
  // The first ENTER opens the chooser with item 0, Cancel, selected; the second one then activates
  // it.
  menu_key(ENTER);
  menu_key(ENTER);
  EXPECT_EQ(main_loop.menu_screen, MENU_NEW_RACE);
  EXPECT_EQ(menu_state.track.index, 20);
}

TEST_F(Menus, ChooserOfThreeEntriesSkipsToNextPage) {
  open(MENU_BIKE_SETUP);
  select(6);  // Riding Gear: "default" only without data files, so give it three
  // Has to be in place before the ENTER that opens the chooser, which shows the options the
  // setting has at that point. Three entries fill items 2 to 4 and leave 5 to 21 empty.
  setup.rider_texture = config_values_choice({"default", "red", "blue"}, "default");
  menu_key(ENTER);
  ASSERT_EQ(main_loop.menu_screen, MENU_CHOOSER);
  keys({DOWN, DOWN, DOWN, DOWN});  // Prev Page, rows 0..2
  EXPECT_EQ(menu_state.item, 4);
  menu_key(DOWN);
  EXPECT_EQ(menu_state.item, 22);
  menu_key(UP);
  EXPECT_EQ(menu_state.item, 4);
  menu_key(ENTER);
  EXPECT_EQ(main_loop.menu_screen, MENU_BIKE_SETUP);
  // Item 4 is row 2 of the first page, so the third option, "blue", is picked.
  EXPECT_EQ(setup.rider_texture.index, 2);
}

// Follows the settings from config into the race_reset call. The minutes become ticks at 128 a
// second: 2.5 x 60 x 128 = 19200.
TEST_F(Menus, NewRaceStartsWithTheGateSlots) {
  config.minutes.value = 2.5;
  config.laps.value = 3;
  config.record.index = 1;
  config.skill.index = 2;
  open(MENU_NEW_RACE);
  select(1);
  menu_key(ENTER);
  EXPECT_EQ(main_loop.menu_screen, MENU_NONE);
  ASSERT_EQ(races.size(), 1u);
  const race_call &c = races[0];
  EXPECT_TRUE(c.lineup_given);
  EXPECT_EQ(c.disconnects_before, 1);  // left any server first
  EXPECT_EQ(c.playback, 0);
  EXPECT_EQ(c.record, 1);
  EXPECT_EQ(c.ticks, 19200);
  EXPECT_EQ(c.laps, 3);
  EXPECT_EQ(c.skill, 2);
  for (int32_t g = 0; g < RACE_SLOTS; g++) {
    // The lineup as config_reset leaves it: the human at index 19, which is gate 20, robots in the
    // other places from 17 to 22, and the remaining gates empty.
    const int32_t want = g == 19 ? LINEUP_HUMAN : (g >= 17 && g <= 22 ? LINEUP_ROBOT : LINEUP_EMPTY);
    EXPECT_EQ(c.lineup.entries[g], want) << g;
  }
  EXPECT_STREQ(race_settings.chosen_track, "t03");
}

TEST_F(Menus, RotatedLineupMovesEveryGateOneOn) {
  app_options o;
  o.rotate_lineup = 1;
  main_loop.options = &o;
  // Something other than "Empty" in the last gate, so that the rotation would show if it carried
  // the choice round to gate 1.
  config.slots[39].index = 4;  // gate 40
  open(MENU_NEW_RACE);
  select(1);
  menu_key(ENTER);
  ASSERT_EQ(races.size(), 1u);
  EXPECT_EQ(races[0].lineup.entries[39], 4);  // the race started with the slots as they were
  EXPECT_EQ(config.slots[0].index, 0);         // gate 1: "Empty"; gate 40's choice is gone
  // Index 19 moved to 20, and the first robot from 17 to 18. Index 17 took over the empty gate 16,
  // so the whole row moved one place.
  EXPECT_EQ(config.slots[20].index, LINEUP_HUMAN);
  EXPECT_EQ(config.slots[18].index, LINEUP_ROBOT);
  EXPECT_EQ(config.slots[17].index, LINEUP_EMPTY);
  // The options are local to this test, so the global pointer must be dropped before they go out
  // of scope.
  main_loop.options = nullptr;
}

TEST_F(Menus, TimeTrialStartsAlone) {
  open(MENU_TIME_TRIAL);
  select(1);
  menu_key(' ');
  ASSERT_EQ(races.size(), 1u);
  // A null lineup is passed, so the gate slots in config play no part. The 1000 laps and zero
  // ticks likewise stand in place of the configured race length, whose default is 5 laps.
  EXPECT_FALSE(races[0].lineup_given);
  EXPECT_EQ(races[0].laps, 1000);
  EXPECT_EQ(races[0].ticks, 0);
  EXPECT_EQ(races[0].record, 0);
  EXPECT_EQ(main_loop.menu_screen, MENU_NONE);
}

TEST_F(Menus, DemoPlayback) {
  menu_set_demos({"demos/fast.kvdemo", "demos/default.kvdemo"}, {"fast", "default"});
  open(MENU_PLAYBACK);
  EXPECT_EQ(labels_of(MENU_PLAYBACK)[3], "fast");
  select(3);
  menu_key(ENTER);  // Playback Only
  ASSERT_EQ(races.size(), 1u);
  EXPECT_EQ(races[0].playback, 1);
  // The path is handed over through race_state with an "@" put in front, and is there only during
  // the race_reset call. That is why the fake hook copies it.
  EXPECT_EQ(races[0].playback_path, "@demos/fast.kvdemo");
  EXPECT_EQ(races[0].laps, 10);
  // For Playback Only the gate slots are left out: config still has its human and robots here, yet
  // the lineup passed is empty.
  for (int32_t s = 0; s < RACE_SLOTS; s++) EXPECT_EQ(races[0].lineup.entries[s], 0);
  EXPECT_EQ(race_state.playback_path, nullptr);
  EXPECT_EQ(main_loop.menu_screen, MENU_NONE);

  // Race Against with no Human gate rides from gate 1; playing the file
  // that recording writes disables recording.
  for (config_choice &c : config.slots) c.index = 0;
  config.playback_mode.index = 1;
  config.record.index = 1;
  open(MENU_PLAYBACK);
  select(4);
  menu_key(ENTER);
  ASSERT_EQ(races.size(), 2u);
  EXPECT_EQ(races[1].lineup.entries[0], LINEUP_HUMAN);
  // Item 4 is "default", the clashing file, so record is passed as 0 even though config still asks
  // for recording.
  EXPECT_EQ(races[1].record, 0);
  EXPECT_STREQ(msg_line_back(1), "Can't record and play from same file - recording disabled");
  // The Human gate is used when there is one, and recording stays on.
  config.slots[6].index = LINEUP_HUMAN;
  open(MENU_PLAYBACK);
  // Back to "fast", which does not clash, so that the same config.record setting now reaches the
  // race as 1.
  select(3);
  menu_key(ENTER);
  EXPECT_EQ(races[2].lineup.entries[6], LINEUP_HUMAN);
  EXPECT_EQ(races[2].lineup.entries[0], 0);
  EXPECT_EQ(races[2].record, 1);
}

TEST_F(Menus, PresetsAndThePresetLine) {
  EXPECT_STREQ(menu_preset_line(), "Current Settings: Compatibility");
  const char *const lines[] = {"Current Settings: Compatibility", "Current Settings: High FPS",
                               "Current Settings: Normal", "Current Settings: High Detail"};
  // Goes from the last preset to the first because Compatibility is already in force after a
  // reset; starting there would not show that the first press did anything.
  for (int32_t p = 3; p >= 0; p--) {
    open(MENU_GRAPHICS);
    select(2 + p);
    menu_key(ENTER);
    EXPECT_STREQ(menu_preset_line(), lines[p]);
  }
  open(MENU_ADVANCED_GRAPHICS);
  select(9);
  // Changing a single setting is enough to stop the values matching a preset, so the line is
  // worked out from the settings and not from the last preset chosen.
  menu_key(LEFT);  // Model Texture Detail off the column
  EXPECT_STREQ(menu_preset_line(), "Current Settings: Custom");
}

TEST_F(Menus, SwitchingVideoModes) {
  config.video_mode = config_values_choice({"Default Fullscreen", "Windowed", "800x600"}, "Windowed");
  // Runs parallel to the options above, index for index, and must have as many entries. The two
  // named modes have no size of their own and hold 0 x 0.
  config.video_mode_size = {{0, 0}, {0, 0}, {800, 600}};
  config.xres = 1024;
  config.yres = 768;
  open(MENU_GRAPHICS);
  select(7);
  menu_key(ENTER);
  config.video_mode.index = 2;
  menu_key(ENTER);
  config.video_mode.index = 0;
  menu_key(ENTER);
  // Windowed takes its size from xres and yres and passes no flags. The listed size and the
  // default full screen both pass 0x200, the latter with 0 x 0 in place of a size.
  ASSERT_EQ(modes.size(), 3u);
  EXPECT_EQ(modes[0].w, 1024);
  EXPECT_EQ(modes[0].h, 768);
  EXPECT_EQ(modes[0].flags, 0);
  EXPECT_EQ(modes[1].w, 800);
  EXPECT_EQ(modes[1].flags, 0x200);
  EXPECT_EQ(modes[2].w, 0);
  EXPECT_EQ(modes[2].h, 0);
  EXPECT_EQ(modes[2].flags, 0x200);
  EXPECT_EQ(config.video_mode_current, 0);
}

TEST_F(Menus, StabilityRowAndBikeChoice) {
  open(MENU_BIKE_SETUP);
  select(10);
  setup.roll_damping.value = 1;  // overwritten only when Stability's integer part changes
  menu_key('*');
  EXPECT_EQ(main_loop.menu_screen, MENU_STABILITY);
  open(MENU_BIKE_SETUP);
  select(10);
  menu_key(LEFT);
  EXPECT_EQ(setup.stability.value, 99);
  // The 1 stored earlier has been replaced, since the step to 99 changed Stability's integer part.
  // The result is computed in floating point, hence the small tolerance.
  EXPECT_NEAR(setup.roll_damping.value, 79.75, 1e-4);
  // "*" elsewhere is an ordinary key.
  select(11);
  menu_key('*');
  EXPECT_EQ(main_loop.menu_screen, MENU_BIKE_SETUP);
  // A new bike resets its graphics to "default".
  setup.bike_texture.index = 0;
  select(3);
  const int32_t bike = setup.bike.index;
  // Cleared so that the check below can be satisfied only by the change of bike and not by an
  // earlier key.
  menu_state.rider_info_changed = 0;
  menu_key(RIGHT);
  // The remainder covers a starting bike that is the last in the list, as the choice wraps to the
  // first.
  EXPECT_EQ(setup.bike.index, (bike + 1) % SETUP_BIKE_COUNT);
  EXPECT_EQ(menu_state.rider_info_changed, 1);
  EXPECT_STREQ(config_values_choice_text(setup.bike_texture), "default");
  menu_key(ENTER);
  EXPECT_STREQ(menu_state.chooser.title, "Choose Bike");
}

TEST_F(Menus, ConnectKeepsAServerHistory) {
  open(MENU_MULTIPLAYER);
  select(1);
  menu_key(ENTER);
  EXPECT_EQ(main_loop.menu_screen, MENU_NONE);
  ASSERT_EQ(connects.size(), 1u);
  EXPECT_EQ(connects[0], "race.kestrova.net");
  EXPECT_EQ(config.server_history[0], "race.kestrova.net");
  // The same server again is not added twice.
  open(MENU_MULTIPLAYER);
  select(1);
  menu_key(ENTER);
  // The second slot is still empty, so the repeated connect left the history as it was.
  EXPECT_EQ(config.server_history[1], "");
  // Seventeen distinct servers: the first is pushed out.
  for (int k = 0; k < 17; k++) {
    config.server_name.text = "s" + std::to_string(k);
    open(MENU_MULTIPLAYER);
    select(1);
    menu_key(ENTER);
  }
  EXPECT_EQ(config.server_history[0], "s16");
  // The history has 16 slots with the newest first, so slot k holds "s" followed by 16 - k. The
  // original server and "s0" have both dropped off the end.
  EXPECT_EQ(config.server_history[15], "s1");
  // Page up walks to older entries (skipping the one equal to the field),
  // page down back to newer ones.
  open(MENU_MULTIPLAYER);
  select(3);
  menu_key(KEYS.page_up);
  // The field holds "s16", the same as slot 0, so the first page up moves on to slot 1. The second
  // reaches slot 2, and page down returns to slot 1, the position checked at the end.
  EXPECT_EQ(config.server_name.text, "s15");
  menu_key(KEYS.page_up);
  EXPECT_EQ(config.server_name.text, "s14");
  menu_key(KEYS.page_down);
  EXPECT_EQ(config.server_name.text, "s15");
  EXPECT_EQ(menu_state.server_history_pos, 1);
}

TEST_F(Menus, DisconnectAndRestartWhileConnected) {
  race_net.socket = 5;
  net_client.conn_state = NET_STATE_RACING;
  open(MENU_MULTIPLAYER);
  select(1);
  menu_key(ENTER);
  // While racing, Disconnect only moves the state on and the menu stays open. The hook is not
  // called yet: the total of one after the next press comes from the contacting state, where the
  // hook is called at once.
  EXPECT_EQ(net_client.conn_state, NET_STATE_DISCONNECTING);
  EXPECT_EQ(main_loop.menu_screen, MENU_MULTIPLAYER);
  net_client.conn_state = NET_STATE_CONTACTING;
  menu_key(ENTER);
  EXPECT_EQ(disconnects, 1);
  // The fake disconnect leaves the socket at 5, so the menu still counts as connected and the
  // restart request goes through, closing the menu.
  select(2);
  menu_key(ENTER);
  EXPECT_EQ(restarts, 1);
  EXPECT_EQ(main_loop.menu_screen, MENU_NONE);
  race_net.socket = -1;
}

}  // namespace
