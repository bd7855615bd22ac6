// Engine voices: each rider slot's streamed, looping platform sound, with
// the tuning it is synthesised from (a table of recorded engine cycles, an
// exhaust-pipe echo of up to 16 taps and a few engine values), the ".braap"
// files that tune a bike, and the per-frame synthesis.
#pragma once
#include <cstdint>

#include "core/vfs_stream.h"

struct rider;
struct velk_sound;

enum {
  ENGINE_RATE = 44100,       // synthesised samples per second
  ENGINE_RING = 32768,       // ring and platform sound length, samples
  ENGINE_RING_MASK = ENGINE_RING - 1,
  ENGINE_FILL_AHEAD = 4410,  // samples kept written ahead of the play position
  ENGINE_FILL_MOST = 8820,   // samples synthesised by one update at most
  ENGINE_WRITE_START = 11025,
  ENGINE_TAPS = 16,
  ENGINE_LIST = 100,         // bias and scale list entries
  ENGINE_CURSORS = 4,
  ENGINE_VOICES = 160,
  ENGINE_RUN_MOST = 1024,  // samples synthesised in one run; the ring's mirrored head
  ENGINE_CYCLE_PHASE = 1 << 24,  // phase units in one engine cycle
};

// One recorded engine sound of a table.
struct sound_cell {
  float *samples;  // in [-1, 1)
  int32_t sample_count;
  int32_t cycle_count;  // at least 1
  int32_t *remap;       // cycle order, entries in 0 .. cycle_count - 1; null when none
  int32_t remap_length;
  float row_key;     // engine speed (rpm) of the cell's row
  float column_key;  // load 0..1 of the cell's column
};

// Recordings by engine speed (rows) and load (columns); the table, its
// cells and its name are one allocation.
struct sound_table {
  sound_table *next;
  const char *name;
  sound_cell *cells;  // rows x columns, row-major
  int32_t rows, columns;
};

struct engine_params {
  const sound_table *table;
  float cycles_per_revolution;
  float low_torque, high_torque;  // engine torque at load 0 and at load 1
  float minimum_rpm;
  int32_t tap_delays[ENGINE_TAPS];  // ring offsets: 32768 minus the delay in samples
  float tap_gains[ENGINE_TAPS];
  float bias[ENGINE_LIST];
  float scale[ENGINE_LIST];
  int32_t bias_count, scale_count;  // at least 1 each
};

// A wavetable read head: position and increment in 1/1024 of a sample.
struct sound_cursor {
  const float *samples;
  int32_t sample_count;  // reads stay below it
  float weight;
  uint32_t position;
  int32_t increment;
};

struct engine_voice {
  // What every update reads of every voice, heard or not, side by side.
  velk_sound *sound;  // null when audio is off
  float gain;
  int32_t unheard;  // 1 while the mixer would not hear it: not synthesised
  engine_params params;
  // The last 32768 synthesised samples, by sound position, followed by a
  // copy of the first ENGINE_RUN_MOST of them, so that a run of taps reads
  // on past the end without wrapping, and by eight floats that the taps'
  // last eight reads may run into.
  float ring[ENGINE_RING + ENGINE_RUN_MOST + 8];
  float cycle_frequency;    // Hz
  float last_rpm;
  int32_t write_position;  // 0..32767
  int32_t phase;           // 2^24 per engine cycle
  uint32_t cycle_counter;
  sound_cursor cursors[ENGINE_CURSORS];
};

// Fills the voice for a newly built bike: its sound (when audio is open),
// the class's tuning and the engine file found from the bike texture name
// (null: the rider's own). Frees a sound the voice still holds first.
void engine_sound_create(engine_voice *voice, rider *r, const char *bike_texture);
// Frees the voice's sound; the voice is then silent and never synthesised.
void engine_sound_free(engine_voice *voice);
// Sets the delays and gains of taps first..last of an exhaust pipe of that
// length (feet) whose taps spread over the given distance.
void engine_sound_set_pipe(engine_params *params, float length, float spread, float gain, int32_t first, int32_t last);
// The class's default engine file opened for reading, or null.
vfs_stream *engine_sound_open_default(const rider *r);
// The built-in tuning of a bike class ("50", a class ending in "f", others).
const engine_params *engine_sound_class_block(const char *bike_class);
// The default engine file's name of a class, or null when it has none.
const char *engine_sound_default_file(const char *bike_class);

// Once per displayed frame: keeps the voice's sound filled ahead of its play
// position and sets its rate, volume and pan from the bike and the listener.
void engine_sound_update(const rider *r, engine_voice *voice, float volume);
// The same for n riders and their voices (n distinct voices), their
// synthesis shared out over `sound_state.synthesis_threads` threads; the
// samples are the same on any number of threads. When the mixer hears only
// its loudest sides (`sound_state.mixer_sides`), a voice none of whose sides
// could be among them is not synthesised (its sound loops unheard); when it
// can be heard again its fill restarts at the play position with a cleared
// echo history.
void engine_sound_update_batch(const rider *const *riders, engine_voice *const *voices, const float *volumes,
                               int32_t n);
// The same for every slot that has a rider and a sounding voice; online, the
// engines of riders that should not be heard get volume 0 (another local
// slot while this client has no start gate; a remote rider a second without
// news, or finished, gateless or off course while the local rider races).
void engine_sound_update_slots(float volume);
// Whether synthesis may use the AVX-512 loops where the processor has them
// (the default); off, it takes the portable loops, which make the same bytes.
// Returns the previous setting. Lets a test check both on one machine.
bool engine_sound_update_wide(bool allowed);
