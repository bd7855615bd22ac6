// Control binding: the Customize Controls screen's rows, its keys, and the
// capture of a new key or axis direction for one control. A capture waits
// for the next named key press ("esc" cancels) or for an analog axis that
// was at rest when the capture began to pass half of its travel.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct velk_axis;
struct control_binding;

// What the capture reads the devices through; the platform's calls over
// the game window by default, replaced by tests.
struct binding_devices_record {
  const char *const *(*axis_names)();
  velk_axis *(*axis_open)(const char *name);
  int32_t (*axis_read)(velk_axis *axis);  // -32767..32767
  void (*axis_close)(velk_axis *axis);
  const char *(*key_name)(uint32_t code);  // null: the key has no name
};
extern binding_devices_record binding_devices;
void binding_devices_reset();

struct binding_capture_record {
  control_binding *target;  // null: no capture in progress
  const char *const *axis_names;
  std::vector<velk_axis *> open_axes;  // parallel to the names; null: left out
};
extern binding_capture_record binding_capture;

// The row's value text: "<<PRESS A KEY>>" while captured, the key name, the
// axis name with "(Negative)" or "(Positive)", or "None".
std::string binding_value_text(const control_binding *b);

// Starts capturing binding k (0..19) of the settings.
void menu_capture_binding(int32_t k);
int binding_capture_active();
// A key press while capturing: a named key makes a key binding, "esc"
// leaves the binding as it was, a nameless key is ignored.
void binding_capture_key(uint32_t code);
// After a step's events: the open axis pushed furthest, when past half its
// travel, makes an axis binding. 1 when that ended the capture.
int binding_capture_poll();
// Ends a capture in progress without changing the binding.
void binding_capture_cancel();

// A key press on the Customize Controls screen.
void binding_screen_key(uint32_t code);
