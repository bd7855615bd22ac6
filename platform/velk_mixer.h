// The software mixer: unsigned 8-bit mono sounds played at any frequency with
// volume and pan, quantised to 32 levels, mixed a block at a time into 8-bit
// unsigned output, mono or interleaved stereo. The loudest sides are mixed
// first within a budget of audible sides; level changes wait for the
// waveform's next midpoint crossing so that they do not click.
//
// The mixer takes no lock: the driver that owns it serialises every call.
#pragma once
#include <cstdint>

struct velk_mixer;
struct velk_sound;

// Samples shared by a sound and its duplicates; freed with its last user.
struct velk_sample_data {
  int32_t references;
  int32_t length;  // samples, one byte each
  uint8_t *samples;  // unsigned, 128 is silence
};

// One side (left or right) of a voice as linked into a level chain.
struct velk_mixer_side {
  velk_sound *voice;
  velk_mixer_side *next;  // level chain, newest first
  velk_mixer_side *previous;
  uint32_t position;  // index of the next sample byte
  uint32_t fraction;  // 31-bit binary fraction of a sample
  uint8_t target_level;  // 0..31 from volume and pan
  uint8_t current_level;  // level used for the last block
};

enum {
  VELK_SOUND_LOOP = 1,
  VELK_SOUND_PLAYING = 2,
  VELK_SOUND_STEREO = 4,
  VELK_SOUND_RESTART = 8,
  VELK_SOUND_STOP = 0x10,
  VELK_SOUND_ENDED = 0x20,  // reached its end in this block (not looping)
  VELK_SOUND_HALF_MIXED = 0x40,  // one side of a stereo sound mixed in this block
};

// A mixer voice. What the mix reads for every side sits beside the sides
// (the samples' length and place are copies of the shared data's, which
// never change), so that walking the chains touches no other memory.
struct velk_sound {
  velk_mixer_side sides[2];  // left, right
  int32_t length;  // data->length
  int32_t output_rate;  // Hz
  int32_t frequency;  // Hz; frequency / output_rate samples per output sample
  uint8_t flags;  // VELK_SOUND_*
  uint8_t *samples;  // data->samples
  // The stepping the mix worked out for this frequency and block size (0:
  // none yet): whole samples and 2^-31 fractions per output sample, and how
  // far a silent side moves in a whole block.
  int32_t stepped_frequency, stepped_frames;
  uint32_t step, fraction_step;
  uint64_t block_advance;
  // (Sounds start on a cache line: everything above fits in the first two.)
  velk_mixer *mixer;
  int32_t volume;  // 0..0x7FFF
  int32_t pan;  // -0x8000 full left .. 0x7FFF full right
  velk_sample_data *data;
};

enum { VELK_MIXER_LEVELS = 32 };

struct velk_mixer {
  uint8_t *output;  // frames_per_block bytes, or twice that in stereo
  int32_t *left;  // accumulator, one value per frame
  int32_t *right;  // accumulator, stereo only
  int32_t voice_budget;  // most sides mixed audibly per block
  int32_t stereo;
  int32_t output_rate;  // Hz
  int32_t frames_per_block;
  int32_t sample_width;  // always 0: 8-bit output
  // The playing sides sorted by target level, one chain per level and side.
  velk_mixer_side *left_chains[VELK_MIXER_LEVELS];
  velk_mixer_side *right_chains[VELK_MIXER_LEVELS];
};

// Sets up a mixer over buffers the caller owns (right may be null in mono).
// 0 when the rate or block size is not positive.
int velk_mixer_init(velk_mixer *mixer, int stereo, int32_t output_rate, int32_t frames_per_block,
                    int32_t voice_budget, uint8_t *output, int32_t *left, int32_t *right);

// A new idle sound holding the samples resampled to the output rate (rate 0:
// already at the output rate). Null when out of memory or when the length,
// rate or resulting length is not usable.
velk_sound *velk_mixer_sound_create(velk_mixer *mixer, int32_t length, const uint8_t *samples,
                                    int32_t rate);
// An idle copy sharing the samples, with the same volume, pan, frequency and
// loop flag; null when out of memory.
velk_sound *velk_mixer_sound_duplicate(velk_sound *sound);
void velk_mixer_sound_free(velk_sound *sound);
int velk_mixer_sound_play(velk_sound *sound);
// The next mix fades the sound out at a midpoint crossing and unlinks it.
int velk_mixer_sound_stop(velk_sound *sound);
// 0 (refused) for a frequency that is not positive.
int velk_mixer_set_frequency(velk_sound *sound, int32_t hz);
int velk_mixer_set_volume(velk_sound *sound, int32_t volume);
int velk_mixer_set_pan(velk_sound *sound, int32_t pan);
int velk_mixer_set_loop(velk_sound *sound, int on);
// The play offset in samples while playing with no restart pending, else 0.
int32_t velk_mixer_position(velk_sound *sound);
// Copies count bytes into the sound's sample ring starting at offset (taken
// modulo the length); of a longer write only the last length bytes land.
// 0 for a negative count or missing bytes.
int velk_mixer_write(velk_sound *sound, int32_t count, const uint8_t *bytes, int32_t offset);
// Mixes one block into the output buffer.
int velk_mixer_mix(velk_mixer *mixer);
