/*
 * Turns sound table files into grids of recordings and builds two more tables from formulas. A
 * lookup by name walks the list in sound_state first; on a miss the file is parsed in order: size,
 * row keys, column keys, then the cells row by row, each with its remap list, cycle count and
 * sample file. The samples come from the sample cache and stay its property, while a table owns
 * its remap lists. Only a table read whole joins the list.
 */
#include "sound/sound_table.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/message_log.h"
#include "core/vfs.h"
#include "core/vfs_stream.h"
#include "core/xmalloc.h"
#include "sound/sample_cache.h"
#include "sound/sound_math.h"
#include "sound/sound_state.h"

namespace {

enum { kWaveSamples = 1024 };

// The built-in waveforms at full and quarter amplitude, and their tables.
struct builtin_tables {
  float four[kWaveSamples], four_quarter[kWaveSamples];
  float two[kWaveSamples], two_quarter[kWaveSamples];
  sound_cell four_cells[2], two_cells[2];
  sound_table four_table, two_table;
  builtin_tables() {
    const float pi = 3.14159265358979323846f;
    for (int i = 0; i < kWaveSamples; i++) {
      float x = (float)i / 1023.0f;
      // The sine's size less a half, halved, swings between -0.25 and 0.25. The 0.5246 phase
      // starts it at about 0.0004, and 3 pi later it ends there too, so the wave repeats without a
      // jump.
      float w4 = (std::fabs(std::sin(3.0f * pi * x + 0.5246f)) - 0.5f) * 0.5f;
      float w2 = 0.0f;
      // The burst covers samples 0 to 255 and fades linearly from 1 towards 0, so it ends without
      // a step: two sine cycles for the four-stroke, one for the two-stroke, which is silent
      // afterwards.
      if (x < 0.25f) {
        float burst = std::sin(16.0f * pi * x) * (1.0f - 4.0f * x);
        w4 += burst;
        w2 = std::sin(8.0f * pi * x) * (1.0f - 4.0f * x);
      }
      four[i] = w4;
      four_quarter[i] = w4 * 0.25f;
      two[i] = w2;
      two_quarter[i] = w2 * 0.25f;
    }
    four_cells[0] = {four_quarter, kWaveSamples, 1, nullptr, 0, 0.0f, 0.0f};
    four_cells[1] = {four, kWaveSamples, 1, nullptr, 0, 0.0f, 1.0f};
    two_cells[0] = {two_quarter, kWaveSamples, 1, nullptr, 0, 0.0f, 0.0f};
    two_cells[1] = {two, kWaveSamples, 1, nullptr, 0, 0.0f, 1.0f};
    four_table = {nullptr, "default_four_stroke", four_cells, 1, 2};
    two_table = {nullptr, "default_two_stroke", two_cells, 1, 2};
  }
};

const builtin_tables &builtins() {
  static const builtin_tables tables;
  return tables;
}

int finite_scan(vfs_stream *in, float *out) { return vfs_scanf(in, "%f", out) == 1 && std::isfinite(*out); }

bool sample_name_usable(const char *name) { return vfs_name_is_safe(name[0] == '@' ? name + 1 : name) != 0; }

// Cells not reached yet hold a null remap from the zeroed block, so a half-read table can be freed
// too. The cells and the name go with the block itself.
void table_free(sound_table *t) {
  for (int32_t i = 0; i < t->rows * t->columns; i++) std::free(t->cells[i].remap);
  std::free(t);
}

// Reads the file into a new table; null after showing what went wrong.
sound_table *table_read(const char *name) {
  vfs_stream *in = vfs_open(name, "rb");
  if (!in) {
    msg_printf("Error reading '%.512s'", name);
    return nullptr;
  }
  int rows = 0, columns = 0;
  sound_table *t = nullptr;
  // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 and pass the limit.
  bool ok = vfs_scanf(in, "SOUNDTABLE %d %d", &rows, &columns) == 2 && rows >= 1 && columns >= 1 &&
            (int64_t)rows * columns <= SOUND_TABLE_MOST_CELLS;
  if (ok) {
    const size_t cells = (size_t)rows * (size_t)columns;
    const size_t name_bytes = std::strlen(name) + 1;
    char *block = static_cast<char *>(xcalloc(1, sizeof(sound_table) + cells * sizeof(sound_cell) + name_bytes));
    t = reinterpret_cast<sound_table *>(block);
    t->cells = reinterpret_cast<sound_cell *>(block + sizeof(sound_table));
    char *stored = block + sizeof(sound_table) + cells * sizeof(sound_cell);
    std::memcpy(stored, name, name_bytes);
    t->name = stored;
    t->rows = rows;
    t->columns = columns;
  }
  std::vector<float> row_keys((size_t)(ok ? rows : 0)), column_keys((size_t)(ok ? columns : 0));
  for (int r = 0; ok && r < rows; r++) ok = finite_scan(in, &row_keys[(size_t)r]);
  for (int c = 0; ok && c < columns; c++) ok = finite_scan(in, &column_keys[(size_t)c]);
  std::vector<int32_t> remap;
  for (int r = 0; ok && r < rows; r++)
    for (int c = 0; ok && c < columns; c++) {
      sound_cell &cell = t->cells[(size_t)r * (size_t)columns + (size_t)c];
      cell.row_key = row_keys[(size_t)r];
      cell.column_key = column_keys[(size_t)c];
      remap.clear();
      for (;;) {
        int v = 0;
        if (vfs_scanf(in, "%d", &v) != 1 || remap.size() >= SOUND_REMAP_MOST) {
          msg_printf("(%d, %d) Bad remap entry", r, c);
          ok = false;
          break;
        }
        // -1 ends the list, so it can't be an entry; other negative values are wrapped below.
        if (v == -1) break;
        remap.push_back(v);
      }
      if (!ok) break;
      float cycles = 0;
      char path[1024] = "";
      int got = vfs_scanf(in, "%f %1023s", &cycles, path);
      const float *samples = nullptr;
      int32_t count = 0;
      if (got == 2 && sample_name_usable(path)) samples = sample_cache_get(path, &count);
      // A cell needs at least one cycle, and at least one sample per cycle.
      if (got != 2 || !samples || !(cycles >= 1.0f) || !(cycles <= (float)count)) {
        msg_printf("(%d, %d) Error reading '%.512s'", r, c, path);
        ok = false;
        break;
      }
      cell.samples = const_cast<float *>(samples);
      cell.sample_count = count;
      // The fraction is dropped: 2.7 cycles become 2. The check above keeps this at 1 or more, so
      // the remainder below never divides by zero; with 4 cycles, entries 7 and -3 are stored as 3
      // and 1.
      cell.cycle_count = (int32_t)cycles;
      if (!remap.empty()) {
        cell.remap = static_cast<int32_t *>(xmalloc_array(remap.size(), sizeof(int32_t)));
        cell.remap_length = (int32_t)remap.size();
        // Stored modulo the cycle count, never negative.
        for (size_t k = 0; k < remap.size(); k++) cell.remap[k] = sound_mod(remap[k], cell.cycle_count);
      }
    }
  vfs_close(in);
  if (!ok) {
    if (t) table_free(t);
    msg_printf("Error reading '%.512s'", name);
    return nullptr;
  }
  return t;
}

}  // namespace

const sound_table *sound_table_get(const char *name) {
  for (sound_table *t = sound_state.tables; t; t = t->next)
    if (std::strcmp(t->name, name) == 0) return t;
  // A failed read isn't remembered, so asking for the name again reads the file again.
  sound_table *t = table_read(name);
  if (!t) return nullptr;
  t->next = sound_state.tables;
  sound_state.tables = t;
  return t;
}

const sound_table *sound_table_builtin(int four_stroke) {
  return four_stroke ? &builtins().four_table : &builtins().two_table;
}

void sound_table_free_all() {
  while (sound_state.tables) {
    // Unlinked first, because its next pointer lies in the block about to be freed.
    sound_table *t = sound_state.tables;
    sound_state.tables = t->next;
    table_free(t);
  }
}

int32_t sound_table_count() {
  int32_t n = 0;
  for (const sound_table *t = sound_state.tables; t; t = t->next) n++;
  return n;
}
