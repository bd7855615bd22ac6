// The event ring of the window, names of keys and device buttons, axes by
// name, and the cursor device every window has.
#include "platform/velk_input.h"

#include <SDL.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/velk_alias.h"
#include "platform/velk_log.h"
#include "platform/velk_mutex.h"
#include "platform/velk_names.h"
#include "platform/velk_options.h"
#include "platform/velk_time.h"
#include "platform/velk_window_record.h"

namespace {

// ---- names of devices, buttons and axes

velk_input_device *find_device(velk_window *w, const char *name) {
  // The match is exact, case included. velk_device_add renames a device whose name is taken, so
  // there is one match at most.
  for (velk_input_device *d = w->devices; d; d = d->next)
    if (strcmp(d->name, name) == 0) return d;
  return nullptr;
}

// Reads a decimal number of at most 6 digits at *p; -1 when there is none.
int32_t read_number(const char **p) {
  const char *s = *p;
  int32_t v = 0;
  int digits = 0;
  while (isdigit(static_cast<unsigned char>(*s))) {
    // Six digits keep v at 999999 or less, so it cannot overflow. A seventh refuses the whole
    // number, and *p stays where it was.
    if (++digits > 6) return -1;
    v = v * 10 + (*s++ - '0');
  }
  if (digits == 0) return -1;
  *p = s;
  return v;
}

// Splits "Dev.word[n]" or "Dev word n" (the whole text, nothing after it)
// into the device name and n. 1 when the text has one of these forms.
int parse_device_item(const char *text, const char *word, char *device, int32_t *number) {
  // For "cursor.axis[1]" the dot is at offset 6, so n is 6 and p starts at dot + 6, on the "1".
  // Text that fails the dotted form still gets the blank one, so "Pad.v2 axis 0" names the device
  // "Pad.v2". The outputs are written only on success.
  size_t word_len = strlen(word);
  const char *dot = strchr(text, '.');
  if (dot) {
    size_t n = size_t(dot - text);
    // The caller's device buffer must hold VELK_DEVICE_NAME_MAX characters and the end byte;
    // longer names are refused before the copy.
    if (n >= 1 && n <= VELK_DEVICE_NAME_MAX && strncmp(dot + 1, word, word_len) == 0 && dot[1 + word_len] == '[') {
      const char *p = dot + 2 + word_len;
      int32_t v = read_number(&p);
      if (v >= 0 && p[0] == ']' && p[1] == '\0') {
        memcpy(device, text, n);
        device[n] = '\0';
        *number = v;
        return 1;
      }
    }
  }
  // The blank form: the device name is one word.
  size_t n = 0;
  while (text[n] && !isspace(static_cast<unsigned char>(text[n]))) ++n;
  if (n < 1 || n > VELK_DEVICE_NAME_MAX) return 0;
  const char *p = text + n;
  if (!isspace(static_cast<unsigned char>(*p))) return 0;
  while (isspace(static_cast<unsigned char>(*p))) ++p;
  if (strncmp(p, word, word_len) != 0) return 0;
  p += word_len;
  // Without this test "Pad axis3" would pass as axis 3.
  if (!isspace(static_cast<unsigned char>(*p))) return 0;
  while (isspace(static_cast<unsigned char>(*p))) ++p;
  int32_t v = read_number(&p);
  if (v < 0 || *p != '\0') return 0;
  memcpy(device, text, n);
  device[n] = '\0';
  *number = v;
  return 1;
}

// ---- the cursor device: the pointer position in client pixels

int cursor_succeed(velk_input_device *) { return 1; }
void cursor_nothing(velk_input_device *) {}
// Asked of the display each time, as the pointer's events may lag behind it.
int32_t cursor_read(velk_input_device *d, int32_t index) {
  // Both positions are in screen coordinates: a pointer at x 500 with the window at x 420 reads
  // 80. Left of or above the window the result is negative.
  int gx = 0, gy = 0, wx = 0, wy = 0;
  SDL_GetGlobalMouseState(&gx, &gy);
  SDL_GetWindowPosition(d->window->native, &wx, &wy);
  return index == 0 ? gx - wx : gy - wy;
}
void cursor_free(velk_input_device *d) { delete d; }

const velk_input_device_ops cursor_ops = {cursor_succeed, cursor_succeed, cursor_nothing,
                                          cursor_read,    cursor_nothing, cursor_free};

int cursor_device_open(velk_window *w) {
  velk_input_device *d = new (std::nothrow) velk_input_device();
  if (!d) return 0;
  d->axis_count = 2;
  d->ops = &cursor_ops;
  // Once this succeeds the window's list owns d, and velk_input_close frees it through
  // cursor_free.
  if (!velk_device_add(w, d, "cursor")) {
    delete d;
    return 0;
  }
  return 1;
}

// velk_key_code sets buttons_enabled when a device's button is looked up. While no device has it
// set, both the polling and the extra pump are skipped.
void poll_devices(velk_window *w) {
  bool any = false;
  for (velk_input_device *d = w->devices; d; d = d->next)
    if (d->buttons_enabled) {
      d->ops->poll(d);
      any = true;
    }
  if (any) velk_window_pump(w);  // what the devices reported
}

int take(velk_window *w, velk_event *e, bool until, int32_t s, int32_t us) {
  // Held for the queue access alone, because velk_event_post takes the same lock.
  velk_mutex_lock(w->queue_lock);
  int got = until ? velk_queue_get_until(&w->queue, e, s, us) : velk_queue_get(&w->queue, e);
  velk_mutex_unlock(w->queue_lock);
  return got;
}

int next_event(velk_window *w, uint32_t *code, int32_t *pressed, bool until, int32_t s, int32_t us) {
  if (!w) return 0;
  velk_window_pump(w);
  velk_event e;
  int got = take(w, &e, until, s, us);
  // Devices are polled only when the queue has nothing to give, so waiting events are handed out
  // first. If the second try fails too, *code and *pressed are left untouched.
  if (!got) {
    poll_devices(w);
    got = take(w, &e, until, s, us);
  }
  if (!got) return 0;
  *code = e.code;
  *pressed = e.pressed;
  return 1;
}

}  // namespace

// ---- events

void velk_event_post(velk_window *w, uint32_t code, int pressed, int32_t seconds, int32_t microseconds) {
  if (!w) return;
  velk_mutex_lock(w->queue_lock);
  velk_queue_put(&w->queue, code, pressed, seconds, microseconds);
  velk_mutex_unlock(w->queue_lock);
}

void velk_event_post_now(velk_window *w, uint32_t code, int pressed) {
  int32_t s, us;
  velk_time_now(&s, &us);
  velk_event_post(w, code, pressed, s, us);
}

int velk_event_next_until(velk_window *w, uint32_t *code, int32_t *pressed, int32_t seconds, int32_t microseconds) {
  return next_event(w, code, pressed, true, seconds, microseconds);
}

int velk_event_next(velk_window *w, uint32_t *code, int32_t *pressed) {
  return next_event(w, code, pressed, false, 0, 0);
}

// ---- names

int velk_key_code(velk_window *w, uint32_t *code, const char *name) {
  if (!name) return 0;
  // Aliases are resolved first, then the fixed key names, and device buttons come last, so a key
  // name wins over a device button spelled the same. Without a window only the fixed names can
  // match.
  name = velk_alias_lookup(name);
  if (velk_keys_code(name, code)) return 1;
  if (!w) return 0;
  char device_name[VELK_DEVICE_NAME_MAX + 1];
  int32_t button;
  if (!parse_device_item(name, "key", device_name, &button) &&
      !parse_device_item(name, "button", device_name, &button))
    return 0;
  velk_input_device *d = find_device(w, device_name);
  if (!d || button >= d->button_count || button >= VELK_DEVICE_MAX_BUTTONS) return 0;
  // Looking up a button is what switches on the device's button reports. The id has its low 16
  // bits clear, so id 0x5B440000 with button 3 gives 0x5B440003, which velk_key_name can split
  // again.
  d->buttons_enabled = d->ops->enable_buttons(d);
  *code = d->id + uint32_t(button);
  return 1;
}

const char *velk_key_name(velk_window *w, uint32_t code) {
  const char *name = velk_keys_name(code);
  if (name || !w) return name;
  // A device button: the low byte is the button, which names can hold.
  if (code & 0xFF00u) return nullptr;
  for (velk_input_device *d = w->devices; d; d = d->next) {
    if (d->id != (code & 0xFFFF0000u)) continue;
    int32_t button = int32_t(code & 0xFFu);
    if (button >= d->button_count) return nullptr;
    char text[1100];
    snprintf(text, sizeof text, "%.1000s button %d", d->name, button);
    // text is local, so the interned copy is what the caller gets.
    return velk_intern(text);
  }
  return nullptr;
}

// ---- axes

velk_axis *velk_axis_open(velk_window *w, const char *name) {
  if (!w || !name) return nullptr;
  name = velk_alias_lookup(name);
  char device_name[VELK_DEVICE_NAME_MAX + 1];
  int32_t index;
  if (!parse_device_item(name, "axis", device_name, &index)) return nullptr;
  velk_input_device *d = find_device(w, device_name);
  if (!d || index >= d->axis_count) return nullptr;
  // Allocated before the device is opened, so running out of memory cannot leave its axes open
  // with no axis counted.
  velk_axis *axis = new (std::nothrow) velk_axis();
  if (!axis) return nullptr;
  // Only the first axis opens the device; later ones just raise the count, which velk_axis_close
  // lowers again.
  if (d->open_axis_count == 0 && !d->ops->open_axes(d)) {
    delete axis;
    return nullptr;
  }
  ++d->open_axis_count;
  // The axis keeps a plain pointer to the device, so it must not be read or closed after
  // velk_input_close has freed that device.
  axis->device = d;
  axis->index = index;
  return axis;
}

int32_t velk_axis_read(velk_axis *axis) {
  if (!axis) return 0;
  return axis->device->ops->read_axis(axis->device, axis->index);
}

void velk_axis_close(velk_axis *axis) {
  if (!axis) return;
  velk_input_device *d = axis->device;
  if (--d->open_axis_count <= 0) {
    d->open_axis_count = 0;
    d->ops->close_axes(d);
  }
  delete axis;
}

const char *const *velk_axis_names(velk_window *w) {
  // A list with only the end entry lets callers loop without a null check.
  static const char *const none[] = {nullptr};
  return w && w->axis_names ? w->axis_names : none;
}

// ---- devices

uint32_t velk_device_id(velk_window *w, const char *name) {
  // Characters at even and odd positions are summed apart, as signed bytes. For "cursor" the sums
  // are 324 and 346; 346 * 256 + 324 = 88900, whose low 15 bits are 0x5B44, giving id 0x5B440000.
  // The same name gives the same id unless another device holds it.
  int32_t even = 0, odd = 0;
  for (size_t i = 0; name[i]; ++i) {
    int32_t c = static_cast<signed char>(name[i]);
    if (i % 2 == 0) even += c;
    else odd += c;
  }
  uint32_t id = (uint32_t(odd * 256 + even) & 0x7FFFu) << 16;
  for (int tries = 0; tries < 65535; ++tries) {
    // 0 is the failure result, so it counts as taken.
    bool used = id == 0;
    for (velk_input_device *d = w->devices; d && !used; d = d->next) used = d->id == id;
    if (!used) return id;
    // Steps to the next id and wraps after 0x7FFF0000, keeping the low half clear for button
    // numbers.
    id = (id + 0x10000u) & 0x7FFF0000u;
  }
  return 0;
}

int velk_device_add(velk_window *w, velk_input_device *d, const char *name) {
  snprintf(d->name, sizeof d->name, "%.63s", name);
  // A second "Pad" becomes "Pad#2" and a third "Pad#3". The base name is shortened as needed so
  // that the suffix always fits.
  for (int n = 2; find_device(w, d->name); ++n) {
    char suffix[16];
    int len = snprintf(suffix, sizeof suffix, "#%d", n);
    size_t keep = strnlen(name, VELK_DEVICE_NAME_MAX - size_t(len));
    snprintf(d->name, sizeof d->name, "%.*s%.15s", int(keep), name, suffix);
  }
  d->id = velk_device_id(w, d->name);
  if (d->id == 0) {
    velk_log("No device id left for %.63s\n", d->name);
    return 0;
  }
  if (d->button_count > VELK_DEVICE_MAX_BUTTONS) d->button_count = VELK_DEVICE_MAX_BUTTONS;
  d->window = w;
  // Linked in last, so after a failure the list is unchanged and the caller still owns d.
  d->next = w->devices;
  w->devices = d;
  return 1;
}

int velk_axis_names_add(velk_window *w, const velk_input_device *d) {
  size_t count = 0;
  while (w->axis_names && w->axis_names[count]) ++count;
  for (int32_t i = 0; i < d->axis_count; ++i) {
    char text[256];
    snprintf(text, sizeof text, "%.200s axis %d", d->name, i);
    const char *name = velk_intern(text);
    if (!name) return 0;
    bool known = false;
    // Comparing pointers relies on velk_intern giving equal texts one address.
    for (size_t j = 0; j < count && !known; ++j) known = w->axis_names[j] == name;
    if (known) continue;
    // Room for the new name and the null end. The old array stays valid if this fails, and names
    // added earlier remain.
    const char **grown = static_cast<const char **>(realloc(w->axis_names, sizeof(char *) * (count + 2)));
    if (!grown) return 0;
    w->axis_names = grown;
    velk_log("Adding axis \"%.250s\"\n", name);
    w->axis_names[count++] = name;
    w->axis_names[count] = nullptr;
  }
  return 1;
}

int velk_input_open(velk_window *w) {
  // The cursor goes in before the roll call so that it gets the plain name the aliases below use;
  // a later device called "cursor" would become "cursor#2".
  if (!cursor_device_open(w)) {
    velk_log("Out of memory\n");
    return 0;
  }
  velk_joystick_roll_call(w);
  velk_alias_add_default("cursor-x", "cursor.axis[0]");
  velk_alias_add_default("cursor-y", "cursor.axis[1]");
  velk_alias_add_default("cursor-left", "Mouse Left");
  velk_alias_add_default("cursor-middle", "Mouse Middle");
  velk_alias_add_default("cursor-right", "Mouse Right");
  return 1;
}

void velk_input_close(velk_window *w) {
  while (velk_input_device *d = w->devices) {
    // Unlinked first, as d is gone after ops->free. Axes still open are closed before that.
    w->devices = d->next;
    if (d->open_axis_count > 0) {
      d->open_axis_count = 0;
      d->ops->close_axes(d);
    }
    d->ops->free(d);
  }
  // Only the array is freed; the names in it are interned.
  free(w->axis_names);
  w->axis_names = nullptr;
}
