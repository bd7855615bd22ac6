// The process working-set range set at every race reset. Linux has no such
// request: the range is computed and logged only.
#pragma once
#include <cstdint>

void mem_set_working_set();
// The range for a machine of that much physical memory; 0 when it is left alone.
int mem_working_set_range(uint64_t physical_bytes, uint64_t *minimum, uint64_t *maximum);
