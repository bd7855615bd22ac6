/*
 * Holds the settings in one global record and carries them to and from key=value text.
 * config_reset builds the option lists, ranges and defaults, and has to run before a line is
 * applied, because a choice accepts only texts already in its option list. config_read then passes
 * the file's lines to config_apply, and config_text_build turns the record back into text for
 * config_write. Small tables of key, form and address serve both directions for the plain
 * settings, while the track, gate slots, server names and bindings have code of their own.
 */
#include "app/config.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/settings_file.h"
#include "app/setup.h"
#include "core/intern.h"

// Until config_reset runs, option lists are empty and number ranges are 0 to 0, so choices match
// nothing and numbers clamp to 0.
config_record config;

const char *const CONFIG_DEFAULT_SERVER = "race.kestrova.net";

namespace {

// Each row is the settings file key, the menu label and the default key's name. A row's position
// is the index into config.bindings, so rows and bindings must stay in the same order; the file
// itself goes by key.
const char *const binding_table[CONFIG_BINDINGS][3] = {
    {"throttle_key", "Throttle", "x"},
    {"front_brake_key", "Front Brake", "c"},
    {"rear_brake_key", "Rear Brake", "v"},
    {"left_key", "Left", "left"},
    {"right_key", "Right", "right"},
    {"clutch_key", "Clutch", "z"},
    {"upshift_key", "Upshift", "up"},
    {"downshift_key", "Downshift", "down"},
    {"dab_key", "Sit/Dab", "right ctrl"},
    {"back_up_key", "Back up", "b"},
    {"lean_forward_key", "Lean Forward", "n"},
    {"lean_backward_key", "Lean Backward", "m"},
    {"pause_key", "Pause", "pause"},
    {"step_key", "Step", "."},
    {"rewind_key", "Rewind", "\\"},
    {"skip_key", "Skip", "/"},
    {"prev_key", "Previous Bike", "["},
    {"next_key", "Next Bike", "]"},
    {"console_key", "Chat", "t"},
    {"screenshot_key", "Screenshot", "s"},
};

// "No" comes first so that the index doubles as a flag: 0 is off, 1 is on. The use_fbo key relies
// on this.
const std::vector<const char *> no_yes = {"No", "Yes"};

enum kind { INTEGER, NUMBER, CHOICE, TEXT };

// The form decides which type the untyped address is cast to, in both append_entry and
// apply_entry. The compiler can't check the pair, so a config_number listed as CHOICE would be
// read as the wrong record.
struct entry {
  const char *key;
  kind form;
  void *value;
};

// The plain keys in writing order; the reader looks keys up here too (each
// key is unique, so the order of comparison does not matter).
std::vector<entry> head_entries() {
  return {{"xres", INTEGER, &config.xres},           {"yres", INTEGER, &config.yres},
          {"draw_fps", INTEGER, &config.draw_fps},   {"draw_time", INTEGER, &config.draw_time},
          {"draw_ping", INTEGER, &config.draw_ping}, {"spy", INTEGER, &config.spy}};
}
std::vector<entry> race_entries() {
  return {{"record", CHOICE, &config.record},
          {"skill", CHOICE, &config.skill},
          {"minutes", NUMBER, &config.minutes},
          {"laps", NUMBER, &config.laps}};
}
std::vector<entry> trial_entries() {
  return {{"ghost_fade_distance", NUMBER, &config.ghost_fade_distance},
          {"time_trial_abort", CHOICE, &config.time_trial_abort}};
}
std::vector<entry> graphics_entries() {
  return {{"ground_detail", NUMBER, &config.ground_detail},
          {"ground_texture_detail", NUMBER, &config.ground_texture_detail},
          {"ground_texture_dim", CHOICE, &config.ground_texture_dim},
          {"ground_mipmaps", CHOICE, &config.ground_mipmaps},
          {"texture_compress", CHOICE, &config.texture_compress},
          {"render_texture", CHOICE, &config.render_texture},
          {"use_shader", CHOICE, &config.use_shader},
          {"roost_density", NUMBER, &config.roost_density},
          {"lens_flare", CHOICE, &config.lens_flare},
          {"reflections", CHOICE, &config.reflections},
          {"hide_rider", CHOICE, &config.hide_rider},
          {"rigid_camera", CHOICE, &config.rigid_camera},
          {"model_detail", NUMBER, &config.model_detail},
          {"model_texture_detail", NUMBER, &config.model_texture_detail},
          {"fov", NUMBER, &config.fov},
          {"first_person_height", NUMBER, &config.first_person_height},
          {"first_person_angle", NUMBER, &config.first_person_angle},
          {"third_person_height", NUMBER, &config.third_person_height},
          {"third_person_distance", NUMBER, &config.third_person_distance},
          {"volume", NUMBER, &config.volume},
          {"playback_mode", CHOICE, &config.playback_mode},
          {"billboard_optimize_lookahead", INTEGER, &config.billboard_optimize_lookahead},
          {"message_lines", INTEGER, &config.message_lines},
          {"sim_threads", INTEGER, &config.sim_threads}};
}

void append_entry(std::string *text, const entry &e) {
  char line[1200];
  switch (e.form) {
    case INTEGER: snprintf(line, sizeof line, "%s=%d\n", e.key, *static_cast<int32_t *>(e.value)); break;
    case NUMBER: snprintf(line, sizeof line, "%s=%f\n", e.key, static_cast<config_number *>(e.value)->value); break;
    case CHOICE:
      snprintf(line, sizeof line, "%s=%s\n", e.key, config_values_choice_text(*static_cast<config_choice *>(e.value)));
      break;
    case TEXT:
      snprintf(line, sizeof line, "%s=%s\n", e.key, static_cast<config_text *>(e.value)->text.c_str());
      break;
  }
  *text += line;
}

// A value that does not parse or names no option leaves the setting as it was. The result only
// says that the entry was handled, not that the value was accepted.
bool apply_entry(const entry &e, const char *value) {
  switch (e.form) {
    case INTEGER: {
      int parsed = 0;
      if (sscanf(value, "%d", &parsed) == 1) *static_cast<int32_t *>(e.value) = parsed;
      break;
    }
    case NUMBER: config_values_number_set(static_cast<config_number *>(e.value), value); break;
    case CHOICE: config_values_choice_set(static_cast<config_choice *>(e.value), value); break;
    case TEXT: config_values_text_set(static_cast<config_text *>(e.value), value); break;
  }
  return true;
}

config_number number(double value, double min, double max, double step) { return {value, min, max, step}; }

void config_line(const char *key, const char *value) { config_apply(key, value); }

}  // namespace

const char *config_binding_key(int32_t k) { return k >= 0 && k < CONFIG_BINDINGS ? binding_table[k][0] : ""; }
const char *config_binding_label(int32_t k) { return k >= 0 && k < CONFIG_BINDINGS ? binding_table[k][1] : ""; }

namespace {

// The four graphics preset columns: Compatibility, High FPS, Normal, High
// Detail.
struct preset_column {
  double ground_detail, texture_detail;
  const char *dim, *mipmaps, *compress, *method, *shader;
  double roost;
  const char *flare, *reflections;
  double model_detail, model_texture_detail;
};
// The texts must match the option texts in config_reset letter for letter, since they are looked
// up by comparison; one that differs would leave its setting unchanged when the preset is applied.
const preset_column preset_columns[4] = {
    {70, 9, "64x64", "Yes", "No", "Software", "Yes", 1000, "Yes", "Yes", 50, 9},
    {50, 7, "64x64", "Yes", "Yes", "Hardware/Direct", "No", 0, "No", "No", 25, 7},
    {70, 9, "128x128", "Yes", "Yes", "Shaders/Direct", "Yes", 1000, "Yes", "Yes", 50, 9},
    {90, 10, "256x256", "Yes", "No", "Shaders/Direct", "Yes", 1000, "Yes", "Yes", 75, 10},
};

// Values are held as doubles but parsed and preset in single precision, so both sides are narrowed
// before the comparison.
bool same_number(const config_number &n, double column) {
  return static_cast<float>(n.value) == static_cast<float>(column);
}
// Compares the text rather than the index, so the preset columns do not depend on the order of the
// options. An index outside the list matches nothing.
bool same_choice(const config_choice &c, const char *column) {
  return c.index >= 0 && static_cast<size_t>(c.index) < c.options.size() && c.options[c.index] &&
         strcmp(c.options[c.index], column) == 0;
}

}  // namespace

// A preset number outside 0 to 3 falls back to Compatibility, whereas
// config_graphics_preset_matches answers 0 for it. Numbers are stored without a clamp, so the
// columns must stay inside the ranges set in config_reset. Field of view, camera and volume are
// left alone.
void config_graphics_preset(int32_t preset) {
  if (preset < 0 || preset > 3) preset = 0;
  const preset_column &p = preset_columns[preset];
  config.ground_detail.value = static_cast<float>(p.ground_detail);
  config.ground_texture_detail.value = static_cast<float>(p.texture_detail);
  config_values_choice_set(&config.ground_texture_dim, p.dim);
  config_values_choice_set(&config.ground_mipmaps, p.mipmaps);
  config_values_choice_set(&config.texture_compress, p.compress);
  config_values_choice_set(&config.render_texture, p.method);
  config_values_choice_set(&config.use_shader, p.shader);
  config.roost_density.value = static_cast<float>(p.roost);
  config_values_choice_set(&config.lens_flare, p.flare);
  config_values_choice_set(&config.reflections, p.reflections);
  config.model_detail.value = static_cast<float>(p.model_detail);
  config.model_texture_detail.value = static_cast<float>(p.model_texture_detail);
}

int config_graphics_preset_matches(int32_t preset) {
  if (preset < 0 || preset > 3) return 0;
  const preset_column &p = preset_columns[preset];
  return same_number(config.ground_detail, p.ground_detail) &&
         same_number(config.ground_texture_detail, p.texture_detail) && same_choice(config.ground_texture_dim, p.dim) &&
         same_choice(config.ground_mipmaps, p.mipmaps) && same_choice(config.texture_compress, p.compress) &&
         same_choice(config.render_texture, p.method) && same_choice(config.use_shader, p.shader) &&
         same_number(config.roost_density, p.roost) && same_choice(config.lens_flare, p.flare) &&
         same_choice(config.reflections, p.reflections) && same_number(config.model_detail, p.model_detail) &&
         same_number(config.model_texture_detail, p.model_texture_detail);
}

void config_reset() {
  config.xres = 640;
  config.yres = 480;
  config.draw_fps = config.draw_time = 0;
  config.draw_ping = 1;
  config.spy = 0;
  config.track = "rabbithill";
  config.track_selected = "rabbithill";
  config.record = config_values_choice(no_yes, "No");
  config.skill = config_values_choice({"Novice", "Amateur", "Expert"}, "Novice");
  config.minutes = number(0, 0, 60, 1);
  config.laps = number(5, 0, 50, 1);
  const std::vector<const char *> kinds = {"Empty", "Human", "Robot", "Robot (2 stroke)", "Robot (4 stroke)"};
  for (int32_t k = 0; k < CONFIG_GATE_SLOTS; k++) {
    // Gates count from 1 here but slots from 0: gate 20, the human, is slots[19] and the file's
    // "slot19". Gates 18, 19 and 21 to 23 get robots, the other 34 stay empty.
    const int32_t gate = k + 1;
    const char *kind = gate == 20 ? "Human" : (gate >= 18 && gate <= 23 ? "Robot" : "Empty");
    config.slots[k] = config_values_choice(kinds, kind);
  }
  config.ghost_fade_distance = number(10, 0, 40, 1);
  config.time_trial_abort = config_values_choice(no_yes, "Yes");
  config.video_mode = config_values_choice({"Default Fullscreen", "Windowed"}, "Default Fullscreen");
  // One size for each video_mode option, in the same order, so the two lists have to grow
  // together.
  config.video_mode_size.assign({{0, 0}, {0, 0}});
  config.video_mode_current = 1;
  config.server_name = {CONFIG_DEFAULT_SERVER, 127};
  for (std::string &h : config.server_history) h.clear();
  config.ground_detail = number(70, 0, 100, 1);
  config.ground_texture_detail = number(9, 0, 10, 1);
  config.ground_texture_dim =
      config_values_choice({"32x32", "64x64", "128x128", "256x256", "512x512", "1024x1024"}, "64x64");
  config.ground_mipmaps = config_values_choice(no_yes, "Yes");
  config.texture_compress = config_values_choice({"No", "Yes", "Always"}, "No");
  config.render_texture = config_values_choice(
      {"Software", "Hardware/Copy", "Hardware/Direct", "Shaders/Copy", "Shaders/Direct"}, "Software");
  config.use_shader = config_values_choice(no_yes, "Yes");
  config.use_fbo = config_values_choice(no_yes, "No");
  config.roost_density = number(1000, 0, 1000, 10);
  config.lens_flare = config_values_choice(no_yes, "Yes");
  config.reflections = config_values_choice(no_yes, "Yes");
  config.hide_rider = config_values_choice(no_yes, "No");
  config.rigid_camera = config_values_choice(no_yes, "No");
  config.model_detail = number(50, 0, 100, 1);
  config.model_texture_detail = number(9, 0, 10, 1);
  config.fov = number(110, 10, 170, 1);
  config.first_person_height = number(0, 0, 1, 0.03125);
  config.first_person_angle = number(0, 0, 40, 1);
  config.third_person_height = number(5, 0, 20, 1);
  config.third_person_distance = number(10, 5, 40, 1);
  config.volume = number(10, 0, 10, 1);
  config.playback_mode = config_values_choice({"Playback Only", "Race Against"}, "Playback Only");
  config.billboard_optimize_lookahead = 8;
  config.message_lines = 5;
  config.sim_threads = 0;
  // Has to follow the choices above, because it looks its texts up in their option lists. Column 0
  // holds the same values as the defaults just set, such as 70, "64x64" and "Software", so a
  // change to one needs the same change in the other.
  config_graphics_preset(0);
  for (int32_t k = 0; k < CONFIG_BINDINGS; k++)
    config.bindings[k] = {intern_string(binding_table[k][2]), 0, nullptr, nullptr, 0.0f, 1.0f};
}

// Clears the binding first, so a key and an axis are never both set. "(0.062500,0.937500)X"
// becomes an axis named "X" with that range, while "(k)left" fails the number scan and becomes the
// key "left". The key code and axis handle stay empty, as text carries only names.
int config_parse_binding(control_binding *b, const char *text) {
  while (*text && isspace(static_cast<unsigned char>(*text))) text++;
  *b = {nullptr, 0, nullptr, nullptr, 0.0f, 1.0f};
  // The first closing bracket ends the range, and the axis name is everything after it, so the
  // name may hold brackets itself.
  const char *close = strchr(text, ')');
  float low = 0.0f, high = 0.0f;
  // NaN and infinity make no axis range: such a value falls back to a key.
  if (text[0] == '(' && close && sscanf(text, "(%f,%f)", &low, &high) == 2 && std::isfinite(low) &&
      std::isfinite(high)) {
    b->axis_min = low;
    b->axis_max = high;
    b->axis_name = intern_string(close + 1);
    return 1;
  }
  // The "(k)" mark is optional on reading. With it, a key whose name looks like an axis range is
  // still taken as a key, because the scan above fails on the "k".
  if (strncmp(text, "(k)", 3) == 0) text += 3;
  b->key_name = intern_string(text);
  return 1;
}

void config_apply(const char *key, const char *value) {
  // The bike setup gets the first look at each pair; a key it claims goes no further.
  if (setup_read_key(key, value)) return;
  // The lists are temporary, but their entries point into the global record, so what is stored
  // through them lasts.
  for (const auto &list : {head_entries(), race_entries(), trial_entries(), graphics_entries()})
    for (const entry &e : list)
      if (strcmp(e.key, key) == 0) {
        apply_entry(e, value);
        return;
      }
  if (strcmp(key, "track") == 0) {
    config.track = intern_string(value);
    return;
  }
  if (strcmp(key, "server_name") == 0) {
    config_values_text_set(&config.server_name, value);
    return;
  }
  if (strcmp(key, "video_mode") == 0) {
    config_values_choice_set(&config.video_mode, value);
    return;
  }
  // Accepted without storing anything.
  if (strcmp(key, "ground_texture_distance") == 0) return;
  // This key also picks the matching render method: "Yes" selects "Hardware/Direct" and "No"
  // selects "Hardware/Copy". An unknown value changes neither. config_text_build writes only
  // render_texture, so the choice is kept under that key.
  if (strcmp(key, "use_fbo") == 0) {
    if (config_values_choice_set(&config.use_fbo, value))
      config_values_choice_set(&config.render_texture, config.use_fbo.index ? "Hardware/Direct" : "Hardware/Copy");
    return;
  }
  for (int32_t k = 0; k < CONFIG_BINDINGS; k++)
    if (strcmp(key, binding_table[k][0]) == 0) {
      config_parse_binding(&config.bindings[k], value);
      return;
    }
  char name[32];
  for (int32_t k = 0; k < CONFIG_GATE_SLOTS; k++) {
    // Two digits with a leading zero, as the writer prints them: "slot07" matches and "slot7" does
    // not.
    snprintf(name, sizeof name, "slot%02d", k);
    if (strcmp(key, name) == 0) {
      config_values_choice_set(&config.slots[k], value);
      return;
    }
  }
  for (int32_t k = 0; k < CONFIG_SERVER_HISTORY; k++) {
    snprintf(name, sizeof name, "server_name_hist%02d", k);
    if (strcmp(key, name) == 0) {
      // An overlong history entry is dropped and the old one kept, unlike server_name, which is
      // cut to its maximum, since a shortened host name would be a different host.
      if (strlen(value) <= CONFIG_SERVER_HISTORY_LENGTH) config.server_history[k] = value;
      return;
    }
  }
}

// Settings whose keys do not appear in the file keep their present values, which is why the
// defaults go in first.
void config_read() { settings_file_read_lines("@config", config_line); }

// Builds the complete text in memory, so config_write can replace the file in one go. Keys that
// config_apply does not know are not carried over from an earlier file.
std::string config_text_build() {
  std::string text;
  char line[1200];
  for (const entry &e : head_entries()) append_entry(&text, e);
  // Written from track_selected, while config_apply stores the same key in config.track. The two
  // fields are separate, so reading a track does not by itself change what is written here.
  snprintf(line, sizeof line, "track=%s\n", config.track_selected.c_str());
  text += line;
  for (const entry &e : race_entries()) append_entry(&text, e);
  for (int32_t k = 0; k < CONFIG_GATE_SLOTS; k++) {
    snprintf(line, sizeof line, "slot%02d=%s\n", k, config_values_choice_text(config.slots[k]));
    text += line;
  }
  for (const entry &e : trial_entries()) append_entry(&text, e);
  setup_write_text(&text);
  append_entry(&text, {"video_mode", CHOICE, &config.video_mode});
  append_entry(&text, {"server_name", TEXT, &config.server_name});
  for (int32_t k = 0; k < CONFIG_SERVER_HISTORY; k++) {
    snprintf(line, sizeof line, "server_name_hist%02d=%s\n", k, config.server_history[k].c_str());
    text += line;
  }
  for (const entry &e : graphics_entries()) append_entry(&text, e);
  for (int32_t k = 0; k < CONFIG_BINDINGS; k++) {
    const control_binding &b = config.bindings[k];
    // The key is tested first, as in binding_value_text. The "(k)" mark and the bracketed range
    // are the forms config_parse_binding tells apart, so the two functions must change together.
    if (b.key_name)
      snprintf(line, sizeof line, "%s=(k)%s\n", binding_table[k][0], b.key_name);
    else if (b.axis_name)
      snprintf(line, sizeof line, "%s=(%f,%f)%s\n", binding_table[k][0], b.axis_min, b.axis_max, b.axis_name);
    else
      continue;
    text += line;
  }
  return text;
}

void config_write() { settings_file_replace("@config", config_text_build()); }
