// The "Mouse" device: two relative axes (the motion summed since the axis
// was last read) and three buttons (0 left, 1 right, 2 middle), which the
// default "mouse-*" aliases name. While any of its axes is open the window
// is in SDL's relative mouse mode, so the pointer is held and every motion
// counts however far it goes.
#include <SDL.h>

#include <new>

#include "platform/velk_input.h"
#include "platform/velk_log.h"
#include "platform/velk_window_record.h"

namespace {

struct mouse_data {
  int32_t motion[2];  // summed since the last read of each axis
};

mouse_data *data_of(velk_input_device *d) { return static_cast<mouse_data *>(d->data); }

int mouse_enable_buttons(velk_input_device *) { return 1; }

int mouse_open_axes(velk_input_device *d) {
  data_of(d)->motion[0] = data_of(d)->motion[1] = 0;
  // Without relative mode (no focus, no support) motion still arrives as
  // the pointer moves; the axes open either way.
  if (SDL_SetRelativeMouseMode(SDL_TRUE) != 0) velk_log("No relative mouse mode: %.200s\n", SDL_GetError());
  return 1;
}

void mouse_close_axes(velk_input_device *) { SDL_SetRelativeMouseMode(SDL_FALSE); }

int32_t mouse_read(velk_input_device *d, int32_t index) {
  if (index < 0 || index > 1) return 0;
  int32_t v = data_of(d)->motion[index];
  data_of(d)->motion[index] = 0;
  return v;
}

void mouse_poll(velk_input_device *) {}

void mouse_free(velk_input_device *d) {
  delete data_of(d);
  delete d;
}

const velk_input_device_ops mouse_ops = {mouse_enable_buttons, mouse_open_axes, mouse_close_axes,
                                         mouse_read,           mouse_poll,      mouse_free};

velk_input_device *find_mouse(velk_window *w) {
  for (velk_input_device *d = w->devices; d; d = d->next)
    if (d->ops == &mouse_ops) return d;
  return nullptr;
}

int32_t saturating_add(int32_t a, int32_t b) {
  const int64_t s = (int64_t)a + b;
  return s > INT32_MAX ? INT32_MAX : s < -INT32_MAX ? -INT32_MAX : (int32_t)s;
}

}  // namespace

int velk_input_mouse_open(velk_window *w) {
  velk_input_device *d = new (std::nothrow) velk_input_device();
  mouse_data *data = new (std::nothrow) mouse_data{{0, 0}};
  if (!d || !data) {
    delete d;
    delete data;
    return 0;
  }
  d->axis_count = 2;
  d->button_count = 3;
  d->ops = &mouse_ops;
  d->data = data;
  if (!velk_device_add(w, d, "Mouse")) {
    mouse_free(d);
    return 1;
  }
  velk_log("Mouse: 2 axes, 3 keys\naxis 0 is relative\naxis 1 is relative\n");
  return 1;
}

void velk_input_mouse_motion(velk_window *w, int32_t dx, int32_t dy) {
  velk_input_device *d = find_mouse(w);
  if (!d || d->open_axis_count <= 0) return;
  data_of(d)->motion[0] = saturating_add(data_of(d)->motion[0], dx);
  data_of(d)->motion[1] = saturating_add(data_of(d)->motion[1], dy);
}

void velk_input_mouse_button(velk_window *w, int32_t sdl_button, int pressed, int32_t seconds, int32_t microseconds) {
  velk_input_device *d = find_mouse(w);
  if (!d || !d->buttons_enabled) return;
  const int32_t button = sdl_button == SDL_BUTTON_LEFT     ? 0
                         : sdl_button == SDL_BUTTON_RIGHT  ? 1
                         : sdl_button == SDL_BUTTON_MIDDLE ? 2
                                                           : -1;
  if (button >= 0) velk_event_post(w, d->id + uint32_t(button), pressed, seconds, microseconds);
}
