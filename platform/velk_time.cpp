// A monotonic clock counted from process start: no wrap, and single-precision
// event times built from it stay exact for a long session.
#include "platform/velk_time.h"

#include <cerrno>
#include <ctime>
#include <sched.h>

namespace {

int64_t monotonic_us() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

const int64_t process_start_us = monotonic_us();

int64_t elapsed_us() { return monotonic_us() - process_start_us; }

void system_sleep_ms(int64_t ms) {
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000 * 1000000)};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace

int64_t velk_time_ms() { return elapsed_us() / 1000; }

int velk_time_now(int32_t *seconds, int32_t *microseconds) {
  int64_t ms = velk_time_ms();
  *seconds = static_cast<int32_t>(ms / 1000);
  *microseconds = static_cast<int32_t>(ms % 1000 * 1000);
  return 1;
}

void velk_sleep(int32_t seconds, int32_t microseconds) {
  int64_t start = elapsed_us();
  if (seconds < 0) seconds = 0;
  if (microseconds < 0) microseconds = 0;
  int64_t duration_us = int64_t(seconds) * 1000000 + microseconds;
  int64_t target = start + duration_us;
  int64_t d = duration_us / 1000;
  // Sleep the coarse way for all but the last millisecond, then yield.
  if (d >= 2) system_sleep_ms(d - 1);
  else if (d > 0) system_sleep_ms(d);
  while (elapsed_us() < target) sched_yield();
}
