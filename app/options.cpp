// The command line, as a table of options tried in order for every argument.
#include "app/options.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// A count below 1 leaves next at argv itself, because argv + 1 may then lie past the end of the
// array. With remaining at 0, option_match never reads through it.
option_cursor option_cursor_make(int argc, char **argv) {
  option_cursor c;
  c.remaining = argc < 1 ? 0 : argc - 1;
  c.next = argc < 1 ? argv : argv + 1;
  c.ended = 0;
  return c;
}

int option_match(option_cursor *cursor, const char *name, const char **value) {
  // The count is tested before next[0] is read. Once ended is set no name matches, so
  // options_parse takes what is left as file names.
  if (cursor->remaining <= 0 || cursor->ended) return 0;
  const char *arg = cursor->next[0];
  // A flag leaves "--" unconsumed; only a call with a value pointer handles it. In options_parse
  // the first valued entry of the table therefore consumes it, and the entries after that one no
  // longer match.
  if (!value) {
    if (strcmp(arg, name) != 0) return 0;
    cursor->next++;
    cursor->remaining--;
    return 1;
  }
  if (strcmp(arg, "--") == 0) {
    cursor->next++;
    cursor->remaining--;
    cursor->ended = 1;
    return 0;
  }
  if (strcmp(arg, name) == 0) {
    // The following argument is taken whatever it looks like: "--detail --warp" makes "--warp" the
    // value of --detail, which then fails to parse as a number.
    if (cursor->remaining >= 2) {
      *value = cursor->next[1];
      cursor->next += 2;
      cursor->remaining -= 2;
    } else {
      *value = nullptr;
      cursor->next++;
      cursor->remaining--;
    }
    return 1;
  }
  size_t n = strlen(name);
  // The '=' must follow the whole name, so "--width=800" matches --width with value "800" while
  // "--widthx" does not. Equal first n characters mean arg has at least n of them, so arg[n] is at
  // worst the terminator. "--width=" gives an empty string, not null.
  if (strncmp(arg, name, n) == 0 && arg[n] == '=') {
    *value = arg + n + 1;
    cursor->next++;
    cursor->remaining--;
    return 1;
  }
  return 0;
}

namespace {

int32_t clamp_int(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
// A NaN would pass through unchanged, as both comparisons are false for it; read_float refuses
// such values before they get here.
float clamp_float(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// "%d" and "%f" as sscanf reads them; non-finite numbers are refused.
bool read_int(const char *text, int32_t *out) {
  int v;
  // Text after the number is ignored, so "12abc" reads as 12. On failure *out keeps its old value,
  // which --rotate-lineup, --width and --height depend on.
  if (sscanf(text, "%d", &v) != 1) return false;
  *out = v;
  return true;
}
bool read_float(const char *text, float *out) {
  float v;
  // "%f" also accepts "nan" and "inf", hence the separate finiteness test.
  if (sscanf(text, "%f", &v) != 1 || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// Applies an option; false means "Bad arg for" the option. A flag gets a
// null value; a valued option always gets one.
using apply_fn = bool (*)(app_options *o, const char *value, std::string *notices);

// valued decides whether option_match gets a value pointer, and so whether apply can count on a
// non-null string. A flag marked as valued would swallow the argument after it.
struct option_entry {
  const char *name;
  bool valued;
  apply_fn apply;
};

// The window size is kept to sizes a GL window can have.
enum { WINDOW_SIZE_MIN = 64, WINDOW_SIZE_MAX = 16384 };

// Most flag entries use the comma operator to set a field and return true in one expression. Names
// are compared in full, so an option that begins with another's name needs no special place in the
// table.
const option_entry option_table[] = {
    {"--fugly", false, [](app_options *o, const char *, std::string *) { return o->run.flat_shading = 1, true; }},
    {"--nosound", false, [](app_options *o, const char *, std::string *) { return o->no_sound = 1, true; }},
    {"--novertexarrays", false,
     [](app_options *o, const char *, std::string *) { return o->run.no_vertex_arrays = 1, true; }},
    {"--learn", false, [](app_options *o, const char *, std::string *) { return o->line_learning = 1, true; }},
    {"--nolearn", false, [](app_options *o, const char *, std::string *) { return o->line_learning = 0, true; }},
    {"--nommx", false, [](app_options *o, const char *, std::string *) { return o->no_mmx = 1, true; }},
    {"--debug", false, [](app_options *o, const char *, std::string *) { return o->run.debug_level = 1, true; }},
    {"--super-debug", false,
     [](app_options *o, const char *, std::string *) { return o->run.debug_level = 2, true; }},
    {"--practice", false, [](app_options *o, const char *, std::string *) { return o->run.practice_mode = 1, true; }},
    {"--warp", false, [](app_options *o, const char *, std::string *) { return o->warp = 1, true; }},
    {"--texture-detail", true,
     [](app_options *o, const char *v, std::string *) {
       int32_t d;
       if (!read_int(v, &d)) return false;
       // This sets both levels, and --ground-texture-detail sets only the second, so order on the
       // command line matters. "--texture-detail 2 --ground-texture-detail 0" ends with 2 and 0;
       // the other way round ends with 2 and 2.
       o->run.texture_detail_drop = o->run.min_texture_level = clamp_int(d, 0, 4);
       return true;
     }},
    {"--ground-texture-detail", true,
     [](app_options *o, const char *v, std::string *) {
       int32_t d;
       if (!read_int(v, &d)) return false;
       o->run.min_texture_level = clamp_int(d, 0, 4);
       return true;
     }},
    {"--roostfrequency", true,
     [](app_options *o, const char *v, std::string *) {
       int32_t d;
       if (!read_int(v, &d)) return false;
       o->run.roost_frequency = clamp_int(d, 0, 1000);
       return true;
     }},
    {"--erode", true,
     [](app_options *o, const char *v, std::string *) {
       float f;
       if (!read_float(v, &f)) return false;
       o->run.erosion = clamp_float(f, 0.0f, 100.0f);
       return true;
     }},
    // The divisor must be positive: the terrain divides by it.
    {"--detail", true,
     [](app_options *o, const char *v, std::string *) {
       float f;
       // Zero and negative divisors are refused rather than clamped; the clamp then only limits
       // how small or large a positive one may be.
       if (!read_float(v, &f) || !(f > 0.0f)) return false;
       o->run.lod_detail_divisor = clamp_float(f, 1e-6f, 1e6f);
       return true;
     }},
    {"--max-detail-distance", true,
     [](app_options *, const char *v, std::string *) {
       float f;
       return read_float(v, &f);
     }},
    {"--lod-scale", true,
     [](app_options *o, const char *v, std::string *) {
       float f;
       if (!read_float(v, &f)) return false;
       o->run.lod_scale = clamp_float(f, 1e-6f, 1e6f);
       return true;
     }},
    {"--lod-bias", true,
     [](app_options *o, const char *v, std::string *) { return read_float(v, &o->run.lod_bias); }},
    {"--lock-fps", true, [](app_options *o, const char *v, std::string *) { return read_float(v, &o->lock_fps); }},
    {"--fake-lag", true,
     [](app_options *o, const char *v, std::string *) {
       float f;
       if (!read_float(v, &f)) return false;
       // The argument is in milliseconds: 250 becomes 0.25 s, and anything above 1000 is held to 1
       // s.
       double s = (double)f * 0.001;
       o->fake_lag = s < 0.0 ? 0.0 : (s > 1.0 ? 1.0 : s);
       return true;
     }},
    {"--fake-loss", true,
     [](app_options *o, const char *v, std::string *) {
       int32_t d;
       if (!read_int(v, &d)) return false;
       o->fake_loss = clamp_int(d, 0, 100);
       return true;
     }},
    {"--record-audio", true, [](app_options *o, const char *v, std::string *) { return o->record_audio = v, true; }},
    {"--record-video", false, [](app_options *o, const char *, std::string *) { return o->record_video = 1, true; }},
    {"--rotate-lineup", true,
     [](app_options *o, const char *v, std::string *) {
       read_int(v, &o->rotate_lineup);  // left unchanged when it does not parse
       return true;
     }},
    {"--editor", false, [](app_options *o, const char *, std::string *) { return o->editor = 1, true; }},
    {"--hidden-pause", false, [](app_options *o, const char *, std::string *) { return o->hidden_pause = 1, true; }},
    {"--hidden-hud", false, [](app_options *o, const char *, std::string *) { return o->hidden_hud = 1, true; }},
    {"--bikes", true,
     [](app_options *, const char *, std::string *notices) {
       *notices += "--bikes doesn't do anything anymore\n";
       return true;
     }},
    {"--width", true,
     [](app_options *o, const char *v, std::string *) {
       // Text that is no number is not an error: xres keeps its earlier value and width_set stays
       // as it was. The clamp runs in either case, so it also bounds a value that was in the
       // record before parsing. "--width 10" gives 64 with width_set at 1.
       if (read_int(v, &o->run.xres)) o->width_set = 1;
       o->run.xres = clamp_int(o->run.xres, WINDOW_SIZE_MIN, WINDOW_SIZE_MAX);
       return true;
     }},
    {"--height", true,
     [](app_options *o, const char *v, std::string *) {
       if (read_int(v, &o->run.yres)) o->height_set = 1;
       o->run.yres = clamp_int(o->run.yres, WINDOW_SIZE_MIN, WINDOW_SIZE_MAX);
       return true;
     }},
    // Colour depths a GL window can be asked for.
    {"--depth", true,
     [](app_options *o, const char *v, std::string *) {
       // atoi gives 0 for text that is no number, and 0 is not among the accepted depths, so such
       // text is refused too.
       int32_t d = atoi(v);
       if (d != 15 && d != 16 && d != 24 && d != 32) return false;
       o->depth = d;
       return true;
     }},
    {"--draw-fps", true,
     [](app_options *o, const char *v, std::string *) { return o->draw_fps = atoi(v), o->draw_fps_set = 1, true; }},
    {"--draw-time", true,
     [](app_options *o, const char *v, std::string *) { return o->draw_time = atoi(v), o->draw_time_set = 1, true; }},
    {"--draw-ping", true,
     [](app_options *o, const char *v, std::string *) { return o->draw_ping = atoi(v), o->draw_ping_set = 1, true; }},
    {"--draw-render-stats", true,
     [](app_options *o, const char *v, std::string *) { return o->draw_render_stats = atoi(v), true; }},
    {"--accurate-skip", false,
     [](app_options *o, const char *, std::string *) { return o->accurate_skip = 1, true; }},
    {"--track", true, [](app_options *o, const char *v, std::string *) { return o->track_pending = v, true; }},
    {"--connect", true,
     [](app_options *o, const char *v, std::string *) {
       // The 9 characters of "kestrova:" are skipped, so "kestrova:host" gives "host". The pointer
       // leads into the argument text, which must outlive the options record; the track, password
       // and playback path are kept the same way.
       o->server_address = strncmp(v, "kestrova:", 9) == 0 ? v + 9 : v;
       return true;
     }},
    {"--password", true, [](app_options *o, const char *v, std::string *) { return o->password = v, true; }},
    {"--chase-center", true,
     [](app_options *o, const char *v, std::string *) {
       float c[3];
       // The numbers go into a local array first, so a refused argument such as "1,2" leaves the
       // chase centre untouched.
       if (sscanf(v, "%f,%f,%f", &c[0], &c[1], &c[2]) != 3) return false;
       for (float x : c)
         if (!std::isfinite(x)) return false;
       memcpy(o->chase_center, c, sizeof c);
       return true;
     }},
    // Threads the simulation steps on: 1..8 (more are held to 8, fewer to 1).
    {"--sim-threads", true,
     [](app_options *o, const char *v, std::string *) {
       int32_t d;
       if (!read_int(v, &d)) return false;
       o->sim_threads = clamp_int(d, 1, 8);
       return true;
     }},
    {"--open-home", false, [](app_options *o, const char *, std::string *) { return o->open_home = 1, true; }},
    {"--glfinish", false, [](app_options *o, const char *, std::string *) { return o->glfinish = 1, true; }},
    {"--print-orientation", false,
     [](app_options *o, const char *, std::string *) { return o->print_orientation = 1, true; }},
    // Bounded runs (scripts, tests, recordings): stop after N steps or S
    // seconds of simulated time.
    {"--quit-after-steps", true,
     [](app_options *o, const char *v, std::string *) {
       long long n;
       // A negative count is refused, while 0 is accepted and means no limit.
       if (sscanf(v, "%lld", &n) != 1 || n < 0) return false;
       o->quit_after_steps = n;
       return true;
     }},
    {"--quit-after-seconds", true,
     [](app_options *o, const char *v, std::string *) {
       float f;
       if (!read_float(v, &f) || f < 0.0f) return false;
       o->quit_after_seconds = f;
       return true;
     }},
};

}  // namespace

// Each pass of the outer loop handles one argument: the table gets the first try, and what no
// entry matches must be the single playback file. The record is changed as parsing goes, so after
// a failure it holds whatever the earlier arguments set.
options_result options_parse(int argc, char **argv, app_options *o, std::string *error, std::string *notices) {
  option_cursor cursor = option_cursor_make(argc, argv);
  while (cursor.remaining > 0) {
    bool matched = false;
    for (const option_entry &e : option_table) {
      const char *value = nullptr;
      if (!option_match(&cursor, e.name, e.valued ? &value : nullptr)) continue;
      matched = true;
      // A valued option standing last has no value: refused like a bad one.
      if ((e.valued && !value) || !e.apply(o, value, notices)) {
        *error = std::string("Bad arg for ") + e.name + "\n";
        return OPTIONS_FAILED;
      }
      // Parsing stops here, so arguments after --open-home are not even checked for errors.
      if (o->open_home) return OPTIONS_OPEN_HOME;
      break;
    }
    if (matched) continue;
    // A final "--" is consumed during the table scan without counting as a match, so without this
    // test the next line would read past the last argument.
    if (cursor.remaining <= 0) break;  // the list ended with "--"
    const char *arg = *cursor.next++;
    cursor.remaining--;
    // After "--" a leading dash is allowed: "-- -demo" makes "-demo" the playback file, while
    // "-demo" alone is a bad option.
    if (arg[0] == '-' && !cursor.ended) {
      *error = std::string("bad option '") + arg + "'\n";
      return OPTIONS_FAILED;
    }
    if (o->playback_path) {
      *error = "Too many files!\n";
      return OPTIONS_FAILED;
    }
    o->playback_path = arg;
  }
  // Done after the loop so that a server wins over a track whichever of the two came first.
  if (o->server_address) o->track_pending = nullptr;
  return OPTIONS_RUN;
}
