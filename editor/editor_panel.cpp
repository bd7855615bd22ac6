// The editor's tool panel down the left of the view: the widget records
// that hold the tools' settings, the rows the panel shows for the current
// tool (laid out in panel units of 1/64 of the window height, which gives
// every widget its hit rectangle), and the actions of a click or key on
// the widget under the pointer.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "editor/editor.h"
#include "editor/editor_math.h"
#include "editor/editor_panel.h"
#include "world/terrain.h"
#include "world/track.h"

// Holds the tool settings as widget records and rebuilds the panel's rows from them. The reset
// gives each record its default and range and fills the hit list, whose order fixes the index that
// layout and clicks use for a widget. The layout walks down the rows, giving each shown widget its
// rectangle and hiding those of the other tools. The reset must run before the first layout, as
// hiding goes through the hit list. A click acts on the hovered index and changes a setting, a
// gradient, the gate sequence or a billboard.
editor_panel_record editor_panel;
editor_panel_rows_record editor_panel_rows;

namespace {

// Indexed by tool number, so the order must match the tool constants.
const char *const tool_labels[EDITOR_TOOLS] = {
    "Raise",           "Lower",         "Smooth",      "Smudge",  "Snap",         "Gradient Linear Paint",
    "Gradient Linear Add", "Gradient Radial Paint", "Gradient Radial Add", "Gradient Placement", "Gradient Edit",
    "Timing Gate",     "Billboards",    "Statues",     "Tilemap Edit", "Decals"};
const char *const submode_options[] = {"Assign", "Raise Only", "Lower Only"};
// The option's index is stored as the segment's kind byte, so the order must match
// EDITOR_SEGMENT_LINE and EDITOR_SEGMENT_CURVE.
const char *const segment_options[] = {"Line", "Curve"};
const char *const orientation_options[] = {"Copy", "Random", "Flow", "Flow2", "Uphill"};
const char *const no_yes_options[] = {"No", "Yes"};
const char *const level_options[] = {"Top", "Under Current", "Over Current", "Bottom"};

widget_number number(const char *label, double value, double step, double min, double max) {
  widget_number n = {};
  n.label = label;
  n.value = value;
  n.step = step;
  n.min = min;
  n.max = max;
  return n;
}

widget_choice choice(const char *label, const char *const *options, int32_t count, int32_t current) {
  widget_choice c = {};
  c.label = label;
  // Only the pointer is kept, so the option array must live as long as the widget.
  c.options = options;
  c.count = count;
  c.current = current;
  return c;
}

widget_button button(const char *label) {
  widget_button b = {};
  b.label = label;
  return b;
}

}  // namespace

void editor_panel_reset() {
  editor_panel_record &p = editor_panel;
  for (int32_t t = 0; t < EDITOR_TOOLS; ++t) p.tools[t] = button(tool_labels[t]);
  p.submode = choice("SubMode", submode_options, 3, 0);
  p.save = button("Save");
  // The value is an exponent of 2, so the range -3 to 8 spans factors from 1/8 to 256.
  p.zoom = number("Zoom", 1, 0.125, -3, 8);
  // Also an exponent: the default 3 means a strength of 8, and the ends mean 1/32 and 32.
  p.strength = number("Strength", 3, 0.25, -5, 5);
  p.focus = number("Focus", 0.5, 0.03125, 0, 1);
  p.radius = number("Radius", 64, 1, 1, 128);
  p.billboard_spacing = number("Spacing", 1, 0.25, 0.25, 1000);
  p.height = number("Height", 0, 0.25, -50, 50);
  p.new_gradient = button("New Gradient");
  p.copy_gradient = button("Copy Gradient");
  p.segment_type = choice("Segment Type", segment_options, 2, 0);
  p.granularity = number("Granularity", 0, 0.0625, 0, 1);
  p.set_from_terrain = button("Set From Terrain");
  p.flatten = button("Flatten");
  p.set_switch = button("Set AI Switch Point");
  p.clear_switch = button("Clear AI Switch Point");
  p.tile = number("Tile", 0, 1, 0, 255);
  p.decal_spacing = number("Spacing", 0.75, 0.0625, 0.25, 4);
  p.orientation = choice("Orientation", orientation_options, 5, 2);
  p.hide_different = choice("Hide different", no_yes_options, 2, 0);
  p.level = choice("Level", level_options, 4, 2);
  p.dummy = button("dummy");
  const widget_rect *list[EDITOR_PANEL_WIDGETS] = {};
  // Tools take the first indices, so a hit below EDITOR_TOOLS is the tool number itself.
  for (int32_t t = 0; t < EDITOR_TOOLS; ++t) list[t] = &p.tools[t].rect;
  list[EDITOR_HIT_SUBMODE] = &p.submode.rect;
  list[EDITOR_HIT_SAVE] = &p.save.rect;
  list[EDITOR_HIT_ZOOM] = &p.zoom.rect;
  list[EDITOR_HIT_STRENGTH] = &p.strength.rect;
  list[EDITOR_HIT_FOCUS] = &p.focus.rect;
  list[EDITOR_HIT_RADIUS] = &p.radius.rect;
  list[EDITOR_HIT_BILLBOARD_SPACING] = &p.billboard_spacing.rect;
  list[EDITOR_HIT_HEIGHT] = &p.height.rect;
  list[EDITOR_HIT_NEW_GRADIENT] = &p.new_gradient.rect;
  list[EDITOR_HIT_COPY_GRADIENT] = &p.copy_gradient.rect;
  list[EDITOR_HIT_SEGMENT_TYPE] = &p.segment_type.rect;
  list[EDITOR_HIT_GRANULARITY] = &p.granularity.rect;
  list[EDITOR_HIT_SET_FROM_TERRAIN] = &p.set_from_terrain.rect;
  list[EDITOR_HIT_FLATTEN] = &p.flatten.rect;
  list[EDITOR_HIT_SET_SWITCH] = &p.set_switch.rect;
  list[EDITOR_HIT_CLEAR_SWITCH] = &p.clear_switch.rect;
  list[EDITOR_HIT_TILE] = &p.tile.rect;
  list[EDITOR_HIT_DECAL_SPACING] = &p.decal_spacing.rect;
  list[EDITOR_HIT_ORIENTATION] = &p.orientation.rect;
  list[EDITOR_HIT_HIDE_DIFFERENT] = &p.hide_different.rect;
  list[EDITOR_HIT_LEVEL] = &p.level.rect;
  list[EDITOR_HIT_DUMMY] = &p.dummy.rect;
  for (int32_t i = 0; i < EDITOR_PANEL_WIDGETS; ++i) {
    p.hit_list[i] = list[i];
    widget_hide(const_cast<widget_rect *>(list[i]));
  }
  // The null ends the list for the hit test, so hit_list holds one entry more than there are
  // widgets.
  p.hit_list[EDITOR_PANEL_WIDGETS] = nullptr;
  editor_panel_rows = editor_panel_rows_record{};
}

// --- Layout ------------------------------------------------------------------

namespace {

// Walks down the panel in panel units. The y cursor starts at 0 and goes negative, and the
// negative y scale turns it into pixels counted downward: at a height of 1024 a unit is 16 pixels
// and a cursor of -1.5 is pixel 24.
struct layout_walk {
  float cursor[2];
  float scale[2];
  editor_panel_rows_record *rows;

  editor_panel_row &add(editor_panel_row_kind kind, float advance = 1.5f) {
    cursor[1] -= advance;
    // Once the table is full, further rows overwrite the last one instead of running past the end.
    editor_panel_row &row = rows->rows[rows->count < EDITOR_PANEL_ROWS ? rows->count++ : EDITOR_PANEL_ROWS - 1];
    row = editor_panel_row{};
    row.kind = kind;
    row.cursor[0] = cursor[0];
    row.cursor[1] = cursor[1];
    return row;
  }
  // Ties a row to its record and places the rectangle at the same cursor. The hit argument must be
  // the widget's place in the hit list, because hiding and clicks go by that index.
  void widget(editor_panel_row_kind kind, void *record, widget_rect *rect, int32_t hit, float advance = 1.5f) {
    editor_panel_row &row = add(kind, advance);
    row.record = record;
    row.hit = hit;
    *rect = widget_rect_at(cursor, scale, EDITOR_PANEL_WIDTH);
  }
  void button(widget_button *b, int32_t hit, float advance = 1.5f) {
    widget(EDITOR_ROW_BUTTON, b, &b->rect, hit, advance);
  }
  void choice(widget_choice *c, int32_t hit) { widget(EDITOR_ROW_CHOICE, c, &c->rect, hit); }
  void number(widget_number *n, int32_t hit) {
    widget(EDITOR_ROW_NUMBER, n, &n->rect, hit);
    // The bar starts past the split; its columns are what pointer input maps.
    n->bar_x0 = static_cast<int32_t>((cursor[0] + EDITOR_PANEL_WIDTH * 0.5f + widget_border) * scale[0]);
    n->bar_x1 = static_cast<int32_t>((cursor[0] + EDITOR_PANEL_WIDTH) * scale[0]);
  }
  void label(const char *format, ...) __attribute__((format(printf, 2, 3))) {
    editor_panel_row &row = add(EDITOR_ROW_LABEL);
    va_list args;
    va_start(args, format);
    vsnprintf(row.text, sizeof row.text, format, args);
    va_end(args);
  }
};

// Both ends are included, so the widgets hidden together must have consecutive hit constants.
void hide(int32_t first, int32_t last) {
  for (int32_t i = first; i <= last; ++i) widget_hide(const_cast<widget_rect *>(editor_panel.hit_list[i]));
}

editor_profile_point *points_of(const editor_gradient *g) {
  return growable_array_items<editor_profile_point>(&g->points);
}

}  // namespace

// Lays out the whole panel for a window height in pixels: the common rows, then the current tool's
// own, then the pointer position and status. Widgets of the other tools are hidden, or their
// rectangles from an earlier layout would still take hits.
void editor_panel_layout(int32_t height) {
  editor_panel_record &p = editor_panel;
  editor_panel_rows_record &rows = editor_panel_rows;
  rows.count = 0;
  rows.height = height;
  const float unit = static_cast<float>(height) / 64.0f;
  layout_walk walk = {{0.5f, 0.0f}, {unit, -unit}, &rows};
  const int32_t tool = editor_state.current_tool;
  const terrain_state *terrain = editor_state.terrain;
  const float field = terrain ? terrain->field_size : 0.0f;

  // This rectangle spans the full height and 20 units of width, 320 pixels at a height of 1024. It
  // is set directly and gets no row.
  p.dummy.rect.x0 = 0;
  p.dummy.rect.y0 = 0;
  p.dummy.rect.x1 = static_cast<int32_t>(20.0f * static_cast<float>(height) / 64.0f);
  p.dummy.rect.y1 = height;

  for (int32_t t = 0; t < EDITOR_TOOLS; ++t) walk.button(&p.tools[t], t);
  walk.choice(&p.submode, EDITOR_HIT_SUBMODE);
  walk.button(&p.save, EDITOR_HIT_SAVE);
  walk.number(&p.zoom, EDITOR_HIT_ZOOM);
  walk.number(&p.strength, EDITOR_HIT_STRENGTH);
  walk.number(&p.focus, EDITOR_HIT_FOCUS);
  walk.number(&p.radius, EDITOR_HIT_RADIUS);
  // Radius in pixels times ground units per pixel: 64 pixels on a field of 1024 at zoom 1 and
  // height 1024 give 64 * 1024 / (2 * 1024) = 32. A height of 0 counts as 1 to avoid dividing by
  // zero.
  const float radius = static_cast<float>(p.radius.value) * field /
                       (std::exp2(static_cast<float>(p.zoom.value)) * static_cast<float>(height > 0 ? height : 1));
  walk.label("Actual Radius: %.2f (%.2f)", radius, radius * static_cast<float>(p.focus.value));
  walk.label("Actual Strength: %.3f", std::exp2(static_cast<float>(p.strength.value)));

  if (tool == EDITOR_BILLBOARDS) {
    walk.number(&p.billboard_spacing, EDITOR_HIT_BILLBOARD_SPACING);
    walk.number(&p.height, EDITOR_HIT_HEIGHT);
    const track_billboard *b =
        static_cast<const track_billboard *>(growable_array_at(&track.billboards, editor_state.selected_billboard));
    walk.label("%s", b && b->texture_name ? b->texture_name : "[none]");
  } else {
    hide(EDITOR_HIT_BILLBOARD_SPACING, EDITOR_HIT_HEIGHT);
  }
  if (tool == EDITOR_PLACEMENT) {
    walk.button(&p.new_gradient, EDITOR_HIT_NEW_GRADIENT);
    walk.button(&p.copy_gradient, EDITOR_HIT_COPY_GRADIENT);
    if (const editor_gradient *g = editor_gradient_selected())
      walk.label("Length: %.2f", editor_length(g->x1 - g->x0, g->z1 - g->z0));
  } else {
    hide(EDITOR_HIT_NEW_GRADIENT, EDITOR_HIT_COPY_GRADIENT);
  }
  if (tool == EDITOR_GRADIENT_EDIT) {
    walk.choice(&p.segment_type, EDITOR_HIT_SEGMENT_TYPE);
    walk.number(&p.granularity, EDITOR_HIT_GRANULARITY);
    walk.button(&p.set_from_terrain, EDITOR_HIT_SET_FROM_TERRAIN, 3.0f);
    walk.button(&p.flatten, EDITOR_HIT_FLATTEN);
    const editor_gradient *g = editor_gradient_selected();
    const int32_t i = editor_state.selected_point;
    if (g && i >= 0 && i < g->points.count) {
      const uint8_t *kinds = growable_array_items<uint8_t>(&g->kinds);
      // Before a Line the label shows that line's own slope, which editor_gradient_slope gives at
      // the point after it; before a Curve it shows the tangent at the point itself. A point
      // without a kind byte counts as a Line.
      const bool line_follows = i >= g->kinds.count || kinds[i] != EDITOR_SEGMENT_CURVE;
      walk.label("Slope: %.3f", editor_gradient_slope(line_follows ? i + 1 : i));
      walk.label("Height: %.2f", points_of(g)[i].height);
    }
  } else {
    hide(EDITOR_HIT_SEGMENT_TYPE, EDITOR_HIT_FLATTEN);
  }
  if (tool == EDITOR_TIMING_GATE) {
    walk.label("%s", editor_panel_switch_label());
    walk.button(&p.set_switch, EDITOR_HIT_SET_SWITCH);
    walk.button(&p.clear_switch, EDITOR_HIT_CLEAR_SWITCH);
  } else {
    hide(EDITOR_HIT_SET_SWITCH, EDITOR_HIT_CLEAR_SWITCH);
  }
  if (tool == EDITOR_TILEMAP) {
    walk.number(&p.tile, EDITOR_HIT_TILE);
    // The tile preview: 4 x 4 units below the Tile row.
    walk.cursor[0] += 0.5f;
    // The cursor drops before the row is added, so the row itself advances by 0. The sideways
    // shift is undone afterwards for the rows that follow.
    walk.cursor[1] -= 4.5f;
    editor_panel_row &preview = walk.add(EDITOR_ROW_TILE_PREVIEW, 0.0f);
    // In this row hit carries the tile number, not a widget index. Clamping as a float first keeps
    // the conversion defined, and NaN becomes 0.
    preview.hit = editor_clamp(static_cast<int32_t>(editor_clamp(std::trunc(static_cast<float>(p.tile.value)), 0.0f,
                                                                 255.0f)),
                               0, 255);
    walk.cursor[0] -= 0.5f;
  } else {
    hide(EDITOR_HIT_TILE, EDITOR_HIT_TILE);
  }
  if (tool == EDITOR_DECALS) {
    walk.number(&p.decal_spacing, EDITOR_HIT_DECAL_SPACING);
    walk.choice(&p.orientation, EDITOR_HIT_ORIENTATION);
    walk.choice(&p.hide_different, EDITOR_HIT_HIDE_DIFFERENT);
    walk.choice(&p.level, EDITOR_HIT_LEVEL);
  } else {
    hide(EDITOR_HIT_DECAL_SPACING, EDITOR_HIT_LEVEL);
  }
  int32_t width_pixels, height_pixels;
  editor_view_size(&width_pixels, &height_pixels);
  float cx = 0, cz = 0;
  editor_screen_to_world(widget_pointer.x, widget_pointer.y, &cx, &cz);
  const float cy = terrain && terrain->heights ? terrain_height_at(terrain, cx, cz) : 0.0f;
  walk.label("%.2f %.2f %.2f", cx, cy, cz);
  // Passed as an argument, not as the format, since the text can hold a percent sign, as it does
  // after that key is pressed.
  walk.label("%s", editor_state.status_text ? editor_state.status_text : "");
}

// --- Actions -------------------------------------------------------------------

const char *editor_panel_switch_label() {
  // An entry of the gate sequence names a gate either plainly or with TRACK_UNTIMED_GATE added.
  // Counting both forms over the first and normal laps tells whether the selected gate is a switch
  // point in all its entries, in none or in some. With no selected gate or no sequence both counts
  // stay 0.
  const int32_t gate = editor_state.selected_gate;
  const int32_t entries = track.gate_sequence ? track.first_lap_count + track.normal_lap_count : 0;
  int32_t plain = 0, passed = 0;
  for (int32_t i = 0; gate >= 0 && i < entries; ++i) {
    plain += track.gate_sequence[i] == gate;
    passed += track.gate_sequence[i] == gate + TRACK_UNTIMED_GATE;
  }
  if (plain && passed) return "Switch Point: Mixed";
  if (passed) return "Switch Point: No";
  if (plain) return "Switch Point: Yes";
  return "Gate not referenced";
}

// Replaces one form of the gate by the other in both laps, so repeated visits change together and
// entries of other gates stay as they are.
static void retarget_gate_entries(int32_t from, int32_t to) {
  if (editor_state.selected_gate < 0 || !track.gate_sequence) return;
  const int32_t entries = track.first_lap_count + track.normal_lap_count;
  for (int32_t i = 0; i < entries; ++i)
    if (track.gate_sequence[i] == from) track.gate_sequence[i] = to;
}

void editor_panel_copy_gradient() {
  const editor_gradient *selected = editor_gradient_selected();
  if (!selected) return;
  // A shallow copy: its lists share storage with the stored gradient, so it is only read. It also
  // keeps the ends at hand, as the selected pointer may dangle once a gradient is added.
  const editor_gradient source = *selected;
  // The copy's lists are its own; the source's storage may move when the
  // gradient list grows, so its points are copied out first.
  const int32_t n = source.points.count;
  editor_profile_point *points = new editor_profile_point[n > 0 ? n : 1];
  uint8_t *kinds = new uint8_t[n > 0 ? n : 1];
  for (int32_t i = 0; i < n; ++i) {
    points[i] = points_of(&source)[i];
    kinds[i] = i < source.kinds.count ? growable_array_items<uint8_t>(&source.kinds)[i] : 0;
  }
  editor_new_gradient();
  editor_gradient *copy = editor_gradient_selected();
  if (copy) {
    // The copy is moved 10 units sideways: for a direction (30, 40) of length 50 the offset is (8,
    // -6), at right angles to it.
    const float dx = source.x1 - source.x0, dz = source.z1 - source.z0;
    const float length = editor_length(dx, dz);
    // Coinciding ends have no side to move to: the copy lies on the source.
    const float ox = length > 0 ? 10 * dz / length : 0, oz = length > 0 ? -10 * dx / length : 0;
    copy->x0 = source.x0 + ox;
    copy->z0 = source.z0 + oz;
    copy->x1 = source.x1 + ox;
    copy->z1 = source.z1 + oz;
    editor_gradient_clear(copy);
    for (int32_t i = 0; i < n; ++i) editor_gradient_append(copy, points[i].distance, points[i].height, kinds[i]);
  }
  delete[] points;
  delete[] kinds;
}

// Replaces the profile by terrain heights sampled along the gradient, then thins it in two passes.
// The old profile is cleared only after the checks, so a call that cannot sample leaves it as it
// was.
void editor_panel_set_from_terrain() {
  editor_gradient *g = editor_gradient_selected();
  const terrain_state *terrain = editor_state.terrain;
  if (!g || !terrain || !(terrain->cell_spacing > 0)) return;
  const float ex = g->x1 - g->x0, ez = g->z1 - g->z0;
  const float length = editor_length(ex, ez);
  if (!std::isfinite(length)) return;
  const int32_t level = terrain->grid_exponent;
  // One sample per cell, but never more than four per grid point along a
  // side, however far the ends were dragged.
  float step = terrain->cell_spacing;
  const float most = 4.0f * static_cast<float>(terrain->grid_size);
  // On a grid of 257 the limit is 1028 steps; a length of 4112 at spacing 1 exceeds it and takes
  // steps of 4.
  if (length / step > most) step = length / most;
  editor_gradient_clear(g);
  // Multiplying m each time avoids adding up rounding errors. The bound is strict because the far
  // end is appended separately, at its exact distance.
  for (int32_t m = 0; static_cast<float>(m) * step < length; ++m) {
    const float d = static_cast<float>(m) * step;
    editor_gradient_append(g, d,
                           editor_world_height_at_level(terrain, level, g->x0 + ex * d / length,
                                                        g->z0 + ez * d / length),
                           EDITOR_SEGMENT_CURVE);
  }
  // Coinciding ends skip the loop; this point and the next then make a profile of two points at
  // distance 0.
  if (g->points.count == 0)
    editor_gradient_append(g, 0, editor_world_height_at_level(terrain, level, g->x0, g->z0), EDITOR_SEGMENT_CURVE);
  editor_gradient_append(g, length, editor_world_height_at_level(terrain, level, g->x1, g->z1), EDITOR_SEGMENT_CURVE);

  auto remove = [g](int32_t i) {
    editor_profile_point *p = points_of(g);
    uint8_t *k = growable_array_items<uint8_t>(&g->kinds);
    memmove(p + i, p + i + 1, (g->points.count - i - 1) * sizeof *p);
    memmove(k + i, k + i + 1, (g->kinds.count - i - 1) * sizeof *k);
    --g->points.count;
    --g->kinds.count;
  };
  // How far point i lies in height from the straight line between its neighbours: for (0, 0), (5,
  // 3) and (10, 4) the line passes 2 in the middle, so the result is 1. The point needs a
  // neighbour on each side.
  auto off_line = [g](int32_t i) {
    const editor_profile_point *p = points_of(g);
    const float run = p[i + 1].distance - p[i - 1].distance;
    const float v = run != 0 ? p[i - 1].height + (p[i].distance - p[i - 1].distance) *
                                                     (p[i + 1].height - p[i - 1].height) / run
                             : p[i - 1].height;
    return std::fabs(p[i].height - v);
  };
  // The first pass drops points that lie almost exactly on a straight line and makes the joined
  // segment a Line. Going backwards keeps the lower indices, still to be visited, valid after a
  // removal.
  for (int32_t i = g->points.count - 2; i >= 1; --i)
    if (off_line(i) < 1.0f / 1024) {
      remove(i);
      growable_array_items<uint8_t>(&g->kinds)[i - 1] = EDITOR_SEGMENT_LINE;
    }
  // The second pass allows a wider error of 1/16 but only between two Curves, so the ends of the
  // Lines found before stay put.
  for (int32_t i = g->points.count - 2; i >= 1; --i) {
    const uint8_t *k = growable_array_items<uint8_t>(&g->kinds);
    if (k[i - 1] == EDITOR_SEGMENT_CURVE && k[i] == EDITOR_SEGMENT_CURVE && off_line(i) < 0.0625f) remove(i);
  }
  editor_state.selected_point = -1;
}

void editor_panel_click(uint32_t code) {
  editor_panel_record &p = editor_panel;
  editor_state_record &e = editor_state;
  const int32_t hit = e.hovered_widget;
  if (hit >= 0 && hit < EDITOR_TOOLS) {
    if (!widget_button_pressed(&p.tools[hit], code)) return;
    if (hit != e.current_tool) {
      e.status_text = "OK";
      // A change of tool takes a snapshot first when changes are pending; a click on the current
      // tool skips this.
      if (e.dirty) editor_snapshot();
    }
    e.current_tool = hit;
    return;
  }
  switch (hit) {
    case EDITOR_HIT_SUBMODE: widget_choice_key(&p.submode, code); break;
    case EDITOR_HIT_SAVE:
      if (widget_button_pressed(&p.save, code)) editor_save_track();
      break;
    case EDITOR_HIT_ZOOM: widget_slider_key(&p.zoom, code); break;
    case EDITOR_HIT_STRENGTH: widget_slider_key(&p.strength, code); break;
    case EDITOR_HIT_FOCUS: widget_slider_key(&p.focus, code); break;
    case EDITOR_HIT_RADIUS: widget_slider_key(&p.radius, code); break;
    case EDITOR_HIT_BILLBOARD_SPACING: widget_slider_key(&p.billboard_spacing, code); break;
    case EDITOR_HIT_HEIGHT: {
      widget_slider_key(&p.height, code);
      track_billboard *b = static_cast<track_billboard *>(growable_array_at(&track.billboards, e.selected_billboard));
      if (b) {
        b->height_offset = static_cast<float>(p.height.value);
        // The billboard stands at the ground height plus its offset: ground 12 and Height 2.5 give
        // y = 14.5.
        b->y = (e.terrain && e.terrain->heights ? terrain_height_at(e.terrain, b->x, b->z) : 0.0f) + b->height_offset;
      }
      break;
    }
    case EDITOR_HIT_NEW_GRADIENT:
      if (widget_button_pressed(&p.new_gradient, code)) editor_new_gradient();
      break;
    case EDITOR_HIT_COPY_GRADIENT:
      if (!widget_button_pressed(&p.copy_gradient, code)) break;
      if (!editor_gradient_selected())
        e.status_text = "No gradient selected";
      else
        editor_panel_copy_gradient();
      break;
    case EDITOR_HIT_SEGMENT_TYPE: {
      widget_choice_key(&p.segment_type, code);
      editor_gradient *g = editor_gradient_selected();
      // Sets the segment that starts at the selected point; without a valid selection only the
      // panel's choice changes.
      if (g && e.selected_point >= 0 && e.selected_point < g->kinds.count)
        growable_array_items<uint8_t>(&g->kinds)[e.selected_point] = static_cast<uint8_t>(p.segment_type.current);
      break;
    }
    case EDITOR_HIT_GRANULARITY: widget_slider_key(&p.granularity, code); break;
    case EDITOR_HIT_SET_FROM_TERRAIN:
      if (widget_button_pressed(&p.set_from_terrain, code)) editor_panel_set_from_terrain();
      break;
    case EDITOR_HIT_FLATTEN:
      if (widget_button_pressed(&p.flatten, code)) editor_gradient_flatten();
      break;
    case EDITOR_HIT_SET_SWITCH:
      // Turns the untimed entries of this gate into plain ones, so the label reads Yes if the gate
      // is referenced; the clear button does the reverse.
      if (widget_button_pressed(&p.set_switch, code))
        retarget_gate_entries(e.selected_gate + TRACK_UNTIMED_GATE, e.selected_gate);
      break;
    case EDITOR_HIT_CLEAR_SWITCH:
      if (widget_button_pressed(&p.clear_switch, code))
        retarget_gate_entries(e.selected_gate, e.selected_gate + TRACK_UNTIMED_GATE);
      break;
    case EDITOR_HIT_TILE: widget_slider_key(&p.tile, code); break;
    case EDITOR_HIT_DECAL_SPACING: widget_slider_key(&p.decal_spacing, code); break;
    case EDITOR_HIT_ORIENTATION: widget_choice_key(&p.orientation, code); break;
    case EDITOR_HIT_HIDE_DIFFERENT: widget_choice_key(&p.hide_different, code); break;
    case EDITOR_HIT_LEVEL: widget_choice_key(&p.level, code); break;
    default: break;
  }
}
