// Name helpers for file names.
#pragma once

// The text with its suffix replaced (xmalloc storage the caller frees), or
// null when the text does not end with the suffix.
char *replace_suffix(const char *text, const char *suffix, const char *replacement);
