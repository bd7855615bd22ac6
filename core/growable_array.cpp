/*
 * Keeps a count and a capacity beside one heap block; an append that finds them equal moves to a
 * larger block, so element addresses handed out earlier hold only until then. Create has to run
 * first, since it sets the element size that offsets are computed from.
 */
#include "core/growable_array.h"

#include <cstdlib>
#include <cstring>

#include "core/xmalloc.h"

void growable_array_create(growable_array *array, int32_t element_size, int32_t capacity) {
  if (capacity < 0) capacity = 0;
  array->element_size = element_size;
  array->count = 0;
  array->capacity = capacity;
  array->data = capacity ? xmalloc_array(size_t(capacity), size_t(element_size)) : nullptr;
}

// The element must not lie in the array's own storage, which growing may release before the copy.
void growable_array_append(growable_array *array, const void *element) {
  if (array->count == array->capacity) {
    // Double (an array made with no room starts at 16); running out of
    // memory is fatal rather than a silently dropped element.
    int64_t wanted = array->capacity > 0 ? int64_t(array->capacity) * 2 : 16;
    // At 2^30 elements doubling would give 2^31, one more than the capacity field can hold.
    if (wanted > INT32_MAX) xmalloc_fail();
    size_t bytes = size_t(wanted) * size_t(array->element_size);
    array->data = xrealloc(array->data, bytes);
    array->capacity = static_cast<int32_t>(wanted);
  }
  memcpy(static_cast<char *>(array->data) + size_t(array->count) * size_t(array->element_size), element,
         size_t(array->element_size));
  array->count++;
}

void *growable_array_at(const growable_array *array, int32_t index) {
  if (index < 0 || index >= array->count) return nullptr;
  return static_cast<char *>(array->data) + size_t(index) * size_t(array->element_size);
}

void *growable_array_detach(growable_array *array, int32_t *count_out) {
  void *data = array->data;
  // An empty array keeps its block, because realloc to zero bytes may free it and return null.
  if (data && array->count < array->capacity && array->count > 0) {
    void *shrunk = realloc(data, size_t(array->count) * size_t(array->element_size));
    if (shrunk) data = shrunk;  // keep the larger block when shrinking fails
  }
  if (count_out) *count_out = array->count;
  array->data = nullptr;
  array->count = 0;
  array->capacity = 0;
  return data;
}

void growable_array_free(growable_array *array) {
  free(array->data);
  array->data = nullptr;
  array->count = 0;
  array->capacity = 0;
}
