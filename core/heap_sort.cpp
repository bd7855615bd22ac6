// Heap sort with a fixed order of swaps: where equal elements end up is part
// of the results tables' behaviour, so the steps below must not change.
#include "core/heap_sort.h"

#include <cstring>

namespace {

void swap_bytes(char *a, char *b, int32_t size) {
  for (int32_t i = 0; i < size; ++i) {
    char t = a[i];
    a[i] = b[i];
    b[i] = t;
  }
}

void sift_down(char *base, int32_t a, int32_t m, int32_t size, heap_sort_compare_fn compare) {
  int64_t child = 2 * int64_t(a) + 1;
  while (child < m) {
    if (child + 1 < m && compare(base + (child + 1) * size, base + child * size) > 0) ++child;
    if (compare(base + child * size, base + int64_t(a) * size) <= 0) return;
    swap_bytes(base + child * size, base + int64_t(a) * size, size);
    a = static_cast<int32_t>(child);
    child = 2 * int64_t(a) + 1;
  }
}

}  // namespace

void heap_sort(void *base, int32_t count, int32_t element_size, heap_sort_compare_fn compare) {
  char *bytes = static_cast<char *>(base);
  if (count < 2) return;
  for (int32_t start = count / 2 - 1; start >= 0; --start) sift_down(bytes, start, count, element_size, compare);
  for (int32_t end = count - 1; end >= 1; --end) {
    swap_bytes(bytes, bytes + int64_t(end) * element_size, element_size);
    sift_down(bytes, 0, end, element_size, compare);
  }
}
