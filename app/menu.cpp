// The menu screens as data: each screen's items in item order with their
// places, widths and the settings they change; their hit rectangles for a
// window size; the labels that change while the game runs.
#include "app/menu.h"

#include <cstdio>
#include <cstring>

#include "app/binding.h"
#include "app/config.h"
#include "app/console.h"
#include "app/menu_keys.h"
#include "app/series_screen.h"
#include "app/setup.h"
#include "app/track_list.h"
#include "core/intern.h"
#include "core/vfs.h"
#include "race/race_net.h"
#include "render/overlay.h"

// Keeps the menu screens as tables of items, built into `screens` and then read by layout and
// drawing. The builders give items pointers into the config, setup and menu_state records, so a
// changed setting shows without a rebuild; build_all then gathers the rectangle addresses into hit
// lists. menu_screen_get builds the tables on first use, and menu_reset builds them again after
// refreshing the track and demo lists. menu_layout fills the rectangles for a window size, asking
// menu_item_label which rows have text. Its projection numbers repeat those of the drawing code,
// so the two must change together.
menu_state_record menu_state;

namespace {

constexpr float B = 0.125f;           // widget_border
constexpr float PITCH = 1.375f;       // 3 borders and a line
constexpr float WIDE = 41.99667f;     // the full-width rows
constexpr float HALF = 20.333334f;    // the half-width columns
// RIGHT + HALF is 42.326668, the same right edge as a WIDE row starting at 0.33, so the right
// column lines up with the full-width rows above and below it.
constexpr float RIGHT = 21.993334f;   // the right half-width column

// Indexed by menu_screen_id. Ids without a builder, such as MENU_CONSOLE and MENU_QUIT, keep an
// empty item list, which menu_screen_get reports as null. The hit lists point into the items
// vectors, so adding or removing an item after build_all would leave them dangling.
menu_screen_record screens[MENU_SCREEN_IDS];
bool built = false;

// Base of the other makers: value initialisation leaves the setting pointers null and split,
// align, rectangle and cursor zero, so a maker sets just what its kind uses. The label pointer is
// kept as given, so the string must outlive the screen.
menu_item button(const char *label, float x, float y, float width = 15.0f) {
  menu_item i{};
  i.kind = MENU_ITEM_BUTTON;
  i.label = label;
  i.projection = MENU_PROJ_FRAME;
  i.x = x;
  i.y = y;
  i.width = width;
  return i;
}
menu_item go(const char *label, float x, float y) {
  menu_item i = button(label, x, y);
  i.kind = MENU_ITEM_GO;
  return i;
}
// The label stays null because a row's text depends on the page being shown; menu_item_label looks
// it up through this index.
menu_item row(int32_t r, float y) {
  menu_item i = button(nullptr, 0.33f, y, WIDE);
  i.kind = MENU_ITEM_ROW;
  i.index = r;
  return i;
}
// The item holds the address of the live setting, not its value, so the record it points to must
// stay where it is. Replacing the contents in place, as menu_set_tracks does, is fine.
menu_item choice(const char *label, config_choice *c, float x, float y, float width, float split) {
  menu_item i = button(label, x, y, width);
  i.kind = MENU_ITEM_CHOICE;
  i.choice = c;
  i.split = split;
  return i;
}
menu_item number(const char *label, config_number *n, float x, float y, float width, float split) {
  menu_item i = button(label, x, y, width);
  i.kind = MENU_ITEM_NUMBER;
  i.number = n;
  i.split = split;
  return i;
}
menu_item text(const char *label, config_text *t, int32_t insert, float x, float y, float width, float split) {
  menu_item i = button(label, x, y, width);
  i.kind = MENU_ITEM_TEXT;
  i.text = t;
  i.insert = insert;
  i.split = split;
  return i;
}

// The paged list screens: Prev Page, 20 rows 1.25 apart, Next Page.
void add_list(std::vector<menu_item> *items) {
  // Rows run from -5.375 down to -5.375 - 1.25 x 19 = -29.125, and Next Page sits a full PITCH
  // lower at -30.5. The rows follow Prev Page directly: with Cancel in front, row r of the chooser
  // is item r + 2.
  items->push_back(button("Prev Page", 0.33f, -4, WIDE));
  for (int32_t r = 0; r < MENU_PAGE_ROWS; r++) items->push_back(row(r, -5.375f - 1.25f * r));
  items->push_back(button("Next Page", 0.33f, -5.375f - 1.25f * (MENU_PAGE_ROWS - 1) - PITCH, WIDE));
}

// Positions are relative to the main menu's own origin, so item 0 sits at y 0 and Quit, item 8, at
// -11. The loop's 9 must match the label count; a larger number would read past the array.
void build_main(menu_screen_record *s) {
  static const char *const labels[] = {"New Race",    "Playback Race",        "Points Series",
                                       "Time Trial",  "Multiplayer",          "Bike Setup",
                                       "Graphics/Sound Setup", "Customize Controls", "Quit"};
  for (int32_t k = 0; k < 9; k++) {
    menu_item i = button(labels[k], 0, -PITCH * k);
    i.projection = MENU_PROJ_MAIN;
    s->items.push_back(i);
  }
}

// Items 0 to 6 use the common frame, and the gate slots follow from item 7 in a projection of
// their own. Both groups share one item numbering, so the selection can run through them.
void build_new_race(menu_screen_record *s) {
  const float w = 27.166668f, split = 0.375f, x = 15.5f;
  s->items = {button("Back to Main Menu", 0, -2),
              go("Start", 0, -3.375f),
              choice("Track", &menu_state.track, x, -2, w, split),
              choice("Record Demo", &config.record, x, -3.375f, w, split),
              choice("Robot Skill", &config.skill, x, -4.75f, w, split),
              number("Minutes", &config.minutes, x, -6.125f, w, split),
              number("Laps", &config.laps, x, -7.5f, w, split)};
  // Static because the items keep pointers to these strings after the function returns. A rebuild
  // writes the same text into the same places.
  static char gate_labels[CONFIG_GATE_SLOTS][16];
  for (int32_t g = 0; g < CONFIG_GATE_SLOTS; g++) {
    snprintf(gate_labels[g], sizeof gate_labels[g], "Gate %d", g + 1);
    // Twenty slots make a column and columns are 28 units apart: g = 21 lands at x 28, y -1.375
    // and reads "Gate 22".
    menu_item i = choice(gate_labels[g], &config.slots[g], 28.0f * (g / 20), -PITCH * (g % 20), 18.666666f, 0.33f);
    i.projection = MENU_PROJ_GATES;
    s->items.push_back(i);
  }
}

// The Track item points at the same menu_state.track as the New Race screen's, so a track picked
// on one screen is current on the other.
void build_time_trial(menu_screen_record *s) {
  s->items = {button("Back to Main Menu", 0, -2), go("Start", 0, -3.375f),
              choice("Track", &menu_state.track, 0.33f, -5.75f, WIDE, 0.4f),
              number("Ghost Fade Distance", &config.ghost_fade_distance, 0.33f, -7.125f, WIDE, 0.4f),
              choice("Backing Up Aborts Attempt", &config.time_trial_abort, 0.33f, -8.5f, WIDE, 0.4f)};
}

void build_chooser(menu_screen_record *s) {
  s->items = {button("Cancel", 0, -2)};
  add_list(&s->items);
}

// The mode choice comes before the list, so row r is item r + 3 here, one later than on the
// chooser.
void build_playback(menu_screen_record *s) {
  s->items = {button("Back to Main Menu", 0, -2),
              choice("Playback Mode", &config.playback_mode, RIGHT, -2, HALF, 0.5f)};
  add_list(&s->items);
}

// Binding k is item k + 1, because the back button comes first, and its row lies at -3.875 - PITCH
// x k. Drawing uses index to find the binding in config.bindings.
void build_controls(menu_screen_record *s) {
  s->items = {button("Back to Main Menu", 0, -2)};
  for (int32_t k = 0; k < CONFIG_BINDINGS; k++) {
    menu_item i = button(config_binding_label(k), 0, -2 - 1.875f - PITCH * k, WIDE);
    i.kind = MENU_ITEM_BINDING;
    i.index = k;
    i.split = 0.25f;
    s->items.push_back(i);
  }
}

// The last item matters to drawing: the restart notice and the driver lines are placed relative to
// it. With the present rows that is Volume, at -15.875 - 7 x 1.375 = -25.5, and a row added at the
// end moves those texts down too.
void build_graphics(menu_screen_record *s) {
  const float px = 10.666667f, pw = 20.663334f;
  s->items = {button("Back to Main Menu", 0, -2),
              button("Advanced Graphics Setup", 0, -3.375f),
              button("Use Compatibility Settings", px, -6.625f, pw),
              button("Use High FPS Settings", px, -8, pw),
              button("Use Normal Settings", px, -9.375f, pw),
              button("Use High Detail Settings", px, -10.75f, pw),
              choice("Video Mode", &config.video_mode, 0, -12.625f, WIDE, 0.5f),
              button("Switch To Selected Mode Now", 0, -14, WIDE)};
  // An entry sets exactly one of c and n. The loop makes a choice when c is non-null and otherwise
  // a number item from n, so an entry with both null would yield an item without a setting.
  struct {
    const char *label;
    config_choice *c;
    config_number *n;
  } rows[] = {{"Hide 1st Person Rider", &config.hide_rider, nullptr},
              {"Rigid 3rd person camera", &config.rigid_camera, nullptr},
              {"Field Of View", nullptr, &config.fov},
              {"1st Person Height", nullptr, &config.first_person_height},
              {"1st Person Angle", nullptr, &config.first_person_angle},
              {"3rd Person Height", nullptr, &config.third_person_height},
              {"3rd Person Distance", nullptr, &config.third_person_distance},
              {"Volume", nullptr, &config.volume}};
  float y = -15.875f;
  for (const auto &r : rows) {
    s->items.push_back(r.c ? choice(r.label, r.c, 0, y, WIDE, 0.5f) : number(r.label, r.n, 0, y, WIDE, 0.5f));
    y -= PITCH;
  }
}

void build_advanced_graphics(menu_screen_record *s) {
  s->items = {button("Back to Graphics/Sound Menu", 0, -2)};
  // Row order is fixed by draw_advanced_extras, which puts status boxes beside items 6 and 7, the
  // terrain method and shader rows. Those two are 31.67 wide to leave room for the boxes; their
  // split of 0.6630355 puts the value at about 20.998, the same column as half of a WIDE row.
  struct {
    const char *label;
    config_choice *c;
    config_number *n;
    float width, split;
  } rows[] = {{"Ground Geometric Detail", nullptr, &config.ground_detail, WIDE, 0.5f},
              {"Ground Texture Levels", nullptr, &config.ground_texture_detail, WIDE, 0.5f},
              {"Ground Texture Resolution", &config.ground_texture_dim, nullptr, WIDE, 0.5f},
              {"Enable Ground Mipmaps", &config.ground_mipmaps, nullptr, WIDE, 0.5f},
              {"Compress Textures", &config.texture_compress, nullptr, WIDE, 0.5f},
              {"Terrain Rendering Method", &config.render_texture, nullptr, 31.67f, 0.6630355f},
              {"Use Shader Programs", &config.use_shader, nullptr, 31.67f, 0.6630355f},
              {"Model Geometric Detail", nullptr, &config.model_detail, WIDE, 0.5f},
              {"Model Texture Detail", nullptr, &config.model_texture_detail, WIDE, 0.5f},
              {"Roost Density", nullptr, &config.roost_density, WIDE, 0.5f},
              {"Enable Lens Flares", &config.lens_flare, nullptr, WIDE, 0.5f},
              {"Enable Reflections", &config.reflections, nullptr, WIDE, 0.5f}};
  float y = -4.875f;
  for (const auto &r : rows) {
    s->items.push_back(r.c ? choice(r.label, r.c, 0, y, r.width, r.split) : number(r.label, r.n, 0, y, r.width, r.split));
    y -= PITCH;
  }
}

void build_bike_setup(menu_screen_record *s) {
  s->items = {button("Back to Main Menu", 0, -2),
              button("Suspension and Gearing", 0, -3.375f),
              button("Advanced Stability Setup", 0, -4.75f),
              choice("Bike", &setup.bike, RIGHT, -3.875f, HALF, 0.33f),
              text("Name", &setup.name, 1, RIGHT, -5.25f, HALF, 0.33f),
              text("Number", &setup.number, 0, RIGHT, -6.625f, HALF, 0.33f),
              choice("Riding Gear", &setup.rider_texture, 0.33f, -8.5f, WIDE, 0.33f),
              choice("Helmet", &setup.head_texture, 0.33f, -9.875f, WIDE, 0.33f),
              choice("Bike Graphics", &setup.bike_texture, 0.33f, -11.25f, WIDE, 0.33f),
              choice("Wheel Graphics", &setup.wheel_texture, 0.33f, -12.625f, WIDE, 0.33f),
              number("Stability", &setup.stability, 0.33f, -14.5f, WIDE, 0.5f),
              number("Auto Clutch RPMs", &setup.auto_clutch_rpms, 0.33f, -15.875f, WIDE, 0.5f),
              number("Braking Torque (Front)", &setup.brake_torque, 0.33f, -17.25f, WIDE, 0.5f),
              number("Braking Torque (Rear)", &setup.rear_brake_torque, 0.33f, -18.625f, WIDE, 0.5f),
              number("Max Dab Speed (MPH)", &setup.max_dab_speed, 0.33f, -20, WIDE, 0.5f)};
  // Five rows in each column, from y -21.875 to -27.375. The left column is pushed in full before
  // the right one, so item order goes down the left side first and not across.
  struct {
    const char *label;
    config_choice *c;
  } left[] = {{"Arcade Physics", &setup.arcade},
              {"Front Brake", &setup.front_brake},
              {"Rear Brake", &setup.rear_brake},
              {"Stop Wheelies", &setup.stop_wheelies},
              {"Automatic Shifting", &setup.auto_shift}},
    right[] = {{"Dab When Stopped", &setup.auto_dab},
               {"Sticky Sit/Dab", &setup.sticky_dab},
               {"Realign After Fall", &setup.auto_align},
               {"Reversed Steering", &setup.reverse_steering},
               {"Lean Indicator", &setup.lean_indicator}};
  for (int32_t k = 0; k < 5; k++) s->items.push_back(choice(left[k].label, left[k].c, 0.33f, -21.875f - PITCH * k, HALF, 0.67f));
  for (int32_t k = 0; k < 5; k++) s->items.push_back(choice(right[k].label, right[k].c, RIGHT, -21.875f - PITCH * k, HALF, 0.67f));
}

// draw_suspension_figures chooses its formulas by item number: 3 to 5 for the fork, 8 and 9 for
// the shock, 10 and 11 for the sprockets. Inserting or moving a row here means changing those
// cases. It also reads the number pointer of the items after the first, so they must stay number
// items.
void build_suspension(menu_screen_record *s) {
  s->items = {button("Back to Bike Setup Menu", 0, -2)};
  struct {
    const char *label;
    config_number *n;
    int gap;  // an extra half unit above this row
  } rows[] = {{"Fork Compression Damping", &setup.fork_compression_adjustment, 0},
              {"Fork Rebound Damping", &setup.fork_rebound_adjustment, 0},
              {"Fork Spring Rate", &setup.fork_spring_rate_adjustment, 0},
              {"Fork Preload", &setup.fork_preload_adjustment, 0},
              {"Fork Oil Level", &setup.fork_oil_level_adjustment, 0},
              {"Shock Compression Damping", &setup.shock_compression_adjustment, 1},
              {"Shock Rebound Damping", &setup.shock_rebound_adjustment, 0},
              {"Shock Spring Rate", &setup.shock_spring_rate_adjustment, 0},
              {"Shock Preload", &setup.shock_preload_adjustment, 0},
              {"Countershaft Sprocket", &setup.front_sprocket_adjustment, 1},
              {"Rear Sprocket", &setup.rear_sprocket_adjustment, 0},
              {"Rider Vertical Spring", &setup.rider_yspring, 1},
              {"Rider Vertical Damping", &setup.rider_ydamping, 0},
              {"Rider Forward Spring", &setup.rider_zspring, 1},
              {"Rider Forward Damping", &setup.rider_zdamping, 0},
              {"Rider Mass Distribution", &setup.rider_mass_distribution, 1}};
  // Starts one PITCH too high because the loop steps down before placing a row, which lets a gap
  // fall above it. The first row lands at -4.875 and the sixth, which has a gap, at -4.875 - 5 x
  // 1.375 - 0.5 = -12.25.
  float y = -4.875f + PITCH;
  for (const auto &r : rows) {
    y -= PITCH + (r.gap ? 0.5f : 0.0f);
    s->items.push_back(number(r.label, r.n, 0, y, WIDE, 0.5f));
  }
}

void build_stability(menu_screen_record *s) {
  s->items = {button("Back to Bike Setup Menu", 0, -2)};
  struct {
    const char *label;
    config_number *n;
  } rows[] = {{"Leveling", &setup.leveling},
              {"Roll Damping", &setup.roll_damping},
              {"Roll Limit Angle", &setup.roll_limit_angle},
              {"Roll Limit Factor", &setup.roll_limit_factor},
              {"Steering Damping", &setup.steering_damping},
              {"Steering Strength", &setup.steering_strength},
              {"Max Steering Force", &setup.max_steering_force},
              {"Direct Steering", &setup.direct_steering},
              {"Slow Damping Speed", &setup.slow_damping_speed},
              {"Slow Damping Factor", &setup.slow_damping_factor},
              {"Landing Damping Falloff", &setup.land_damping_falloff},
              {"Landing Damping Factor", &setup.land_damping_factor},
              {"Full Lock Speed", &setup.full_lock_speed},
              {"Restricted Lock Speed", &setup.restricted_lock_speed},
              {"Restricted Lock Angle", &setup.restricted_lock}};
  float y = -4.875f;
  for (const auto &r : rows) {
    s->items.push_back(number(r.label, r.n, 0, y, WIDE, 0.5f));
    y -= PITCH;
  }
}

// Connect must stay item 1: menu_item_label knows it by that position when it swaps in
// "Disconnect" for an open socket.
void build_multiplayer(menu_screen_record *s) {
  s->items = {button("Back to Main Menu", 0, -2), button("Connect", 0, -3.375f),
              button("Request Restart", 0, -4.75f),
              text("Server", &config.server_name, 1, 5.3333335f, -7.625f, 32, 0.1875f)};
}

void build_all() {
  // Clearing comes first because some builders append to the item list; without it a second build
  // would show the main menu's entries twice.
  for (int32_t id = 0; id < MENU_SCREEN_IDS; id++) {
    screens[id] = menu_screen_record{};
    screens[id].id = id;
  }
  build_main(&screens[MENU_MAIN]);
  build_new_race(&screens[MENU_NEW_RACE]);
  screens[MENU_NEW_RACE].title = "New Race";
  // No title is stored for the chooser, since drawing takes it from menu_state.chooser, where it
  // can differ from one use to the next.
  build_chooser(&screens[MENU_CHOOSER]);
  build_playback(&screens[MENU_PLAYBACK]);
  screens[MENU_PLAYBACK].title = "Playback Race";
  build_time_trial(&screens[MENU_TIME_TRIAL]);
  screens[MENU_TIME_TRIAL].title = "Time Trial";
  build_bike_setup(&screens[MENU_BIKE_SETUP]);
  screens[MENU_BIKE_SETUP].title = "Bike Setup";
  build_suspension(&screens[MENU_SUSPENSION]);
  screens[MENU_SUSPENSION].title = "Suspension and Gearing";
  build_stability(&screens[MENU_STABILITY]);
  screens[MENU_STABILITY].title = "Advanced Stability Setup";
  build_controls(&screens[MENU_CONTROLS]);
  screens[MENU_CONTROLS].title = "Customize Controls";
  build_graphics(&screens[MENU_GRAPHICS]);
  screens[MENU_GRAPHICS].title = "Graphics/Sound Setup";
  build_advanced_graphics(&screens[MENU_ADVANCED_GRAPHICS]);
  screens[MENU_ADVANCED_GRAPHICS].title = "Advanced Graphics Setup";
  build_multiplayer(&screens[MENU_MULTIPLAYER]);
  screens[MENU_MULTIPLAYER].title = "Multiplayer";
  series_screen_build(&screens[MENU_SERIES_LIST], &screens[MENU_STANDINGS]);
  // Runs after the builders because a growing vector moves its elements, which would invalidate
  // the addresses taken here. The closing null marks the end for readers, who get no count. A
  // screen without items gets no terminator, and menu_hit_list returns null for it instead of its
  // list.
  for (menu_screen_record &s : screens) {
    for (menu_item &i : s.items) i.rect = {0, 0, 0, 0};
    s.hit_list.clear();
    for (menu_item &i : s.items) s.hit_list.push_back(&i.rect);
    if (!s.items.empty()) s.hit_list.push_back(nullptr);
  }
  built = true;
}

void ensure_built() {
  if (!built) build_all();
}

}  // namespace

// Page 2 starts at entry 40: with 45 entries, rows 0 to 4 are filled and rows 5 to 19 are null. A
// page outside the list or a null list gives 20 null rows. The rows borrow the list's strings, so
// the page must be filled again when the list changes.
void menu_page_fill(menu_list_page *page, const char *const *list, int32_t count) {
  const int32_t first = page->page * MENU_PAGE_ROWS;
  for (int32_t r = 0; r < MENU_PAGE_ROWS; r++) {
    const int32_t k = first + r;
    page->rows[r] = k >= 0 && k < count && list ? list[k] : nullptr;
  }
}

// Option k stands for entry k of the track list, which menu_track_folder relies on, so this must
// run again when that list changes. The first track is current when the folder is null or not
// listed. The search does not stop at a match, so the later of two equal folders wins.
void menu_set_tracks(const char *chosen_folder) {
  const std::vector<track_list_entry> &list = track_list_current();
  std::vector<const char *> names;
  for (const track_list_entry &t : list) names.push_back(t.display_name.c_str());
  menu_state.track = config_values_choice(names, "");
  menu_state.track.index = 0;
  if (chosen_folder)
    for (size_t k = 0; k < list.size(); k++)
      if (list[k].folder == chosen_folder) menu_state.track.index = static_cast<int32_t>(k);
}

// The index is checked against the track list as it is now. An empty list gives null, because
// index 0 is not below size 0.
const char *menu_track_folder() {
  const std::vector<track_list_entry> &list = track_list_current();
  const int32_t k = menu_state.track.index;
  if (k < 0 || static_cast<size_t>(k) >= list.size()) return nullptr;
  return intern_string(list[k].folder.c_str());
}

// Entry k of paths and names must describe the same demo. The name pointers are taken from the
// copies in menu_state because the arguments may be short-lived, as menu_reset's locals are.
// Assigning demo_names can free or overwrite the old strings, so the pointer list and the visible
// page are remade right away.
void menu_set_demos(const std::vector<std::string> &paths, const std::vector<std::string> &names) {
  menu_state.demo_paths = paths;
  menu_state.demo_names = names;
  menu_state.demo_name_list.clear();
  for (const std::string &n : menu_state.demo_names) menu_state.demo_name_list.push_back(n.c_str());
  menu_state.demo_page.page = 0;
  menu_page_fill(&menu_state.demo_page, menu_state.demo_name_list.data(),
                 static_cast<int32_t>(menu_state.demo_name_list.size()));
}

// Takes the current track from config.track_selected, so the config must be filled in before the
// call. The rebuild at the end replaces the items vectors, so item pointers and hit lists fetched
// earlier are stale afterwards.
void menu_reset() {
  built = false;
  menu_actions_reset();
  binding_devices_reset();
  binding_capture.target = nullptr;
  binding_capture.axis_names = nullptr;
  binding_capture.open_axes.clear();
  menu_state.item = 0;
  menu_state.chooser = menu_chooser_record{};
  menu_state.chooser.return_screen = MENU_MAIN;
  menu_state.demo_page = menu_list_page{};
  menu_state.server_history_pos = -1;
  menu_state.rider_info_changed = 0;
  menu_state.last_key_up = 0;
  menu_state.layout_width = menu_state.layout_height = 0;
  series_screen_reset();
  menu_set_tracks(config.track_selected.c_str());
  std::vector<std::string> paths, names;
  for (const demo_list_entry &d : track_list_demos(vfs_list())) {
    paths.push_back(d.path);
    names.push_back(d.display_name);
  }
  menu_set_demos(paths, names);
  build_all();
}

// The range test comes before the indexing, so MENU_NONE (-1) may be passed and gives null. The
// result is the shared record itself, and layout and drawing write rectangles into it.
menu_screen_record *menu_screen_get(int32_t id) {
  ensure_built();
  if (id < 0 || id >= MENU_SCREEN_IDS || screens[id].items.empty()) return nullptr;
  return &screens[id];
}

const widget_rect *const *menu_hit_list(int32_t id) {
  if (id == MENU_CONSOLE) return console_hit_list();
  menu_screen_record *s = menu_screen_get(id);
  return s ? s->hit_list.data() : nullptr;
}

// The item must be the element inside screen->items, not a copy, because the series label and the
// Connect test both work from its address. A null result is normal for a list row past the end,
// and the callers hide such an item.
const char *menu_item_label(const menu_screen_record *screen, const menu_item &item) {
  if (screen->id == MENU_SERIES_LIST) return series_screen_list_label(static_cast<int32_t>(&item - screen->items.data()));
  if (item.kind == MENU_ITEM_ROW) {
    const menu_list_page &page = screen->id == MENU_PLAYBACK ? menu_state.demo_page : menu_state.chooser.page;
    return page.rows[item.index];
  }
  if (screen->id == MENU_MULTIPLAYER && &item == &screen->items[1])
    return race_net.socket >= 0 ? "Disconnect" : "Connect";
  return item.label;
}

void menu_layout(int32_t id, int32_t width, int32_t height) {
  menu_screen_record *s = menu_screen_get(id);
  // An unknown screen or an empty window leaves the earlier rectangles and the recorded layout
  // size as they were.
  if (!s || width <= 0 || height <= 0) return;
  menu_state.layout_width = width;
  menu_state.layout_height = height;
  // The view's half extents as the menu drawing's projection has them (the
  // Field Of View setting), so these rectangles are the drawn ones exactly.
  float hw, hh;
  overlay_view_extents(static_cast<float>(width), static_cast<float>(height), static_cast<float>(config.fov.value), &hw,
                       &hh);
  // Height in units and origin must equal those that the drawing code pushes for the same group;
  // otherwise the pointer would hit beside the visible items.
  const widget_layout frame = widget_menu_layout(hw, hh, (float)width, (float)height, 32, 0, -1 - B);
  const widget_layout main = widget_menu_layout(hw, hh, (float)width, (float)height, 32, 0, -4.5f);
  const widget_layout gates = widget_menu_layout(hw, hh, (float)width, (float)height, 42, 4.6666665f, -13.5f);
  for (menu_item &i : s->items) {
    const widget_layout &l = i.projection == MENU_PROJ_MAIN ? main : i.projection == MENU_PROJ_GATES ? gates : frame;
    // A row or button without text gets a hidden rectangle, so the pointer cannot pick an empty
    // list line. The other kinds are placed without asking for a label.
    if ((i.kind == MENU_ITEM_ROW || i.kind == MENU_ITEM_BUTTON) && !menu_item_label(s, i)) {
      widget_hide(&i.rect);
      continue;
    }
    const float at[2] = {l.cursor[0] + i.x, l.cursor[1] + i.y};
    i.rect = widget_rect_at(at, l.pixels, i.width);
    // A WIDE row at x 0 with split 0.5 has its bar from 20.998 + 0.125 = 21.123 to 41.997 units,
    // cut down to whole pixel columns after scaling.
    if (i.kind == MENU_ITEM_NUMBER) {
      // The bar runs from width x split + border to the row's end.
      i.bar_x0 = static_cast<int32_t>((at[0] + i.width * i.split + B) * l.pixels[0]);
      i.bar_x1 = static_cast<int32_t>((at[0] + i.width) * l.pixels[0]);
    }
  }
}

const char *menu_preset_line() {
  static const char *const lines[] = {"Current Settings: Compatibility", "Current Settings: High FPS",
                                      "Current Settings: Normal", "Current Settings: High Detail"};
  const char *line = "Current Settings: Custom";
  // The order of lines must follow the preset numbers. The loop does not stop at a match, so the
  // highest matching preset names the line, and "Custom" stays when none matches.
  for (int32_t p = 0; p < 4; p++)
    if (config_graphics_preset_matches(p)) line = lines[p];
  return line;
}
