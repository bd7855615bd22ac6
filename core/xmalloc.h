// Allocation that never returns null: when memory runs out, audio and the
// window are closed, "Error" / "Out of virtual memory" is shown and the
// program exits with status 1. Free with free().
#pragma once
#include <cstddef>

void *xmalloc(size_t size);
// count x size bytes, the product checked for overflow (fatal when it does).
void *xmalloc_array(size_t count, size_t size);
void *xcalloc(size_t count, size_t size);
void *xrealloc(void *block, size_t size);
char *xstrdup(const char *text);
// The fatal path itself (also used when a size cannot be represented).
[[noreturn]] void xmalloc_fail();
