/*
 * Turns key events and axis readings into control values for the ridden bike or the camera, and
 * routes other key presses to the menu, the editor, the demo and the view. controls_bind resolves
 * the configured names and builds the binding table. Events and axis reads then store a value in
 * each table entry, controls_step_input sums the entries into control_channels, and controls_apply
 * hands the sums to the rider or to the camera in view. Binding must therefore come before input
 * can arrive, and each step's summing before its apply.
 */
#include "app/controls.h"

#include <ode/ode.h>

#include <cmath>
#include <cstring>

#include "app/config.h"
#include "app/frame_draw.h"
#include "app/binding.h"
#include "app/main_loop.h"
#include "app/menu.h"
#include "app/menu_keys.h"
#include "app/setup.h"
#include "app/widget.h"
#include "platform/velk_input.h"
#include "platform/velk_log.h"
#include "race/demo.h"
#include "race/gates.h"
#include "race/race_net.h"
#include "race/race_reset.h"
#include "race/race_state.h"
#include "race/race_tick.h"
#include "render/camera.h"
#include "render/keyframe.h"
#include "render/screen.h"
#include "render/track_camera.h"
#include "sim/bike.h"
#include "sim/collision_passes.h"
#include "sim/physics_world.h"
#include "sim/rider.h"
#include "world/terrain.h"
#include "world/track.h"
#include "world/track_load.h"

// The extra last entry keeps a null binding, which is what ends every loop over the table. Before
// the table is built all entries are null, so those loops do nothing.
channel_binding channel_binding_table[CONTROL_TABLE_ENTRIES + 1];
float control_channels[CONTROL_CHANNELS];
controls_state_record controls_state;
controls_hooks_record controls_hooks;

namespace {

// Fixes the terrain and the 10.0 argument, so that the spectator camera can ask for a ground
// height with x and z alone.
float spectator_ground_around(float x, float z) { return camera_average_ground_height(&world_terrain, x, z, 10.0f); }

constexpr float PI_F = 3.14159265358979323846f;

// The label must equal a configuration binding's label exactly, since the two are joined by
// strcmp.
struct channel_entry {
  const char *label;
  int32_t channel;
  float scale;
};
// Opposite actions share a channel with opposite signs, so Left and Right held together add up to
// 0.
const channel_entry channel_entries[CONTROL_TABLE_ENTRIES] = {
    {"Left", CONTROL_STEER, 1.0f},          {"Right", CONTROL_STEER, -1.0f},
    {"Throttle", CONTROL_THROTTLE, 1.0f},   {"Front Brake", CONTROL_FRONT_BRAKE, 1.0f},
    {"Rear Brake", CONTROL_REAR_BRAKE, 1.0f}, {"Upshift", CONTROL_SHIFT, 1.0f},
    {"Downshift", CONTROL_SHIFT, -1.0f},    {"Clutch", CONTROL_CLUTCH, 1.0f},
    {"Sit/Dab", CONTROL_SIT_DAB, 1.0f},     {"Back up", CONTROL_BACK_UP, 1.0f},
    {"Lean Forward", CONTROL_LEAN, -1.0f},  {"Lean Backward", CONTROL_LEAN, 1.0f},
};

// Entries whose label is not among the bindings point here: no key, no axis.
control_binding unbound[CONTROL_TABLE_ENTRIES];

void menu_key_of_the_screens(uint32_t code, int32_t) { menu_key(code); }
// 0 means the key was not taken, so controls_event goes on to handle it.
int no_editor_key(uint32_t, int32_t) { return 0; }
void no_editor_update() {}
void no_ground_update() {}

float clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

// The range test comes before the array reads, as the watched slot may lie outside the slots.
bool viewed_is_local_human() {
  const int32_t v = race_state.watched_slot;
  return v >= 0 && v < RACE_SLOTS && race_slots[v] && race_slot_kind[v] == RACE_KIND_LOCAL;
}

// 0 stands for "no key", whether the label is unknown or its binding has no key name. The stored
// key codes must already be resolved when this runs.
uint32_t binding_code(const char *label) {
  for (int32_t k = 0; k < CONFIG_BINDINGS; ++k)
    if (strcmp(config_binding_label(k), label) == 0) return config.bindings[k].key_name ? (uint32_t)config.bindings[k].key_code : 0u;
  return 0;
}

// Lets controls_read_axes work on plain pointers without knowing the platform's axis type.
int32_t axis_read_platform(void *axis) { return velk_axis_read(static_cast<velk_axis *>(axis)); }

// Every rider lifted until it no longer touches the terrain (after editing).
void lift_riders_out_of_ground() {
  for (int32_t s = 0; s < RACE_SLOTS; ++s) {
    rider *r = race_slots[s];
    if (!r) continue;
    // Tests from slightly above and takes the same 0.125 off at the end, so a rider that was clear
    // ends where it began. One that clears after two steps ends 0.5 higher.
    rider_translate(r, 0.0f, 0.125f, 0.0f);
    // The guard ends the loop for a rider that never gets clear.
    for (int32_t guard = 0; guard < 100000 && rider_collide_terrain(r); ++guard) {
      rider_translate(r, 0.0f, 0.25f, 0.0f);
      // Contacts from this test must not pile up over the tries or reach the physics step.
      dJointGroupEmpty(physics_contact_group);
    }
    rider_translate(r, 0.0f, -0.125f, 0.0f);
  }
  dJointGroupEmpty(physics_contact_group);
}

void view_cycle() {
  int32_t &mode = main_loop.view_mode;
  // Leaving the editor: the ground is brought up to date first, because the lift tests the riders
  // against it.
  if (mode == VIEW_EDITOR && track_is_loaded()) {
    controls_hooks.ground_full_update();
    lift_riders_out_of_ground();
  }
  mode = controls_view_cycle(mode, main_loop.options && main_loop.options->editor);
}

void change_viewed_rider(int32_t direction) {
  const int32_t count = race_state.running_count;
  if (count <= 0) return;
  // A watched slot missing from the running order counts as one past the end, so a step in either
  // direction lands on the last rider.
  int32_t k = count;
  for (int32_t i = 0; i < count; ++i)
    if (race_state.running_order[i].slot == race_state.watched_slot) {
      k = i;
      break;
    }
  const int32_t to = controls_order_step(k, count, direction);
  const bool own_gate = !race_networked() || race_net.own_start_gate != RACE_SLOTS;
  // A player with a gate of their own, or anyone offline, stays with the local rider unless spy
  // mode is on.
  if (viewed_is_local_human() && own_gate && config.spy == 0) return;
  race_state.watched_slot = race_state.running_order[to].slot;
}

}  // namespace

// The table keeps pointers into bindings, so that array must stay in place as long as the table is
// used. The labels are only compared here and may be temporary.
void controls_table_build(control_binding *bindings, const char *const *labels, int32_t count) {
  for (int32_t e = 0; e < CONTROL_TABLE_ENTRIES; ++e) {
    channel_binding &c = channel_binding_table[e];
    c.binding = &unbound[e];
    unbound[e] = control_binding{nullptr, 0, nullptr, nullptr, 0.0f, 1.0f};
    // The search runs to the end, so of two equal labels the later one wins.
    for (int32_t k = 0; k < count; ++k)
      if (labels[k] && strcmp(labels[k], channel_entries[e].label) == 0) c.binding = &bindings[k];
    c.channel = channel_entries[e].channel;
    c.scale = channel_entries[e].scale;
    // A rebuild forgets held keys; they count again from their next press.
    c.value = 0.0f;
  }
  channel_binding_table[CONTROL_TABLE_ENTRIES] = channel_binding{nullptr, 0, 0.0f, 0.0f};
}

void controls_bind(velk_window *window) {
  const char *labels[CONFIG_BINDINGS];
  for (int32_t k = 0; k < CONFIG_BINDINGS; ++k) {
    labels[k] = config_binding_label(k);
    control_binding &b = config.bindings[k];
    // A key name takes precedence: an axis is opened only for a binding without one.
    if (b.key_name) {
      uint32_t code = 0;
      b.key_code = velk_key_code(window, &code, b.key_name) ? (int32_t)code : 0;
      if (!b.key_code) velk_log("No key named \"%.200s\"\n", b.key_name);
    } else if (b.axis_name && !b.axis) {
      b.axis = velk_axis_open(window, b.axis_name);
      if (!b.axis) velk_log("No axis named \"%.200s\"\n", b.axis_name);
    }
  }
  controls_table_build(config.bindings, labels, CONFIG_BINDINGS);
  // These lookups read the key codes resolved in the loop above, so they have to follow it.
  controls_state.key_screenshot = binding_code("Screenshot");
  controls_state.key_chat = binding_code("Chat");
  controls_state.key_previous = binding_code("Previous Bike");
  controls_state.key_next = binding_code("Next Bike");
  controls_state.key_skip = binding_code("Skip");
  controls_state.key_rewind = binding_code("Rewind");
  controls_state.key_step = binding_code("Step");
  controls_state.key_pause = binding_code("Pause");
  if (!controls_state.cursor_axes[0]) controls_state.cursor_axes[0] = velk_axis_open(window, "cursor-x");
  if (!controls_state.cursor_axes[1]) controls_state.cursor_axes[1] = velk_axis_open(window, "cursor-y");
  // Copied, not looked up, so menu_keys must be filled before this call.
  controls_state.key_esc = menu_keys.esc;
  controls_state.key_cursor_left = menu_keys.cursor_left;
}

void controls_unbind() {
  for (void *&a : controls_state.cursor_axes) {
    if (a) velk_axis_close(static_cast<velk_axis *>(a));
    // The nulls let a later controls_bind open the axes again and make a second unbind harmless.
    a = nullptr;
  }
  for (int32_t k = 0; k < CONFIG_BINDINGS; ++k) {
    control_binding &b = config.bindings[k];
    if (b.axis) velk_axis_close(static_cast<velk_axis *>(b.axis));
    b.axis = nullptr;
  }
}

void controls_key_event(uint32_t code, int32_t pressed) {
  // Unresolved bindings hold code 0, and an event with that code would otherwise drive all of
  // them.
  if (code == 0) return;
  // The loop does not stop at a match, so one key bound to several controls works them all.
  for (channel_binding *c = channel_binding_table; c->binding; ++c)
    if (c->binding->key_name && (uint32_t)c->binding->key_code == code) c->value = pressed ? 1.0f : 0.0f;
}

// Maps raw / 32768 from the configured range onto 0..1. With a range of 0..1, raw 16384 gives 0.5.
// A range may run backwards: from 1 to -1, raw -32768 gives 1.
float controls_axis_value(int32_t raw, float axis_min, float axis_max) {
  const float span = axis_max - axis_min;
  if (!(span != 0.0f)) return 0.0f;  // an empty range (or NaN) reads as rest
  return clamp01(((float)raw / 32768.0f - axis_min) / span);
}

void controls_read_axes(int32_t (*read)(void *axis)) {
  for (channel_binding *c = channel_binding_table; c->binding; ++c)
    if (c->binding->axis) c->value = controls_axis_value(read(c->binding->axis), c->binding->axis_min, c->binding->axis_max);
}

// Rebuilds the sums from zero each time. They are not clamped, so two bindings on one channel can
// add up to more than 1.
void controls_sum_channels() {
  for (float &v : control_channels) v = 0.0f;
  for (const channel_binding *c = channel_binding_table; c->binding; ++c) control_channels[c->channel] += c->value * c->scale;
}

// The result is 1 with the control at rest and 0 from 7/8 of its travel on; 0.4375 gives 0.5.
// Falling values apply at once, while rising ones move by 4 * step a call, or 1/32 for a step of
// 1/128.
float controls_clutch_value(float channel, float current, float step) {
  const float target = clamp01(1.0f - channel * 8.0f / 7.0f);
  if (target > current) return current + 4.0f * step;
  return target;
}

float controls_sit_dab_value(float channel, int32_t sticky, int32_t *latch, float *previous) {
  // The previous value is kept up to date here too, so turning sticky mode on during a press does
  // not count as a new press.
  if (!sticky) {
    *previous = channel;
    return channel;
  }
  // Only the rise through 0.5 flips the latch: a channel of 0, 1, 1, 0, 1 gives 0, 1, 1, 1, 0.
  if (*previous < 0.5f && channel >= 0.5f) *latch = !*latch;
  *previous = channel;
  return *latch ? 1.0f : 0.0f;
}

int32_t controls_shift_input(float channel) { return channel > 0.5f ? 1 : channel < -0.5f ? -1 : 0; }

void controls_orbit_step(orbit_camera_record *o, const float ch[CONTROL_CHANNELS], float step) {
  // At full steer a whole turn takes 1024 calls. The wrap below corrects by one turn at most,
  // which is enough for steps this small.
  o->angle += ch[CONTROL_STEER] * (PI_F / 512.0f);
  if (o->angle > PI_F) o->angle -= 2.0f * PI_F;
  if (o->angle < -PI_F) o->angle += 2.0f * PI_F;
  if (ch[CONTROL_THROTTLE] > 0.5f) {
    o->distance -= 1.0f / 64.0f;
    // The floor keeps the camera from reaching or passing the point it circles; there is no upper
    // limit.
    if (o->distance < 0.25f) o->distance = 0.25f;
  }
  if (ch[CONTROL_FRONT_BRAKE] > 0.5f) o->distance += 1.0f / 64.0f;
  o->height += step * ch[CONTROL_SHIFT];
}

// The round is rider, editor if enabled, chase, spectator, rider. Other modes, such as the title,
// come back unchanged.
int32_t controls_view_cycle(int32_t mode, int32_t editor_enabled) {
  switch (mode) {
    case VIEW_EDITOR: return VIEW_CHASE;
    case VIEW_RIDER: return editor_enabled ? VIEW_EDITOR : VIEW_CHASE;
    case VIEW_CHASE: return VIEW_SPECTATOR;
    case VIEW_SPECTATOR: return VIEW_RIDER;
    default: return mode;
  }
}

// Digit 1 is camera 0, and 0 gives -1. Digits beyond the count pick the last camera: 7 with three
// cameras gives 2.
int32_t controls_digit_camera(int32_t digit, int32_t camera_count) {
  const int32_t d = digit < camera_count ? digit : camera_count;
  return d - 1 < -1 ? -1 : d - 1;
}

// Stops at either end instead of wrapping around, and accepts k equal to count.
int32_t controls_order_step(int32_t k, int32_t count, int32_t direction) {
  int32_t to = k + (direction < 0 ? -1 : 1);
  if (to > count - 1) to = count - 1;
  if (to < 0) to = 0;
  return to;
}

float controls_engine_volume(int32_t paused, int32_t editor_view, int32_t menu_open, int32_t view_was_local_human,
                             float volume_setting) {
  // Pause and the editor silence the engine before the menu is considered. With the menu open over
  // another rider, a setting of 8 gives 0.25 * 8 * 0.1 = 0.2.
  float v;
  if (paused || editor_view) v = 0.0f;
  else if (!menu_open) v = 1.0f;
  else if (view_was_local_human) v = 0.0f;
  else v = 0.25f;
  return v * volume_setting * 0.1f;
}

void controls_event(uint32_t code, int32_t pressed) {
  controls_state_record &s = controls_state;
  // Comes before every early return below, so that a key released while a menu is open still lets
  // go of its control.
  controls_key_event(code, pressed);
  if (s.key_cursor_left && code == s.key_cursor_left) s.pointer_held = pressed;
  // A binding being captured takes the press before escape or the menu can act on it.
  if (pressed && binding_capture_active()) {
    binding_capture_key(code);
    return;
  }
  if (pressed && s.key_esc && code == s.key_esc) {
    main_loop.menu_screen = main_loop.menu_screen < 0 ? 0 : -1;
    menu_state.item = 0;
  }
  // An open menu keeps all keys from the game below; releases end here.
  if (main_loop.menu_screen >= 0) {
    if (!pressed) return;
    controls_hooks.menu_key(code, pressed);
    // The key may have led to the track being unloaded, which leaves only the title to show.
    if (!track_is_loaded()) main_loop.view_mode = VIEW_TITLE;
    return;
  }
  if (pressed && s.key_chat && code == s.key_chat && main_loop.view_mode != VIEW_EDITOR) {
    // Screen 16 is the console, where chat is typed.
    main_loop.menu_screen = 16;
    menu_state.item = 0;
    return;
  }
  if (main_loop.view_mode == VIEW_TITLE) return;
  // The editor has first refusal; only keys its hook declines go on to the bindings below.
  if (main_loop.view_mode == VIEW_EDITOR && controls_hooks.editor_key(code, pressed)) return;
  // Pausing is refused with a server address set; controls_apply also clears the flag in that
  // case.
  const bool online = main_loop.options && main_loop.options->server_address;
  if (pressed && s.key_pause && code == s.key_pause && !online) {
    main_loop.paused = !main_loop.paused;
    return;
  }
  // Runs a single tick by hand, and only while paused.
  if (pressed && s.key_step && code == s.key_step && main_loop.paused) {
    race_tick();
    return;
  }
  if (code == 9) {
    view_cycle();
    return;
  }
  if (pressed && s.key_rewind && code == s.key_rewind) {
    demo_seek(-1.0);
    return;
  }
  if (pressed && s.key_skip && code == s.key_skip) {
    demo_seek(1.0);
    return;
  }
  if (pressed && s.key_previous && code == s.key_previous) {
    change_viewed_rider(-1);
    return;
  }
  if (pressed && s.key_next && code == s.key_next) {
    change_viewed_rider(1);
    return;
  }
  if (pressed && s.key_screenshot && code == s.key_screenshot && main_loop.view_mode != VIEW_EDITOR) {
    frame_draw_request_screenshot();
    return;
  }
  if (pressed && code >= '0' && code <= '9') selected_camera = controls_digit_camera((int32_t)code - 48, track.cameras.count);
}

void controls_pointer_frame() {
  controls_state_record &s = controls_state;
  // Saved before the new reading, as the movement test below compares the two.
  s.previous_x = s.cursor_x;
  s.previous_y = s.cursor_y;
  s.cursor_x = velk_axis_read(static_cast<velk_axis *>(s.cursor_axes[0]));
  s.cursor_y = velk_axis_read(static_cast<velk_axis *>(s.cursor_axes[1]));
  widget_pointer = widget_point{s.cursor_x, s.cursor_y};
  if (main_loop.menu_screen < 0) return;
  const bool moved = s.cursor_x != s.previous_x || s.cursor_y != s.previous_y;
  // Movement with the cursor key held goes to the menu as a press of code 16, and the hover
  // selection is skipped.
  if (s.pointer_held && moved) {
    controls_hooks.menu_key(16, 1);
    return;
  }
  // Hover acts only when the pointer has left the last hover position, so a resting pointer does
  // not undo a choice made with the keys.
  if (binding_capture_active() || (s.cursor_x == s.hover_x && s.cursor_y == s.hover_y)) return;
  s.hover_x = s.cursor_x;
  s.hover_y = s.cursor_y;
  if (const widget_rect *const *hits = menu_hit_list(main_loop.menu_screen)) {
    const int k = widget_hit_index(hits);
    // Over no widget, the current item stays selected.
    if (k >= 0) menu_state.item = k;
  }
}

// The axes must be read before the sums, or the channels would lag one step behind them.
void controls_step_input() {
  if (binding_capture_active()) binding_capture_poll();
  controls_read_axes(axis_read_platform);
  controls_sum_channels();
}

void controls_apply(float step) {
  const float *ch = control_channels;
  controls_state_record &s = controls_state;
  const float fov = (float)config.fov.value;
  keyframe_fov_setting = fov;
  if (main_loop.view_was_local_human) {
    // In a time trial the back-up control returns the player to the start, but only if the abort
    // setting says "Yes".
    if (race_state.time_trial && ch[CONTROL_BACK_UP] > 0.5f &&
        strcmp(config_values_choice_text(config.time_trial_abort), "Yes") == 0)
      race_place_player_at_start();
    const int32_t v = race_state.watched_slot;
    rider *r = race_slot_rider(v);
    if (r && race_slot_kind[v] == RACE_KIND_LOCAL) {
      const bool reversed = strcmp(config_values_choice_text(setup.reverse_steering), "Yes") == 0;
      const bool sticky = strcmp(config_values_choice_text(setup.sticky_dab), "Yes") == 0;
      rider_set_steer(r, reversed ? -ch[CONTROL_STEER] : ch[CONTROL_STEER]);
      rider_set_front_brake(r, ch[CONTROL_FRONT_BRAKE]);
      rider_set_rear_brake(r, ch[CONTROL_REAR_BRAKE]);
      rider_set_throttle(r, ch[CONTROL_THROTTLE]);
      // The latch and previous value live in controls_state because they must last from one step
      // to the next.
      rider_set_sit_dab(r, controls_sit_dab_value(ch[CONTROL_SIT_DAB], sticky, &s.dab_latch, &s.dab_previous));
      rider_set_back_up(r, ch[CONTROL_BACK_UP]);
      rider_set_lean(r, ch[CONTROL_LEAN]);
      // The current clutch is passed in because its rise is limited per step.
      rider_set_clutch(r, controls_clutch_value(ch[CONTROL_CLUTCH], rider_get_clutch(r), step));
      rider_shift(r, controls_shift_input(ch[CONTROL_SHIFT]));
    }
  } else if (main_loop.view_mode == VIEW_CHASE) {
    controls_orbit_step(&s.orbit, ch, step);
  } else if (main_loop.view_mode == VIEW_SPECTATOR) {
    // The watched rider's frame is the cameras' target (held still while paused).
    float target[3] = {0, 0, 0}, velocity[3] = {0, 0, 0};
    // With no watched rider the camera step gets the origin as its target, no velocity and -1
    // passed gates.
    int32_t passes = -1;
    if (rider *r = race_slot_rider(race_state.watched_slot)) {
      const dReal *p = dBodyGetPosition(r->bodies[body_frame]);
      const dReal *v = dBodyGetLinearVel(r->bodies[body_frame]);
      for (int k = 0; k < 3; ++k) {
        target[k] = (float)p[k];
        velocity[k] = main_loop.paused ? 0.0f : (float)v[k];
      }
      passes = gate_count_passed(r);
    }
    track_camera_spectator_step(ch, target, velocity, passes, fov, spectator_ground_around);
  }
  // A run against a server is never left paused, whatever set the flag.
  if (main_loop.options && main_loop.options->server_address) main_loop.paused = 0;
}

// Drops the axis pointers without closing them, so controls_unbind has to come first if any are
// open.
void controls_reset() {
  for (channel_binding &c : channel_binding_table) c = channel_binding{nullptr, 0, 0.0f, 0.0f};
  for (float &v : control_channels) v = 0.0f;
  controls_state = controls_state_record{};
  controls_state.orbit = orbit_camera_record{0.0f, 12.0f, 4.0f};
  controls_hooks = controls_hooks_record{menu_key_of_the_screens, no_editor_key, no_ground_update, no_editor_update,
                                        screen_clear};
}

namespace {
// The hooks are never null, from the program's start.
struct controls_start {
  // Stands at the end because globals in one source file are initialised in order of definition,
  // so the records it fills already exist.
  controls_start() { controls_reset(); }
} controls_started;
}  // namespace
