// The working-set range is computed and logged; Linux has no such request.
#include "core/working_set.h"

#include <unistd.h>

#include "platform/velk_log.h"

int mem_working_set_range(uint64_t physical, uint64_t *minimum, uint64_t *maximum) {
  const uint64_t MiB = 1024 * 1024;
  if (physical < 64 * MiB) return 0;
  // With 1024 MiB both ends become 992 MiB; with 4096 MiB the maximum is 2016 MiB and the minimum
  // 1024 MiB.
  uint64_t max = (physical < 2048 * MiB ? physical : 2048 * MiB) - 32 * MiB;
  *maximum = max;
  *minimum = max < 1024 * MiB ? max : 1024 * MiB;
  return 1;
}

void mem_set_working_set() {
  long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGESIZE);
  // sysconf gives -1 when it cannot answer; the size then counts as 0 and the range is left alone.
  uint64_t physical = pages > 0 && page_size > 0 ? uint64_t(pages) * uint64_t(page_size) : 0;
  uint64_t minimum = 0, maximum = 0;
  if (!mem_working_set_range(physical, &minimum, &maximum)) {
    velk_log("Working set left alone - less than 64 MB physical memory\n");
    return;
  }
  // The maximum never exceeds 2016 MiB, so both values fit an unsigned int.
  velk_log("Setting working set range to %u - %u\n", unsigned(minimum), unsigned(maximum));
}
