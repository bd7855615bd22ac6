#include "race/snapshot.h"

#include <gtest/gtest.h>

#include <cstring>

#include "race/race_state.h"

namespace {

struct frame_bytes {
  uint8_t b[BIKE_FRAME_BYTES];
};

// A frame whose x fraction marks it: x = tick / 1000.
frame_bytes marked(int32_t tick) {
  frame_bytes f{};
  frame_put_fraction(f.b, 3, tick / 1000.0);
  f.b[36] = 0x13;
  return f;
}

double x_of(const frame_bytes &f) { return frame_get_fraction(f.b, 3) * 1000.0; }

frame_bytes fetch(int32_t slot, int32_t tick) {
  frame_bytes f;
  std::memset(f.b, 0xEE, sizeof f.b);
  snapshot_fetch(slot, tick, f.b);
  return f;
}

bool all_zero(const frame_bytes &f) {
  for (uint8_t c : f.b)
    if (c) return false;
  return true;
}

class SnapshotRing : public testing::Test {
 protected:
  void SetUp() override {
    snapshot_clear_all();
    race_slots[4] = nullptr;
  }
  void push(int32_t slot, int32_t tick) {
    frame_bytes f = marked(tick);
    snapshot_push(slot, tick, f.b);
  }
};

}  // namespace

TEST_F(SnapshotRing, FetchCases) {
  for (int32_t t = 100; t <= 130; t += 10) push(4, t);  // 100, 110, 120, 130
  struct fetch_case {
    int32_t tick;
    double x;  // the marked tick the result stands for
  } cases[] = {
      {130, 130},  // the newest entry itself
      {500, 130},  // newer than every entry: the newest
      {120, 120},  // an entry's own tick
      {115, 115},  // between two: blended
      {101, 101},
      {100, 100},
      {50, 100},   // older than every entry while empties remain: the oldest
  };
  for (const auto &c : cases) EXPECT_NEAR(x_of(fetch(4, c.tick)), c.x, 1e-3) << c.tick;
  // The controls' high nibble comes from the older entry.
  EXPECT_EQ(fetch(4, 115).b[36], 0x13);
}

TEST_F(SnapshotRing, ARepeatedTickIsStoredOnce) {
  push(4, 10);
  frame_bytes other = marked(999);
  snapshot_push(4, 10, other.b);  // same tick: ignored
  push(4, 20);
  EXPECT_EQ(snapshot_newest_tick(4), 20);
  EXPECT_NEAR(x_of(fetch(4, 10)), 10, 1e-3);
  EXPECT_NEAR(x_of(fetch(4, 15)), 15, 1e-3);
}

TEST_F(SnapshotRing, EmptyAndFullRingsFallBackToTheLiveRider) {
  // Empty ring, empty slot: 39 zero bytes, for any tick.
  EXPECT_TRUE(all_zero(fetch(4, 5)));
  EXPECT_TRUE(all_zero(fetch(4, -5)));
  // A full ring asked for a tick older than all of it: the live rider
  // (here none: zeros).
  for (int32_t t = 1; t <= SNAPSHOT_RING_ENTRIES + 10; t++) push(4, t * 2);
  EXPECT_TRUE(all_zero(fetch(4, 3)));
  // Ticks inside the ring still answer from it (the oldest kept is tick
  // 22; the walk to it takes every step, so from tick 23 up).
  EXPECT_NEAR(x_of(fetch(4, 23)), 23, 1e-3);
  EXPECT_NEAR(x_of(fetch(4, 24)), 24, 1e-3);
  EXPECT_NEAR(x_of(fetch(4, 276)), 276, 1e-3);
}

TEST_F(SnapshotRing, OutOfRangeSlotsAreRefusedAndClearingEmptiesEveryRing) {
  frame_bytes f = marked(10);
  snapshot_push(-1, 10, f.b);
  snapshot_push(RACE_SLOTS, 10, f.b);
  EXPECT_TRUE(all_zero(fetch(-1, 10)));
  EXPECT_TRUE(all_zero(fetch(RACE_SLOTS, 10)));
  EXPECT_EQ(snapshot_newest_tick(RACE_SLOTS), -1);
  push(0, 10);
  push(159, 10);
  snapshot_clear_all();
  EXPECT_EQ(snapshot_newest_tick(0), -1);
  EXPECT_EQ(snapshot_newest_tick(159), -1);
  EXPECT_TRUE(all_zero(fetch(159, 10)));
}

TEST_F(SnapshotRing, TickZeroIsAnEntryLikeAnyOther) {
  // After clearing every tick is -1; a push at tick 0 must still be kept.
  push(4, 0);
  EXPECT_EQ(snapshot_newest_tick(4), 0);
  EXPECT_NEAR(x_of(fetch(4, 0)), 0, 1e-3);
  push(4, 8);
  EXPECT_NEAR(x_of(fetch(4, 4)), 4, 1e-3);
}
