// The track editor: it works on the loaded track in place, from the track
// load that opens it to the unload that closes it. One state record holds
// the tools' state, the gradients and the undo ring of terrain snapshots;
// the tool panel's widget records hold the settings the tools read.
#pragma once
#include <cstdint>

#include "app/widget.h"
#include "core/growable_array.h"

struct terrain_state;
struct velk_window;

enum {
  EDITOR_UNDO_ENTRIES = 8,
  EDITOR_STATUS_CHARS = 20,
  EDITOR_PANEL_WIDGETS = 38,
  EDITOR_PANEL_CAPTURE = 0x10000,  // drag capture of a press over panel widget (hit + this)
  EDITOR_EDINFO_LINE = 1000,
};

enum editor_tool {
  EDITOR_RAISE,
  EDITOR_LOWER,
  EDITOR_SMOOTH,
  EDITOR_SMUDGE,
  EDITOR_SNAP,
  EDITOR_LINEAR_PAINT,
  EDITOR_LINEAR_ADD,
  EDITOR_RADIAL_PAINT,
  EDITOR_RADIAL_ADD,
  EDITOR_PLACEMENT,
  EDITOR_GRADIENT_EDIT,
  EDITOR_TIMING_GATE,
  EDITOR_BILLBOARDS,
  EDITOR_STATUES,
  EDITOR_TILEMAP,
  EDITOR_DECALS,
  EDITOR_TOOLS
};

// Panel hit indexes past the tool buttons (which are 0..15, the tool numbers).
enum editor_hit {
  EDITOR_HIT_SUBMODE = 16,
  EDITOR_HIT_SAVE,
  EDITOR_HIT_ZOOM,
  EDITOR_HIT_STRENGTH,
  EDITOR_HIT_FOCUS,
  EDITOR_HIT_RADIUS,
  EDITOR_HIT_BILLBOARD_SPACING,
  EDITOR_HIT_HEIGHT,
  EDITOR_HIT_NEW_GRADIENT,
  EDITOR_HIT_COPY_GRADIENT,
  EDITOR_HIT_SEGMENT_TYPE,
  EDITOR_HIT_GRANULARITY,
  EDITOR_HIT_SET_FROM_TERRAIN,
  EDITOR_HIT_FLATTEN,
  EDITOR_HIT_SET_SWITCH,
  EDITOR_HIT_CLEAR_SWITCH,
  EDITOR_HIT_TILE,
  EDITOR_HIT_DECAL_SPACING,
  EDITOR_HIT_ORIENTATION,
  EDITOR_HIT_HIDE_DIFFERENT,
  EDITOR_HIT_LEVEL,
  EDITOR_HIT_DUMMY,
};

enum { EDITOR_SUBMODE_ASSIGN, EDITOR_SUBMODE_RAISE_ONLY, EDITOR_SUBMODE_LOWER_ONLY };
enum { EDITOR_SEGMENT_LINE = 0, EDITOR_SEGMENT_CURVE = 1 };

struct editor_profile_point {
  float distance, height;
};

struct editor_gradient {
  float x0, z0;  // first end: where distance 0 lies
  float x1, z1;  // second end: the direction
  growable_array points;  // editor_profile_point, by increasing distance
  growable_array kinds;   // uint8_t, one per point: the segment starting there
};

struct editor_undo_ring {
  uint8_t *shading;      // S x S x 3
  uint8_t *pixel_light;  // S x S x 3, null when the terrain has none
  float *heights;        // S x S
};

// Key codes the editor compares with (the main loop's fixed menu keys).
struct editor_key_codes {
  uint32_t left, right, up, down, cursor_left, cursor_right;
};

struct editor_state_record {
  int32_t hovered_widget;
  char status_buffer[EDITOR_STATUS_CHARS];
  int32_t last_pointer[2];
  velk_window *window;
  terrain_state *terrain;
  float *reference_heights;
  int32_t dirty;
  float view_centre[2];
  int32_t drag_capture;
  int32_t right_drag;
  int32_t update_counter;
  float pan_pointer[2];
  float locked_point[2];
  int32_t current_tool;
  int32_t selected_gate;
  int32_t drag_mode;
  float smudge_anchor[2];
  growable_array gradients;  // editor_gradient
  int32_t selected_point;
  int32_t selected_gradient;
  int32_t selected_billboard;
  int32_t last_placed_billboard;
  int32_t selected_statue;
  int32_t selected_decal;
  growable_array decal_selection;  // int32_t
  editor_undo_ring undo_ring[EDITOR_UNDO_ENTRIES];
  int32_t ring_write_index;
  int32_t undo_levels;
  const char *status_text;
  int32_t open;  // 1 between editor_open and editor_close
  editor_key_codes keys;
  // The window's pointer position axes ("cursor-x", "cursor-y"), open while
  // the editor is open on a window; null headless.
  void *pointer_axes[2];
};
extern editor_state_record editor_state;

// The tool panel's widget records: the editor's settings, kept for the
// whole run (not reset by editor_open).
struct editor_panel_record {
  widget_button tools[EDITOR_TOOLS];
  widget_choice submode;
  widget_button save;
  widget_number zoom, strength, focus, radius;
  widget_number billboard_spacing, height;
  widget_button new_gradient, copy_gradient;
  widget_choice segment_type;
  widget_number granularity;
  widget_button set_from_terrain, flatten;
  widget_button set_switch, clear_switch;
  widget_number tile;
  widget_number decal_spacing;
  widget_choice orientation, hide_different, level;
  widget_button dummy;
  // The 38 hit rectangles in hit order, then null.
  const widget_rect *hit_list[EDITOR_PANEL_WIDGETS + 1];
};
extern editor_panel_record editor_panel;

// --- State, undo ring (editor_state.cpp) -----------------------------------
// Everything back to program start: no track open, the panel's defaults.
void editor_reset();
void editor_open(velk_window *window, terrain_state *terrain);
void editor_close();
// Records the terrain into the undo ring when it changed since the last one;
// the status text becomes "OK" either way.
void editor_snapshot();
// Backspace: back to the previous snapshot, or "No more undo levels!".
void editor_undo();
// Bytes the undo ring and reference heights take for a grid of S x S points.
int64_t editor_state_undo_bytes(int32_t grid_size, int pixel_light);
void editor_state_set_status(const char *text);

// --- The "edinfo" file (editor_edinfo.cpp) ---------------------------------
// Reads "@" + track folder + "/edinfo" into the gradient list (none when it
// cannot be opened). Lines with values that are not finite, ends outside the
// field or distances that do not increase are skipped with a warning.
void editor_edinfo_read();
// Parses one line of the file.
void editor_edinfo_line(const char *line);
// Writes the gradient list through "edinfo.new" and a rename; 1 when written.
int editor_save_edinfo();

// --- Saving the track (editor_save.cpp) ------------------------------------
// Writes billboards, timing gates, terrain, statues and edinfo, each through
// a temporary name; status "Saved!" only when every one was written, else
// "Save failed!". 1 when all were written.
int editor_save_track();

// --- Gradients (editor_gradient.cpp) ---------------------------------------
editor_gradient *editor_gradient_selected();
float editor_gradient_profile_height(float distance);
float editor_gradient_slope(int32_t i);
float editor_gradient_hermite(int32_t i, float t);
float editor_linear_gradient_height(float x, float z);
float editor_radial_gradient_height(float x, float z);
void editor_new_gradient();
void editor_gradient_flatten();
void editor_gradient_pick(float wx, float wz);
void editor_gradient_point_pick(float wx, float wz);
// Gradient Placement press and drag, Gradient Edit drag at world point W.
void editor_gradient_placement_press(float wx, float wz);
void editor_gradient_placement_drag(float wx, float wz);
void editor_gradient_edit_drag(float wx, float wz);
// 1 when the gradient has at most two points, all at height exactly 0.
int editor_gradient_untouched(const editor_gradient *g);
// Appends a point and its kind (both or neither).
int editor_gradient_append(editor_gradient *g, float distance, float height, uint8_t kind);
void editor_gradient_clear(editor_gradient *g);

// --- Reference-height sampling (editor_level.cpp) --------------------------
float editor_grid_height_at_level(const terrain_state *terrain, int32_t level, int32_t i, int32_t j);
float editor_world_height_at_level(const terrain_state *terrain, int32_t level, float x, float z);

// --- Height brushes (editor_brush.cpp) -------------------------------------
// One application of the current brush tool (0-3, 5-8) at world point W.
void editor_brush_apply(float wx, float wz);
// One Snap application at world point W.
void editor_brush_snap(float wx, float wz);

// --- Input (editor_input.cpp) ----------------------------------------------
int editor_key(uint32_t code, int32_t pressed);
void editor_tool_update();

// --- View mapping (editor_view.cpp) ----------------------------------------
// The window size the editor maps with (the drawable size, else 640 x 480).
void editor_view_size(int32_t *width, int32_t *height);
// World point under window pixel (px, py) for a window of width x height.
void editor_view_screen_to_world(int32_t width, int32_t height, int32_t px, int32_t py, float *x, float *z);
void editor_screen_to_world(int32_t px, int32_t py, float *x, float *z);
// World units per window pixel: F / (2^Zoom H).
float editor_view_pixel_size();
// The overlay unit m = max(1, 0.01 F / 2^Zoom).
float editor_view_overlay_unit();

// --- The editor's frame (editor_draw.cpp) ---------------------------------
// Draws the view (terrain, statues), the current tool's overlays and the
// panel (view mode 2, after the frame's projection set-up). Writes the
// terrain's viewer fields; its min_texture_level only for the terrain's draw.
void editor_draw();
// Every statue with a model as a black wireframe of its first mesh.
void editor_draw_statues();

// --- Tool panel (editor_panel.cpp) -----------------------------------------
// The widgets' defaults and the hit list.
void editor_panel_reset();
// Lays the panel out for a window height as the drawing does: every shown
// widget's hit rectangle and bar columns, hidden ones hidden.
void editor_panel_layout(int32_t height);
void editor_panel_click(uint32_t code);
void editor_panel_copy_gradient();
void editor_panel_set_from_terrain();
// The "Switch Point: ..." label of the selected gate.
const char *editor_panel_switch_label();
