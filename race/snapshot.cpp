/*
 * Keeps the latest packed frames of each race slot in a ring and returns the frame for a given
 * tick, blending between stored ones. snapshot_push advances the head and overwrites the oldest
 * entry; snapshot_fetch walks back from the head, which relies on ticks being pushed in rising
 * order. When the ring cannot answer, the live rider is packed instead.
 */
#include "race/snapshot.h"

#include <cstring>

#include "race/race_state.h"

namespace {

struct snapshot_entry {
  // -1 marks an empty entry.
  int32_t tick;
  uint8_t frame[BIKE_FRAME_BYTES];
};
struct snapshot_ring {
  snapshot_entry entries[SNAPSHOT_RING_ENTRIES];
  // Index of the newest entry; the one after it is the oldest.
  int32_t head;
};

struct snapshot_record {
  snapshot_ring rings[RACE_SLOTS];
  snapshot_record() { clear(); }
  void clear() {
    for (snapshot_ring &r : rings) {
      r.head = 0;
      for (snapshot_entry &e : r.entries) {
        e.tick = -1;
        std::memset(e.frame, 0, sizeof e.frame);
      }
    }
  }
};
snapshot_record snapshots;

bool slot_ok(int32_t slot) { return slot >= 0 && slot < RACE_SLOTS; }

void pack_live(int32_t slot, uint8_t out[BIKE_FRAME_BYTES]) {
  const rider *r = race_slot_rider(slot);
  if (r)
    frame_pack(r, out);
  else
    std::memset(out, 0, BIKE_FRAME_BYTES);
}

}  // namespace

void snapshot_clear_all() { snapshots.clear(); }

void snapshot_push(int32_t slot, int32_t tick, const uint8_t frame[BIKE_FRAME_BYTES]) {
  if (!slot_ok(slot)) return;
  snapshot_ring &r = snapshots.rings[slot];
  // A repeated tick keeps the frame stored first.
  if (r.entries[r.head].tick == tick) return;
  r.head = (r.head + 1) % SNAPSHOT_RING_ENTRIES;
  r.entries[r.head].tick = tick;
  std::memcpy(r.entries[r.head].frame, frame, BIKE_FRAME_BYTES);
}

int32_t snapshot_newest_tick(int32_t slot) {
  if (!slot_ok(slot)) return -1;
  const snapshot_ring &r = snapshots.rings[slot];
  return r.entries[r.head].tick;
}

void snapshot_fetch(int32_t slot, int32_t T, uint8_t out[BIKE_FRAME_BYTES]) {
  if (!slot_ok(slot)) {
    std::memset(out, 0, BIKE_FRAME_BYTES);
    return;
  }
  const snapshot_ring &r = snapshots.rings[slot];
  int32_t a = r.head, steps = 0;
  // Stops at the newest entry older than T, so the entry after it is the first at or past T.
  while (steps < SNAPSHOT_RING_ENTRIES && r.entries[a].tick >= T) {
    a = (a + SNAPSHOT_RING_ENTRIES - 1) % SNAPSHOT_RING_ENTRIES;
    steps++;
  }
  const snapshot_entry &ea = r.entries[a];
  const snapshot_entry &en = r.entries[(a + 1) % SNAPSHOT_RING_ENTRIES];
  // T is newer than the whole ring: the newest frame is held, not extrapolated.
  if (steps == 0) {
    if (ea.tick < 0)
      pack_live(slot, out);
    else
      std::memcpy(out, ea.frame, BIKE_FRAME_BYTES);
    return;
  }
  if (steps == SNAPSHOT_RING_ENTRIES || (ea.tick < 0 && en.tick < 0)) {
    pack_live(slot, out);
    return;
  }
  // Either nothing older is stored, so the oldest frame is used, or T hits a stored tick exactly.
  if (ea.tick < 0 || T >= en.tick) {
    std::memcpy(out, en.frame, BIKE_FRAME_BYTES);
    return;
  }
  if (en.tick <= ea.tick || T <= ea.tick) {
    std::memcpy(out, ea.frame, BIKE_FRAME_BYTES);
    return;
  }
  // For entries at ticks 100 and 108 and T = 102, t is 2 / 8 = 0.25.
  const double t = ((double)T - ea.tick) / ((double)en.tick - ea.tick);
  frame_interpolate(out, ea.frame, en.frame, t);
}
