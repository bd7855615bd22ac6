// A growable array of fixed-size elements.
#pragma once
#include <cstdint>

struct velk_array {
  void *items;
  int32_t capacity;  // elements
  int32_t count;
  int32_t element_size;  // bytes
};

// Storage for capacity elements; 1, or 0 when the storage cannot be had.
int velk_array_init(velk_array *array, int32_t element_size, int32_t capacity);
// Appends a copy of the element (zero bytes for null); 1, or 0 when growing
// failed (the array is then unchanged).
int velk_array_append(velk_array *array, const void *element);
void velk_array_free(velk_array *array);
