// The growable array most of the game's own lists are built from. Elements
// are plain records copied in and out by bytes.
#pragma once
#include <cstdint>

struct growable_array {
  void *data;
  int32_t capacity;
  int32_t count;
  int32_t element_size;
};

// Storage for capacity elements (0 is allowed: the first append allocates).
void growable_array_create(growable_array *array, int32_t element_size, int32_t capacity);
// Copies the element in at the end, doubling the storage when full; growth
// that cannot be had goes through the fatal allocator, so nothing is dropped.
void growable_array_append(growable_array *array, const void *element);
// Address of element index, or null when out of range.
void *growable_array_at(const growable_array *array, int32_t index);
// Hands over the storage shrunk to count elements; the array is left empty
// with no storage. *count_out may be null.
void *growable_array_detach(growable_array *array, int32_t *count_out);
// Frees the storage and leaves the array empty (element size kept).
void growable_array_free(growable_array *array);
// Typed access for callers that know the element type.
template <typename T> inline T *growable_array_items(const growable_array *array) {
  return static_cast<T *>(array->data);
}
