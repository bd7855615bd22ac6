// The editor's input: every event of a step goes to editor_key while the
// editor view is up, and editor_tool_update runs once per step after them.
// Presses over the panel go to the panel; over the map to the current tool;
// typed characters run the key commands; the right button pans.
#include <cctype>
#include <cmath>
#include <cstdio>

#include "editor/editor.h"
#include "editor/editor_pov.h"
#include "platform/velk_input.h"
#include "editor/editor_math.h"
#include "editor/editor_tools.h"
#include "world/terrain.h"

namespace {

// Routes each event by where the pointer is and what the left button holds. editor_key refreshes
// the pointer and the widget under it, then tries the mouse buttons, the panel, the view keys, the
// general characters and the current tool's own keys, in that order. A left press records its
// owner in drag_capture, 1 for the map or a widget index plus EDITOR_PANEL_CAPTURE, and
// editor_tool_update carries that drag on at each step until the release sets it to 0.
bool locked_point_tool(int32_t tool) {
  return (tool >= EDITOR_RAISE && tool <= EDITOR_SMUDGE) || (tool >= EDITOR_LINEAR_PAINT && tool <= EDITOR_GRADIENT_EDIT) ||
         tool == EDITOR_TILEMAP;
}

void pointer_world(float *x, float *z) { editor_screen_to_world(widget_pointer.x, widget_pointer.y, x, z); }

void track_pointer() {
  editor_state_record &e = editor_state;
  // The pointer as the window reports it (headless, tests set it).
  if (e.pointer_axes[0] && e.pointer_axes[1]) {
    widget_pointer.x = velk_axis_read(static_cast<velk_axis *>(e.pointer_axes[0]));
    widget_pointer.y = velk_axis_read(static_cast<velk_axis *>(e.pointer_axes[1]));
  }
  // The panel is hit-tested again only when the pointer has moved; otherwise hovered_widget keeps
  // its value.
  if (widget_pointer.x == e.last_pointer[0] && widget_pointer.y == e.last_pointer[1]) return;
  e.last_pointer[0] = widget_pointer.x;
  e.last_pointer[1] = widget_pointer.y;
  e.hovered_widget = widget_hit_index(editor_panel.hit_list);
}

void choose_tool(int32_t tool) {
  if (tool != editor_state.current_tool) editor_snapshot();
  editor_state.current_tool = tool;
}

void press_over_map() {
  editor_state_record &e = editor_state;
  float wx, wz;
  pointer_world(&wx, &wz);
  switch (e.current_tool) {
    case EDITOR_RAISE:
    case EDITOR_LOWER:
    case EDITOR_SMOOTH:
    case EDITOR_SNAP: editor_snapshot(); break;
    case EDITOR_SMUDGE:
      e.smudge_anchor[0] = wx;
      e.smudge_anchor[1] = wz;
      editor_snapshot();
      break;
    case EDITOR_PLACEMENT: editor_gradient_placement_press(wx, wz); break;
    case EDITOR_GRADIENT_EDIT: editor_gradient_point_pick(wx, wz); break;
    case EDITOR_TIMING_GATE: editor_tool_gate_press(wx, wz); break;
    case EDITOR_BILLBOARDS: editor_tool_billboard_press(wx, wz); break;
    case EDITOR_STATUES: editor_statue_click(); break;
    case EDITOR_DECALS: editor_decal_click(); break;
    default: break;
  }
}

void release_over_map() {
  editor_state_record &e = editor_state;
  const int32_t tool = e.current_tool;
  if (locked_point_tool(tool)) e.locked_point[0] = e.locked_point[1] = -1;
  if (tool >= EDITOR_RAISE && tool <= EDITOR_SNAP) editor_snapshot();
  // Dragging an end left the flat profile at its old length, so it is laid out again: ends now 80
  // apart give points at 0 and 80.
  if (tool == EDITOR_PLACEMENT && e.drag_mode != 0) {
    const editor_gradient *g = editor_gradient_selected();
    if (g && editor_gradient_untouched(g)) editor_gradient_flatten();
  }
}

void set_pressed_status(uint32_t code) {
  char *buffer = editor_state.status_buffer;
  // The ctype calls need a value that fits an unsigned char; editor_key comes here only with codes
  // below 256.
  const int c = static_cast<int>(code);
  if (isalnum(c) || ispunct(c) || isblank(c))
    snprintf(buffer, EDITOR_STATUS_CHARS, "Pressed 0x%02x ('%c')", c, c);
  else
    snprintf(buffer, EDITOR_STATUS_CHARS, "Pressed 0x%02x", c);
  editor_state.status_text = buffer;
}

// The typed-character commands; 1 when the character is one.
int character_command(uint32_t code) {
  editor_state_record &e = editor_state;
  editor_panel_record &p = editor_panel;
  switch (code) {
    case '=':
      // Held to the panel's own range: past it the view's scale overflows
      // and the brush shrinks below a grid cell.
      p.zoom.value = std::fmin(p.zoom.value + 0.5, p.zoom.max);
      return 1;
    case '-': p.zoom.value = std::fmax(p.zoom.value - 0.5, p.zoom.min); return 1;
    case ']': p.strength.value = std::fmin(p.strength.value + p.strength.step, p.strength.max); return 1;
    case '[': p.strength.value = std::fmax(p.strength.value - p.strength.step, p.strength.min); return 1;
    // The key counts as a command under the other tools too, where it does nothing.
    case 'i':
      if (e.current_tool == EDITOR_STATUES) editor_statue_interpolate();
      return 1;
    case 'l':
      if (!locked_point_tool(e.current_tool)) return 1;
      // The key toggles: a stored point is reset to -1, and with none stored the pointer's
      // position is taken.
      if (e.locked_point[0] >= 0)
        e.locked_point[0] = e.locked_point[1] = -1;
      else
        pointer_world(&e.locked_point[0], &e.locked_point[1]);
      return 1;
    case 's': editor_save_track(); return 1;
    case 'p': pov_export(); return 1;
    case 'u': editor_snapshot(); return 1;
    // 8 is the backspace character.
    case 8: editor_undo(); return 1;
    case 'f': editor_gradient_flatten(); return 1;
    default: break;
  }
  static const int32_t digit_tools[9] = {EDITOR_SMOOTH,       EDITOR_SNAP,      EDITOR_LINEAR_PAINT,
                                         EDITOR_LINEAR_ADD,   EDITOR_RADIAL_PAINT, EDITOR_RADIAL_ADD,
                                         EDITOR_PLACEMENT,    EDITOR_GRADIENT_EDIT, EDITOR_TIMING_GATE};
  // A digit is its place in the table: '3' gives index 2, EDITOR_LINEAR_PAINT.
  if (code >= '1' && code <= '9') {
    choose_tool(digit_tools[code - '1']);
    return 1;
  }
  return 0;
}

// The current tool's own typed keys; 1 when the key is one of them.
int tool_key(uint32_t code) {
  const int32_t tool = editor_state.current_tool;
  const bool erase = code == 127 || code == 'x';
  if (tool == EDITOR_BILLBOARDS && erase) {
    float wx, wz;
    pointer_world(&wx, &wz);
    editor_tool_billboard_delete(wx, wz);
    return 1;
  }
  if (tool == EDITOR_STATUES && (erase || code == 'd')) {
    if (erase)
      editor_statue_delete();
    else
      editor_statue_copy();
    return 1;
  }
  if (tool != EDITOR_DECALS) return 0;
  // Radius is in pixels, so the view's pixel size turns it into a ground distance for the keys
  // that work on an area.
  const float brush = static_cast<float>(editor_panel.radius.value) * editor_view_pixel_size();
  switch (code) {
    case 127:
    case 'x': editor_decal_delete(0); return 1;
    case 'X': editor_decal_delete(brush); return 1;
    case 'd': editor_decal_stamp(1); return 1;
    case 'm': editor_decal_multi_select(1, 0); return 1;
    case 'M': editor_decal_multi_select(0, brush); return 1;
    // The two factors are reciprocal, so one press of each returns to the same size up to
    // rounding.
    case '{': editor_decal_scale(15.0f / 16.0f); return 1;
    case '}': editor_decal_scale(16.0f / 15.0f); return 1;
    default: return 0;
  }
}

}  // namespace

int editor_key(uint32_t code, int32_t pressed) {
  editor_state_record &e = editor_state;
  if (!e.open) return 0;
  // Tab is left to the caller.
  if (code == 9) return 0;
  const bool typed = pressed && code < 256;
  if (typed) set_pressed_status(code);
  // Must come before the routing below, which depends on hovered_widget.
  track_pointer();
  if (code == e.keys.cursor_left) {
    if (pressed) {
      // Starting from 0 makes a brush act on the first step of the press, as 0 % 32 is 0.
      e.update_counter = 0;
      if (e.hovered_widget >= 0) {
        e.drag_capture = e.hovered_widget + EDITOR_PANEL_CAPTURE;
        editor_panel_click(code);
        return 0;
      }
      e.drag_capture = 1;
      press_over_map();
      return 1;
    }
    // Only a press that began on the map ends a stroke there; after a panel press the release just
    // drops the capture.
    if (e.drag_capture == 1) release_over_map();
    e.drag_capture = 0;
    return 1;
  }
  if (code == e.keys.cursor_right) {
    e.right_drag = pressed ? 1 : 0;
    if (pressed) {
      // Panning is measured from here, so the press itself does not shift the view.
      e.pan_pointer[0] = static_cast<float>(widget_pointer.x);
      e.pan_pointer[1] = static_cast<float>(widget_pointer.y);
    }
    return 1;
  }
  // With a widget under the pointer nothing below runs, so the view keys and typed commands work
  // only while the pointer is off the panel's widgets.
  if (e.hovered_widget >= 0) {
    if (pressed) editor_panel_click(code);
    return 1;
  }
  if (pressed && (code == e.keys.left || code == e.keys.right || code == e.keys.up || code == e.keys.down)) {
    // A quarter of the field's extent at this zoom: a field of 1024 at zoom 1 gives 1024 / 2 / 4 =
    // 128.
    const float q = e.terrain ? e.terrain->field_size / std::exp2(static_cast<float>(editor_panel.zoom.value)) / 4 : 0;
    if (code == e.keys.left) e.view_centre[0] -= q;
    if (code == e.keys.right) e.view_centre[0] += q;
    if (code == e.keys.up) e.view_centre[1] -= q;
    if (code == e.keys.down) e.view_centre[1] += q;
    return 1;
  }
  if (typed && character_command(code)) return 1;
  if (typed && tool_key(code)) return 1;
  return 0;
}

void editor_tool_update() {
  editor_state_record &e = editor_state;
  if (!e.open) return;
  track_pointer();
  if (e.right_drag) {
    const float k = editor_view_pixel_size();
    // The centre moves opposite to the pointer. The stored pointer is then renewed, so each step
    // adds only its own movement.
    e.view_centre[0] += (e.pan_pointer[0] - static_cast<float>(widget_pointer.x)) * k;
    e.view_centre[1] += (e.pan_pointer[1] - static_cast<float>(widget_pointer.y)) * k;
    e.pan_pointer[0] = static_cast<float>(widget_pointer.x);
    e.pan_pointer[1] = static_cast<float>(widget_pointer.y);
  }
  if (e.drag_capture == 0) return;
  if (e.drag_capture & EDITOR_PANEL_CAPTURE) {
    // A widget drag pauses while the pointer is off the widget it began on and resumes when it
    // returns.
    if (e.hovered_widget == e.drag_capture - EDITOR_PANEL_CAPTURE) editor_panel_click(WIDGET_DRAG_CODE);
    return;
  }
  float wx, wz;
  pointer_world(&wx, &wz);
  const int32_t tool = e.current_tool;
  // The ranges rest on the order of the tool constants; EDITOR_SNAP lies outside both and has its
  // own branch.
  if ((tool >= EDITOR_RAISE && tool <= EDITOR_SMUDGE) || (tool >= EDITOR_LINEAR_PAINT && tool <= EDITOR_RADIAL_ADD)) {
    // Acts on steps 0, 32, 64 and so on of the press, since the counter is tested before it grows.
    if (e.update_counter++ % 32 == 0) editor_brush_apply(wx, wz);
  } else if (tool == EDITOR_SNAP) {
    if (e.update_counter++ % 16 == 0) editor_brush_snap(wx, wz);
  } else if (tool == EDITOR_PLACEMENT) {
    editor_gradient_placement_drag(wx, wz);
  } else if (tool == EDITOR_GRADIENT_EDIT) {
    editor_gradient_edit_drag(wx, wz);
  } else if (tool == EDITOR_TIMING_GATE) {
    editor_tool_gate_drag(wx, wz);
  } else if (tool == EDITOR_BILLBOARDS) {
    editor_tool_billboard_drag(wx, wz);
  } else if (tool == EDITOR_STATUES) {
    editor_tool_statue_drag(wx, wz);
  } else if (tool == EDITOR_TILEMAP) {
    editor_tile_update(wx, wz);
  } else if (tool == EDITOR_DECALS) {
    editor_decal_drag(wx, wz);
  }
}
