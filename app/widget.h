// The widget kit's input: the operations that apply one key or pointer
// event to one widget, hit tests on the rectangles the draws stored, and
// setting values from text. The records, the layout and the drawing are
// render/widget_draw.h's.
#pragma once
#include <cstdint>

#include "render/widget_draw.h"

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
