// The per-frame synthesis of an engine voice. The pipe taps read the voice's
// own output from at least the shortest tap delay ago, so the output is made
// in runs no longer than that delay: each run sums the taps over whole
// stretches of the ring, then adds the four wavetable cursors stretch by
// stretch between engine-cycle starts.
#include <ode/ode.h>

#include <cmath>
#include <cstring>

#include "platform/velk_audio.h"
#include "race/race_state.h"
#include "sim/dynamics.h"
#include "sim/rider.h"
#include "sound/engine_sound.h"
#include "sound/sound_math.h"
#include "sound/sound_state.h"

namespace {

const float kSpeedOfSound = 1140.63f;  // ft/s
const float kNearSquared = 1.0f / 1024.0f;

// The conversion buffer of the 8-bit samples.
uint8_t g_bytes[ENGINE_RING];

int32_t phase_step(float frequency) {
  return sound_round((double)(frequency / (float)ENGINE_RATE * (float)ENGINE_CYCLE_PHASE));
}

// The first key above the value picks the pair of keys around it; the
// weight of the upper one. key(i) is the i-th of count keys.
template <typename Key>
void bracket(float value, Key key, int32_t count, int32_t *lo, int32_t *hi, float *t) {
  int32_t i = 0;
  while (i < count && !(key(i) > value)) i++;
  *lo = sound_clampi(i - 1, 0, count - 1);
  *hi = sound_clampi(i, 0, count - 1);
  if (*lo == *hi) {
    *t = 1.0f;
    return;
  }
  const float a = key(*lo), b = key(*hi);
  *t = sound_clampf((value - a) / (b - a), 0.0f, 1.0f);
}

// A new engine cycle at sample k of the call's count; returns the new phase
// increment.
int32_t start_cycle(engine_voice *v, int32_t k, int32_t count, float rpm, float load) {
  const engine_params &p = v->params;
  const sound_table &table = *p.table;
  const float E = v->last_rpm;
  const float r = E + ((float)k / (float)count) * (rpm - E);
  const uint32_t C = v->cycle_counter;
  float D = p.scale[C % (uint32_t)p.scale_count] * (p.bias[C % (uint32_t)p.bias_count] + r);
  if (!(D >= p.minimum_rpm)) D = p.minimum_rpm;

  int32_t F, G, I, J;
  float u, t;
  const sound_cell *cells = table.cells;
  const size_t columns = (size_t)table.columns;
  bracket(D, [&](int32_t i) { return cells[(size_t)i * columns].row_key; }, table.rows, &F, &G, &u);
  bracket(load, [&](int32_t j) { return cells[j].column_key; }, table.columns, &I, &J, &t);

  v->phase -= ENGINE_CYCLE_PHASE;
  const uint32_t L = ++v->cycle_counter;
  // At least 5 Hz; at most half the rate, which keeps every step in range.
  float f = sound_clampf(D * p.cycles_per_revolution / 60.0f, 5.0f, (float)ENGINE_RATE / 2);
  v->cycle_frequency = f;

  const int32_t rows_of[4] = {F, G, F, G}, columns_of[4] = {I, I, J, J};
  const float weights[4] = {(1 - u) * (1 - t), u * (1 - t), (1 - u) * t, u * t};
  for (int c = 0; c < ENGINE_CURSORS; c++) {
    const sound_cell &cell = table.cells[(size_t)rows_of[c] * (size_t)table.columns + (size_t)columns_of[c]];
    sound_cursor &cur = v->cursors[c];
    const int32_t n = cell.cycle_count;
    const float spc = (float)cell.sample_count / (float)n;
    uint32_t cycle = L;
    if (cell.remap) cycle = (uint32_t)cell.remap[L % (uint32_t)cell.remap_length];
    cur.samples = cell.samples;
    cur.sample_count = cell.sample_count;
    cur.weight = weights[c];
    cur.position = (uint32_t)std::trunc(spc * (float)(cycle % (uint32_t)n)) * 1024u;
    double step = std::trunc((double)(f / (float)ENGINE_RATE * spc * 1024.0f));
    cur.increment = (int32_t)(step < 2147483647.0 ? step : 2147483647.0);
  }
  return phase_step(f);
}

// Adds one cursor's reads over n samples.
void add_cursor(sound_cursor &c, float *out, int32_t n) {
  if (c.weight == 0.0f || !c.samples) {
    c.position += (uint32_t)c.increment * (uint32_t)n;
    return;
  }
  const float *s = c.samples;
  const uint32_t last = (uint32_t)c.sample_count - 1;
  const float w = c.weight;
  uint32_t pos = c.position;
  const uint32_t inc = (uint32_t)c.increment;
  for (int32_t i = 0; i < n; i++) {
    uint32_t index = pos >> 10;
    out[i] += w * s[index < last ? index : last];
    pos += inc;
  }
  c.position = pos;
}

// Adds g x ring[from ..] over n samples, wrapping at the ring's end.
void add_tap(const float *ring, int32_t from, float g, float *out, int32_t n) {
  int32_t first = ENGINE_RING - from < n ? ENGINE_RING - from : n;
  const float *a = ring + from;
  for (int32_t i = 0; i < first; i++) out[i] += g * a[i];
  for (int32_t i = first; i < n; i++) out[i] += g * ring[i - first];
}

void synthesise(engine_voice *v, int32_t count, float rpm, float load) {
  const engine_params &p = v->params;
  // The taps that sound, and how far back the nearest reads: a tap of delay
  // 0 reads the sample about to be replaced, a whole ring back.
  int32_t offsets[ENGINE_TAPS];
  float gains[ENGINE_TAPS];
  int32_t taps = 0, run = ENGINE_RING;
  for (int i = 0; i < ENGINE_TAPS; i++) {
    if (p.tap_gains[i] == 0.0f) continue;
    const int32_t offset = p.tap_delays[i] & ENGINE_RING_MASK;
    const int32_t back = offset == 0 ? ENGINE_RING : ENGINE_RING - offset;
    if (back < run) run = back;
    offsets[taps] = offset;
    gains[taps++] = p.tap_gains[i];
  }
  int32_t A = phase_step(v->cycle_frequency);
  float buffer[1024];
  if (run > 1024) run = 1024;
  int32_t w = v->write_position & ENGINE_RING_MASK;
  int32_t k = 0;
  while (k < count) {
    int32_t n = count - k;
    if (n > run) n = run;
    if (n > ENGINE_RING - w) n = ENGINE_RING - w;
    std::memset(buffer, 0, sizeof(float) * (size_t)n);
    for (int32_t t = 0; t < taps; t++) add_tap(v->ring, (w + offsets[t]) & ENGINE_RING_MASK, gains[t], buffer, n);
    int32_t j = 0;
    while (j < n) {
      // Samples until the phase passes the cycle's end.
      int64_t left = ((int64_t)ENGINE_CYCLE_PHASE - v->phase + A - 1) / A;
      if (left < 1) left = 1;
      int32_t seg = left < n - j ? (int32_t)left : n - j;
      for (sound_cursor &c : v->cursors) add_cursor(c, buffer + j, seg);
      v->phase += (int32_t)((int64_t)A * seg);
      j += seg;
      if (v->phase > ENGINE_CYCLE_PHASE - 1) A = start_cycle(v, k + j - 1, count, rpm, load);
    }
    float *ring = v->ring + w;
    uint8_t *bytes = g_bytes + k;
    for (int32_t i = 0; i < n; i++) {
      const float s = sound_clampf(buffer[i], -16.0f, 16.0f);
      ring[i] = s;
      const float b = sound_clampf(s * 127.0f + 127.0f, 0.0f, 255.0f);
      bytes[i] = (uint8_t)(int32_t)(b + 0.5f);
    }
    k += n;
    w = (w + n) & ENGINE_RING_MASK;
  }
  v->write_position = w;
  v->last_rpm = rpm;
  velk_sound_write(v->sound, count, g_bytes, (w - count) & ENGINE_RING_MASK);
}

}  // namespace

void engine_sound_update(const rider *r, engine_voice *v, float volume) {
  if (!v->sound || !r) return;
  const int32_t play = sound_mod(velk_sound_position(v->sound), ENGINE_RING);
  int32_t count = sound_mod((int64_t)play + ENGINE_FILL_AHEAD - v->write_position, ENGINE_RING);
  if (count > ENGINE_FILL_MOST) count = ENGINE_FILL_MOST;
  if (count > 0) {
    const engine_params &p = v->params;
    const float rpm = rider_engine_rpm(r);
    const float load = sound_clampf((rider_engine_torque(r) - p.low_torque) / (p.high_torque - p.low_torque), 0, 1);
    synthesise(v, count, std::isfinite(rpm) ? rpm : p.minimum_rpm, load);
  }

  // Doppler shift, distance and direction.
  dBodyID frame = rider_get_frame_body(r);
  float P[3] = {0, 0, 0}, V[3] = {0, 0, 0};
  if (frame) {
    const dReal *pos = dBodyGetPosition(frame), *vel = dBodyGetLinearVel(frame);
    for (int i = 0; i < 3; i++) {
      P[i] = (float)pos[i];
      V[i] = (float)vel[i];
    }
  }
  const sound_listener &l = sound_state.listener;
  float e[3], d2 = 0;
  for (int i = 0; i < 3; i++) {
    e[i] = l.position[i] - P[i];
    d2 += e[i] * e[i];
  }
  float factor = 1.0f, d = std::sqrt(d2), pan = 0.0f;
  if (d2 >= kNearSquared) {
    float n[3] = {e[0] / d, e[1] / d, e[2] / d};
    float s = 1.0f - (V[0] * n[0] + V[1] * n[1] + V[2] * n[2]) / kSpeedOfSound;
    float li = 1.0f - (l.velocity[0] * n[0] + l.velocity[1] * n[1] + l.velocity[2] * n[2]) / kSpeedOfSound;
    factor = 8.0f * s >= li ? li / s : 0.125f;
    pan = -32767.0f * (n[0] * l.rotation[0] + n[1] * l.rotation[3] + n[2] * l.rotation[6]);
  }
  float g = 1.0f + (d - 1.0f) / 48.0f;
  if (!(g >= 1.0f)) g = 1.0f;
  const float level = sound_clampf(volume * v->gain / g * 32767.0f, 0.0f, 32767.0f);
  const float rate = sound_clampf(factor * (float)ENGINE_RATE, 100.0f, 1000000.0f);
  velk_sound_set_frequency(v->sound, (int32_t)rate);
  velk_sound_set_volume(v->sound, (int32_t)level);
  velk_sound_set_pan(v->sound, (int32_t)sound_clampf(pan, -32767.0f, 32767.0f));
}

void engine_sound_update_slots(float volume) {
  for (int32_t s = 0; s < RACE_SLOTS; s++) {
    rider *r = race_slots[s];
    engine_voice *v = static_cast<engine_voice *>(race_slot_voice[s]);
    if (r && v && v->sound) engine_sound_update(r, v, volume);
  }
}
