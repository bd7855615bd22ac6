// The one allocator: it never returns null. When memory runs out the devices
// are closed, the player is told, and the program ends with status 1.
#include "core/xmalloc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/velk_error_box.h"
#include "platform/velk_fatal.h"

void xmalloc_fail() {
  velk_fatal_close_devices();
  velk_error_box("Error", "Out of virtual memory");
  exit(1);
}

void *xmalloc(size_t size) {
  void *p = malloc(size ? size : 1);
  if (!p) xmalloc_fail();
  return p;
}

void *xmalloc_array(size_t count, size_t size) {
  if (size && count > SIZE_MAX / size) xmalloc_fail();
  return xmalloc(count * size);
}

void *xcalloc(size_t count, size_t size) {
  if (size && count > SIZE_MAX / size) xmalloc_fail();
  void *p = calloc(count ? count : 1, size ? size : 1);
  if (!p) xmalloc_fail();
  return p;
}

void *xrealloc(void *block, size_t size) {
  void *p = realloc(block, size ? size : 1);
  if (!p) xmalloc_fail();
  return p;
}

char *xstrdup(const char *text) {
  size_t n = strlen(text) + 1;
  char *copy = static_cast<char *>(xmalloc(n));
  memcpy(copy, text, n);
  return copy;
}
