/*
 * Rebinds controls from the Customize Controls screen, one at a time. Choosing a row makes its
 * binding the capture target and opens the axes that are at rest; after that either a key press or
 * a poll of those axes rewrites the target, and both paths end by closing the axes that were not
 * taken. The shared capture record carries the state between these calls. Devices are reached
 * through a table of function pointers, which must be filled, as binding_devices_reset does,
 * before a capture starts.
 */
#include "app/binding.h"

#include <cmath>
#include <cstdio>

#include "app/config.h"
#include "app/main_loop.h"
#include "app/menu.h"
#include "app/menu_keys.h"
#include "core/intern.h"
#include "core/shell_values.h"
#include "platform/velk_input.h"
#include "platform/velk_log.h"

binding_devices_record binding_devices;
binding_capture_record binding_capture;

namespace {

const char *const no_axes[] = {nullptr};

// With no window, or no list from the platform, the result is a list holding just its terminator,
// so walking it finds no axes.
const char *const *window_axis_names() {
  const char *const *names = main_loop.window ? velk_axis_names(main_loop.window) : nullptr;
  return names ? names : no_axes;
}
velk_axis *window_axis_open(const char *name) { return main_loop.window ? velk_axis_open(main_loop.window, name) : nullptr; }
const char *window_key_name(uint32_t code) { return main_loop.window ? velk_key_name(main_loop.window, code) : nullptr; }

velk_axis *handle_of(const control_binding *b) { return static_cast<velk_axis *>(b->axis); }

// Closes every axis the capture opened except keep, and ends it.
void end_capture(velk_axis *keep) {
  for (velk_axis *a : binding_capture.open_axes)
    if (a && a != keep) binding_devices.axis_close(a);
  binding_capture.open_axes.clear();
  binding_capture.axis_names = nullptr;
  binding_capture.target = nullptr;
  if (debug_level) velk_log("Done watching pots\n");
}

}  // namespace

void binding_devices_reset() {
  binding_devices.axis_names = window_axis_names;
  binding_devices.axis_open = window_axis_open;
  binding_devices.axis_read = velk_axis_read;
  binding_devices.axis_close = velk_axis_close;
  binding_devices.key_name = window_key_name;
}

std::string binding_value_text(const control_binding *b) {
  // Tested first because the target still holds its old key or axis name while the capture waits.
  if (b == binding_capture.target) return "<<PRESS A KEY>>";
  char text[1100];
  if (b->key_name) {
    snprintf(text, sizeof text, "%.1023s", b->key_name);
  } else if (b->axis_name) {
    // The sign of axis_max tells the direction: a range ending at -0.9375 reads "(Negative)".
    snprintf(text, sizeof text, "%.1000s %s", b->axis_name, b->axis_max < 0 ? "(Negative)" : "(Positive)");
  } else {
    return "None";
  }
  return text;
}

int binding_capture_active() { return binding_capture.target != nullptr; }

void menu_capture_binding(int32_t k) {
  if (k < 0 || k >= CONFIG_BINDINGS) return;
  // A second capture would otherwise clear the list of open axes without closing them.
  if (binding_capture.target) binding_capture_cancel();
  binding_capture.target = &config.bindings[k];
  const char *const *names = binding_devices.axis_names();
  binding_capture.axis_names = names;
  binding_capture.open_axes.clear();
  if (debug_level) velk_log("Watching pots\n");
  if (!names || !names[0]) return;  // keys only
  for (int32_t i = 0; names[i]; i++) {
    velk_axis *a = binding_devices.axis_open(names[i]);
    if (a) {
      const int32_t v = binding_devices.axis_read(a);
      // An axis already past half its travel, such as a pedal resting at -32767, would win the
      // first poll untouched, so it is closed and left out.
      if (v > 16384 || v < -16384) {
        if (debug_level) velk_log("\t%s Ignored (not centered)\n", names[i]);
        binding_devices.axis_close(a);
        // The null keeps this list in step with the names; the poll uses one index for both.
        binding_capture.open_axes.push_back(nullptr);
        continue;
      }
    }
    if (debug_level) velk_log("\t%s %s\n", names[i], a ? "Ok" : "Failed");
    binding_capture.open_axes.push_back(a);
  }
}

void binding_capture_key(uint32_t code) {
  control_binding *b = binding_capture.target;
  if (!b) return;
  if (code != menu_keys.esc) {
    const char *name = binding_devices.key_name(code);
    if (!name) return;  // the capture goes on
    // The binding owns its axis handle, so the old one is closed before the pointer is
    // overwritten.
    if (velk_axis *old = handle_of(b)) binding_devices.axis_close(old);
    b->key_name = intern_string(name);
    b->key_code = static_cast<int32_t>(code);
    b->axis_name = nullptr;
    b->axis = nullptr;
  }
  end_capture(nullptr);
}

int binding_capture_poll() {
  control_binding *b = binding_capture.target;
  if (!b) return 0;
  int32_t best = -1;
  float best_value = 0.0f;
  for (size_t i = 0; i < binding_capture.open_axes.size(); i++) {
    velk_axis *a = binding_capture.open_axes[i];
    if (!a) continue;
    const float v = static_cast<float>(binding_devices.axis_read(a)) / 32768.0f;
    if (best < 0 || std::fabs(v) > std::fabs(best_value)) {
      best = static_cast<int32_t>(i);
      best_value = v;
    }
  }
  // The limit agrees with the rest test at the start: a reading of 16384 gives exactly 0.5 and is
  // not enough, 16385 is.
  if (best < 0 || std::fabs(best_value) <= 0.5f) return 0;
  velk_axis *chosen = binding_capture.open_axes[best];
  if (velk_axis *old = handle_of(b)) binding_devices.axis_close(old);
  b->key_name = nullptr;
  b->key_code = 0;
  // The name is fetched here because end_capture clears the name list.
  b->axis_name = intern_string(binding_capture.axis_names[best]);
  b->axis = chosen;
  // The range keeps the sign of the push and stops 1/16 short at both ends: a push to -0.8 stores
  // -0.0625 to -0.9375.
  b->axis_min = best_value > 0 ? 0.0625f : -0.0625f;
  b->axis_max = best_value > 0 ? 0.9375f : -0.9375f;
  end_capture(chosen);
  return 1;
}

void binding_capture_cancel() {
  if (binding_capture.target) end_capture(nullptr);
}

void binding_screen_key(uint32_t code) {
  if (code == menu_keys.down) menu_state.item++;
  else if (code == menu_keys.up) menu_state.item--;
  // Item 0 is the button back to the main menu and items 1 to 20 are bindings 0 to 19, so the last
  // valid item equals CONFIG_BINDINGS.
  if (menu_state.item > CONFIG_BINDINGS) menu_state.item = CONFIG_BINDINGS;
  if (menu_state.item < 0) menu_state.item = 0;
  menu_screen_record *s = menu_screen_get(MENU_CONTROLS);
  const menu_item &i = s->items[menu_state.item];
  if (menu_state.item == 0) {
    widget_button b{i.label, i.rect};
    if (widget_button_pressed(&b, code)) {
      menu_state.item = 0;
      main_loop.menu_screen = MENU_MAIN;
    }
    return;
  }
  if (code == menu_keys.enter || code == menu_keys.keypad_enter ||
      (code == menu_keys.cursor_left && widget_under_cursor(&i.rect)))
    menu_capture_binding(menu_state.item - 1);
}
