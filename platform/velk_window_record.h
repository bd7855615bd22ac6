// The window record and input devices as the platform library's window,
// input and joystick files share them. Not for use outside platform/.
#pragma once
#include <cstdint>
#include <mutex>

#include "platform/velk_queue.h"
#include "platform/velk_window.h"

struct SDL_Window;
struct velk_mutex;
struct velk_input_device;

// A device's operations, in this order.
struct velk_input_device_ops {
  int (*enable_buttons)(velk_input_device *device);
  int (*open_axes)(velk_input_device *device);
  void (*close_axes)(velk_input_device *device);
  int32_t (*read_axis)(velk_input_device *device, int32_t index);
  void (*poll)(velk_input_device *device);
  void (*free)(velk_input_device *device);
};

enum { VELK_DEVICE_NAME_MAX = 63, VELK_DEVICE_MAX_BUTTONS = 256, VELK_DEVICE_MAX_AXES = 100 };

struct velk_input_device {
  velk_input_device *next;
  velk_window *window;
  char name[VELK_DEVICE_NAME_MAX + 1];
  uint32_t id;  // non-zero multiple of 0x10000 below 0x80000000
  int32_t open_axis_count;
  int32_t buttons_enabled;
  int32_t button_count;  // at most VELK_DEVICE_MAX_BUTTONS, so codes stay within a device's names
  int32_t axis_count;
  const velk_input_device_ops *ops;
  void *data;  // the kind's own state
};

struct velk_axis {
  velk_input_device *device;
  int32_t index;
};

struct velk_window {
  SDL_Window *native;
  void *gl_context;
  velk_frame frame;
  int32_t width, height;  // client size
  int32_t depth_bits;
  int32_t fullscreen_width, fullscreen_height;
  char title[256];
  // Recursive: the message pump may run inside a frame on the drawing thread.
  std::recursive_mutex lock;
  int32_t suspended;
  int32_t in_frame;  // between frame begin and frame end
  int32_t fullscreen_active;
  int32_t minimised;  // from the window's own events
  int32_t close_requested;  // a close box event was just seen (its quit twin is not repeated)
  // The requested mode switch, done at the next message pump.
  int32_t mode_pending, mode_width, mode_height, mode_flags;
  uint32_t sdl_subsystems;  // what this window started
  // SDL's event ticks and VELK's clock at one moment, for event stamps.
  uint32_t sdl_ticks_base;
  int64_t velk_ms_base;
  velk_input_device *devices;  // newest first
  const char **axis_names;  // null-terminated
  velk_mutex *queue_lock;
  velk_event_queue queue;
};

// Handles the window's pending system events: input into the ring, close
// requests, size changes, and a requested mode switch.
void velk_window_pump(velk_window *window);

// Input devices, from velk_input.cpp: found at window open, closed at destroy.
int velk_input_open(velk_window *window);
void velk_input_close(velk_window *window);
// The id for a device name, unique among the window's devices; 0 when none is free.
uint32_t velk_device_id(velk_window *window, const char *name);
// Puts a new device at the head of the window's list, named uniquely
// ("#2", "#3", ... appended) and with its id; 0 when no id is free.
int velk_device_add(velk_window *window, velk_input_device *device, const char *name);
// Adds the device's absolute axis names to the window's list; 0 out of memory.
int velk_axis_names_add(velk_window *window, const velk_input_device *device);

// The relative "Mouse" device, from velk_input_mouse.cpp: opened with the
// joysticks; motion and buttons come from the window's SDL events.
int velk_input_mouse_open(velk_window *window);
void velk_input_mouse_motion(velk_window *window, int32_t dx, int32_t dy);
void velk_input_mouse_button(velk_window *window, int32_t sdl_button, int pressed, int32_t seconds,
                             int32_t microseconds);

// Joysticks, from velk_joystick.cpp.
void velk_joystick_roll_call(velk_window *window);
// A button change of an SDL joystick, posted when that device's buttons are bound.
void velk_joystick_button(velk_window *window, int32_t instance_id, int32_t button, int pressed,
                          int32_t seconds, int32_t microseconds);
