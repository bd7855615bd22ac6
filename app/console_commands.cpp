// What each console command does, and the order in which the commands are
// matched.
#include "app/console_commands.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/config.h"
#include "app/console.h"
#include "app/main_loop.h"
#include "app/menu.h"
#include "app/menu_keys.h"
#include "app/options.h"
#include "app/settings_file.h"
#include "app/setup.h"
#include "app/track_list.h"
#include "app/widget.h"
#include "core/intern.h"
#include "core/message_log.h"
#include "core/shell_values.h"
#include "net/net.h"
#include "race/race_services.h"
#include "race/race_state.h"
#include "render/hud_draw.h"
#include "render/keyframe.h"
#include "render/track_camera.h"
#include "sim/rider.h"
#include "sound/engine_sound.h"
#include "world/track.h"

namespace {

// Room for a path with its terminator. The demo name check holds back 8 of these, for the seven
// characters of ".kvdemo" and the terminator, so the longest name word is 1016 characters.
enum { PATH_ROOM = 1024 };

// The cast matters: isspace is undefined for negative values, which a plain char can hold for
// bytes above 127.
bool blank(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }
// Stops at the terminator at the latest, because a zero byte is not white space.
const char *skip_blanks(const char *p) {
  while (blank(*p)) p++;
  return p;
}

// The run's options record: start-up's own, which the console changes for
// the overlay switches the frame reads from it. Null in tests.
app_options *live_options() { return const_cast<app_options *>(main_loop.options); }

void toggle_message(const char *label, int32_t on) { msg_printf("%.60s %s", label, on ? "ON" : "OFF"); }

// The viewed rider, or null.
rider *viewed_rider() { return race_slot_rider(race_state.watched_slot); }

// "@" + the loaded track's folder + ".trackinfo": six lines.
int save_track_info(const char *) {
  // Every path returns 1, so the command counts as consumed even when there is nothing to save.
  if (!race_services.track_is_loaded()) return 1;
  const char *folder = track.folder_name;
  // The folder name becomes part of the output file's name, so it is checked before it is used.
  if (!vfs_name_is_safe(folder)) return 1;
  // The folder name stands in for the long name when the track is not in the list or its menu
  // entry is null.
  const char *longname = folder;
  const int32_t index = track_list_find(folder);
  if (index >= 0 && static_cast<size_t>(index) < menu_state.track.options.size() && menu_state.track.options[index])
    longname = menu_state.track.options[index];
  std::string text;
  char line[PATH_ROOM + 32];
  snprintf(line, sizeof line, "dir=%s\n", folder);
  text += line;
  snprintf(line, sizeof line, "longname=%s\n", longname);
  text += line;
  // "hash=" is left without a line end on purpose: the loop below appends the 20 digest bytes as
  // 40 hex digits to the same line.
  snprintf(line, sizeof line, "firstlap=%d\nnormallap=%d\ngatecount=%d\nhash=", track.first_lap_count,
           track.normal_lap_count, track.slots.count);
  text += line;
  for (int32_t i = 0; i < 20; i++) {
    snprintf(line, sizeof line, "%02x", track.digest[i]);
    text += line;
  }
  text += "\n";
  const std::string path = std::string("@") + folder + ".trackinfo";
  if (settings_file_replace(path.c_str(), text)) msg_printf("Track info saved to %.200s.trackinfo", folder);
  return 1;
}

// Only switches the display on. Running it again clears the recorded maxima, so they build up
// anew.
int render_stats(const char *) {
  if (app_options *o = live_options()) o->draw_render_stats = 1;
  hud_settings.draw_render_stats = 1;
  for (int32_t &m : render_stats_max) m = 0;
  return 1;
}

// While this is on, change_viewed_rider in the controls may leave a local rider that it otherwise
// stays with.
int toggle_spy(const char *) {
  config.spy = !config.spy;
  toggle_message("Spy mode", config.spy);
  return 1;
}

int billboard_window(const char *args) {
  int v;
  // Without a readable number the setting stays as it is, and the message below simply reports it.
  if (sscanf(args, "%d", &v) == 1) config.billboard_optimize_lookahead = v;
  msg_printf("Billboard optimization window is now %d", config.billboard_optimize_lookahead);
  return 1;
}

// Returns 0 when the watched slot has no rider or no engine voice, which leaves the typed line in
// the input field.
int pipe(const char *args) {
  const int32_t slot = race_state.watched_slot;
  rider *r = viewed_rider();
  engine_voice *voice = r ? static_cast<engine_voice *>(race_slot_voice[slot]) : nullptr;
  if (!voice) return 0;
  // Values missing from the arguments come from the defaults of this rider's bike class, not from
  // the pipe set before.
  const console_pipe p = console_commands_pipe_values(rider_get_bike_class(r), args);
  engine_sound_set_pipe(&voice->params, p.length, p.spread, p.gain, p.first, p.last);
  msg_print("Pipe updated");
  return 1;
}

int name_demo(const char *args) {
  if (race_state.time_trial || !race_state.record_file) {
    msg_print("Not currently recording a demo");
    return 1;
  }
  const char *word = skip_blanks(args);
  // Only the first word is the name; whatever follows a blank is ignored.
  size_t n = 0;
  while (word[n] && !blank(word[n])) n++;
  if (n + 8 > PATH_ROOM) {
    msg_print("Name too long");
    return 1;
  }
  std::string name(word, n);
  if (!console_name_ok(name.c_str())) {
    msg_print("Demo name may only contain alphanumeric characters, '_' or '.', and no '..'");
    return 1;
  }
  const char *suffix = ".kvdemo";
  // "moto" becomes "moto.kvdemo", while "moto.kvdemo" stays as typed. The size test must come
  // first, or size() - 7 would wrap around for a short name.
  if (name.size() < 7 || name.compare(name.size() - 7, 7, suffix) != 0) name += suffix;
  // The local string ends with this function, so the pending name has to be the interned one.
  race_state.pending_demo_name = intern_string(name.c_str());
  msg_print("Demo name updated");
  return 1;
}

int camera_angle(const char *args) {
  if (!viewed_rider()) return 0;
  float yaw, pitch;
  // Both numbers are required; with only one the camera is left untouched.
  if (sscanf(args, "%f %f", &yaw, &pitch) != 2) {
    msg_print("Usage: camangle <yaw> <pitch>");
    return 1;
  }
  const double degrees = 0.017453292519943295;
  // Typed in degrees, kept in radians: 90 becomes about 1.5708.
  free_camera.yaw = static_cast<float>(yaw * degrees);
  free_camera.pitch = static_cast<float>(pitch * degrees);
  // A turn still under way would carry the camera off the angle just set.
  free_camera.yaw_rate = free_camera.pitch_rate = 0;
  msg_print("Camera aimed");
  return 1;
}

int field_of_view(const char *args) {
  // A temporary number widget, built from the setting's own step and limits, reads the text.
  // config.fov changes only when the widget accepts it, and controls_apply picks the new value up
  // from there.
  widget_number n{"Field Of View", config.fov.value, config.fov.step, config.fov.min, config.fov.max, {}, 0, 0};
  if (widget_number_set(&n, args)) {
    config.fov.value = n.value;
    msg_print("fov set");
  } else {
    msg_print("Usage: fov <degrees>");
  }
  return 1;
}

int fps_histogram(const char *) {
  std::string text;
  // Bucket b is labelled 128 >> b, so the labels run 128, 64, 32 down to 1. Each bucket is zeroed
  // once printed, so the next call shows only what was counted since this one.
  int32_t *h = main_loop.pacing.fps_histogram;
  for (int32_t b = 0; b < 8; b++) {
    char pair[32];
    snprintf(pair, sizeof pair, "%d=%d ", 128 >> b, h[b]);
    text += pair;
    h[b] = 0;
  }
  msg_print(text.c_str());
  return 1;
}

int force_reload(const char *) {
  // Nothing is reloaded here; the flag waits for the next restart.
  race_state.force_reload = 1;
  msg_print("Track will be reloaded on next restart");
  return 1;
}

// The name after a setup command: white space around it dropped; it must
// be a plain file name of the setups folder. Empty when refused (with the
// message said).
std::string setup_path(const char *args) {
  const char *p = skip_blanks(args);
  size_t n = strlen(p);
  while (n > 0 && blank(p[n - 1])) n--;
  const std::string name(p, n);
  if (!console_name_ok(name.c_str())) {
    msg_print("Setup name may only contain alphanumeric characters, '_' or '.', and no '..'");
    return "";
  }
  // The length test includes the prefix, so "@setups/" and the name together may take 1023
  // characters.
  const std::string path = "@setups/" + name;
  if (path.size() > PATH_ROOM - 1) {
    msg_print("Filename too long");
    return "";
  }
  return path;
}

int read_setup(const char *args) {
  const std::string path = setup_path(args);
  // setup_path has already told the player why the name was refused.
  if (path.empty()) return 1;
  msg_print(setup_read_file(path.c_str()) ? "Setup updated" : "Error reading setup");
  menu_state.rider_info_changed = 1;
  net_client.info_changed = 1;
  const int32_t v = race_state.watched_slot;
  rider *r = viewed_rider();
  // The new setup goes onto the bike at once only when the watched rider is a local one; the bikes
  // of other kinds of rider are not touched.
  if (r && race_slot_kind[v] == RACE_KIND_LOCAL) menu_actions.apply_to_bike(r);
  return 1;
}

int write_setup(const char *args) {
  const std::string path = setup_path(args);
  if (path.empty()) return 1;
  msg_print(setup_write_file(path.c_str()) ? "Setup written" : "Error writing setup");
  return 1;
}

const camera_keyframe *keyframe_at(int32_t i) {
  return static_cast<const camera_keyframe *>(growable_array_at(&camera_keyframes, i));
}

int add_key(const char *) {
  camera_add_keyframe();
  msg_print("Keyframe added");
  return 1;
}

int delete_key(const char *) {
  // The ticks are copied to a plain array so that the choice of keyframe depends on nothing but
  // numbers.
  std::vector<int32_t> ticks;
  for (int32_t i = 0; i < camera_keyframes.count; i++) ticks.push_back(keyframe_at(i)->tick);
  const int32_t k = console_commands_delete_index(ticks.data(), static_cast<int32_t>(ticks.size()), race_state.tick);
  if (k < 0)
    camera_keyframes_clear();
  else
    camera_keyframe_remove(k);
  msg_print("Keyframe deleted");
  return 1;
}

int clear_keys(const char *) {
  camera_keyframes_clear();
  msg_print("Keyframes cleared");
  return 1;
}

int list_keys(const char *) {
  for (int32_t i = 0; i < camera_keyframes.count; i++) {
    const camera_keyframe *k = keyframe_at(i);
    // The tick is divided by 128 for display, so tick 320 prints as 2.50.
    msg_printf("pos = { %.2f, %.2f, %.2f }, rot = { %.2f, %.2f, %.2f, %.2f }, time = %.2f", k->position[0],
               k->position[1], k->position[2], k->rotation[0], k->rotation[1], k->rotation[2], k->rotation[3],
               k->tick * (1.0 / 128));
  }
  return 1;
}

int toggle_keycam(const char *) {
  keyframe_playback = !keyframe_playback;
  toggle_message("Keycam mode", keyframe_playback);
  return 1;
}

int toggle_fps(const char *) {
  app_options *o = live_options();
  // With an options record its switch is the one flipped, and config takes over the result, so the
  // two agree afterwards even if they differed before. Without one, config flips its own value.
  // The time and ping toggles work alike.
  config.draw_fps = o ? (o->draw_fps = !o->draw_fps) : !config.draw_fps;
  toggle_message("FPS display", config.draw_fps);
  return 1;
}

int toggle_time(const char *) {
  app_options *o = live_options();
  config.draw_time = o ? (o->draw_time = !o->draw_time) : !config.draw_time;
  toggle_message("Time display", config.draw_time);
  return 1;
}

int toggle_ping(const char *) {
  app_options *o = live_options();
  config.draw_ping = o ? (o->draw_ping = !o->draw_ping) : !config.draw_ping;
  toggle_message("Ping display", config.draw_ping);
  return 1;
}

int message_lines_set(const char *args) {
  int v;
  // Sets the live line count and the setting together; without a number both stay.
  if (sscanf(args, "%d", &v) == 1) config.message_lines = message_lines = v;
  msg_printf("Maximum showing messages is now %d", config.message_lines);
  return 1;
}

// WHOLE allows no trailing blank, so "addkey " does not match. PREFIX needs no gap, so "fov90"
// runs field_of_view with "90". WORD would refuse such a run-on.
enum match_kind { WHOLE, PREFIX, WORD };

// run receives the text right after the name, leading blanks included, and its result becomes that
// of console_commands_run.
struct command {
  const char *name;
  match_kind match;
  int (*run)(const char *args);  // null: the upload, which reads the whole line
};

// Order matters, as the first match wins. A new name that begins with a PREFIX entry's name, say
// "pipelist" after "pipe", must stand above that entry or it can never be reached.
const command commands[] = {
    {"savetrackinfo", WHOLE, save_track_info},
    {"renderstats", WHOLE, render_stats},
    {"togglespy", WHOLE, toggle_spy},
    {"bbopt", PREFIX, billboard_window},
    {"pipe", PREFIX, pipe},
    {"namedemo", PREFIX, name_demo},
    {"camangle", PREFIX, camera_angle},
    {"fov", PREFIX, field_of_view},
    {"fpshist", PREFIX, fps_histogram},
    {"forcereload", WHOLE, force_reload},
    {"readsetup", PREFIX, read_setup},
    {"writesetup", PREFIX, write_setup},
    {"addkey", WHOLE, add_key},
    {"deletekey", WHOLE, delete_key},
    {"rmkey", WHOLE, delete_key},
    {"clearkeys", WHOLE, clear_keys},
    {"listkeys", WHOLE, list_keys},
    {"togglekeycam", WHOLE, toggle_keycam},
    {"togglefps", WHOLE, toggle_fps},
    {"toggletime", WHOLE, toggle_time},
    {"toggleping", WHOLE, toggle_ping},
    {"sendfile", WORD, nullptr},
    {"messagelines", WORD, message_lines_set},
};

// The arguments after the command word, or null when the text does not
// match the command.
const char *match(const command &c, const char *text) {
  const size_t n = strlen(c.name);
  switch (c.match) {
    // A match without arguments gives a pointer to the terminator, not null, so the caller can
    // tell it from a failed match.
    case WHOLE: return strcmp(text, c.name) == 0 ? text + n : nullptr;
    case PREFIX: return strncmp(text, c.name, n) == 0 ? text + n : nullptr;
    case WORD: {
      const char *p = skip_blanks(text);
      // The comparison goes first because p[n] may be read only once p is known to hold n
      // characters. "  messagelines 5" yields " 5", and "messagelines5" yields null.
      if (strncmp(p, c.name, n) != 0 || (p[n] && !blank(p[n]))) return nullptr;
      return p + n;
    }
  }
  return nullptr;
}

}  // namespace

int console_commands_run(const char *text) {
  for (const command &c : commands) {
    const char *args = match(c, text);
    if (!args) continue;
    if (!c.run) {
      console_send_file(text);
      return 1;
    }
    // A command's own 0 is passed on as it is; later entries are not tried.
    return c.run(args);
  }
  return 0;
}

console_pipe console_commands_pipe_values(const char *bike_class, const char *args) {
  // A null class is accepted and takes the defaults of the other bikes.
  const bool four_stroke = bike_class && (strcmp(bike_class, "250f") == 0 || strcmp(bike_class, "450f") == 0);
  console_pipe p = four_stroke ? console_pipe{5.0f, 0.9182072f, -0.85f, 0, 15} : console_pipe{1.75f, 0.3f, -0.75f, 0, 15};
  int first = p.first, last = p.last;
  // Reading stops at the first value it cannot parse, and the rest keep their defaults: "2.0 0.5"
  // changes only length and spread.
  sscanf(args, "%f %f %f %d %d", &p.length, &p.spread, &p.gain, &first, &last);
  p.first = first;
  p.last = last;
  return p;
}

int32_t console_commands_delete_index(const int32_t *ticks, int32_t count, int32_t t) {
  if (count <= 1) return -1;
  int32_t k = 0;
  while (k < count && ticks[k] <= t) k++;
  if (k == count) return count - 1;
  if (k == 0) return 0;
  // Widened: ticks far apart must not overflow the distances.
  const int64_t before = static_cast<int64_t>(t) - ticks[k - 1];
  const int64_t after = static_cast<int64_t>(ticks[k]) - t;
  return before <= after ? k - 1 : k;
}
