// Per-step input: the nine control channels summed from the control
// bindings (keys hold their last event's value, axes are read every step),
// the game keys (esc, chat, pause, step, Tab, rewind/skip, previous/next
// bike, screenshot, digits), and applying the channels to the local rider,
// the chase camera's orbit or the spectator cameras. Main thread only.
#pragma once
#include <cstdint>

#include "app/config_values.h"

struct velk_window;
struct rider;

enum control_channel {
  CONTROL_STEER,
  CONTROL_THROTTLE,
  CONTROL_FRONT_BRAKE,
  CONTROL_REAR_BRAKE,
  CONTROL_SHIFT,
  CONTROL_CLUTCH,
  CONTROL_SIT_DAB,
  CONTROL_BACK_UP,
  CONTROL_LEAN,
  CONTROL_CHANNELS,
};

enum { CONTROL_TABLE_ENTRIES = 12 };

struct channel_binding {
  control_binding *binding;  // null ends the table
  int32_t channel;
  float scale;
  float value;  // 0..1
};
// Twelve entries, then an empty one.
extern channel_binding channel_binding_table[CONTROL_TABLE_ENTRIES + 1];
extern float control_channels[CONTROL_CHANNELS];

// The orbit of the chase camera around a rider who is not the local human.
struct orbit_camera_record {
  float angle;     // radians, -pi..pi
  float distance;  // feet, at least 0.25
  float height;    // feet
};

// What the controls keep between steps.
struct controls_state_record {
  int32_t pointer_held;
  int32_t dab_latch;
  float dab_previous;        // Sit/Dab channel of the previous step (sticky dab)
  int32_t hover_x, hover_y;
  int32_t cursor_x, cursor_y;  // menu_cursor
  orbit_camera_record orbit;
  // The eight keys with an action of their own (0: none).
  uint32_t key_screenshot, key_chat, key_previous, key_next, key_skip, key_rewind, key_step, key_pause;
  uint32_t key_esc, key_cursor_left;
  void *cursor_axes[2];  // "cursor-x", "cursor-y" (null when not open)
  int32_t previous_x, previous_y;  // menu_cursor of the previous frame
};
extern controls_state_record controls_state;

// The table over twelve bindings found by their labels; a binding missing
// from the list leaves its entry on an empty binding.
void controls_table_build(control_binding *bindings, const char *const *labels, int32_t count);
// The table over the settings' bindings, each key name resolved to its code
// and each axis opened (velk_key_code, velk_axis_open); the game keys too.
void controls_bind(velk_window *window);
// Closes the axes controls_bind opened.
void controls_unbind();

// A key event reaching the channel table: every entry bound to the code
// gets 1 when pressed, 0 when released.
void controls_key_event(uint32_t code, int32_t pressed);
// An axis reading (-32767..32767) mapped through its binding's range to 0..1.
float controls_axis_value(int32_t raw, float axis_min, float axis_max);
// Reads every axis-bound entry (through read) and sums the channels.
void controls_read_axes(int32_t (*read)(void *axis));
void controls_sum_channels();

// The clutch value to set: pulling acts at once, letting out rises at most
// 4 per second.
float controls_clutch_value(float channel, float current, float step);
// The sit/dab value: with sticky, a rise through 0.5 flips the latch.
float controls_sit_dab_value(float channel, int32_t sticky, int32_t *latch, float *previous);
// -1, 0 or +1 from the shift channel.
int32_t controls_shift_input(float channel);
// Steers the orbit: angle by the steer channel, distance by throttle and
// front brake, height by the shift channel.
void controls_orbit_step(orbit_camera_record *orbit, const float channels[CONTROL_CHANNELS], float step);
// The view after Tab.
int32_t controls_view_cycle(int32_t mode, int32_t editor_enabled);
// The camera a digit key selects: -1 the free camera.
int32_t controls_digit_camera(int32_t digit, int32_t camera_count);
// The running-order position Previous (-1) or Next (+1) moves to from k.
int32_t controls_order_step(int32_t k, int32_t count, int32_t direction);
// The engines' volume (0..1) from the situation and the Volume setting (0..10).
float controls_engine_volume(int32_t paused, int32_t editor_view, int32_t menu_open, int32_t view_was_local_human,
                             float volume_setting);

// Once per frame: menu_cursor from the "cursor-x"/"cursor-y" axes; with a
// menu open, a drag with the button held sends the pseudo code 16, else a
// moved pointer selects the item under it.
void controls_pointer_frame();

// One event of the step's slice (after the channel table), as the game acts on it.
void controls_event(uint32_t code, int32_t pressed);
// Per step after the events: axes read, channels summed.
void controls_step_input();
// Applies the channels (only when no menu is open and the title is not shown).
void controls_apply(float step);

// Where the menus and the editor take keys (the editor's a no-op until it is in).
struct controls_hooks_record {
  void (*menu_key)(uint32_t code, int32_t pressed);
  int (*editor_key)(uint32_t code, int32_t pressed);
  void (*ground_full_update)();
  // The editor's per-step tool work and its frame (editor_install fills them).
  void (*editor_tool_update)();
  void (*editor_draw)();
};
extern controls_hooks_record controls_hooks;

void controls_reset();
