#include <gtest/gtest.h>

#include <vector>

#include "platform/velk_queue.h"

namespace {

struct posted {
  uint32_t code;
  int pressed;
  int32_t seconds, microseconds;
};

std::vector<velk_event> drain(velk_event_queue *q) {
  std::vector<velk_event> out;
  velk_event e;
  while (velk_queue_get(q, &e)) out.push_back(e);
  return out;
}

TEST(VelkQueue, OrdersByStampThenByArrival) {
  velk_event_queue q;
  velk_queue_clear(&q);
  // A device event stamped earlier than keys already queued comes first;
  // equal stamps keep their arrival order.
  const posted in[] = {{0x101E, 1, 5, 2000}, {0x101E, 0, 5, 9000}, {0x20000, 1, 5, 1000},
                       {0x1030, 1, 5, 2000}, {0x1030, 0, 4, 999000}};
  for (const posted &p : in) ASSERT_EQ(1, velk_queue_put(&q, p.code, p.pressed, p.seconds, p.microseconds));
  std::vector<velk_event> out = drain(&q);
  ASSERT_EQ(5u, out.size());
  const uint32_t want_code[] = {0x1030, 0x20000, 0x101E, 0x1030, 0x101E};
  const int want_pressed[] = {0, 1, 1, 1, 0};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(want_code[i], out[i].code) << i;
    EXPECT_EQ(want_pressed[i], out[i].pressed) << i;
  }
  EXPECT_EQ(4, out[0].seconds);
  EXPECT_EQ(999000, out[0].microseconds);
}

TEST(VelkQueue, GetUntilLeavesLaterEventsQueued) {
  velk_event_queue q;
  velk_queue_clear(&q);
  velk_queue_put(&q, 0x1001, 1, 2, 500000);
  velk_event e;
  EXPECT_EQ(0, velk_queue_get_until(&q, &e, 2, 499000));
  EXPECT_EQ(0, velk_queue_get_until(&q, &e, 1, 999000));
  ASSERT_EQ(1, velk_queue_get_until(&q, &e, 2, 500000));  // not later: due
  EXPECT_EQ(0x1001u, e.code);
  EXPECT_EQ(0, velk_queue_get_until(&q, &e, 100, 0));
}

TEST(VelkQueue, WrapsAroundTheRing) {
  velk_event_queue q;
  velk_queue_clear(&q);
  velk_event e;
  // Push the head far around the ring, then order across the wrap.
  for (int i = 0; i < 250; ++i) {
    velk_queue_put(&q, 1, 1, 0, 0);
    velk_queue_get(&q, &e);
  }
  for (int i = 0; i < 20; ++i) velk_queue_put(&q, uint32_t(100 + i), 1, 1, (20 - i) * 1000);
  std::vector<velk_event> out = drain(&q);
  ASSERT_EQ(20u, out.size());
  for (int i = 0; i < 20; ++i) EXPECT_EQ(uint32_t(119 - i), out[i].code);
}

TEST(VelkQueue, FullRingDropsNewPress) {
  velk_event_queue q;
  velk_queue_clear(&q);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(1, velk_queue_put(&q, uint32_t(0x1000 + i), 1, 0, i * 1000));
  EXPECT_EQ(0, velk_queue_put(&q, 0x2000, 1, 0, 999000));
  std::vector<velk_event> out = drain(&q);
  ASSERT_EQ(256u, out.size());
  for (int i = 0; i < 256; ++i) EXPECT_EQ(uint32_t(0x1000 + i), out[i].code);
}

TEST(VelkQueue, FullRingKeepsReleaseByDroppingNewestPress) {
  velk_event_queue q;
  velk_queue_clear(&q);
  // The throttle goes down first, then the ring fills with presses and releases.
  velk_queue_put(&q, 0x1011, 1, 0, 0);
  for (int i = 1; i < 256; ++i) velk_queue_put(&q, uint32_t(0x1100 + i), i % 2, 0, i * 1000);
  // The newest press is entry 255 (odd i press); a release arrives.
  ASSERT_EQ(1, velk_queue_put(&q, 0x1011, 0, 1, 0));
  std::vector<velk_event> out = drain(&q);
  ASSERT_EQ(256u, out.size());
  EXPECT_EQ(0x1011u, out.back().code);
  EXPECT_EQ(0, out.back().pressed);
  for (const velk_event &e : out) EXPECT_FALSE(e.code == 0x1100 + 255 && e.pressed) << "newest press kept";
  // Every release that went in is still there.
  int releases = 0;
  for (const velk_event &e : out) releases += !e.pressed;
  EXPECT_EQ(127 + 1, releases);
}

TEST(VelkQueue, FullRingReleaseStampedEarlierStillOrdered) {
  velk_event_queue q;
  velk_queue_clear(&q);
  for (int i = 0; i < 256; ++i) velk_queue_put(&q, uint32_t(0x1000 + i), 1, 0, i * 1000);
  // Gives up the press stamped 255 ms and lands between 9 and 10 ms.
  ASSERT_EQ(1, velk_queue_put(&q, 0x1050, 0, 0, 9500));
  std::vector<velk_event> out = drain(&q);
  ASSERT_EQ(256u, out.size());
  EXPECT_EQ(0x1050u, out[10].code);
  EXPECT_EQ(0, out[10].pressed);
  EXPECT_EQ(uint32_t(0x1000 + 254), out.back().code);
}

TEST(VelkQueue, ReleaseBitIsNeverPartOfACode) {
  velk_event_queue q;
  velk_queue_clear(&q);
  velk_queue_put(&q, 0x80001001u, 1, 0, 0);
  velk_event e;
  ASSERT_EQ(1, velk_queue_get(&q, &e));
  EXPECT_EQ(0x1001u, e.code);
  EXPECT_EQ(1, e.pressed);
}

}  // namespace
