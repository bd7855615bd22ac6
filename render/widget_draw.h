// The widget kit's records and its drawing: widgets laid out on a 4:3 grid
// of menu units (one unit = one text line; x grows right, y up, rows at
// negative y), each draw storing the widget's hit rectangle in window
// pixels. The records double as the settings' values. Input on the records
// is app/widget.h's.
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

// A box's frame (background and border) and text colours, RGBA.
struct widget_style {
  float frame[4];
  float text[4];
};
extern const widget_style widget_style_idle;
extern const widget_style widget_style_selected;
extern const widget_style widget_style_toggle_set;
extern const widget_style widget_style_toggle_clear;
extern const widget_style widget_style_caption;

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

// Pushes the model-view matrix and sets up the 4:3 area `units` high,
// fitted and centred in the window, origin at (x, y) inside it; gives the
// layout cursor and the pixel scale.
void widget_push_menu_projection(float units, float x, float y, float cursor[2], float scale[2]);
// Pushes the model-view matrix: the window height holds `lines` text lines,
// origin at the left edge one line below the top.
void widget_push_text_projection(float lines);
void widget_pop_projection();
// Moves the origin (and the cursor) by (dx, dy) units.
void widget_advance(float cursor[2], const float scale[2], float dx, float dy);

// One blended, untextured quad; blending is off afterwards.
void widget_fill_rect(float r, float g, float b, float a, float x0, float y0, float x1, float y1);
// A bordered box at least `width` wide with the text inside, placed by
// align (0 left, 1 right).
void widget_draw_label_box(const char *text, const float text_colour[4], const float frame_colour[4], float width,
                           float align);
void widget_draw_label(widget_button *button, const float cursor[2], const float scale[2], float width, float align,
                       const float text_colour[4], const float frame_colour[4]);
void widget_draw_button(widget_button *button, int selected, const float cursor[2], const float scale[2], float width,
                        float align);
void widget_draw_toggle(widget_button *button, int selected, const float cursor[2], const float scale[2], float width,
                        float align, int state);
void widget_draw_choice(widget_choice *choice, int selected, const float cursor[2], const float scale[2], float width,
                        float align, float split);
void widget_draw_slider(widget_number *number, int selected, const float cursor[2], const float scale[2], float width,
                        float align, float split);
void widget_draw_text_field(widget_text *text, int focused, const float cursor[2], const float scale[2], float width,
                            float align, float split);
// The block cursor under character `position` of the text (nothing when
// the position is past its end).
void widget_draw_text_cursor(const char *text, float r, float g, float b, int32_t position);
