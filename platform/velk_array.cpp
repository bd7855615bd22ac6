/*
 * Keeps fixed-size elements in one heap block that doubles when full, so an append may move the
 * block and make earlier element pointers invalid.
 */
#include "platform/velk_array.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

int velk_array_init(velk_array *array, int32_t element_size, int32_t capacity) {
  array->items = nullptr;
  array->count = 0;
  array->capacity = 0;
  array->element_size = element_size;
  // No capacity is still a success when the element size is positive; the first append then makes
  // room for 16.
  if (capacity <= 0 || element_size <= 0) return element_size > 0;
  array->items = calloc(static_cast<size_t>(capacity), static_cast<size_t>(element_size));
  if (!array->items) return 0;
  array->capacity = capacity;
  return 1;
}

int velk_array_append(velk_array *array, const void *element) {
  if (array->count == array->capacity) {
    // An array made with no room grows too.
    int64_t wanted = array->capacity > 0 ? int64_t(array->capacity) * 2 : 16;
    // Capacity is an int32_t, so doubling 1073741824 is refused.
    if (wanted > INT32_MAX) return 0;
    void *grown = realloc(array->items, static_cast<size_t>(wanted) * static_cast<size_t>(array->element_size));
    // On failure realloc leaves the old block valid, and items still points to it.
    if (!grown) return 0;
    array->items = grown;
    array->capacity = static_cast<int32_t>(wanted);
  }
  char *slot = static_cast<char *>(array->items) + size_t(array->count) * size_t(array->element_size);
  if (element) memcpy(slot, element, static_cast<size_t>(array->element_size));
  else memset(slot, 0, static_cast<size_t>(array->element_size));
  array->count++;
  return 1;
}

void velk_array_free(velk_array *array) {
  free(array->items);
  array->items = nullptr;
  array->count = array->capacity = 0;
}
