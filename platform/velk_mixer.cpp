#include "platform/velk_mixer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kFractionOne = 0x80000000u;  // 2^31

// 31 rows (levels 1..31) of the signed contribution of each sample byte:
// d = k - 128 scaled by level / 32, rounded toward the midpoint, with the
// byte next to the midpoint on either side also silent.
struct level_table {
  int8_t rows[VELK_MIXER_LEVELS - 1][256];
  level_table() {
    for (int level = 1; level < VELK_MIXER_LEVELS; ++level)
      for (int k = 0; k < 256; ++k) {
        int d = k - 128;
        int magnitude = d < 0 ? -d : d;
        int value = d == 0 ? 0 : (magnitude - 1) * level / 32;
        rows[level - 1][k] = (int8_t)(d < 0 ? -value : value);
      }
  }
};

const int8_t *level_row(int level) {
  static const level_table table;
  return table.rows[level - 1];
}

// The levels of the two sides from the volume and pan.
int left_target(const velk_sound *sound) {
  return (int)(((uint32_t)(0x7FFF - sound->pan) * (uint32_t)sound->volume) >> 26);
}
int right_target(const velk_sound *sound) {
  return (int)(((uint32_t)(sound->pan + 0x8000) * (uint32_t)sound->volume) >> 26);
}

void compute_targets(velk_sound *sound) {
  sound->sides[0].target_level = (uint8_t)left_target(sound);
  sound->sides[1].target_level = (uint8_t)right_target(sound);
}

void link_side(velk_mixer_side **chains, velk_mixer_side *side) {
  velk_mixer_side **head = &chains[side->target_level];
  side->previous = nullptr;
  side->next = *head;
  if (*head) (*head)->previous = side;
  *head = side;
}

void unlink_side(velk_mixer_side **chains, velk_mixer_side *side) {
  if (side->previous)
    side->previous->next = side->next;
  else if (chains[side->target_level] == side)
    chains[side->target_level] = side->next;
  if (side->next) side->next->previous = side->previous;
  side->next = side->previous = nullptr;
}

void link_voice(velk_sound *sound) {
  link_side(sound->mixer->left_chains, &sound->sides[0]);
  if (sound->flags & VELK_SOUND_STEREO) link_side(sound->mixer->right_chains, &sound->sides[1]);
}

void unlink_voice(velk_sound *sound) {
  unlink_side(sound->mixer->left_chains, &sound->sides[0]);
  if (sound->flags & VELK_SOUND_STEREO) unlink_side(sound->mixer->right_chains, &sound->sides[1]);
}

// A linked side already first in the chain of the given level.
bool heads_chain(velk_mixer_side *const *chains, const velk_mixer_side *side, int level) {
  return side->target_level == level && chains[level] == side;
}

// Recomputes the target levels, moving a playing voice to the front of its
// new chains. A voice already at the front of the chains it stays in (a
// volume set just before its pan) is left as it is: moving it would give
// the same chains.
void retarget(velk_sound *sound) {
  bool playing = (sound->flags & VELK_SOUND_PLAYING) != 0;
  if (playing) {
    const int left = left_target(sound), right = right_target(sound);
    const velk_mixer *mixer = sound->mixer;
    if (heads_chain(mixer->left_chains, &sound->sides[0], left) &&
        (!(sound->flags & VELK_SOUND_STEREO) || heads_chain(mixer->right_chains, &sound->sides[1], right))) {
      sound->sides[1].target_level = (uint8_t)right;  // a mono voice's unlinked side
      return;
    }
    unlink_voice(sound);
  }
  compute_targets(sound);
  if (playing) link_voice(sound);
}

velk_sound *new_voice(velk_mixer *mixer, velk_sample_data *data) {
  // On a cache line's start: the sides and what the mix reads beside them
  // then take two lines, not three.
  constexpr size_t kLine = 64, kSize = (sizeof(velk_sound) + kLine - 1) / kLine * kLine;
  static_assert(offsetof(velk_sound, mixer) <= 2 * kLine, "the mixed fields fit in two lines");
  velk_sound *sound = (velk_sound *)std::aligned_alloc(kLine, kSize);
  if (!sound) return nullptr;
  std::memset(sound, 0, kSize);
  sound->sides[0].voice = sound;
  sound->sides[1].voice = sound;
  sound->mixer = mixer;
  sound->output_rate = mixer->output_rate;
  sound->data = data;
  sound->length = data->length;
  sound->samples = data->samples;
  return sound;
}

// Built for AVX-512 and AVX2 as well as the baseline, picked at load time
// (integer sums: every copy gives the same output). Clang builds take the
// baseline only.
#if defined(__clang__)
#define MIXER_FAST
#else
#define MIXER_FAST __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#endif

typedef uint64_t v8q __attribute__((vector_size(64)));
typedef int32_t v8i __attribute__((vector_size(32)));
typedef uint8_t v16b __attribute__((vector_size(16)));
typedef uint8_t v8b __attribute__((vector_size(8)));

// Adds the level's values of run samples stepped from *at (in 2^-31
// samples, all inside the data) into out, eight at a time: the eight bytes,
// when they lie within sixteen of the first, come from one load and a
// shuffle; each value is the level table's, worked out in the lanes.
MIXER_FAST void mix_stepped(const uint8_t *data, uint32_t length, int level, uint64_t *at, uint64_t whole_step,
                            int32_t *out, int32_t run) {
  const int8_t *row = level_row(level);
  const v8q lane = {0, 1, 2, 3, 4, 5, 6, 7};
  v8q p = *at + lane * whole_step;
  const uint64_t jump = 8 * whole_step;
  int32_t k = 0;
  for (; k + 8 <= run; k += 8, p += jump) {
    const v8q index = p >> 31;
    const uint64_t first = index[0];
    v8i d;
    if (index[7] - first < 16 && first + 16 <= length) {
      v16b window;
      std::memcpy(&window, data + first, sizeof window);
      const v8b near = __builtin_convertvector(index - first, v8b);
#if defined(__clang__)
      // Clang has no shuffle by a variable mask: the same picks one by one.
      v8b picked;
      for (int j = 0; j < 8; ++j) picked[j] = window[near[j]];
#else
      const v16b pick = __builtin_shuffle(window, __builtin_shufflevector(near, near, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1,
                                                                          2, 3, 4, 5, 6, 7));
      const v8b picked = __builtin_shufflevector(pick, pick, 0, 1, 2, 3, 4, 5, 6, 7);
#endif
      d = __builtin_convertvector(picked, v8i) - 128;
    } else {
      for (int j = 0; j < 8; ++j) d[j] = (int32_t)data[index[j]] - 128;
    }
    // The table's value: d == 0 silent, else (|d| - 1) x level / 32 with
    // d's sign.
    const v8i magnitude = d < 0 ? -d : d;
    const v8i value = ((magnitude - 1) * level) >> 5;
    const v8i zero = {};
    const v8i signed_value = d == 0 ? zero : (d < 0 ? -value : value);
    v8i sum;
    std::memcpy(&sum, out + k, sizeof sum);
    sum += signed_value;
    std::memcpy(out + k, &sum, sizeof sum);
  }
  uint64_t here = *at + (uint64_t)k * whole_step;
  for (; k < run; ++k) {
    out[k] += row[data[here >> 31]];
    here += whole_step;
  }
  *at = here;
}

// Mixes one side of a voice for a block of frames into acc. A level change,
// restart or stop first keeps the old level until the waveform crosses the
// midpoint; a silent side only keeps time; an audible one adds its level's
// table value per output sample. A side stays within its data between blocks.
void mix_side(velk_sound *sound, int which, int32_t *acc, int32_t frames, bool audible) {
  velk_mixer_side *side = &sound->sides[which];
  const uint8_t *data = sound->samples;
  const uint32_t length = (uint32_t)sound->length;
  const uint32_t rate = (uint32_t)sound->output_rate;
  const uint32_t frequency = (uint32_t)sound->frequency;
  if (sound->stepped_frequency != sound->frequency || sound->stepped_frames != frames) {
    // Once per frequency, not per side and block.
    sound->stepped_frequency = sound->frequency;
    sound->stepped_frames = frames;
    sound->step = frequency / rate;
    sound->fraction_step = (frequency % rate) * (kFractionOne / rate);
    sound->block_advance = (uint64_t)frames * frequency / rate;
  }
  const uint32_t step = sound->step;
  const uint32_t fraction_step = sound->fraction_step;
  const bool loops = (sound->flags & VELK_SOUND_LOOP) != 0;
  uint32_t position = side->position;
  uint32_t fraction = side->fraction;
  if (position >= length) position = fraction = 0;

  int level = audible && !(sound->flags & VELK_SOUND_STOP) ? side->target_level : 0;
  int last = side->current_level;
  int32_t i = 0;
  // Reaching the end of a sound that does not loop ends this side only; the
  // other side plays its own part of the block before the voice is retired.
  bool ended = false;

  // A change of level, a restart or a stop waits for the midpoint crossing.
  if (last != 0 && (level != last || (sound->flags & VELK_SOUND_RESTART))) {
    const int8_t *row = level_row(last);
    const uint8_t top = data[position] & 0x80;
    while (i < frames && position < length && (data[position] & 0x80) == top) {
      acc[i++] += row[data[position]];
      position += step;
      fraction += fraction_step;
      if (fraction >= kFractionOne) {
        ++position;
        fraction -= kFractionOne;
      }
    }
    if (position >= length) {
      position = 0;
      fraction = 0;
      // A restart asked for meanwhile still plays the sound again.
      ended = !loops && !(sound->flags & VELK_SOUND_RESTART);
    }
  }
  side->current_level = (uint8_t)level;
  if (sound->flags & VELK_SOUND_RESTART) {
    position = 0;
    fraction = 0;
  }

  if (!(sound->flags & VELK_SOUND_STOP) && !ended && i < frames) {
    if (level == 0) {
      // Silent: keep time with one division.
      uint64_t next = position + (i == 0 ? sound->block_advance : (uint64_t)(frames - i) * frequency / rate);
      if (next < length) {
        position = (uint32_t)next;
      } else if (loops) {
        position = (uint32_t)(next % length);
      } else {
        ended = true;
        position = 0;
      }
      fraction = 0;
    } else {
      const int8_t *row = level_row(level);
      // Positions in units of 2^-31 samples, so a run ends exactly where the
      // stepping leaves the data.
      const uint64_t whole_step = ((uint64_t)step << 31) + fraction_step;
      const uint64_t end = (uint64_t)length << 31;
      while (i < frames) {
        uint64_t here = ((uint64_t)position << 31) + fraction;
        uint64_t fit = (end - here - 1) / whole_step + 1;
        int32_t run = frames - i;
        if (fit < (uint64_t)run) run = (int32_t)fit;
        int32_t *out = acc + i;
        if (step == 1 && fraction_step == 0) {
          const uint8_t *in = data + position;
          for (int32_t k = 0; k < run; ++k) out[k] += row[in[k]];
          position += (uint32_t)run;
        } else {
          // The same stepping as whole samples plus a carried fraction.
          uint64_t at = here;
          mix_stepped(data, length, level, &at, whole_step, out, run);
          position = (uint32_t)(at >> 31);
          fraction = (uint32_t)(at & (kFractionOne - 1));
        }
        i += run;
        if (position >= length) {
          if (loops) {
            position = 0;  // the fraction carries on
          } else {
            ended = true;
            position = 0;
            fraction = 0;
            break;
          }
        }
      }
    }
  }
  if (ended) sound->flags |= VELK_SOUND_ENDED;
  side->position = position;
  side->fraction = fraction;
}

// After each side's mix: once the sound's last side is mixed (the second
// of a stereo sound), the right side takes the left's place, and a sound
// that stopped or ended leaves the chains.
void side_mixed(velk_sound *sound) {
  if (sound->flags & VELK_SOUND_STEREO) {
    sound->flags ^= VELK_SOUND_HALF_MIXED;
    if (sound->flags & VELK_SOUND_HALF_MIXED) return;
  }
  sound->flags &= (uint8_t)~VELK_SOUND_RESTART;
  sound->sides[1].position = sound->sides[0].position;
  sound->sides[1].fraction = sound->sides[0].fraction;
  if (sound->flags & (VELK_SOUND_STOP | VELK_SOUND_ENDED)) {
    sound->flags &= (uint8_t)~(VELK_SOUND_STOP | VELK_SOUND_ENDED | VELK_SOUND_PLAYING);
    unlink_voice(sound);
  }
}

}  // namespace

int velk_mixer_init(velk_mixer *mixer, int stereo, int32_t output_rate, int32_t frames_per_block,
                    int32_t voice_budget, uint8_t *output, int32_t *left, int32_t *right) {
  if (!mixer || output_rate <= 0 || frames_per_block <= 0) return 0;
  std::memset(mixer, 0, sizeof *mixer);
  mixer->output = output;
  mixer->left = left;
  mixer->right = stereo ? right : nullptr;
  mixer->voice_budget = voice_budget;
  mixer->stereo = stereo ? 1 : 0;
  mixer->output_rate = output_rate;
  mixer->frames_per_block = frames_per_block;
  mixer->sample_width = 0;
  return 1;
}

velk_sound *velk_mixer_sound_create(velk_mixer *mixer, int32_t length, const uint8_t *samples,
                                    int32_t rate) {
  if (!mixer || !samples || length <= 0 || rate < 0) return nullptr;
  int64_t out_length = rate == 0 ? length : (int64_t)length * mixer->output_rate / rate;
  if (out_length <= 0 || out_length > INT32_MAX) return nullptr;

  velk_sample_data *data =
      (velk_sample_data *)std::malloc(sizeof(velk_sample_data) + (size_t)out_length);
  if (!data) return nullptr;
  data->references = 1;
  data->length = (int32_t)out_length;
  data->samples = (uint8_t *)(data + 1);

  // Nearest-lower stepping with an integer error term.
  const int64_t step = length / out_length;
  const int64_t remainder = length % out_length;
  int64_t source = 0;
  int64_t error = 0;
  for (int64_t i = 0; i < out_length; ++i) {
    data->samples[i] = samples[source];
    source += step;
    error += remainder;
    if (error >= out_length) {
      ++source;
      error -= out_length;
    }
  }

  velk_sound *sound = new_voice(mixer, data);
  if (!sound) {
    std::free(data);
    return nullptr;
  }
  sound->frequency = mixer->output_rate;
  sound->volume = 0x7FFF;
  sound->pan = mixer->stereo ? 0 : -0x8000;
  sound->flags = mixer->stereo ? VELK_SOUND_STEREO : 0;
  compute_targets(sound);
  return sound;
}

velk_sound *velk_mixer_sound_duplicate(velk_sound *sound) {
  if (!sound) return nullptr;
  velk_sound *copy = new_voice(sound->mixer, sound->data);
  if (!copy) return nullptr;
  sound->data->references++;
  copy->output_rate = sound->output_rate;
  copy->frequency = sound->frequency;
  copy->volume = sound->volume;
  copy->pan = sound->pan;
  copy->flags = (uint8_t)(sound->flags & (VELK_SOUND_LOOP | VELK_SOUND_STEREO));
  compute_targets(copy);
  return copy;
}

void velk_mixer_sound_free(velk_sound *sound) {
  if (!sound) return;
  if (sound->flags & VELK_SOUND_PLAYING) unlink_voice(sound);
  if (--sound->data->references <= 0) std::free(sound->data);
  std::free(sound);
}

int velk_mixer_sound_play(velk_sound *sound) {
  if (!sound) return 0;
  sound->flags = (uint8_t)((sound->flags | VELK_SOUND_RESTART) & ~VELK_SOUND_STOP);
  if (!(sound->flags & VELK_SOUND_PLAYING)) {
    sound->flags |= VELK_SOUND_PLAYING;
    link_voice(sound);
  }
  return 1;
}

int velk_mixer_sound_stop(velk_sound *sound) {
  if (!sound) return 0;
  sound->flags |= VELK_SOUND_STOP;
  return 1;
}

int velk_mixer_set_frequency(velk_sound *sound, int32_t hz) {
  if (!sound || hz <= 0) return 0;
  sound->frequency = hz;
  return 1;
}

int velk_mixer_set_volume(velk_sound *sound, int32_t volume) {
  if (!sound) return 0;
  sound->volume = volume < 0 ? 0 : volume > 0x7FFF ? 0x7FFF : volume;
  retarget(sound);
  return 1;
}

int velk_mixer_set_pan(velk_sound *sound, int32_t pan) {
  if (!sound) return 0;
  if (!(sound->flags & VELK_SOUND_STEREO))
    sound->pan = -0x8000;
  else
    sound->pan = pan < -0x8000 ? -0x8000 : pan > 0x7FFF ? 0x7FFF : pan;
  retarget(sound);
  return 1;
}

int velk_mixer_set_loop(velk_sound *sound, int on) {
  if (!sound) return 0;
  if (on)
    sound->flags |= VELK_SOUND_LOOP;
  else
    sound->flags &= (uint8_t)~VELK_SOUND_LOOP;
  return 1;
}

int32_t velk_mixer_position(velk_sound *sound) {
  if (!sound) return 0;
  if ((sound->flags & VELK_SOUND_PLAYING) && !(sound->flags & VELK_SOUND_RESTART))
    return (int32_t)sound->sides[0].position;
  return 0;
}

int velk_mixer_write(velk_sound *sound, int32_t count, const uint8_t *bytes, int32_t offset) {
  if (!sound || count < 0 || (count > 0 && !bytes)) return 0;
  const int64_t length = sound->length;
  int64_t start = offset;
  if (count > length) {
    bytes += count - length;
    start += count - length;
    count = (int32_t)length;
  }
  start %= length;
  if (start < 0) start += length;
  uint8_t *ring = sound->samples;
  int64_t first = length - start < count ? length - start : count;
  std::memcpy(ring + start, bytes, (size_t)first);
  std::memcpy(ring, bytes + first, (size_t)(count - first));
  // A streamed sound is written on where this write ended, next time about
  // as much again: ask for those lines now (memory last touched a ring ago).
  const int64_t next = (start + count) % length;
  for (int64_t k = 0; k < count && k < length; k += 64) __builtin_prefetch(ring + (next + k) % length, 1);
  return 1;
}

int velk_mixer_mix(velk_mixer *mixer) {
  if (!mixer) return 0;
  const int32_t frames = mixer->frames_per_block;
  std::memset(mixer->left, 0, sizeof(int32_t) * (size_t)frames);
  if (mixer->stereo) std::memset(mixer->right, 0, sizeof(int32_t) * (size_t)frames);

  // Loudest first; at each level one left side, then one right side. Once
  // the last of a sound's sides is mixed, the two are put in step and a
  // sound that stopped or ended is retired: unlinking it leaves the other
  // sides' order alone, and both its sides are already behind the walk.
  int32_t budget = mixer->voice_budget;
  for (int level = VELK_MIXER_LEVELS - 1; level >= 0; --level) {
    velk_mixer_side *left = mixer->left_chains[level];
    velk_mixer_side *right = mixer->stereo ? mixer->right_chains[level] : nullptr;
    while (left || right) {
      if (left) {
        bool audible = budget > 0 && level >= 1;
        if (audible) --budget;
        velk_mixer_side *next = left->next;
        mix_side(left->voice, 0, mixer->left, frames, audible);
        side_mixed(left->voice);
        left = next;
      }
      if (right) {
        bool audible = budget > 0 && level >= 1;
        if (audible) --budget;
        velk_mixer_side *next = right->next;
        mix_side(right->voice, 1, mixer->right, frames, audible);
        side_mixed(right->voice);
        right = next;
      }
    }
  }

  // The buffers held in locals, so that the byte stores (which may alias
  // anything) do not make the compiler reload them: the loops vectorise.
  uint8_t *out = mixer->output;
  const int32_t *left = mixer->left, *right = mixer->right;
  if (mixer->stereo) {
    for (int32_t i = 0; i < frames; ++i) {
      int32_t v = left[i], r = right[i];
      v = v < -128 ? -128 : v > 127 ? 127 : v;
      r = r < -128 ? -128 : r > 127 ? 127 : r;
      out[2 * i] = (uint8_t)(v + 128);
      out[2 * i + 1] = (uint8_t)(r + 128);
    }
  } else {
    for (int32_t i = 0; i < frames; ++i) {
      int32_t v = left[i];
      v = v < -128 ? -128 : v > 127 ? 127 : v;
      out[i] = (uint8_t)(v + 128);
    }
  }
  return 1;
}
