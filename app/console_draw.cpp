// Drawing the console: the whole window darkened, the fifty message lines
// ending console_state.scroll lines back from the newest (the bottom row
// marks a scrolled display), and the input field below them.
#include <cstdint>

#include "app/console.h"
#include "app/menu.h"
#include "core/message_log.h"
#include "render/overlay.h"
#include "render/text.h"
#include "render/widget_draw.h"

namespace {

const float GREY = 0.75f;
const float WIDTH = 70.666664f;  // the console area's width in units (53 x 4 / 3)
const char *const SCROLLED = "^    ^    ^    ^    ^";

}  // namespace

void console_draw() {
  console_state_record &s = console_state;
  if (!s.input.buffer) console_reset();
  // One line's projection spans the window: 0..hw/hh across, 0..1 up.
  widget_push_text_projection(1);
  widget_fill_rect(0, 0, 0, 0.75f, 0, 0, view_half_width / view_half_height, 1);
  widget_pop_projection();

  float c[2], sc[2];
  widget_push_menu_projection(53, 0.67f, -1, c, sc);
  for (int32_t i = 0; i < CONSOLE_SHOWN_LINES; i++) {
    int32_t k = message_log.next - CONSOLE_SHOWN_LINES - s.scroll + i;
    while (k < 0) k += MESSAGE_LOG_LINES;
    k %= MESSAGE_LOG_LINES;
    if (s.scroll > 0 && i == CONSOLE_SHOWN_LINES - 1)
      text_draw_centered_shadow(GREY, GREY, GREY, 1, 0, WIDTH, SCROLLED);
    else
      text_draw_shadow(GREY, GREY, GREY, 1, message_log.lines[k]);
    widget_advance(c, sc, 0, -1);
  }
  widget_advance(c, sc, -0.67f, -3 * widget_border);
  widget_draw_text_field(&s.input, menu_state.item == 0, c, sc, WIDTH, 0, 0.009481132f);
  widget_pop_projection();
}
