// Interned names: one stored copy per distinct text, found through a hash
// index so that tracks with thousands of named objects load quickly. The
// copies live for the whole run.
#include "core/intern.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/xmalloc.h"

namespace {

const char **intern_table = nullptr;  // open addressing, power-of-two size
uint32_t intern_table_size = 0;
uint32_t intern_count = 0;  // stored copies

uint32_t hash_text(const char *text) {
  uint32_t h = 2166136261u;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) h = (h ^ *p) * 16777619u;
  return h;
}

void table_insert(const char *copy) {
  uint32_t mask = intern_table_size - 1;
  uint32_t i = hash_text(copy) & mask;
  while (intern_table[i]) i = (i + 1) & mask;
  intern_table[i] = copy;
}

void table_grow() {
  uint32_t old_size = intern_table_size;
  const char **old = intern_table;
  intern_table_size = old_size ? old_size * 2 : 64;
  intern_table = static_cast<const char **>(xcalloc(intern_table_size, sizeof(const char *)));
  for (uint32_t i = 0; i < old_size; ++i)
    if (old[i]) table_insert(old[i]);
  free(old);
}

}  // namespace

const char *intern_string(const char *text) {
  if (intern_table_size) {
    uint32_t mask = intern_table_size - 1;
    for (uint32_t i = hash_text(text) & mask; intern_table[i]; i = (i + 1) & mask)
      if (strcmp(intern_table[i], text) == 0) return intern_table[i];
  }
  const char *copy = xstrdup(text);
  // At most half full, so every probe ends at an empty slot.
  if (++intern_count * 2 > intern_table_size) table_grow();
  table_insert(copy);
  return copy;
}
