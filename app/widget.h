// The widget kit: records that describe one widget each and hold the
// settings' values, the 4:3 menu layout with hit rectangles in window
// pixels, and the input operations that apply one key or pointer event to
// one widget. Layout, rectangles and input are plain arithmetic; drawing
// goes through the renderer's overlay calls.
#pragma once
#include <cstdint>

enum { WIDGET_DRAG_CODE = 16 };
extern const float widget_border;        // 0.125 units
extern const float widget_button_width;  // 15 units

// Hit rectangle in window pixels (rows grow downwards); all -1 when hidden.
struct widget_rect {
  int32_t x0, y0, x1, y1;
};

struct widget_button {
  const char *label;
  widget_rect rect;
};

struct widget_choice {
  const char *label;
  const char *const *options;
  int32_t count;
  int32_t current;
  widget_rect rect;
};

struct widget_number {
  const char *label;
  double value, step, min, max;
  widget_rect rect;
  int32_t bar_x0, bar_x1;
};

struct widget_text {
  const char *label;
  int32_t max_length;  // the buffer holds max_length + 1 bytes
  char *buffer;
  int32_t cursor;
  int32_t insert;
  widget_rect rect;
};

// The key codes the kit compares against (filled from the menu keys).
struct widget_key_codes {
  uint32_t enter, keypad_enter, left, right, select;
};
extern widget_key_codes widget_keys;
// The pointer position in window pixels.
struct widget_point {
  int32_t x, y;
};
extern widget_point widget_pointer;

// The menu layout of a window: what the projection push does and what it
// returns, from the view's half-extents at distance 1 (hw, hh), the window
// size in pixels and the units requested, with the origin at (x, y).
struct widget_layout {
  float translate[3];  // the area's top-left corner
  float scale;         // model-view units per menu unit
  float cursor[2];     // layout cursor, units from the window's top-left
  float pixels[2];     // pixels per unit (sx, sy = -sx)
};
widget_layout widget_menu_layout(float hw, float hh, float width, float height, float units, float x, float y);
// The hit rectangle of a widget w units wide drawn at the cursor.
widget_rect widget_rect_at(const float cursor[2], const float scale[2], float w);

void widget_hide(widget_rect *rect);
int widget_under_cursor(const widget_rect *rect);
// Index of the first rectangle of a null-terminated list that has the
// pointer strictly inside, or -1.
int widget_hit_index(const widget_rect *const *list);

int widget_button_pressed(const widget_button *button, uint32_t key);
void widget_choice_key(widget_choice *choice, uint32_t key);
void widget_slider_key(widget_number *number, uint32_t key);
void widget_text_key(widget_text *text, uint32_t key);

// Stores v clamped to [min, max] in single precision; 0 (and no change)
// when v is not finite.
int widget_number_clamp(widget_number *number, double v);
int widget_choice_set(widget_choice *choice, const char *text);
int widget_number_set(widget_number *number, const char *text);
int widget_text_set(widget_text *text, const char *value);
