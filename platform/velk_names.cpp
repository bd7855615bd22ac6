// Interned strings (a sorted list of copies) and blank-tolerant comparison.
#include "platform/velk_names.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

struct interned {
  interned *next;
  // The one byte already counts the terminator, so adding strlen to sizeof is enough for the copy.
  char text[1];
};

interned *intern_head = nullptr;

int map_char(unsigned char c) {
  if (isspace(c) || c == '_') return ' ';
  return tolower(c);
}

}  // namespace

const char *velk_intern(const char *text) {
  interned **link = &intern_head;
  while (*link) {
    int order = strcmp((*link)->text, text);
    if (order == 0) return (*link)->text;
    // The list stays in strcmp order, so a larger entry proves the text absent, and link is where
    // the new copy goes.
    if (order > 0) break;
    link = &(*link)->next;
  }
  size_t len = strlen(text);
  interned *entry = static_cast<interned *>(malloc(sizeof(interned) + len));
  if (!entry) return nullptr;
  memcpy(entry->text, text, len + 1);
  entry->next = *link;
  *link = entry;
  return entry->text;
}

int velk_name_compare(const char *a, const char *b) {
  const unsigned char *pa = reinterpret_cast<const unsigned char *>(a);
  const unsigned char *pb = reinterpret_cast<const unsigned char *>(b);
  for (; *pa && *pb; ++pa, ++pb) {
    int ma = map_char(*pa), mb = map_char(*pb);
    if (ma != mb) return ma - mb;
  }
  // At least one string has ended: "ab" against "abc" gives 0 - 99 = -99, and two ends give 0.
  return *pa - *pb;
}
