// Widget hit testing, input and setting values from text.
#include "app/widget.h"

#include <cmath>
#include <cstdio>
#include <cstring>

widget_key_codes widget_keys;
widget_point widget_pointer;

// With all edges at -1 the strict comparisons in widget_under_cursor cannot hold for any pointer
// position, so a hidden widget is never hit.
void widget_hide(widget_rect *rect) { rect->x0 = rect->y0 = rect->x1 = rect->y1 = -1; }

int widget_under_cursor(const widget_rect *rect) {
  const widget_point p = widget_pointer;
  return rect->x0 < p.x && p.x < rect->x1 && rect->y0 < p.y && p.y < rect->y1;
}

int widget_hit_index(const widget_rect *const *list) {
  if (!list) return -1;
  for (int i = 0; list[i]; ++i)
    if (widget_under_cursor(list[i])) return i;
  return -1;
}

namespace {

// 32 is the space bar. These keys act without looking at the pointer, unlike select.
int activates(uint32_t key) { return key == widget_keys.enter || key == widget_keys.keypad_enter || key == 32; }

}  // namespace

int widget_button_pressed(const widget_button *button, uint32_t key) {
  if (activates(key)) return 1;
  return key == widget_keys.select && widget_under_cursor(&button->rect);
}

void widget_choice_key(widget_choice *choice, uint32_t key) {
  int32_t c = choice->current;
  if (activates(key) || key == widget_keys.right || (key == widget_keys.select && widget_under_cursor(&choice->rect)))
    ++c;
  else if (key == widget_keys.left)
    --c;
  else
    return;
  // Steps wrap at both ends: with 3 options, right from 2 gives 0 and left from 0 gives 2. A
  // choice without options stays at 0.
  if (choice->count <= 0) c = 0;
  else if (c < 0) c = choice->count - 1;
  else if (c >= choice->count) c = 0;
  choice->current = c;
}

int widget_number_clamp(widget_number *number, double v) {
  const float f = static_cast<float>(v);
  // The float is tested too, because a finite double such as 1e300 is out of single precision's
  // range.
  if (!std::isfinite(v) || !std::isfinite(f)) return 0;
  const float lo = static_cast<float>(number->min), hi = static_cast<float>(number->max);
  number->value = f < lo ? lo : f > hi ? hi : f;
  return 1;
}

void widget_slider_key(widget_number *number, uint32_t key) {
  double v;
  if (key == widget_keys.left) {
    v = number->value - number->step;
  } else if (key == widget_keys.right) {
    v = number->value + number->step;
  } else {
    const int32_t px = widget_pointer.x;
    if (!(key == widget_keys.select || key == WIDGET_DRAG_CODE) || !widget_under_cursor(&number->rect)) return;
    // A press up to 15 pixels beyond either end still counts, and the clamp below brings its value
    // back to the limit. Equal bar ends would divide by zero.
    if (px < number->bar_x0 - 15 || px > number->bar_x1 + 15 || number->bar_x1 == number->bar_x0) return;
    const double t = static_cast<double>(px - number->bar_x0) / (number->bar_x1 - number->bar_x0);
    // Rounds to the nearest whole step counted from min. With a bar from 100 to 300, range 0 to 10
    // and step 0.5, a pointer at 147 gives 4.7 steps, rounded to 5, so 2.5.
    v = std::floor(t * (number->max - number->min) / number->step + 0.5) * number->step + number->min;
  }
  widget_number_clamp(number, v);
}

void widget_text_key(widget_text *text, uint32_t key) {
  char *buf = text->buffer;
  const int32_t n = static_cast<int32_t>(strlen(buf));
  const int32_t max = text->max_length;
  // A cursor left past the text (or before it) is brought back first.
  if (text->cursor > n) text->cursor = n;
  if (text->cursor < 0) text->cursor = 0;
  int32_t &cur = text->cursor;
  if (key == widget_keys.left) {
    if (cur > 0) --cur;
  } else if (key == widget_keys.right) {
    if (cur < n) ++cur;
  } else if (key == 8) {
    if (cur > 0) {
      --cur;
      // The n - cur bytes moved include the terminating zero: backspace in "abc" with the cursor
      // at 2 moves "c" and the zero, leaving "ac".
      memmove(buf + cur, buf + cur + 1, static_cast<size_t>(n - cur));
    }
  } else if (key == 127) {
    if (cur < n) memmove(buf + cur, buf + cur + 1, static_cast<size_t>(n - cur));
  } else if (key >= 32 && key <= 126) {
    if (cur >= max) return;
    if (text->insert == 1) {
      // Runs from the end down so each byte is copied before it is overwritten. A full buffer
      // loses its last character: with max 4, "x" typed at 1 in "abcd" gives "axbc".
      for (int32_t i = max - 1; i > cur; --i) buf[i] = buf[i - 1];
      buf[max] = 0;
    }
    // Without insert, typing at the end overwrites the terminating zero. The text still ends
    // correctly because the bytes after it are zero, as widget_text_set leaves them and the edits
    // here keep them.
    buf[cur] = static_cast<char>(key);
    ++cur;
  }
}

// The match is exact and the first equal option wins; without a match the current choice stays.
int widget_choice_set(widget_choice *choice, const char *text) {
  for (int32_t i = 0; i < choice->count; ++i)
    if (choice->options[i] && strcmp(choice->options[i], text) == 0) {
      choice->current = i;
      return 1;
    }
  return 0;
}

int widget_number_set(widget_number *number, const char *text) {
  float v;
  // sscanf stops after the leading number, so "12abc" is taken as 12.
  if (!text || sscanf(text, "%f", &v) != 1) return 0;
  return widget_number_clamp(number, v);
}

int widget_text_set(widget_text *text, const char *value) {
  const int32_t max = text->max_length;
  int32_t i = 0;
  for (; i < max && value && value[i]; ++i) text->buffer[i] = value[i];
  const int32_t length = i;
  // Clears through index max, so the buffer must hold max_length + 1 bytes. A null value empties
  // the text, and a longer one is cut at max_length.
  for (; i <= max; ++i) text->buffer[i] = 0;
  // The cursor may not stay past a shorter text.
  if (text->cursor > length) text->cursor = length;
  if (text->cursor < 0) text->cursor = 0;
  return 1;
}
