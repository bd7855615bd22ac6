// Widget layout and drawing in the overlay plane.
#include "render/widget_draw.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "render/overlay.h"
#include "render/text.h"

const float widget_border = 0.125f;
const float widget_button_width = 15.0f;

const widget_style widget_style_idle = {{0.5f, 0.5f, 0.5f, 0.25f}, {0.9f, 0.9f, 0.9f, 0.8f}};
const widget_style widget_style_selected = {{0.9f, 0.9f, 0.9f, 0.8f}, {0, 0, 0, 1}};
const widget_style widget_style_toggle_set = {{0.2f, 0.2f, 0.2f, 0.25f}, {0.9f, 0.9f, 0.9f, 0.8f}};
const widget_style widget_style_toggle_clear = {{0.3f, 0.3f, 0.3f, 0.25f}, {0.9f, 0.9f, 0.9f, 0.8f}};
const widget_style widget_style_caption = {{0, 0, 0, 0.25f}, {0.9f, 0.9f, 0.9f, 1}};

// Centres an area 4/3 * units wide and `units` high in the window. The spare space goes into the
// cursor, so that cursor times pixels counts from the window's corner. hh and units must not be 0.
widget_layout widget_menu_layout(float hw, float hh, float width, float height, float units, float x, float y) {
  widget_layout l{};
  if (hw / hh > 4.0f / 3.0f) {
    // Wider than 4:3: the units span the height, the area is centred.
    l.translate[0] = -4.0f / 3.0f * hh;
    l.translate[1] = hh;
    l.scale = 2 * hh / units;
    // The left margin turned into menu units. With hw 1.6, hh 0.9, units 30 and a 1920x1080 window
    // it is 0.4 / 0.06 = 6.67 units, which at 36 pixels a unit is 240 pixels, half of 1920 - 1440.
    l.cursor[0] = x + (hw - 4.0f / 3.0f * hh) * units / (2 * hh);
    l.cursor[1] = y;
    l.pixels[0] = height / units;
  } else {
    l.translate[0] = -hw;
    l.translate[1] = 0.75f * hw;
    // Here the width 2 * hw holds 4/3 * units, hence 1.5 * hw / units.
    l.scale = 1.5f * hw / units;
    l.cursor[0] = x;
    // The top margin, subtracted because y grows up. With hw 0.8, hh 1 and units 24 it is 0.4 /
    // 0.05 = 8 units.
    l.cursor[1] = y - (hh - 0.75f * hw) * (4.0f / 3.0f * units) / (2 * hw);
    l.pixels[0] = 3 * width / (4 * units);
  }
  l.translate[2] = -1;
  // Negative because window rows grow downwards: a widget at negative y gets a positive row.
  l.pixels[1] = -l.pixels[0];
  return l;
}

// The cursor is the lower left corner of a box one unit high, so the top edge uses cursor y + 1.
// Cursor (2, -3), scale (36, -36) and w 15 give x 72..612 and y 72..108; the border is not
// counted.
widget_rect widget_rect_at(const float cursor[2], const float scale[2], float w) {
  widget_rect r;
  r.x0 = static_cast<int32_t>(cursor[0] * scale[0]);
  r.y0 = static_cast<int32_t>((cursor[1] + 1) * scale[1]);
  r.x1 = static_cast<int32_t>((cursor[0] + w) * scale[0]);
  r.y1 = static_cast<int32_t>(cursor[1] * scale[1]);
  return r;
}

// Acts on the selected matrix stack, so model-view must be current, and the half-extents must be
// stored beforehand. Needs a matching widget_pop_projection.
void widget_push_menu_projection(float units, float x, float y, float cursor[2], float scale[2]) {
  int32_t w = 0, h = 0;
  overlay_window_size(&w, &h);
  const widget_layout l = widget_menu_layout(view_half_width, view_half_height, static_cast<float>(w),
                                             static_cast<float>(h), units, x, y);
  glPushMatrix();
  glLoadIdentity();
  // GL applies the last transform to a vertex first: (x, y) is in menu units, then scaled, then
  // moved. This order leaves z at -1, where the half-extents hold.
  glTranslatef(l.translate[0], l.translate[1], l.translate[2]);
  glScalef(l.scale, l.scale, l.scale);
  glTranslatef(x, y, 0);
  cursor[0] = l.cursor[0];
  cursor[1] = l.cursor[1];
  scale[0] = l.pixels[0];
  scale[1] = l.pixels[1];
}

void widget_push_text_projection(float lines) {
  const float s = 2 * view_half_height / lines;
  glPushMatrix();
  glLoadIdentity();
  glTranslatef(-view_half_width, view_half_height, -1);
  glScalef(s, s, s);
  glTranslatef(0, -1, 0);
}

void widget_pop_projection() { glPopMatrix(); }

// Moves matrix and cursor together; a bare glTranslatef would leave the hit rectangles behind what
// is drawn. A move does not change the pixel scale, so that parameter goes unused.
void widget_advance(float cursor[2], const float *, float dx, float dy) {
  glTranslatef(dx, dy, 0);
  cursor[0] += dx;
  cursor[1] += dy;
}

namespace {

// Counter-clockwise whichever corners come first, so that back-face
// culling (on for the scene) never drops a box.
void quad(float x0, float y0, float x1, float y1) {
  const float l = std::min(x0, x1), r = std::max(x0, x1), b = std::min(y0, y1), t = std::max(y0, y1);
  glVertex3f(l, b, 0);
  glVertex3f(r, b, 0);
  glVertex3f(r, t, 0);
  glVertex3f(l, t, 0);
}

// The four border strips around (x0, 0)..(x1, 1), then the whole box with
// its border, all in one colour: blended twice, the border comes out denser.
void bordered_box(const float colour[4], float x0, float x1) {
  // The strips do not overlap: top and bottom take the corners, the sides only 0..1. An idle
  // frame's alpha of 0.25 covers 1 - 0.75 * 0.75 = 0.4375 in the border and 0.25 inside.
  const float b = widget_border;
  widget_fill_rect(colour[0], colour[1], colour[2], colour[3], x0 - b, 1, x1 + b, 1 + b);
  widget_fill_rect(colour[0], colour[1], colour[2], colour[3], x0 - b, 0, x1 + b, -b);
  widget_fill_rect(colour[0], colour[1], colour[2], colour[3], x0 - b, 0, x0, 1);
  widget_fill_rect(colour[0], colour[1], colour[2], colour[3], x1, 0, x1 + b, 1);
  widget_fill_rect(colour[0], colour[1], colour[2], colour[3], x0 - b, -b, x1 + b, 1 + b);
}

const widget_style &button_style(int selected) { return selected ? widget_style_selected : widget_style_idle; }

}  // namespace

// Texturing stays off and the colour stays set afterwards, so later drawing must set its own.
void widget_fill_rect(float r, float g, float b, float a, float x0, float y0, float x1, float y1) {
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(r, g, b, a);
  glBegin(GL_QUADS);
  quad(x0, y0, x1, y1);
  glEnd();
  glDisable(GL_BLEND);
}

void widget_draw_label_box(const char *text, const float text_colour[4], const float frame_colour[4], float width,
                           float align) {
  if (!text) text = "";
  const float tw = text_width(text);
  // A long text widens the box; the slack w - tw is then 0 and align has no effect. Width 15, text
  // 5 and align 0.5 start the text at 5.
  const float w = std::max(width, tw);
  bordered_box(frame_colour, 0, w);
  glPushMatrix();
  glTranslatef((w - tw) * align, 0, 0);
  text_draw_color(text_colour[0], text_colour[1], text_colour[2], text_colour[3], text);
  glPopMatrix();
}

void widget_draw_label(widget_button *button, const float cursor[2], const float scale[2], float width, float align,
                       const float text_colour[4], const float frame_colour[4]) {
  button->rect = widget_rect_at(cursor, scale, width);
  widget_draw_label_box(button->label, text_colour, frame_colour, width, align);
}

void widget_draw_button(widget_button *button, int selected, const float cursor[2], const float scale[2], float width,
                        float align) {
  const widget_style &s = button_style(selected);
  widget_draw_label(button, cursor, scale, width, align, s.text, s.frame);
}

void widget_draw_toggle(widget_button *button, int selected, const float cursor[2], const float scale[2], float width,
                        float align, int state) {
  // A selected toggle looks the same set or clear. Otherwise only the lowest bit counts, so state
  // 2 looks clear.
  const widget_style &s = selected ? widget_style_selected
                          : (state & 1) ? widget_style_toggle_set
                                        : widget_style_toggle_clear;
  widget_draw_label(button, cursor, scale, width, align, s.text, s.frame);
}

void widget_draw_choice(widget_choice *choice, int selected, const float cursor[2], const float scale[2], float width,
                        float align, float split) {
  const float b = widget_border;
  choice->rect = widget_rect_at(cursor, scale, width);
  widget_draw_label_box(choice->label, widget_style_caption.text, widget_style_caption.frame, width * split - b, align);
  // A current index outside the options (before the wrap repairs it) shows
  // an empty value rather than reading past the list.
  const char *value =
      choice->options && choice->current >= 0 && choice->current < choice->count ? choice->options[choice->current] : "";
  const widget_style &s = button_style(selected);
  glPushMatrix();
  glTranslatef(width * split + b, 0, 0);
  widget_draw_label_box(value, s.text, s.frame, (1 - split) * width - b, align);
  glPopMatrix();
}

void widget_draw_slider(widget_number *number, int selected, const float cursor[2], const float scale[2], float width,
                        float align, float split) {
  const float b = widget_border;
  char text[64];
  // Measures a column wide enough for max, and at least for 1000.00, so that sliders with smaller
  // limits line up.
  std::snprintf(text, sizeof text, "%.2f", std::max(number->max, 1000.0));
  const float vw = text_width(text);
  widget_draw_label_box(number->label, widget_style_caption.text, widget_style_caption.frame, width * split - vw - 3 * b,
                        align);

  std::snprintf(text, sizeof text, "%.2f", number->value);
  glPushMatrix();
  // With width 30, split 0.5 and a value column of 4, the caption ends at 10.625, the value fills
  // 10.875..14.875 and the bar 15.125..30.
  glTranslatef(width * split - vw - b, 0, 0);
  widget_draw_label_box(text, widget_style_caption.text, widget_style_caption.frame, vw, 1);
  glPopMatrix();

  const float bx = width * split + b;
  number->bar_x0 = static_cast<int32_t>((cursor[0] + bx) * scale[0]);
  number->bar_x1 = static_cast<int32_t>((cursor[0] + width) * scale[0]);
  const widget_style &s = button_style(selected);
  bordered_box(s.frame, bx, width);
  // Value 25 in 0..100 fills 0.25 of the bar. Equal min and max divide to NaN or an infinity,
  // which the two tests turn into an empty or a full bar.
  double p = (number->value - number->min) / (number->max - number->min);
  if (!(p > 0)) p = 0;  // NaN included
  if (p > 1) p = 1;
  widget_fill_rect(s.text[0], s.text[1], s.text[2], s.text[3], bx, 0, bx + (width - bx) * static_cast<float>(p), 1);
  number->rect = widget_rect_at(cursor, scale, width);
}

void widget_draw_text_field(widget_text *text, int focused, const float cursor[2], const float scale[2], float width,
                            float align, float split) {
  const float b = widget_border;
  text->rect = widget_rect_at(cursor, scale, width);
  widget_draw_label_box(text->label, widget_style_caption.text, widget_style_caption.frame, width * split - b, align);
  const char *value = text->buffer ? text->buffer : "";
  const widget_style &s = button_style(focused);
  glPushMatrix();
  glTranslatef(width * split + b, 0, 0);
  const float w = std::max((1 - split) * width - b, text_width(value));
  bordered_box(s.frame, 0, w);
  // The block is drawn before the text, which would otherwise be covered by it.
  if (focused) widget_draw_text_cursor(value, 0.5f, 0.5f, 0.5f, text->cursor);
  text_draw_color(s.text[0], s.text[1], s.text[2], s.text[3], value);
  glPopMatrix();
}

void widget_draw_text_cursor(const char *text, float r, float g, float b, int32_t position) {
  if (!text || position < 0) return;
  const size_t n = std::strlen(text);
  // A position equal to the length is allowed: in "abc" position 1 covers b, and position 3 the
  // place after c, as wide as a space.
  if (static_cast<size_t>(position) > n) return;
  const std::string before(text, static_cast<size_t>(position));
  const float x = text_width(before.c_str());
  const char here[2] = {static_cast<size_t>(position) < n ? text[position] : ' ', 0};
  const float cw = text_width(here);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  glColor4f(r, g, b, 1);
  glBegin(GL_QUADS);
  quad(x, 0, x + cw, 1);
  glEnd();
}
