// The millisecond clock (counting from process start, so it never wraps) and
// a precise sleep.
#pragma once
#include <cstdint>

// Milliseconds since the process started.
int64_t velk_time_ms();
// The clock split into whole seconds and microseconds (a multiple of 1000); 1.
int velk_time_now(int32_t *seconds, int32_t *microseconds);
// Returns once at least that much time has passed: a coarse system sleep for
// all but the last millisecond, then yields.
void velk_sleep(int32_t seconds, int32_t microseconds);
