/*
 * Sets up and frees engine voices and chooses their tuning. Creation starts a silent looping
 * sound, resets the synthesis state and copies the class's built-in block into the voice. One
 * engine file may then overwrite parts of that copy: the one found from the bike texture's name,
 * else the class's default. Files are applied in place, so a failed parse is undone by copying the
 * block again.
 */
#include "sound/engine_sound.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/message_log.h"
#include "core/vfs.h"
#include "platform/velk_audio.h"
#include "sim/rider.h"
#include "sound/braap_file.h"
#include "sound/sound_math.h"
#include "sound/sound_state.h"
#include "sound/sound_table.h"

namespace {

const float kSpeedOfSound = 1140.63f;  // ft/s

struct class_blocks {
  engine_params four, two, fifty;
  class_blocks() {
    four = block(sound_table_builtin(1), 0.5f, -2.5f, 2.5f);
    engine_sound_set_pipe(&four, 5.0f, 0.9182072f, -0.85f, 0, 15);
    two = block(sound_table_builtin(0), 1.0f, -3.5f, 3.5f);
    engine_sound_set_pipe(&two, 1.75f, 0.3f, -0.75f, 0, 15);
    fifty = block(sound_table_builtin(0), 1.0f, -3.5f, 1.5f);
    engine_sound_set_pipe(&fifty, 1.75f, 0.3f, -0.75f, 0, 15);
  }
  // p{} zeroes the tap gains, and a delay entry of ENGINE_RING means no delay, so taps that no
  // pipe call sets stay neutral.
  static engine_params block(const sound_table *table, float cycles, float low, float high) {
    engine_params p{};
    p.table = table;
    p.cycles_per_revolution = cycles;
    p.low_torque = low;
    p.high_torque = high;
    p.minimum_rpm = 1000.0f;
    for (int i = 0; i < ENGINE_TAPS; i++) p.tap_delays[i] = ENGINE_RING;
    p.bias[0] = 0.0f;
    p.scale[0] = 1.0f;
    p.bias_count = p.scale_count = 1;
    return p;
  }
};

// Built on the first call and shared by all voices, hence const: a voice tunes its own copy.
const class_blocks &blocks() {
  static const class_blocks b;
  return b;
}

// Ring offset of a tap X samples back: the delay is kept inside the ring,
// so a pipe longer than the ring holds (about 423 ft) reads the oldest sample
// instead of outside it.
int32_t tap_offset(float samples_back) {
  // Clamping while still a float keeps the cast in range. The result runs from 32768 (no delay)
  // down to 1 (32767 samples back).
  float x = sound_clampf(std::trunc(samples_back), 0.0f, (float)ENGINE_RING_MASK);
  return ENGINE_RING - (int32_t)x;
}

// Applies one engine file to the voice's tuning; 0 when it does not parse.
int apply_file(engine_params *p, vfs_stream *in) {
  // Gain 0 on all 16 taps drops the class's echo, so a file without a pipe line has none. Torques,
  // bias, scale and table carry over from the block unless the file sets them.
  engine_sound_set_pipe(p, 1.0f, 1.0f, 0.0f, 0, 15);
  int ok = braap_file_apply(p, in);
  vfs_close(in);
  return ok;
}

// Tries "<stem>.braap", then the stem cut at each "-" from the right, in
// the texture's own folder; null when none opens.
vfs_stream *open_by_texture(const char *texture, std::string *opened) {
  std::string name(texture);
  size_t slash = name.rfind('/');
  size_t part = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = name.rfind('.');
  // A dot in a folder name is not an extension.
  if (dot == std::string::npos || dot < part) return nullptr;
  std::string stem = name.substr(0, dot);
  // For "a/b-c-d.png" this tries a/b-c-d.braap, a/b-c.braap, then a/b.braap; a dash in the folder
  // part ends the search.
  for (;;) {
    std::string path = stem + ".braap";
    if (vfs_stream *in = vfs_open(path.c_str(), "rb")) {
      *opened = path;
      return in;
    }
    size_t dash = stem.rfind('-');
    if (dash == std::string::npos || dash < part) return nullptr;
    stem.resize(dash);
  }
}

}  // namespace

const engine_params *engine_sound_class_block(const char *bike_class) {
  if (!bike_class) return &blocks().two;
  if (std::strcmp(bike_class, "50") == 0) return &blocks().fifty;
  size_t n = std::strlen(bike_class);
  if (n > 0 && bike_class[n - 1] == 'f') return &blocks().four;
  return &blocks().two;
}

const char *engine_sound_default_file(const char *bike_class) {
  static const char *const classes[][2] = {{"50", "@default50.braap"},
                                           {"125", "@default125.braap"},
                                           {"250f", "@default250f.braap"},
                                           {"250", "@default250.braap"},
                                           {"450f", "@default450f.braap"}};
  // Matches whole names only, so a class such as "450" gets a built-in block but no default file.
  if (!bike_class) return nullptr;
  for (const auto &c : classes)
    if (std::strcmp(bike_class, c[0]) == 0) return c[1];
  return nullptr;
}

vfs_stream *engine_sound_open_default(const rider *r) {
  const char *name = engine_sound_default_file(rider_get_bike_class(r));
  return name ? vfs_open(name, "rb") : nullptr;
}

void engine_sound_set_pipe(engine_params *p, float length, float spread, float gain, int32_t first, int32_t last) {
  const int32_t f = sound_clampi(first, 0, ENGINE_TAPS - 1);
  const int32_t l = sound_clampi(last, f, ENGINE_TAPS - 1);
  const float per_foot = 2.0f * (float)ENGINE_RATE / kSpeedOfSound;
  // A single tap takes the full length and gain; the formula below would divide by d = 0.
  if (f == l) {
    p->tap_delays[f] = tap_offset(2.0f * (float)ENGINE_RATE * length / kSpeedOfSound);
    p->tap_gains[f] = gain;
    return;
  }
  const float n = (float)(l - f + 1);
  // Capping the spread at the length keeps the last tap's delay from going below zero.
  const float m = length < spread ? length : spread;
  const float d = (float)(l - f);
  for (int32_t i = f; i <= l; i++) {
    const float k = (float)(i - f);
    // The k * k term grows from 0 to 1, so the last tap lies exactly m short of the length. With
    // length 1.75, spread 0.3 and 16 taps, the delays run from 135 samples (offset 32633) to 112
    // (offset 32656).
    p->tap_delays[i] = tap_offset(per_foot * (length - m * (k + k * k / (d * d)) / n));
    p->tap_gains[i] = gain / n;
  }
}

// v->sound must already be null or a live sound, because it is freed first.
void engine_sound_create(engine_voice *v, rider *r, const char *bike_texture) {
  engine_sound_free(v);
  if (sound_state.audio) {
    static uint8_t silence[ENGINE_RING];
    // 128 is the midpoint of unsigned 8-bit samples.
    std::memset(silence, 128, sizeof silence);
    v->sound = velk_sound_create(sound_state.audio, ENGINE_RING, silence, 0);
    if (v->sound) {
      velk_sound_set_loop(v->sound, 1);
      velk_sound_set_volume(v->sound, 0);
      velk_sound_play(v->sound);
    }
  }
  std::memset(v->ring, 0, sizeof v->ring);
  v->cycle_frequency = 10.0f;
  v->gain = 1.0f;
  v->last_rpm = 1000.0f;
  v->write_position = ENGINE_WRITE_START;
  v->phase = 0;
  v->cycle_counter = 0;
  v->unheard = 0;

  const char *bike_class = r ? rider_get_bike_class(r) : nullptr;
  const engine_params *block = engine_sound_class_block(bike_class);
  v->params = *block;

  const char *texture = bike_texture ? bike_texture : (r ? rider_get_bike_texture_name(r) : nullptr);
  // The name may come from a demo or the race server.
  if (texture && !vfs_name_is_safe(texture[0] == '@' ? texture + 1 : texture)) {
    msg_printf("Warning: ignoring unsafe bike texture name '%.100s'", texture);
    texture = nullptr;
  }
  std::string opened;
  vfs_stream *in = texture ? open_by_texture(texture, &opened) : nullptr;
  const char *default_name = engine_sound_default_file(bike_class);
  if (!in && default_name && (in = vfs_open(default_name, "rb"))) opened = default_name;
  if (in && !apply_file(&v->params, in)) {
    v->params = *block;
    const bool was_default = default_name && opened == default_name;
    msg_printf("Warning: can't parse engine file '%.300s', using the %s", opened.c_str(),
               was_default || !default_name ? "built-in engine" : "class default");
    // Reached after a failed parse; the default gets its turn only if it was not the file that
    // failed.
    if (!was_default && default_name && (in = vfs_open(default_name, "rb")) && !apply_file(&v->params, in)) {
      v->params = *block;
      msg_printf("Warning: can't parse engine file '%.300s', using the built-in engine", default_name);
    }
  }
  // A bias or scale line without numbers parses but leaves a count of 0, while the lists need at
  // least one entry.
  if (v->params.bias_count <= 0) {
    v->params.bias[0] = 0.0f;
    v->params.bias_count = 1;
  }
  if (v->params.scale_count <= 0) {
    v->params.scale[0] = 1.0f;
    v->params.scale_count = 1;
  }
  // Done after the files, since a soundtable line may have replaced the table.
  const sound_cell &first = v->params.table->cells[0];
  for (sound_cursor &c : v->cursors) c = {first.samples, first.sample_count, 0.0f, 0u, 0};
}

// Clearing the pointer makes a second call do nothing.
void engine_sound_free(engine_voice *v) {
  if (v->sound) velk_sound_free(v->sound);
  v->sound = nullptr;
}
