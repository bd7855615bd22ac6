// Interned strings and blank-tolerant name comparison.
#pragma once

// The single stored copy of the text (null when memory runs out). Copies live
// until the process ends, so pointers may be compared for identity.
const char *velk_intern(const char *text);
// 0 when equal with blanks, "_" and white space alike and letters lowered;
// else the difference of the first differing characters, as strcmp.
int velk_name_compare(const char *a, const char *b);
