/*
 * Builds a new string from the text before an exactly matching suffix, case included, and the
 * replacement.
 */
#include "core/names.h"

#include <cstring>

#include "core/xmalloc.h"

char *replace_suffix(const char *text, const char *suffix, const char *replacement) {
  size_t text_len = strlen(text), suffix_len = strlen(suffix), repl_len = strlen(replacement);
  if (text_len < suffix_len || strcmp(text + text_len - suffix_len, suffix) != 0) return nullptr;
  size_t stem = text_len - suffix_len;
  char *out = static_cast<char *>(xmalloc(stem + repl_len + 1));
  memcpy(out, text, stem);
  // The extra byte brings the terminator along.
  memcpy(out + stem, replacement, repl_len + 1);
  return out;
}
