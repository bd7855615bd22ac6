// Name aliases: one process-wide list, newest first; the first definition of
// a name wins and entries are never removed.
#include "platform/velk_alias.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/velk_log.h"

namespace {

struct velk_alias {
  velk_alias *next;
  const char *name;
  const char *value;
};

velk_alias *alias_head = nullptr;

const velk_alias *find(const char *name) {
  for (const velk_alias *a = alias_head; a; a = a->next)
    if (strcmp(a->name, name) == 0) return a;
  return nullptr;
}

}  // namespace

int velk_alias_add(const char *name, const char *value) {
  if (find(name)) {
    velk_log("Second alias for '%.200s' ('%.200s') ignored\n", name, value);
    return 0;
  }
  size_t name_len = strlen(name) + 1, value_len = strlen(value) + 1;
  // Name and value live in the same allocation as the entry.
  char *block = static_cast<char *>(malloc(sizeof(velk_alias) + name_len + value_len));
  if (!block) {
    velk_log("Can't alias %.200s to %.200s -- out of memory\n", name, value);
    return 0;
  }
  velk_alias *entry = reinterpret_cast<velk_alias *>(block);
  char *name_copy = block + sizeof(velk_alias);
  char *value_copy = name_copy + name_len;
  memcpy(name_copy, name, name_len);
  memcpy(value_copy, value, value_len);
  entry->name = name_copy;
  entry->value = value_copy;
  entry->next = alias_head;
  alias_head = entry;
  return 1;
}

int velk_alias_add_default(const char *name, const char *value) {
  if (find(name)) return 0;
  return velk_alias_add(name, value);
}

const char *velk_alias_lookup(const char *name) {
  const velk_alias *a = find(name);
  return a ? a->value : name;
}
