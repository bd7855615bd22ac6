// The per-frame synthesis of an engine voice. The pipe taps read the voice's
// own output from at least the shortest tap delay ago, so the output is made
// in runs no longer than that delay: each run sums the taps over whole
// stretches of the ring, then adds the four wavetable cursors stretch by
// stretch between engine-cycle starts.
#include <ode/ode.h>

#include <cmath>
#include <cstring>

#include "platform/velk_audio.h"
#include "race/gates.h"
#include "race/race_net.h"
#include "race/race_rules.h"
#include "race/race_state.h"
#include "race/results.h"
#include "sim/dynamics.h"
#include "sim/rider.h"
#include "sound/engine_sound.h"
#include "sound/sound_math.h"
#include "sound/sound_state.h"
#include "sound/sound_workers.h"

namespace {

const float kSpeedOfSound = 1140.63f;  // ft/s
const float kNearSquared = 1.0f / 1024.0f;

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

// A voice's synthesis is one function with its loops inlined, built for
// AVX2 as well as the baseline, and for AVX-512 with a wider shuffle, picked
// by the processor at load time; all add in the same order (and the folder
// is built without fused multiply-adds), so they give the same samples.
// Clang builds (the fuzz targets) take the baseline copy only.
#define SOUND_INLINE inline __attribute__((always_inline))
#if defined(__clang__)
#define SOUND_FAST
#else
#define SOUND_FAST __attribute__((target_clones("avx2", "default")))
#endif

// Sixteen or eight floats, eight or sixteen ints; four or two SSE registers
// on the baseline. Loads and stores go through memcpy (unaligned) and stay
// inside the functions.
typedef float v16f __attribute__((vector_size(64)));
typedef float v8f __attribute__((vector_size(32)));
typedef int32_t v8i __attribute__((vector_size(32)));
typedef uint32_t v8u __attribute__((vector_size(32)));
typedef uint8_t v32b __attribute__((vector_size(32)));
typedef uint8_t v8b __attribute__((vector_size(8)));
typedef int32_t v16i __attribute__((vector_size(64)));
typedef uint8_t v16b __attribute__((vector_size(16)));

// Picks from two vectors by a variable mask; Clang has no such builtin, so
// its builds pick one by one.
#if defined(__clang__)
template <typename V, typename M>
SOUND_INLINE void shuffle2(V &r, const V &a, const V &b, const M &m) {
  constexpr int n = (int)(sizeof(V) / sizeof(float));
  for (int j = 0; j < n; j++) {
    const int k = (int)m[j] & (2 * n - 1);
    r[j] = k < n ? a[k] : b[k - n];
  }
}
#define SOUND_SHUFFLE2(r, a, b, m) shuffle2(r, a, b, m)
#else
#define SOUND_SHUFFLE2(r, a, b, m) (r = __builtin_shuffle(a, b, m))
#endif

// Advances a cursor that is not heard.
void skip_cursor(sound_cursor &c, int32_t n) { c.position += (uint32_t)c.increment * (uint32_t)n; }

// The reads of one cursor at eight positions (in 1/1024 sample), each held
// to the cell's last sample. Wide: the build has AVX-512, whose two-table
// shuffle picks from 32 floats.
// (Vectors pass by reference: no vector argument or result in the baseline.)
template <bool Wide>
SOUND_INLINE void read8(const float *s, const v8u &p, uint32_t last, v8f &read) {
  v8u index = p >> 10;
  const uint32_t first = index[0];
  if (Wide && index[7] - first < 32 && last >= 31 && first <= last - 31) {
    // The eight reads lie within 32 samples from the first, all inside the
    // cell: two loads and a shuffle.
    v16f lo, hi;
    std::memcpy(&lo, s + first, sizeof lo);
    std::memcpy(&hi, s + first + 16, sizeof hi);
    const v8i at = (v8i)(index - first);
    v16f r;
    SOUND_SHUFFLE2(r, lo, hi, __builtin_shufflevector(at, at, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7));
    read = __builtin_shufflevector(r, r, 0, 1, 2, 3, 4, 5, 6, 7);
  } else if (index[7] - first < 16 && first < last - 14 && last >= 15) {
    // Within sixteen samples: two loads and a shuffle.
    v8f lo, hi;
    std::memcpy(&lo, s + first, sizeof lo);
    std::memcpy(&hi, s + first + 8, sizeof hi);
    SOUND_SHUFFLE2(read, lo, hi, (v8i)(index - first));
  } else {
    index = index < last ? index : (v8u){} + last;
    for (int j = 0; j < 8; j++) read[j] = s[index[j]];
  }
}

// Adds the reads of K heard cursors over n samples, eight samples at a time
// (each cursor's eight positions side by side); the last few samples as
// eight too, of which only those before n change (out has room for eight
// floats past n).
template <int K, bool Wide>
SOUND_INLINE void add_cursors_by(sound_cursor *const *cursors, float *out, int32_t n) {
  const float *s[K];
  float w[K];
  uint32_t inc[K], last[K];
  const v8u lane = {0, 1, 2, 3, 4, 5, 6, 7};
  v8u p[K];
  for (int c = 0; c < K; c++) {
    s[c] = cursors[c]->samples;
    w[c] = cursors[c]->weight;
    inc[c] = (uint32_t)cursors[c]->increment;
    last[c] = (uint32_t)cursors[c]->sample_count - 1;
    p[c] = cursors[c]->position + lane * inc[c];
  }
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    v8f sum;
    std::memcpy(&sum, out + i, sizeof sum);
    for (int c = 0; c < K; c++) {
      v8f read;
      read8<Wide>(s[c], p[c], last[c], read);
      sum += w[c] * read;
      p[c] += inc[c] * 8u;
    }
    std::memcpy(out + i, &sum, sizeof sum);
  }
  if (i < n) {
    // Lanes from n on keep their bits: they belong to what comes after.
    const v8i keep = (v8i)lane < n - i;
    v8f sum;
    std::memcpy(&sum, out + i, sizeof sum);
    for (int c = 0; c < K; c++) {
      v8f read;
      read8<Wide>(s[c], p[c], last[c], read);
      sum = keep ? sum + w[c] * read : sum;
    }
    std::memcpy(out + i, &sum, sizeof sum);
  }
  for (int c = 0; c < K; c++) cursors[c]->position += inc[c] * (uint32_t)n;
}

template <bool Wide>
SOUND_INLINE void add_heard_cursors(sound_cursor *cursors, float *out, int32_t n) {
  sound_cursor *heard[ENGINE_CURSORS];
  int k = 0;
  for (int c = 0; c < ENGINE_CURSORS; c++) {
    if (cursors[c].weight != 0.0f && cursors[c].samples)
      heard[k++] = &cursors[c];
    else
      skip_cursor(cursors[c], n);
  }
  switch (k) {
    case 1: add_cursors_by<1, Wide>(heard, out, n); break;
    case 2: add_cursors_by<2, Wide>(heard, out, n); break;
    case 3: add_cursors_by<3, Wide>(heard, out, n); break;
    case 4: add_cursors_by<4, Wide>(heard, out, n); break;
    default: break;
  }
}

// Sums the taps over samples i.. in blocks of Q vectors V of W samples each,
// Q independent sums, so that the adds of one tap do not wait on each other;
// each sample's sum is made in tap order all the same. Returns where it
// stopped: fewer than Q x W samples before n.
template <typename V, int Q>
SOUND_INLINE int32_t sum_taps_by(const float *const *from, const float *gains,
                                                          int32_t taps, float *out, int32_t i, int32_t n) {
  constexpr int W = (int)(sizeof(V) / sizeof(float));
  for (; i + W * Q <= n; i += W * Q) {
    V acc[Q];
    for (int q = 0; q < Q; q++) acc[q] = (V){};
    for (int32_t t = 0; t < taps; t++) {
      const float g = gains[t];
      for (int q = 0; q < Q; q++) {
        V a;
        std::memcpy(&a, from[t] + i + W * q, sizeof a);
        acc[q] += g * a;
      }
    }
    std::memcpy(out + i, acc, sizeof acc);
  }
  return i;
}

// out[i] = sum over the taps of gain x from[i], for n samples; each tap's
// reads are contiguous (the ring's mirrored head covers the wrap, and its
// padding the last eight samples' reads past n). Up to seven floats past n
// are written too: out has room for eight more.
SOUND_INLINE void sum_taps(const float *const *from, const float *gains, int32_t taps, float *out, int32_t n) {
  int32_t i = sum_taps_by<v16f, 4>(from, gains, taps, out, 0, n);
  i = sum_taps_by<v16f, 2>(from, gains, taps, out, i, n);
  i = sum_taps_by<v16f, 1>(from, gains, taps, out, i, n);
  i = sum_taps_by<v8f, 1>(from, gains, taps, out, i, n);
  if (i < n) {
    v8f acc = {};
    for (int32_t t = 0; t < taps; t++) {
      v8f a;
      std::memcpy(&a, from[t] + i, sizeof a);
      acc += gains[t] * a;
    }
    std::memcpy(out + i, &acc, sizeof acc);
  }
}

inline float clamp_sample(float s, float lo, float hi) { return s < lo ? lo : (s > hi ? hi : s); }

// Clamps the run into the ring (and its mirrored head) and converts it to
// unsigned 8-bit samples. Wide: sixteen at a time, each int narrowed to its
// low byte by one AVX-512 move (which the compiler does not make of vector
// code, and whose intrinsic cannot be inlined into this template).
template <bool Wide>
SOUND_INLINE void store_run(const float *in, float *ring, float *mirror, uint8_t *bytes, int32_t n) {
  int32_t i = 0;
#if !defined(__clang__)
  if (Wide) {
    const v16f lo = (v16f){} - 16.0f, hi = -lo, zero = {}, top = zero + 255.0f;
    for (; i + 16 <= n; i += 16) {
      v16f s;
      std::memcpy(&s, in + i, sizeof s);
      s = s < lo ? lo : s;
      s = s > hi ? hi : s;
      std::memcpy(ring + i, &s, sizeof s);
      v16f b = s * 127.0f + 127.0f;
      b = b < zero ? zero : b;
      b = b > top ? top : b;
      const v16i q = __builtin_convertvector(b + 0.5f, v16i);
      v16b low;
      asm("vpmovdb %1, %0" : "=v"(low) : "v"(q));
      std::memcpy(bytes + i, &low, sizeof low);
    }
  }
#endif
  const v8f lo = {-16, -16, -16, -16, -16, -16, -16, -16}, hi = -lo;
  const v8f zero = {0, 0, 0, 0, 0, 0, 0, 0}, top = {255, 255, 255, 255, 255, 255, 255, 255};
  for (; i + 8 <= n; i += 8) {
    v8f s;
    std::memcpy(&s, in + i, sizeof s);
    s = s < lo ? lo : s;
    s = s > hi ? hi : s;
    std::memcpy(ring + i, &s, sizeof s);
    v8f b = s * 127.0f + 127.0f;
    b = b < zero ? zero : b;
    b = b > top ? top : b;
    // The low byte of each of the eight ints (each is 0..255).
    v8i q = __builtin_convertvector(b + 0.5f, v8i);
    v32b qb;
    std::memcpy(&qb, &q, sizeof qb);
    const v8b low = __builtin_shufflevector(qb, qb, 0, 4, 8, 12, 16, 20, 24, 28);
    std::memcpy(bytes + i, &low, sizeof low);
  }
  for (; i < n; i++) {
    const float s = clamp_sample(in[i], -16.0f, 16.0f);
    ring[i] = s;
    bytes[i] = (uint8_t)(int32_t)(clamp_sample(s * 127.0f + 127.0f, 0.0f, 255.0f) + 0.5f);
  }
  if (mirror) std::memcpy(mirror, ring, sizeof(float) * (size_t)n);
}

// Makes count samples into the ring and as 8-bit bytes into `bytes`.
template <bool Wide>
SOUND_INLINE void synthesise_by(engine_voice *v, int32_t count, float rpm, float load, uint8_t *bytes) {
  const engine_params &p = v->params;
  // The taps that sound, and how far back the nearest reads: a tap of delay
  // 0 reads the sample about to be replaced, a whole ring back.
  int32_t offsets[ENGINE_TAPS];
  float gains[ENGINE_TAPS];
  int32_t taps = 0, run = ENGINE_RUN_MOST;
  for (int i = 0; i < ENGINE_TAPS; i++) {
    if (p.tap_gains[i] == 0.0f) continue;
    const int32_t offset = p.tap_delays[i] & ENGINE_RING_MASK;
    const int32_t back = offset == 0 ? ENGINE_RING : ENGINE_RING - offset;
    if (back < run) run = back;
    offsets[taps] = offset;
    gains[taps++] = p.tap_gains[i];
  }
  int32_t A = phase_step(v->cycle_frequency);
  float buffer[ENGINE_RUN_MOST + 8];  // and room for the last eight-wide write
  const float *from[ENGINE_TAPS];
  int32_t w = v->write_position & ENGINE_RING_MASK;
  int32_t k = 0;
  while (k < count) {
    int32_t n = count - k;
    if (n > run) n = run;
    if (n > ENGINE_RING - w) n = ENGINE_RING - w;
    for (int32_t t = 0; t < taps; t++) from[t] = v->ring + ((w + offsets[t]) & ENGINE_RING_MASK);
    sum_taps(from, gains, taps, buffer, n);
    int32_t j = 0;
    while (j < n) {
      // Samples until the phase passes the cycle's end.
      int64_t left = ((int64_t)ENGINE_CYCLE_PHASE - v->phase + A - 1) / A;
      if (left < 1) left = 1;
      int32_t seg = left < n - j ? (int32_t)left : n - j;
      add_heard_cursors<Wide>(v->cursors, buffer + j, seg);
      v->phase += (int32_t)((int64_t)A * seg);
      j += seg;
      if (v->phase > ENGINE_CYCLE_PHASE - 1) A = start_cycle(v, k + j - 1, count, rpm, load);
    }
    // A run starting in the ring's head never reaches past its copy.
    store_run<Wide>(buffer, v->ring + w, w < ENGINE_RUN_MOST ? v->ring + ENGINE_RING + w : nullptr, bytes + k,
              w < ENGINE_RUN_MOST && n > ENGINE_RUN_MOST - w ? ENGINE_RUN_MOST - w : n);
    if (w < ENGINE_RUN_MOST && n > ENGINE_RUN_MOST - w) {
      const int32_t head = ENGINE_RUN_MOST - w;
      store_run<Wide>(buffer + head, v->ring + w + head, nullptr, bytes + k + head, n - head);
    }
    k += n;
    w = (w + n) & ENGINE_RING_MASK;
  }
  v->write_position = w;
  v->last_rpm = rpm;
  // The next update writes on from here, about as far again, into memory
  // last touched a ring ago: ask for it now.
  for (int32_t k = 0; k < count; k += 16) __builtin_prefetch(v->ring + ((w + k) & ENGINE_RING_MASK), 1);
}

SOUND_FAST void synthesise_narrow(engine_voice *v, int32_t count, float rpm, float load, uint8_t *bytes) {
  synthesise_by<false>(v, count, rpm, load, bytes);
}

// Cleared by a test to take the portable loops on an AVX-512 machine.
bool wide_allowed = true;

#if defined(__clang__)
void synthesise(engine_voice *v, int32_t count, float rpm, float load, uint8_t *bytes) {
  synthesise_narrow(v, count, rpm, load, bytes);
}
#else
// The same sums, with the wider shuffle, on processors with AVX-512.
__attribute__((target("arch=x86-64-v4"))) void synthesise_wide(engine_voice *v, int32_t count, float rpm, float load,
                                                                uint8_t *bytes) {
  synthesise_by<true>(v, count, rpm, load, bytes);
}

bool has_wide_shuffles() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("x86-64-v4");
}
const bool kWideShuffles = has_wide_shuffles();

void synthesise(engine_voice *v, int32_t count, float rpm, float load, uint8_t *bytes) {
  if (kWideShuffles && wide_allowed)
    synthesise_wide(v, count, rpm, load, bytes);
  else
    synthesise_narrow(v, count, rpm, load, bytes);
}
#endif

// One voice's share of an update: what to make, and where its bytes go.
struct voice_job {
  engine_voice *voice;
  int32_t count;
  float rpm, load;
  uint8_t *bytes;
};

struct batch {
  voice_job jobs[ENGINE_VOICES];
  int32_t count;
};

// The 8-bit samples of every voice of a batch, made side by side.
uint8_t g_bytes[ENGINE_VOICES][ENGINE_FILL_MOST];
batch g_batch;

void synthesise_job(void *context, int32_t item) {
  voice_job &j = static_cast<batch *>(context)->jobs[item];
  synthesise(j.voice, j.count, j.rpm, j.load, j.bytes);
}

// What the platform sound is told each update: rate, volume and pan.
struct placement {
  int32_t rate, volume, pan;
};

// Doppler shift, distance and direction of the voices of the m slots in
// `which`, from their bikes and the listener.
void place_voices(const rider *const *riders, engine_voice *const *voices, const float *volumes,
                  const int32_t *which, int32_t m, placement *out);

// The mixer's level (0..31) of each side of a voice, as it sorts them: the
// volume times the side's share of the pan, a mono mixer's sounds all left.
void side_levels(const placement &p, int32_t stereo, int32_t level[2]) {
  const uint32_t volume = (uint32_t)sound_clampi(p.volume, 0, 0x7FFF);
  const int32_t pan = stereo ? sound_clampi(p.pan, -0x8000, 0x7FFF) : -0x8000;
  level[0] = (int32_t)(((uint32_t)(0x7FFF - pan) * volume) >> 26);
  level[1] = stereo ? (int32_t)(((uint32_t)(pan + 0x8000) * volume) >> 26) : 0;
}

// Which voices the mixer may hear. It mixes audibly the first `sides`
// sides of level 1 or more, loudest level first; within a level, one left
// then one right, each side most recently linked first. Setting a playing
// sound's volume or pan links it again, and the update sets the voices in
// order, so the last voice is first in its chains. Sounds not set by this
// update sit behind and only take budget, so the guess errs on hearing
// more. A few sides more than the budget are taken as heard, so that a voice
// near the edge is already sounding when it moves into the budget.
const int32_t kSpareSides = 8;
const int kLevels = 32;  // the mixer's levels, 0 (silent) .. 31

void mark_heard(const placement *p, int32_t n, int32_t sides, int32_t stereo, bool *heard) {
  for (int32_t i = 0; i < n; i++) heard[i] = sides < 0;
  if (sides < 0) return;
  // The sides of each level in chain order (last voice first), by counting:
  // side s of level l is order[s][begin[s][l] .. begin[s][l + 1] - 1].
  int32_t level[ENGINE_VOICES][2];
  int32_t begin[2][kLevels + 1] = {}, order[2][ENGINE_VOICES];
  for (int32_t i = 0; i < n; i++) {
    side_levels(p[i], stereo, level[i]);
    begin[0][level[i][0] + 1]++;
    begin[1][level[i][1] + 1]++;
  }
  for (int s = 0; s < 2; s++) {
    for (int l = 0; l < kLevels; l++) begin[s][l + 1] += begin[s][l];
    int32_t fill[kLevels];
    std::memcpy(fill, begin[s], sizeof fill);
    for (int32_t i = n - 1; i >= 0; i--) order[s][fill[level[i][s]]++] = i;
  }
  int32_t left_to_take = sides + kSpareSides;
  for (int32_t l = kLevels - 1; l >= 1 && left_to_take > 0; l--) {
    int32_t a = begin[0][l], b = begin[1][l];
    const int32_t a_end = begin[0][l + 1], b_end = begin[1][l + 1];
    while ((a < a_end || b < b_end) && left_to_take > 0) {
      if (a < a_end) {
        heard[order[0][a++]] = true;
        left_to_take--;
      }
      if (b < b_end && left_to_take > 0) {
        heard[order[1][b++]] = true;
        left_to_take--;
      }
    }
  }
}

// How far back the voice's sounding taps read, in samples.
int32_t tap_reach(const engine_params &p) {
  int32_t reach = 0;
  for (int i = 0; i < ENGINE_TAPS; i++) {
    if (p.tap_gains[i] == 0.0f) continue;
    const int32_t offset = p.tap_delays[i] & ENGINE_RING_MASK;
    const int32_t back = offset == 0 ? ENGINE_RING : ENGINE_RING - offset;
    if (back > reach) reach = back;
  }
  return reach;
}

// Clears the n samples before ring position w, and their mirrored copies.
void clear_history(engine_voice *v, int32_t w, int32_t n) {
  for (int32_t k = 1; k <= n; k++) {
    const int32_t i = (w - k) & ENGINE_RING_MASK;
    v->ring[i] = 0.0f;
    if (i < ENGINE_RUN_MOST) v->ring[ENGINE_RING + i] = 0.0f;
  }
}

}  // namespace

bool engine_sound_update_wide(bool allowed) {
  const bool was = wide_allowed;
  wide_allowed = allowed;
  return was;
}

void engine_sound_update_batch(const rider *const *riders, engine_voice *const *voices, const float *volumes,
                               int32_t n) {
  if (n > ENGINE_VOICES) n = ENGINE_VOICES;
  // Where each voice is heard from and which the mixer may hear, then what
  // each heard voice needs, all read on this thread (the platform sound and
  // the bike); the synthesis of the voices, independent of each other, may
  // then run on several threads; the results go to the sounds in slot order.
  placement places[ENGINE_VOICES] = {};
  bool heard[ENGINE_VOICES];
  int32_t sounding[ENGINE_VOICES] = {}, m = 0;
  for (int32_t i = 0; i < n; i++)
    if (voices[i]->sound && riders[i]) sounding[m++] = i;
  place_voices(riders, voices, volumes, sounding, m, places);
  mark_heard(places, m, sound_state.mixer_sides, sound_state.mixer_stereo, heard);
  batch &b = g_batch;
  b.count = 0;
  sound_state.voices_made = 0;
  for (int32_t k = 0; k < m; k++) {
    const rider *r = riders[sounding[k]];
    engine_voice *v = voices[sounding[k]];
    if (!heard[k]) {
      if (!v->unheard) v->unheard = 1;
      continue;
    }
    sound_state.voices_made++;
    const int32_t play = sound_mod(velk_sound_position(v->sound), ENGINE_RING);
    const engine_params &p = v->params;
    float rpm = rider_engine_rpm(r);
    if (!std::isfinite(rpm)) rpm = p.minimum_rpm;
    if (v->unheard) {
      // What the sound holds ahead of its play position is old: make it
      // afresh from there, with no echoes of what was made long ago.
      v->unheard = 0;
      v->write_position = play;
      v->last_rpm = rpm;
      clear_history(v, play, tap_reach(p));
    }
    int32_t count = sound_mod((int64_t)play + ENGINE_FILL_AHEAD - v->write_position, ENGINE_RING);
    if (count > ENGINE_FILL_MOST) count = ENGINE_FILL_MOST;
    if (count <= 0) continue;
    const float load = sound_clampf((rider_engine_torque(r) - p.low_torque) / (p.high_torque - p.low_torque), 0, 1);
    b.jobs[b.count] = {v, count, rpm, load, g_bytes[b.count]};
    b.count++;
  }
  // Below a few voices a thread costs more than it saves.
  int32_t threads = sound_state.synthesis_threads;
  if (threads > b.count / 8) threads = b.count / 8;
  sound_workers_run(b.count, threads, synthesise_job, &b);
  for (int32_t k = 0; k < b.count; k++) {
    const voice_job &j = b.jobs[k];
    velk_sound_write(j.voice->sound, j.count, j.bytes, (j.voice->write_position - j.count) & ENGINE_RING_MASK);
  }
  for (int32_t k = 0; k < m; k++) {
    velk_sound *sound = voices[sounding[k]]->sound;
    velk_sound_set_frequency(sound, places[k].rate);
    velk_sound_set_volume(sound, places[k].volume);
    velk_sound_set_pan(sound, places[k].pan);
  }
}

void engine_sound_update(const rider *r, engine_voice *v, float volume) {
  engine_sound_update_batch(&r, &v, &volume, 1);
}

namespace {

// Four floats or ints: the voices' placement is worked out four at a time.
typedef float v4f __attribute__((vector_size(16)));
typedef int32_t v4i __attribute__((vector_size(16)));

inline v4f load4(const float *p) {
  v4f v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// sound_clampf lane by lane.
inline v4f clamp4(v4f v, float lo, float hi) {
  const v4f L = (v4f){} + lo, H = (v4f){} + hi;
  const v4f below_top = v > H ? H : v;
  return v >= L ? below_top : L;
}

// The bikes' positions and speeds are read one by one; the arithmetic runs
// four voices at a time, each value made by the same operations in the same
// order as for one voice alone, so the placements are the same.
void place_voices(const rider *const *riders, engine_voice *const *voices, const float *volumes,
                  const int32_t *which, int32_t m, placement *out) {
  // Whole fours; the lanes past m hold zeros and are not used.
  const int32_t fours = (m + 3) & ~3;
  float P[3][ENGINE_VOICES] = {}, V[3][ENGINE_VOICES] = {}, loud[ENGINE_VOICES] = {};
  const sound_listener &l = sound_state.listener;
  for (int32_t k = 0; k < m; k++) {
    const int32_t i = which[k];
    if (dBodyID frame = rider_get_frame_body(riders[i])) {
      const dReal *pos = dBodyGetPosition(frame), *vel = dBodyGetLinearVel(frame);
      for (int a = 0; a < 3; a++) {
        P[a][k] = (float)pos[a];
        V[a][k] = (float)vel[a];
      }
    }
    loud[k] = volumes[i] * voices[i]->gain;
  }
  int32_t rate[ENGINE_VOICES], level[ENGINE_VOICES], pan[ENGINE_VOICES];
  const float lp0 = l.position[0], lp1 = l.position[1], lp2 = l.position[2];
  const float lv0 = l.velocity[0], lv1 = l.velocity[1], lv2 = l.velocity[2];
  const float r0 = l.rotation[0], r3 = l.rotation[3], r6 = l.rotation[6];
  const v4f one = (v4f){} + 1.0f;
  for (int32_t k = 0; k < fours; k += 4) {
    const v4f e0 = lp0 - load4(P[0] + k), e1 = lp1 - load4(P[1] + k), e2 = lp2 - load4(P[2] + k);
    const v4f d2 = e0 * e0 + e1 * e1 + e2 * e2;
    v4f d;
    for (int j = 0; j < 4; j++) d[j] = std::sqrt(d2[j]);  // one square root of four (no errno)
    const v4f n0 = e0 / d, n1 = e1 / d, n2 = e2 / d;
    const v4f s = 1.0f - (load4(V[0] + k) * n0 + load4(V[1] + k) * n1 + load4(V[2] + k) * n2) / kSpeedOfSound;
    const v4f li = 1.0f - (lv0 * n0 + lv1 * n1 + lv2 * n2) / kSpeedOfSound;
    const v4f shift = li / s, eighth = (v4f){} + 0.125f, none = {};
    const v4i apart = d2 >= kNearSquared;
    const v4f factor = apart ? (8.0f * s >= li ? shift : eighth) : one;
    const v4f p = apart ? -32767.0f * (n0 * r0 + n1 * r3 + n2 * r6) : none;
    v4f g = 1.0f + (d - 1.0f) / 48.0f;
    g = g >= 1.0f ? g : one;
    const v4i lv = __builtin_convertvector(clamp4(load4(loud + k) / g * 32767.0f, 0.0f, 32767.0f), v4i);
    const v4i rv = __builtin_convertvector(clamp4(factor * (float)ENGINE_RATE, 100.0f, 1000000.0f), v4i);
    const v4i pv = __builtin_convertvector(clamp4(p, -32767.0f, 32767.0f), v4i);
    std::memcpy(level + k, &lv, sizeof lv);
    std::memcpy(rate + k, &rv, sizeof rv);
    std::memcpy(pan + k, &pv, sizeof pv);
  }
  for (int32_t k = 0; k < m; k++) out[k] = {rate[k], level[k], pan[k]};
}

// Not off course at any of its last four gate passes.
bool on_course(const rider *r) {
  const int32_t n = gate_count_passed(r);
  for (int32_t k = n - 3 > 1 ? n - 3 : 1; k <= n; k++)
    if (race_off_course(r, k)) return false;
  return true;
}

// Online, a slot's engine is silent when this client has no start gate and
// the slot is another local human than the one watched, or when a remote
// rider's state is a second old, or (while the local rider races cleanly,
// off_course_bias seconds after the drop with others in the running order)
// when a remote rider has finished, passed no gate or gone off course.
bool muted_online(int32_t s) {
  if (!race_networked()) return false;
  if (race_net.own_start_gate == RACE_SLOTS && race_slot_kind[s] == RACE_KIND_LOCAL && s != race_state.watched_slot)
    return true;
  if (race_slot_kind[s] != RACE_KIND_FRAMES) return false;
  rider *own = race_slot_rider(race_net.own_slot);
  if (race_net.own_slot == RACE_SLOTS || !own) return false;
  if (s != race_net.own_slot && (double)(race_state.tick - race_net.last_rx_tick[s]) * (1.0 / 128) >= 1.0) return true;
  if (race_state.running_count <= 1) return false;
  if ((double)(race_state.tick - race_state.drop_tick) * (1.0 / 128) < race_state.off_course_bias) return false;
  if (race_check_finished(own) || gate_count_passed(own) < 1 || !on_course(own)) return false;
  rider *remote = race_slots[s];
  return race_check_finished(remote) || gate_count_passed(remote) == 0 || !on_course(remote);
}

}  // namespace

void engine_sound_update_slots(float volume) {
  const rider *riders[ENGINE_VOICES];
  engine_voice *voices[ENGINE_VOICES];
  float volumes[ENGINE_VOICES];
  int32_t n = 0;
  for (int32_t s = 0; s < RACE_SLOTS && n < ENGINE_VOICES; s++) {
    rider *r = race_slots[s];
    engine_voice *v = static_cast<engine_voice *>(race_slot_voice[s]);
    if (!r || !v || !v->sound) continue;
    riders[n] = r;
    voices[n] = v;
    volumes[n++] = muted_online(s) ? 0.0f : volume;
  }
  engine_sound_update_batch(riders, voices, volumes, n);
}
