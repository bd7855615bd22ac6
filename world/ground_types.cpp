// Ground types from "tileinfo" (or the older "texturelist"), their curves,
// roost sets and erosion values, and the transition codes that the tile
// brush reads from the types' texture names.
#include "world/ground_types.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/message_log.h"
#include "core/vfs.h"
#include "core/xmalloc.h"
#include "world/terrain.h"
#include "world/world_services.h"

namespace {

// Fills the terrain's ground-type tables from text and keeps the tile map within them. Tileinfo
// lines build up one pending type, which "addtile" copies into the slot at ground_type_count
// before the pending data is reset; a texturelist line fills a slot directly. Both parsers collect
// base names in a local array, turn them into transition codes once every type is read, then free
// them. tilemap_read needs the types loaded first, because it bounds each tile byte by the type
// count.
const float erode_defaults[GROUND_ERODE_PARAMS] = {1.0f, 50.0f, 150.0f, 2.0f, 4.0f, 0.25f, 10.0f, 15.0f};
// Parallel to erode_defaults and to enum ground_erode_index: the position of a keyword here is the
// index its value is stored under, so all three must keep the same order.
const char *const erode_keywords[GROUND_ERODE_PARAMS] = {
    "erode_depth",  "erode_lower",     "erode_upper",     "erode_displacement",
    "erode_radius", "erode_max_slope", "erode_off_speed", "erode_on_speed",
};

// The type being described by the lines before its "addtile".
struct pending_type {
  // Set only when load_type_texture takes its GL branch; with texture_method 1 it is 0 and the
  // image fields below hold the pixels instead.
  int32_t texture;
  uint8_t *image;
  int32_t image_width, image_height;
  char *base_name;  // heap, or null without a "texture" line
  friction_curve friction;
  // Counts only points read from "friction" lines. It starts at 0 although reset has put a default
  // point in slot 0, so the first line replaces that default.
  int32_t friction_points;
  roll_resist_curve roll;
  int32_t roll_points;
  tileinfo_roost roost[GROUND_ROOST_SETS];
  int32_t roost_sets;
  float erode[GROUND_ERODE_PARAMS];
};

// Clearing both curves first matters: a speed of 0 ends a curve, so the zeroed slot 1 terminates
// the single point. The one speed must itself be nonzero for the same reason.
void one_point_curves(friction_curve *friction, roll_resist_curve *roll, float f, float a, float b) {
  memset(friction, 0, sizeof *friction);
  memset(roll, 0, sizeof *roll);
  friction->values[0] = f;
  friction->speeds[0] = 1.0f;
  roll->values[0][0] = a;
  roll->values[0][1] = b;
  roll->speeds[0] = 1.0f;
}

// Type t of the terrain with one-point curves of these values, the default
// roost sets (all unused) and the default erosion values.
void set_type_defaults(terrain_state *terrain, int32_t t, float f, float a, float b) {
  one_point_curves(&terrain->friction_curves[t], &terrain->roll_resist_curves[t], f, a, b);
  for (int k = 0; k < GROUND_ROOST_SETS; ++k) ground_roost_defaults(&terrain->roost_sets[t][k]);
  memcpy(terrain->erode_params[t], erode_defaults, sizeof erode_defaults);
}

// Runs before the first line and again after each commit, so no setting carries over from one type
// to the next. It clears base_name without freeing it, so the caller must have handed the string
// on beforehand.
void pending_reset(pending_type *type) {
  memset(type, 0, sizeof *type);
  one_point_curves(&type->friction, &type->roll, 1.0f, 5.0f, 15.0f);
  for (int k = 0; k < GROUND_ROOST_SETS; ++k) ground_roost_defaults(&type->roost[k]);
  memcpy(type->erode, erode_defaults, sizeof type->erode);
}

// The text after the last "/" (and after a leading "@").
const char *base_name_of(const char *name) {
  if (name[0] == '@') ++name;
  const char *slash = strrchr(name, '/');
  return slash ? slash + 1 : name;
}

void load_type_texture(terrain_state *terrain, const char *name, int32_t *texture, uint8_t **image, int32_t *width,
                       int32_t *height) {
  if (terrain->texture_method == 1) {
    *texture = 0;
    // A failed load leaves a null image of size 0 x 0 rather than whatever the loader wrote, and
    // the type itself is still kept.
    if (!world_services.texture_image_load(name, image, width, height)) {
      *image = nullptr;
      *width = *height = 0;
    }
  } else {
    *texture = (int32_t)world_services.texture_load(name);
    *image = nullptr;
    *width = *height = 0;
  }
}

// Floating-point text to a finite float; 0 when nothing converted or the
// value is not finite (or does not fit a float).
int parse_finite(const char *text, float *value) {
  char *end;
  double d = strtod(text, &end);
  // The 3.0e38 limit lies just below the largest float, so the narrowing cast below cannot
  // overflow. Text after the number is ignored: "12abc" gives 12.
  if (end == text || !std::isfinite(d) || std::fabs(d) > 3.0e38) return 0;
  *value = (float)d;
  return 1;
}

// Clamping comes before the cast because converting an out-of-range double to an integer is
// undefined. The comparisons do not catch NaN, so callers pass values that parse_finite has
// accepted.
int16_t to_int16(double value) {
  if (value < -32768.0) return -32768;
  if (value > 32767.0) return 32767;
  return (int16_t)value;  // truncates toward zero
}

// Insertion by exchange: for each i and each later j, swap when j is slower.
void sort_friction(friction_curve *curve, int32_t n) {
  for (int32_t i = 0; i + 1 < n; ++i)
    for (int32_t j = i + 1; j < n; ++j)
      if (curve->speeds[j] < curve->speeds[i]) {
        float t = curve->speeds[i];
        curve->speeds[i] = curve->speeds[j];
        curve->speeds[j] = t;
        // The value has to move with its speed, or the point would pair a speed with another
        // point's friction.
        t = curve->values[i];
        curve->values[i] = curve->values[j];
        curve->values[j] = t;
      }
}

void sort_roll(roll_resist_curve *curve, int32_t n) {
  for (int32_t i = 0; i + 1 < n; ++i)
    for (int32_t j = i + 1; j < n; ++j)
      if (curve->speeds[j] < curve->speeds[i]) {
        float t = curve->speeds[i];
        curve->speeds[i] = curve->speeds[j];
        curve->speeds[j] = t;
        for (int c = 0; c < 2; ++c) {
          t = curve->values[i][c];
          curve->values[i][c] = curve->values[j][c];
          curve->values[j][c] = t;
        }
      }
}

float at_least(float value, float minimum) { return value < minimum ? minimum : value; }

// Needs the complete name list, since a transition type may name types defined after it. A plain
// type is coded as a transition to itself with mask 0: type 3 gets (3 << 16) | (3 << 8) = 197376.
// Only -1 is replaced this way; the -256 of an unresolved second part is stored as it is.
void set_transition_codes(terrain_state *terrain, char **names) {
  int32_t count = terrain->ground_type_count;
  for (int32_t t = 0; t < count; ++t) {
    int32_t code = names[t] ? tileinfo_transition_code(names[t], names, count) : -1;
    terrain->transition_codes[t] = code == -1 ? ((t << 16) | (t << 8)) : code;
  }
}

// Whitespace as the tileinfo keyword rules see it.
bool line_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The roost and rut code divide by the difference of these pairs: a pair
// given equal is refused and both take their defaults.
void refuse_equal_limits(pending_type *type) {
  // Both members are reset together, because replacing one alone could leave the pair inconsistent
  // with the other's given value. The test is for exact equality, so a reversed pair passes
  // unchanged.
  static const int pairs[2][2] = {{ERODE_LOWER, ERODE_UPPER}, {ERODE_OFF_SPEED, ERODE_ON_SPEED}};
  for (const auto &pair : pairs)
    if (type->erode[pair[0]] == type->erode[pair[1]]) {
      msg_printf("tileinfo warning: %s equals %s\n", erode_keywords[pair[0]], erode_keywords[pair[1]]);
      type->erode[pair[0]] = erode_defaults[pair[0]];
      type->erode[pair[1]] = erode_defaults[pair[1]];
    }
  // Unused sets are skipped, which leaves only the sets that a "roost" line has claimed.
  for (tileinfo_roost &roost : type->roost)
    if (roost.mode != ROOST_MODE_UNUSED && roost.slow_speed == roost.fast_speed) {
      msg_print("tileinfo warning: roost slow_speed equals fast_speed\n");
      roost.slow_speed = 0.0f;
      roost.fast_speed = 64.0f;
    }
}

// Requires ground_type_count below GROUND_TYPE_MAX, which the loop in tileinfo_parse checks before
// each line. The limits are checked first so that the tables receive the corrected values.
void commit_type(terrain_state *terrain, pending_type *type, char **names) {
  refuse_equal_limits(type);
  int32_t t = terrain->ground_type_count;
  terrain->ground_textures[t] = type->texture;
  terrain->ground_images[t] = type->image;
  terrain->ground_image_widths[t] = type->image_width;
  terrain->ground_image_heights[t] = type->image_height;
  // Only the given points are sorted, so the zero speeds behind them stay at the end as
  // terminator. With no points given the count is 0, nothing moves and the default point is kept.
  sort_friction(&type->friction, type->friction_points);
  sort_roll(&type->roll, type->roll_points);
  terrain->friction_curves[t] = type->friction;
  terrain->roll_resist_curves[t] = type->roll;
  memcpy(terrain->roost_sets[t], type->roost, sizeof type->roost);
  memcpy(terrain->erode_params[t], type->erode, sizeof type->erode);
  // Ownership of the base name passes to names, and the pointer is cleared so that it is not freed
  // twice. A type without a "texture" line gets an empty string, which has no '.' and so can never
  // be matched by a transition name.
  names[t] = type->base_name ? type->base_name : xstrdup("");
  type->base_name = nullptr;
  // The count goes up only after every table entry of slot t is filled.
  terrain->ground_type_count = t + 1;
  pending_reset(type);
}

// Splits the line in place into a keyword and the rest, then applies it to the pending type. Blank
// lines do nothing, and a bad value produces a warning while the previous setting stays.
void handle_line(terrain_state *terrain, pending_type *type, char *line, char **names) {
  char *p = line;
  while (line_space(*p)) ++p;
  if (!*p) return;
  char *keyword = p;
  while (*p && !line_space(*p)) ++p;
  // Without a separator after the keyword, argument stays on the terminating zero and is an empty
  // string, so the branches below never see a null pointer.
  char *argument = p;
  if (*p) {
    *p = 0;
    argument = p + 1;
    while (*argument == ' ' || *argument == '\t') ++argument;
  }
  // Cuts only the line end. Spaces inside the argument survive, so a texture name may contain
  // them.
  argument[strcspn(argument, "\r\n")] = 0;

  if (strcmp(keyword, "addtile") == 0) {
    commit_type(terrain, type, names);
  } else if (strcmp(keyword, "texture") == 0) {
    load_type_texture(terrain, argument, &type->texture, &type->image, &type->image_width, &type->image_height);
    // A repeated "texture" line replaces the earlier name, so the old copy is released before the
    // new one is stored.
    free(type->base_name);
    type->base_name = xstrdup(base_name_of(argument));
  } else if (strcmp(keyword, "friction") == 0) {
    float value, speed;
    if (type->friction_points >= GROUND_CURVE_POINTS) {
      msg_print("tileinfo warning: too many friction points\n");
    } else if (sscanf(argument, "%f %f", &value, &speed) != 2 || !std::isfinite(value) || !std::isfinite(speed)) {
      msg_print("tileinfo warning: bad friction parameters\n");
    } else {
      int32_t n = type->friction_points++;
      type->friction.values[n] = at_least(value, 0.0f);
      // Raising the speed to the minimum keeps a given 0 or negative speed from reading as the end
      // of the curve, which would hide the points sorted after it.
      type->friction.speeds[n] = at_least(speed, GROUND_CURVE_MIN_SPEED);
    }
  } else if (strcmp(keyword, "roll_resist") == 0) {
    float first, second, speed;
    if (type->roll_points >= GROUND_CURVE_POINTS) {
      msg_print("tileinfo warning: too many roll_resist points\n");
    } else if (sscanf(argument, "%f %f %f", &first, &second, &speed) != 3 || !std::isfinite(first) ||
               !std::isfinite(second) || !std::isfinite(speed)) {
      msg_print("tileinfo warning: bad roll_resist parameters\n");
    } else {
      int32_t n = type->roll_points++;
      type->roll.values[n][0] = at_least(first, 0.0f);
      type->roll.values[n][1] = at_least(second, 0.0f);
      type->roll.speeds[n] = at_least(speed, GROUND_CURVE_MIN_SPEED);
    }
  } else if (strcmp(keyword, "roost") == 0) {
    if (type->roost_sets >= GROUND_ROOST_SETS) {
      msg_print("tileinfo warning: too many roost types\n");
    } else {
      tileinfo_roost *roost = &type->roost[type->roost_sets++];
      // The mode is set before parsing so that a "splash" token in the argument can still override
      // it.
      roost->mode = ROOST_MODE_ROOST;
      tileinfo_parse_roost(roost, argument);
    }
  } else {
    for (int k = 0; k < GROUND_ERODE_PARAMS; ++k) {
      // Anything that is not one of the erosion keywords falls through the loop to the unknown
      // identifier warning.
      if (strcmp(keyword, erode_keywords[k]) != 0) continue;
      float value;
      if (sscanf(argument, "%f", &value) != 1 || !std::isfinite(value))
        msg_printf("tileinfo warning: bad %s\n", erode_keywords[k]);
      else
        type->erode[k] = value;
      return;
    }
    msg_printf("tileinfo warning: Unknown identifier '%.950s'\n", keyword);
  }
}

// A type name matches names[k] when the text from start up to the delimiter
// equals names[k] up to its first '.', and that '.' is there.
bool name_part_matches(const char *start, const char *end, const char *candidate) {
  size_t n = (size_t)(end - start);
  const char *dot = strchr(candidate, '.');
  // The length test keeps a prefix from matching: "dirt" does not match "dirty.png", whose part
  // before the '.' is 5 characters against 4.
  return dot && (size_t)(dot - candidate) == n && strncmp(start, candidate, n) == 0;
}

// The lowest index wins when several types share a name. Null entries are skipped.
int32_t find_type(const char *start, const char *end, const char *const *names, int32_t count) {
  for (int32_t k = 0; k < count; ++k)
    if (names[k] && name_part_matches(start, end, names[k])) return k;
  return -1;
}

const char *part_end(const char *start) {
  const char *dash = strchr(start, '-');
  return dash ? dash : start + strlen(start);
}

}  // namespace

// Sets every field, so the set need not be initialised beforehand. It asks the texture service for
// the texture on each call, so world_services must be ready before any type is reset or defaulted.
void ground_roost_defaults(tileinfo_roost *roost) {
  roost->mode = ROOST_MODE_UNUSED;
  roost->texture = (int32_t)world_services.texture_load("@roost.png");
  roost->count = 10.0f;
  roost->dig = 1.0f;
  roost->slip_threshold = 4.0f;
  roost->slow_angle = 1.5707964f;
  roost->fast_angle = 0.19634955f;
  roost->slow_speed = 0.0f;
  roost->fast_speed = 64.0f;
  roost->size = 0.25f;
  roost->grow = 4.0f;
  roost->drag = 0.5f;
  roost->vscale = 1.0f;
  roost->randomize = 15.0f;
  roost->r = roost->g = roost->b = roost->a = 255;
  roost->fade_r = roost->fade_g = roost->fade_b = 0;
  roost->fade_a = -2;
}

// Reads names of the form from-to-mask. With "dirt.png" as type 0 and "grass.png" as type 1,
// "dirt-grass-0110.png" gives a = 0, b = 1 and mask 6, so the code is (0 << 16) | (1 << 8) | 6 =
// 262. No dash or an unknown first part gives -1; a known first part with an unknown second gives
// -256.
int32_t tileinfo_transition_code(const char *name, const char *const *names, int32_t count) {
  const char *dash = strchr(name, '-');
  if (!dash) return -1;
  int32_t a = find_type(name, dash, names, count);
  if (a < 0) return -1;
  const char *rest = dash + 1;
  // A variant such as "dirt-alt2.png" gets the same code as the plain type a, so "alt" plus a
  // digit is tested before the second part is looked up as a type.
  if (strncmp(rest, "alt", 3) == 0 && rest[3] >= '0' && rest[3] <= '9') return (a << 16) | (a << 8);
  const char *rest_end = part_end(rest);
  int32_t b = find_type(rest, rest_end, names, count);
  if (b < 0) return -256;
  if (*rest_end == '-') {
    const char *digits = rest_end + 1;
    int32_t mask = 0, k = 0;
    // The first digit becomes the highest bit. Four digits must be present for the mask to count;
    // otherwise the code is returned with mask 0.
    for (; k < 4 && (digits[k] == '0' || digits[k] == '1'); ++k) mask = (mask << 1) | (digits[k] - '0');
    if (k == 4) return (a << 16) | (b << 8) | mask;
  }
  return (a << 16) | (b << 8);
}

void tileinfo_parse_roost(tileinfo_roost *roost, char *text) {
  static const char separators[] = " \t\n\r\f\b";
  static const char *const float_names[] = {"count",      "dig",       "slip_threshold", "slow_angle", "fast_angle",
                                            "slow_speed", "fast_speed", "size",           "grow",       "drag",
                                            "vscale",     "randomize"};
  // Matched to float_names by position, so a name and its field have to be added or moved
  // together.
  float *const float_fields[] = {&roost->count,      &roost->dig,        &roost->slip_threshold, &roost->slow_angle,
                                 &roost->fast_angle, &roost->slow_speed, &roost->fast_speed,     &roost->size,
                                 &roost->grow,       &roost->drag,       &roost->vscale,         &roost->randomize};
  static const char *const colour_names[] = {"r", "g", "b", "a"};
  uint8_t *const colour_fields[] = {&roost->r, &roost->g, &roost->b, &roost->a};
  static const char *const fade_names[] = {"fade_r", "fade_g", "fade_b", "fade_a"};
  int8_t *const fade_fields[] = {&roost->fade_r, &roost->fade_g, &roost->fade_b, &roost->fade_a};

  char *read = text;
  for (;;) {
    while (*read && strchr(separators, *read)) ++read;
    if (!*read) break;
    // Copy the token onto itself without its quotes; a quoted run keeps
    // its separators.
    char *token = read, *write = read;
    // Quotes are dropped and switch separator handling off, so texture="my roost.png" becomes one
    // token with the value my roost.png. An unclosed quote runs to the end of the text. Since
    // write never passes read, no unread character is overwritten.
    bool quoted = false;
    while (*read) {
      char c = *read;
      if (c == '"') {
        quoted = !quoted;
        ++read;
        continue;
      }
      if (!quoted && strchr(separators, c)) break;
      *write++ = c;
      ++read;
    }
    // Must be evaluated before the terminator is stored: in a token without quotes write stands on
    // the separator itself, and zeroing it first would look like the end of the text.
    bool more = *read != 0;
    if (more) ++read;
    *write = 0;

    const char *eq = strchr(token, '=');
    const char *key_end = eq ? eq : token + strlen(token);
    size_t key_length = (size_t)(key_end - token);
    const char *value = eq ? eq + 1 : nullptr;
    // Fails for every key when the token has no '=', so a bare word ends in the unknown parameter
    // warning.
    auto key_is = [&](const char *key) { return value && strlen(key) == key_length && strncmp(token, key, key_length) == 0; };

    bool handled = false;
    if (key_is("texture")) {
      roost->texture = (int32_t)world_services.texture_load(value);
      handled = true;
    } else if (key_is("splash")) {
      float v;
      // A zero leaves the mode as it was, and so does text that is not a number, without a
      // warning.
      if (parse_finite(value, &v) && v != 0.0f) roost->mode = ROOST_MODE_SPLASH;
      handled = true;
    }
    // A named number: stored by its field's conversion, or a warning.
    auto numeric = [&](const char *const *names, size_t count, auto store) {
      // The handled flag is shared by reference across the three calls below, so once a name has
      // matched, the remaining tables are skipped.
      for (size_t k = 0; !handled && k < count; ++k)
        if (key_is(names[k])) {
          handled = true;
          float v;
          if (parse_finite(value, &v))
            store(k, v);
          else
            msg_printf("tileinfo warning: bad %s\n", names[k]);
        }
    };
    numeric(float_names, sizeof float_names / sizeof *float_names, [&](size_t k, float v) { *float_fields[k] = v; });
    // Keeps the low byte after truncation: 200.7 is stored as 200, and 300 wraps to 44.
    numeric(colour_names, 4, [&](size_t k, float v) { *colour_fields[k] = (uint8_t)(to_int16(v) & 0xFF); });
    // Fades are given in 1/128 units per stored step: -256 is stored as -2, the default fade_a,
    // while -100 truncates to 0.
    numeric(fade_names, 4, [&](size_t k, float v) {
      *fade_fields[k] = (int8_t)(uint8_t)(to_int16((double)v * (1.0 / 128.0)) & 0xFF);
    });
    if (!handled) msg_printf("tileinfo warning: unknown roost parameter '%.40s'\n", token);
    if (!more) break;
  }
}

int tileinfo_parse(terrain_state *terrain, vfs_stream *stream) {
  char *names[GROUND_TYPE_MAX] = {};
  pending_type type;
  pending_reset(&type);
  char line[1024];
  // The count is tested before reading, so once the table is full no further line is taken and
  // commit_type never gets an index past the end.
  while (terrain->ground_type_count < GROUND_TYPE_MAX && vfs_gets(stream, line, sizeof line))
    handle_line(terrain, &type, line, names);
  // Frees the name of a type whose lines were not followed by "addtile"; such a type is not added.
  free(type.base_name);
  set_transition_codes(terrain, names);
  for (int32_t t = 0; t < GROUND_TYPE_MAX; ++t) free(names[t]);
  return 1;
}

int texturelist_parse(terrain_state *terrain, vfs_stream *stream) {
  char *names[GROUND_TYPE_MAX] = {};
  char line[1023];
  while (terrain->ground_type_count < GROUND_TYPE_MAX && vfs_gets(stream, line, sizeof line)) {
    char *p = line;
    while (*p && strchr(" \t\r\n\f\v", *p)) ++p;
    if (!*p) continue;
    // The three numbers are optional; without them (or with one that is not
    // finite) the type gets the default curves.
    float f = 1.0f, a = 5.0f, b = 15.0f, read_f, read_a, read_b;
    int used = 0;
    const char *name = p;
    // %n records where the name begins, after the blanks behind the third number. From "1.0 5.0
    // 15.0 dirt/mud.png" come f = 1, a = 5, b = 15 and the name dirt/mud.png. With fewer than
    // three numbers the whole line is the name.
    if (sscanf(p, "%f %f %f %n", &read_f, &read_a, &read_b, &used) == 3 && used > 0) {
      name = p + used;
      if (std::isfinite(read_f) && std::isfinite(read_a) && std::isfinite(read_b)) {
        f = read_f;
        a = read_a;
        b = read_b;
      } else {
        msg_print("texturelist warning: bad numbers\n");
      }
    }
    // Line ends of either kind are not part of the name.
    char *text = const_cast<char *>(name);
    text[strcspn(text, "\r\n")] = 0;

    int32_t t = terrain->ground_type_count;
    set_type_defaults(terrain, t, at_least(f, 0.0f), at_least(a, 0.0f), at_least(b, 0.0f));
    // Unlike a tileinfo type without "roost" lines, a type from this list has its first roost set
    // active, with the default numbers.
    terrain->roost_sets[t][0].mode = ROOST_MODE_ROOST;
    size_t length = strlen(text);
    // Two extra bytes: one for the leading '@' and one for the terminating zero.
    char *virtual_name = (char *)xmalloc(length + 2);
    virtual_name[0] = '@';
    memcpy(virtual_name + 1, text, length + 1);
    load_type_texture(terrain, virtual_name, &terrain->ground_textures[t], &terrain->ground_images[t],
                      &terrain->ground_image_widths[t], &terrain->ground_image_heights[t]);
    free(virtual_name);
    const char *slash = strrchr(text, '/');
    // Stored without the '@' and without folders, the form in which transition names refer to
    // types.
    names[t] = xstrdup(slash ? slash + 1 : text);
    terrain->ground_type_count = t + 1;
  }
  set_transition_codes(terrain, names);
  for (int32_t t = 0; t < GROUND_TYPE_MAX; ++t) free(names[t]);
  return 1;
}

// Transition code 0 is what a plain type 0 gets from set_transition_codes: from 0, to 0, mask 0.
void ground_types_ensure_one(terrain_state *terrain) {
  if (terrain->ground_type_count > 0) return;
  msg_print("Warning: the track has no ground types; using a default one");
  set_type_defaults(terrain, 0, 1.0f, 5.0f, 15.0f);
  terrain->ground_textures[0] = 0;
  terrain->ground_images[0] = nullptr;
  terrain->ground_image_widths[0] = terrain->ground_image_heights[0] = 0;
  terrain->transition_codes[0] = 0;
  terrain->ground_type_count = 1;
}

int tilemap_read(terrain_state *terrain, vfs_stream *stream) {
  // Without at least one type, the count minus 1 below would wrap to 255 and the bounding would
  // let every byte through.
  ground_types_ensure_one(terrain);
  size_t side = (size_t)1 << terrain->grid_exponent;
  size_t count = side * side;
  size_t got = (size_t)vfs_read(stream, terrain->tile_map, count);
  if (got < count) {
    msg_printf("Warning: short tile map (%zu of %zu bytes); the rest is ground type 0", got, count);
    // Clears the part that was not read, so the map never keeps older contents behind a short
    // file.
    memset(terrain->tile_map + got, 0, count - got);
  }
  uint8_t last = (uint8_t)(terrain->ground_type_count - 1);
  // Out-of-range tiles become the last type: with 3 types last is 2, so a byte of 7 turns into 2.
  // With 256 types every byte is already valid.
  for (size_t k = 0; k < count; ++k)
    if (terrain->tile_map[k] > last) terrain->tile_map[k] = last;
  return 1;
}

int tilemap_write(const terrain_state *terrain, const char *folder) {
  vfs_stream *stream = terrain_open_file(folder, "tilemap.new", "wb", 0);
  if (!stream) return 0;
  size_t side = (size_t)1 << terrain->grid_exponent;
  size_t written = vfs_write(stream, terrain->tile_map, side * side);
  // Closed before the results are tested, so the stream is released after a short write too. The
  // existing "tilemap" is replaced only when both the write and the close succeeded.
  int closed = vfs_close(stream);
  return written == side * side && closed && terrain_replace_file(folder, "tilemap");
}
