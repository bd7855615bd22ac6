// The menu screens drawn with the widget kit. Every item is drawn through
// a widget record made over the setting it shows, and its rectangle (and a
// number's bar columns) copied back for the pointer.
#include "app/menu_draw.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/binding.h"
#include "app/config.h"
#include "app/console.h"
#include "app/main_loop.h"
#include "app/menu.h"
#include "app/series_screen.h"
#include "app/setup.h"
#include "core/shell_values.h"
#include "net/net.h"
#include "race/race_net.h"
#include "render/gl_caps.h"
#include "render/overlay.h"
#include "render/text.h"
#include "render/widget_draw.h"
#include "sim/bike_info.h"
#include "world/world_services.h"

// Draws the open menu screen. menu_draw_frame sets the projection and menu_draw picks the drawer
// for main_loop.menu_screen, after a backdrop for screens other than the console. A drawer pushes
// a menu projection, which sets up the cursor c and scale sc, draws its items and extras, and pops
// it again. Helpers that move the cursor move it back before returning, since later positions
// count from the same origin. draw_item also writes the rectangles into the shared screen records,
// so the pointer works with what was last drawn.
const char *const menu_build_label = "2026-12-19-0000 snapshot";
const char *const menu_notice_lines[2] = {"Made by the Kestrova team.", "Thanks for riding!"};

namespace {

// Must equal the border in menu.cpp, since the frame's origin of -1 - B is worked out in both
// places.
constexpr float B = 0.125f;

using style = widget_style;
const style go_idle = {{0, 1, 0, 0.3f}, {0.9f, 0.9f, 0.9f, 0.8f}};
const style go_selected = {{0, 1, 0, 0.8f}, {0.9f, 0.9f, 0.9f, 1}};
const style available = {{0, 1, 0, 0.5f}, {0.9f, 0.9f, 0.9f, 1}};
const style not_available = {{1, 0, 0, 0.5f}, {0, 0, 0, 1}};

// Draws one item with its origin moved to the item's place and back.
void draw_item(const menu_screen_record *s, menu_item &i, int selected, float c[2], const float sc[2]) {
  // Undone by the last line of the function, so a case must not return early and must reverse its
  // own moves.
  widget_advance(c, sc, i.x, i.y);
  const char *label = menu_item_label(s, i);
  switch (i.kind) {
    case MENU_ITEM_BUTTON: {
      widget_button b{label, i.rect};
      // Without a label nothing is drawn and the rectangle is hidden, so a place from an earlier
      // frame cannot still be hit.
      if (label) widget_draw_button(&b, selected, c, sc, i.width, i.align);
      else widget_hide(&b.rect);
      i.rect = b.rect;
      break;
    }
    case MENU_ITEM_GO: {
      widget_button b{label, i.rect};
      const style &st = selected ? go_selected : go_idle;
      widget_draw_label(&b, c, sc, i.width, i.align, st.text, st.frame);
      i.rect = b.rect;
      break;
    }
    case MENU_ITEM_ROW: {
      widget_button b{label, i.rect};
      if (label) widget_draw_toggle(&b, selected, c, sc, i.width, i.align, i.index);
      else widget_hide(&b.rect);
      i.rect = b.rect;
      break;
    }
    case MENU_ITEM_CHOICE: {
      widget_choice ch{label, i.choice->options.data(), static_cast<int32_t>(i.choice->options.size()),
                       i.choice->index, i.rect};
      widget_draw_choice(&ch, selected, c, sc, i.width, i.align, i.split);
      i.rect = ch.rect;
      break;
    }
    case MENU_ITEM_NUMBER: {
      // The widget gets copies of the value and its limits, so drawing does not change the
      // setting. The rectangle and bar columns alone are copied back, the latter to turn a pointer
      // position into a value.
      widget_number n{label, i.number->value, i.number->step, i.number->min, i.number->max, i.rect, i.bar_x0, i.bar_x1};
      widget_draw_slider(&n, selected, c, sc, i.width, i.align, i.split);
      i.rect = n.rect;
      i.bar_x0 = n.bar_x0;
      i.bar_x1 = n.bar_x1;
      break;
    }
    case MENU_ITEM_TEXT: {
      config_text *t = i.text;
      // One byte more than max_length, filled with zeros, keeps the text terminated even when it
      // is cut: with max_length 8 and 12 characters stored, 8 are copied and the ninth byte stays
      // 0. The buffer is a scratch copy and is not written back to the setting.
      std::string buffer(t->max_length + 1, '\0');
      memcpy(&buffer[0], t->text.data(), t->text.size() < t->max_length ? t->text.size() : t->max_length);
      widget_text w{label, static_cast<int32_t>(t->max_length), &buffer[0], i.cursor, i.insert, i.rect};
      widget_draw_text_field(&w, selected, c, sc, i.width, i.align, i.split);
      i.rect = w.rect;
      break;
    }
    case MENU_ITEM_BINDING: {
      // The label in the caption style, the value in the row's style.
      const control_binding *b = &config.bindings[i.index];
      // The rectangle spans the whole row, so a click on the caption counts as well. The two boxes
      // leave a gap of 2 x B at the split: for WIDE and 0.25 the caption ends near 10.374 and the
      // value starts near 10.624.
      i.rect = widget_rect_at(c, sc, i.width);
      widget_draw_label_box(label, widget_style_caption.text, widget_style_caption.frame, i.width * i.split - B,
                            i.align);
      const widget_style &st = selected ? widget_style_selected : widget_style_idle;
      const std::string value = binding_value_text(b);
      widget_advance(c, sc, i.width * i.split + B, 0);
      widget_draw_label_box(value.c_str(), st.text, st.frame, (1 - i.split) * i.width - B, i.align);
      widget_advance(c, sc, -(i.width * i.split + B), 0);
      break;
    }
  }
  widget_advance(c, sc, -i.x, -i.y);
}

// k counts through the screen's whole item list, skipped items included, so it can be compared
// with menu_state.item whichever group is being drawn. That is why New Race can call this twice,
// once for each projection.
void draw_items(menu_screen_record *s, menu_projection projection, float c[2], const float sc[2]) {
  for (size_t k = 0; k < s->items.size(); k++)
    if (s->items[k].projection == projection)
      draw_item(s, s->items[k], static_cast<int32_t>(k) == menu_state.item, c, sc);
}

void draw_title(const char *title) {
  widget_draw_label_box(title, widget_style_caption.text, widget_style_caption.frame, 15, 0);
}

// A label box in one of the screen's own styles, at (x, y) of the frame.
void draw_box_at(float c[2], const float sc[2], float x, float y, const char *text, const style &st, float width,
                 float align) {
  widget_advance(c, sc, x, y);
  widget_draw_label_box(text, st.text, st.frame, width, align);
  widget_advance(c, sc, -x, -y);
}

void draw_graphics_extras(menu_screen_record *s, float c[2], const float sc[2]) {
  // Shares x and width with the preset buttons and sits one row pitch above the first of them:
  // -6.625 + 1.375 = -5.25.
  draw_box_at(c, sc, 10.666667f, -5.25f, menu_preset_line(), widget_style_caption, 20.663334f, 0);
  const menu_item &last = s->items.back();
  // About half a WIDE row to the right, so the text range of -12.5 to 12.5 is centred under the
  // last row.
  const float x = last.x + 21.003334f, y = last.y - 1.5f;
  widget_advance(c, sc, x, y);
  text_draw_centered_shadow(1, 0, 0, 1, -12.5f, 12.5f, "Some settings will not take effect until next restart");
  widget_advance(c, sc, -x, -y);
}

// The driver lines one line under the red one, at three-quarter scale:
// the same 4:3 area in smaller units.
void draw_driver_info(const menu_screen_record *s) {
  const menu_item &last = s->items.back();
  // Pushes a projection of its own, so y must include the frame's origin of -1 - B. Dividing the
  // height and both offsets by q keeps the place on screen while a unit shrinks: y is -29.125 in
  // frame units and about -38.83 in these.
  const float q = 0.75f, x = last.x + 21.003334f, y = -1 - B + last.y - 1.5f - 1;
  float c[2], sc[2];
  widget_push_menu_projection(32 / q, x / q, y / q, c, sc);
  const char *lines[4] = {"Driver info:", gl_caps.gl_vendor, gl_caps.gl_renderer, gl_caps.gl_version};
  for (const char *line : lines) {
    // A driver string may be null, and an empty line then keeps the others in place.
    text_draw_centered_shadow(1, 1, 1, 1, -12.5f, 12.5f, line ? line : "");
    widget_advance(c, sc, 0, -1);
  }
  widget_pop_projection();
}

void draw_advanced_extras(menu_screen_record *s, float c[2], const float sc[2]) {
  // The boxes start three borders after the 31.67-wide rows and end at 32.045 + 9.951668 = 41.997,
  // level with the WIDE rows.
  const float x = 31.67f + 3 * B, w = 9.951668f;
  // The test compares the option's text, so renaming "Hardware/Direct" in the config would
  // silently turn it off. With another method chosen the box reads "Available" whether or not
  // framebuffer objects exist.
  const bool fbo_missing =
      strcmp(config_values_choice_text(config.render_texture), "Hardware/Direct") == 0 && !world_settings.framebuffer_objects;
  // Items 6 and 7 are the terrain method and shader rows by their position in
  // build_advanced_graphics; reordering that table would put the boxes beside the wrong settings.
  draw_box_at(c, sc, x, s->items[6].y, fbo_missing ? "Not Available" : "Available",
              fbo_missing ? not_available : available, w, 0.5f);
  const bool shaders = gl_caps.has_fragment_shader && gl_caps.texture_units > 3;
  draw_box_at(c, sc, x, s->items[7].y, shaders ? "Available" : "Not Available", shaders ? available : not_available, w,
              0.5f);
}

// Adds real units to the sliders, worked out from the chosen bike's data. A bike that is not found
// gets no figures, and the sliders stay usable.
void draw_suspension_figures(menu_screen_record *s, float c[2], const float sc[2]) {
  const bike_info *model = bike_info_find(config_values_choice_text(setup.bike));
  if (!model) return;
  char text[64];
  // Starts at 1 because item 0 is the back button, whose number pointer is null.
  for (size_t k = 1; k < s->items.size(); k++) {
    const menu_item &i = s->items[k];
    // Springs, preloads and oil level take the setting as a fraction, so 25 becomes 0.25. The
    // sprocket cases add the raw value instead: a setting of 1 is one tooth more.
    const float t = static_cast<float>(i.number->value * 0.01);
    text[0] = 0;
    switch (k) {
      case 3: snprintf(text, sizeof text, "%.3f kg/mm", bike_info_fork_spring_kg_mm(model, t)); break;
      case 4: snprintf(text, sizeof text, "%.2f mm", bike_info_fork_preload_mm(model, t)); break;
      case 5: snprintf(text, sizeof text, "%.2f mm", bike_info_fork_oil_level_mm(model, t)); break;
      case 8: snprintf(text, sizeof text, "%.2f kg/mm", bike_info_shock_spring_kg_mm(model, t)); break;
      case 9: snprintf(text, sizeof text, "%.2f mm", bike_info_shock_preload_mm(model, t)); break;
      case 10: snprintf(text, sizeof text, "%.2f teeth", bike_info_front_sprocket(model) + i.number->value); break;
      case 11: snprintf(text, sizeof text, "%.2f teeth", bike_info_rear_sprocket(model) + i.number->value); break;
      default: continue;
    }
    widget_advance(c, sc, i.x, i.y);
    // Centred over the right half of the row, from half of WIDE to its end, where the slider's
    // value part lies.
    text_draw_centered(0.5f, 0.5f, 0.5f, 0.8f, 20.998335f, 41.99667f, text);
    widget_advance(c, sc, -i.x, -i.y);
  }
}

void draw_player_list(float c[2], const float sc[2]) {
  // Needs both an open socket and the racing state, so nothing is listed while a connection is
  // still being made.
  if (race_net.socket < 0 || net_client.conn_state != NET_STATE_RACING) return;
  widget_advance(c, sc, 1.3333335f, -10);
  widget_fill_rect(0, 0, 0, 0.25f, 0.5f, 0, 39.5f, 1);
  text_draw_centered_shadow(1, 1, 1, 1, 0.5f, 4, "Slot");
  text_draw_centered_shadow(1, 1, 1, 1, 4, 8, "Ping");
  text_draw_centered_shadow(1, 1, 1, 1, 8, 12, "No.");
  text_draw_centered_shadow(1, 1, 1, 1, 12, 20, "Bike");
  text_draw_centered_shadow(1, 1, 1, 1, 20, 39.5f, "Name");
  float y = 0;
  int32_t row = 0;
  for (int32_t slot = 0; slot < RACE_SLOTS; slot++) {
    const int32_t kind = race_net.lineup.entries[slot];
    if (kind != 1 && kind != 5) continue;
    y -= 1;
    widget_advance(c, sc, 0, -1);
    // Stripes go by rows shown and not by slot number, so they keep alternating when slots are
    // skipped.
    if (++row % 2 == 0) widget_fill_rect(1, 1, 1, 0.25f, 0.5f, 0, 39.5f, 1);
    char cell[32];
    snprintf(cell, sizeof cell, "%d", slot);
    text_draw_centered_shadow(1, 1, 1, 1, 0.5f, 4, cell);
    // Scales by 1000 / 128 and rounds to the nearest whole number: a stored 10 gives 78.125 and
    // shows as 78.
    snprintf(cell, sizeof cell, "%d", static_cast<int>(net_client.ping[slot] * (1000.0 / 128) + 0.5));
    text_draw_centered_shadow(1, 1, 1, 1, 4, 8, cell);
    text_draw_centered_shadow(1, 1, 1, 1, 8, 12, net_client.numbers[slot]);
    const char *bike = race_net.roster[slot].bike;
    text_draw_centered_shadow(1, 1, 1, 1, 12, 20, bike ? bike : "");
    // The name is drawn from the cursor and not centred in a range like the other cells, so the
    // cursor moves to the column and back.
    widget_advance(c, sc, 20, 0);
    text_draw_shadow(1, 1, 1, 1, net_client.names[slot] ? net_client.names[slot] : "");
    widget_advance(c, sc, -20, 0);
  }
  // y is minus the number of rows drawn, so 10 - y undoes the first move and the row steps
  // together: three rows give 13.
  widget_advance(c, sc, -1.3333335f, 10 - y);
}

void draw_main() {
  menu_screen_record *s = menu_screen_get(MENU_MAIN);
  float c[2], sc[2];
  // The same numbers as the main layout in menu_layout, which the pointer rectangles depend on.
  widget_push_menu_projection(32, 0, -4.5f, c, sc);
  draw_items(s, MENU_PROJ_MAIN, c, sc);
  widget_pop_projection();
  // The notice fades between 9 and 10 seconds of program time.
  float a = static_cast<float>(10 - sim_clock);
  // At 9.25 seconds the opacity is 0.75; before 9 it is held at 1, and from 10 on the notice is
  // skipped.
  a = a < 0 ? 0 : a > 1 ? 1 : a;
  if (a <= 0) return;
  widget_push_text_projection(40);
  float tc[2] = {0, 0}, ts[2] = {1, -1};
  widget_advance(tc, ts, 0, -37);
  // The view's width in units when its height is 40, which centres the text at any window shape:
  // about 71.1 for 16:9.
  const float right = 40 * view_half_width / view_half_height;
  text_draw_centered_shadow(1, 1, 1, a, 0, right, "Although this software depicts real objects and places, it is not");
  widget_advance(tc, ts, 0, -1);
  text_draw_centered_shadow(1, 1, 1, a, 0, right, "endorsed by or affiliated with any of the subjects depicted.");
  widget_pop_projection();
}

void draw_quit() {
  // This screen has no items, so nothing here sets rectangles. At 25 units high a 4:3 area is
  // 33.33 wide, so x 16.67 is its middle.
  float c[2], sc[2];
  widget_push_menu_projection(25, 16.666666f, -10, c, sc);
  text_draw_centered_shadow(1, 1, 1, 1, -12.5f, 12.5f, "Kestrova");
  widget_advance(c, sc, 0, -1.5f);
  text_draw_centered_shadow(1, 1, 1, 1, -12.5f, 12.5f, menu_notice_lines[0]);
  widget_advance(c, sc, 0, -1);
  text_draw_centered_shadow(1, 1, 1, 1, -12.5f, 12.5f, menu_notice_lines[1]);
  widget_advance(c, sc, 0, -1.5f);
  text_draw_centered_shadow(1, 1, 1, 1, -12.5f, 12.5f, "Press any key to exit or ESC to keep playing");
  widget_pop_projection();
}

}  // namespace

void menu_draw_framed(int32_t id) {
  menu_screen_record *s = menu_screen_get(id);
  if (!s) return;
  float c[2], sc[2];
  widget_push_menu_projection(32, 0, -1 - B, c, sc);
  // The chooser's title comes from its current use and may be null, while the other screens carry
  // a fixed one.
  draw_title(id == MENU_CHOOSER ? (menu_state.chooser.title ? menu_state.chooser.title : "") : s->title);
  draw_items(s, MENU_PROJ_FRAME, c, sc);
  if (id == MENU_GRAPHICS) draw_graphics_extras(s, c, sc);
  if (id == MENU_ADVANCED_GRAPHICS) draw_advanced_extras(s, c, sc);
  if (id == MENU_SUSPENSION) draw_suspension_figures(s, c, sc);
  if (id == MENU_MULTIPLAYER) draw_player_list(c, sc);
  widget_pop_projection();
  // Drawn after the pop because it pushes its own, smaller-scaled projection.
  if (id == MENU_GRAPHICS) draw_driver_info(s);
  if (id == MENU_NEW_RACE) {
    // The push sets c and sc anew for the gate slots. Its numbers must match the gates layout in
    // menu_layout.
    widget_push_menu_projection(42, 4.6666665f, -13.5f, c, sc);
    draw_items(s, MENU_PROJ_GATES, c, sc);
    widget_pop_projection();
  }
}

void menu_draw_backdrop() {
  widget_push_text_projection(32);
  const float right = 32 * view_half_width / view_half_height;
  // From 1 above the first line's origin down to -31 is 32 units, the full height of this
  // projection, so the grey covers the whole view. The build label goes on the bottom line.
  widget_fill_rect(0.2f, 0.2f, 0.2f, 0.5f, 0, 1, right, -31);
  float c[2] = {0, 0}, sc[2] = {1, -1};
  widget_advance(c, sc, 0, -31);
  text_draw_right_shadow(0.75f, 0.75f, 0.75f, 1, right, menu_build_label);
  widget_pop_projection();
}

void menu_draw() {
  const int32_t id = main_loop.menu_screen;
  // Tested first because the console is drawn without the backdrop.
  if (id == MENU_CONSOLE) {
    console_draw();
    return;
  }
  if (id < 0) return;
  menu_draw_backdrop();
  if (id == MENU_MAIN) draw_main();
  else if (id == MENU_QUIT) draw_quit();
  else if (id == MENU_SERIES_LIST) menu_draw_series_list();
  else if (id == MENU_STANDINGS) menu_draw_standings();
  else menu_draw_framed(id);
}

void menu_draw_frame(int32_t width, int32_t height) {
  if (main_loop.menu_screen < 0 || width <= 0 || height <= 0) return;
  // Uses the same Field Of View setting as menu_layout, so the rectangles from layout and from
  // drawing agree. An empty window returns before this, which avoids dividing by a zero height.
  overlay_set_projection(width, height, static_cast<float>(config.fov.value), 0.25f, 5000.0f);
  menu_draw();
}
