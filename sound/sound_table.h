// Sound tables ("SOUNDTABLE" files and the two built-in ones) and the cache
// of the sample files they name.
#pragma once
#include <cstdint>

#include "sound/engine_sound.h"

enum {
  SOUND_TABLE_MOST_CELLS = 4096,  // rows x columns of one table
  SOUND_REMAP_MOST = 65536,       // entries of one cell's remap list
  // Samples of one recording: positions in 1/1024 of a sample, plus one
  // step of the fastest cursor, stay inside 32 bits.
  SOUND_SAMPLE_MOST = 1 << 21,
};

// The table of that exact name, read on first use and kept in the list; null
// (with the messages of the failure) when the file cannot be read.
const sound_table *sound_table_get(const char *name);
// The built-in "default_four_stroke" (1) or "default_two_stroke" (0) table.
const sound_table *sound_table_builtin(int four_stroke);
// Frees every table read and its remap lists, and empties the list.
void sound_table_free_all();
// Tables in the list (for tests of the sharing).
int32_t sound_table_count();
