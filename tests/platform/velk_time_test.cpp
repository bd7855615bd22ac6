/*
 * Checks the process clock, the sleep call and the list of close functions that runs when the
 * program dies. The fatal test counts calls in file-level variables, so it expects them to start
 * at zero.
 */
#include <gtest/gtest.h>

#include "platform/velk_fatal.h"
#include "platform/velk_time.h"

TEST(VelkTime, ClockCountsFromProcessStartInWholeMilliseconds) {
  int32_t s = -1, us = -1;
  EXPECT_EQ(velk_time_now(&s, &us), 1);
  EXPECT_GE(s, 0);
  EXPECT_LT(s, 600);  // a fresh process, not the system's uptime
  EXPECT_EQ(us % 1000, 0);
  EXPECT_LT(us, 1000000);
}

TEST(VelkTime, SleepLastsAtLeastTheDuration) {
  // Only lower bounds: a loaded machine may sleep longer.
  struct {
    int32_t s, us;
  } cases[] = {{0, 0}, {0, 1500}, {0, 20000}, {0, 1000999}};
  for (auto c : cases) {
    int64_t before = velk_time_ms();
    velk_sleep(c.s, c.us);
    int64_t after = velk_time_ms();
    // Whole-millisecond readings can hide almost 1 ms, hence the added 1000: a 1500 us sleep may
    // show as 1 ms, and 2000 >= 1500 passes.
    EXPECT_GE((after - before) * 1000 + 1000, int64_t(c.s) * 1000000 + c.us) << c.us;
  }
}

namespace {
int order[4];
int calls = 0;
void close_a() { order[calls++] = 1; }
void close_b() { order[calls++] = 2; }
}  // namespace

TEST(VelkFatal, ClosesNewestFirstOnce) {
  velk_fatal_register(close_a);
  velk_fatal_register(close_b);
  // The repeated registration must add nothing, and neither must the second close: calls stays 2.
  velk_fatal_register(close_b);
  velk_fatal_close_devices();
  velk_fatal_close_devices();
  ASSERT_EQ(calls, 2);
  EXPECT_EQ(order[0], 2);
  EXPECT_EQ(order[1], 1);
}
