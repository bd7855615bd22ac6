// Joysticks through SDL's joystick API, found once when the window opens and
// named "Joystick1", "Joystick2", ... Button changes arrive as SDL events with
// their own time stamps; axes are read from SDL's state.
#include <SDL.h>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/velk_alias.h"
#include "platform/velk_input.h"
#include "platform/velk_log.h"
#include "platform/velk_options.h"
#include "platform/velk_window_record.h"

namespace {

// Pairs the open SDL handle with the id its events carry. The struct has no destructor, so
// deleting it does not close the joystick: whoever drops it must call SDL_JoystickClose first.
struct joystick_data {
  SDL_Joystick *joystick;
  // SDL's instance id, not the index the joystick was opened with. Button events carry this id, so
  // velk_joystick_button matches on it.
  SDL_JoystickID instance;
};

joystick_data *data_of(velk_input_device *d) { return static_cast<joystick_data *>(d->data); }

// Fills both the button and the axis slot of joystick_ops. There is nothing to start, since the
// joystick stays open from the roll call until joystick_free.
int joystick_enable(velk_input_device *) { return 1; }
void joystick_close_axes(velk_input_device *) {}
void joystick_poll(velk_input_device *) { SDL_JoystickUpdate(); }

// Refreshes SDL's state first, so a read gives the current position without a poll before it.
// SDL's lowest value, -32768, becomes -32767.
int32_t joystick_read(velk_input_device *d, int32_t index) {
  SDL_JoystickUpdate();
  int32_t v = SDL_JoystickGetAxis(data_of(d)->joystick, index);
  return v < -0x7FFF ? -0x7FFF : v;  // the range is symmetric
}

// The handle lives in the data, so it is closed before the data is deleted.
void joystick_free(velk_input_device *d) {
  velk_log("Killing %.63s\n", d->name);
  SDL_JoystickClose(data_of(d)->joystick);
  delete data_of(d);
  delete d;
}

// The address of this table also marks a device as a joystick; velk_joystick_button compares
// against it.
const velk_input_device_ops joystick_ops = {joystick_enable, joystick_enable, joystick_close_axes,
                                            joystick_read,   joystick_poll,   joystick_free};

// One joystick; false only when memory ran out (the roll call ends).
bool add_joystick(velk_window *w, int index) {
  char instance_name[32];
  // The number follows SDL's index, so a skipped device leaves a gap: if index 0 is ignored, index
  // 1 is still "Joystick2".
  snprintf(instance_name, sizeof instance_name, "Joystick %d", index + 1);
  const char *product = SDL_JoystickNameForIndex(index);
  velk_log("%s (%.200s)\n", instance_name, product ? product : "");
  // Names leave out blanks and dots, so they fit the "Dev.key[n]" forms.
  char name[VELK_DEVICE_NAME_MAX + 1];
  size_t n = 0;
  for (const char *p = instance_name; *p && n < VELK_DEVICE_NAME_MAX; ++p)
    if (*p != ' ' && *p != '.') name[n++] = *p;
  name[n] = '\0';

  SDL_Joystick *joystick = SDL_JoystickOpen(index);
  if (!joystick) {
    velk_log("Can't create \"%.31s\"\n", instance_name);
    return true;
  }
  int axes = SDL_JoystickNumAxes(joystick), buttons = SDL_JoystickNumButtons(joystick);
  // SDL reports a failed count as a negative number, which is taken as none.
  if (axes < 0) axes = 0;
  if (buttons < 0) buttons = 0;
  if (axes == 0 && buttons == 0) {
    velk_log("Ignoring Dunsel device\n");
    SDL_JoystickClose(joystick);
    return true;
  }
  velk_log("%d axes, %d keys\n", axes, buttons);
  if (axes > VELK_DEVICE_MAX_AXES) {
    velk_log("Wow! This thing has a lot of axes!\nThe first ignored axis is called \"axis %d\"\n",
             VELK_DEVICE_MAX_AXES);
    axes = VELK_DEVICE_MAX_AXES;
  }
  // Button names hold 0..255; more would alias the first ones.
  if (buttons > VELK_DEVICE_MAX_BUTTONS) {
    velk_log("Wow! This thing has a lot of buttons!\nThe first ignored button is called \"button %d\"\n",
             VELK_DEVICE_MAX_BUTTONS);
    buttons = VELK_DEVICE_MAX_BUTTONS;
  }
  for (int i = 0; i < axes; ++i) velk_log("axis %d is absolute\n", i);

  velk_input_device *d = new (std::nothrow) velk_input_device();
  joystick_data *data = new (std::nothrow) joystick_data{joystick, SDL_JoystickInstanceID(joystick)};
  if (!d || !data) {
    velk_log("Out of memory\n");
    delete d;
    delete data;
    // Neither struct owns the handle yet, so it has to be closed by hand here.
    SDL_JoystickClose(joystick);
    return false;
  }
  d->axis_count = axes;
  d->button_count = buttons;
  d->ops = &joystick_ops;
  d->data = data;
  // When the window does not take the device, joystick_free releases the handle and both structs,
  // and the roll call goes on.
  if (!velk_device_add(w, d, name)) {
    joystick_free(d);
    return true;
  }
  // The device already belongs to the window, so a failure here costs only its listed axis names.
  if (!velk_axis_names_add(w, d)) velk_log("Out of memory\n");
  return true;
}

}  // namespace

// Either early return also skips the mouse device and the default aliases, since both are set up
// further down.
void velk_joystick_roll_call(velk_window *w) {
  if (!velk_option_bool("dinput", 1)) {
    velk_log("DirectInput disabled\n");
    return;
  }
  if (!(w->sdl_subsystems & SDL_INIT_JOYSTICK)) return;
  // Only joysticks exist here, so "dinputsticksonly" changes nothing; it is
  // still read so that a malformed value is reported.
  velk_option_bool("dinputsticksonly", 1);
  // Without this SDL queues no joystick events, and button changes would not arrive.
  SDL_JoystickEventState(SDL_ENABLE);
  velk_log("DirectInput roll call...\n");
  if (!velk_input_mouse_open(w)) velk_log("Out of memory\n");
  // A negative count, SDL's error result, simply runs the loop zero times.
  int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i)
    if (!add_joystick(w, i)) break;
  velk_log("End of DirectInput roll call\n");
  // The aliases are added whether or not the devices were found, and they spell device names
  // without blanks, as add_joystick builds them.
  velk_alias_add_default("mouse-x", "Mouse.axis[0]");
  velk_alias_add_default("mouse-y", "Mouse.axis[1]");
  velk_alias_add_default("mouse-left", "Mouse.key[0]");
  velk_alias_add_default("mouse-right", "Mouse.key[1]");
  velk_alias_add_default("mouse-middle", "Mouse.key[2]");
  velk_alias_add_default("joystick-a-x", "Joystick1.axis[0]");
  velk_alias_add_default("joystick-a-y", "Joystick1.axis[1]");
  velk_alias_add_default("joystick-a-1", "Joystick1.key[0]");
  velk_alias_add_default("joystick-a-2", "Joystick1.key[1]");
  velk_alias_add_default("joystick-b-x", "Joystick2.axis[0]");
  velk_alias_add_default("joystick-b-y", "Joystick2.axis[1]");
  velk_alias_add_default("joystick-b-1", "Joystick2.key[0]");
  velk_alias_add_default("joystick-b-2", "Joystick2.key[1]");
}

void velk_joystick_button(velk_window *w, int32_t instance_id, int32_t button, int pressed, int32_t seconds,
                          int32_t microseconds) {
  for (velk_input_device *d = w->devices; d; d = d->next) {
    // The ops test must come first: another kind of device, such as the mouse, keeps a different
    // struct behind data.
    if (d->ops != &joystick_ops || data_of(d)->instance != instance_id) continue;
    // Buttons beyond the capped count are dropped here, so they cannot post codes past the
    // device's own.
    if (d->buttons_enabled && button >= 0 && button < d->button_count)
      velk_event_post(w, d->id + uint32_t(button), pressed, seconds, microseconds);
    return;
  }
}
