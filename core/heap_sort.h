// In-place heap sort with the caller's comparison; not stable, but with a
// fixed swap order, so ties always end up in the same places.
#pragma once
#include <cstddef>
#include <cstdint>

// Positive when a sorts after b.
typedef int32_t (*heap_sort_compare_fn)(const void *a, const void *b);

void heap_sort(void *base, int32_t count, int32_t element_size, heap_sort_compare_fn compare);
