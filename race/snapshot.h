// Per-slot state history: a ring of the last 128 packed frames received for
// each of the 160 slots, each stamped with its race tick. The race client
// pushes every received frame (and the local rider's own each step); the
// spectator view, the delayed demo recording and remote riders fetch the
// frame of any tick from it, blended between the two nearest entries.
#pragma once
#include <cstdint>

#include "race/frame.h"

enum { SNAPSHOT_RING_ENTRIES = 128 };

// Empties every ring: head 0, every tick -1. The race client does this when
// it connects and on every track packet; race restarts keep the rings.
void snapshot_clear_all();
// Stores a frame under a tick in the slot's ring; nothing when the newest
// entry already holds that tick, or the slot is out of range.
void snapshot_push(int32_t slot, int32_t tick, const uint8_t frame[BIKE_FRAME_BYTES]);
// The slot's frame at a tick: the nearest entry or a blend of the two around
// the tick; the live rider packed (39 zero bytes for an empty or
// out-of-range slot) when the ring has nothing to say.
void snapshot_fetch(int32_t slot, int32_t tick, uint8_t out[BIKE_FRAME_BYTES]);
// Tick of the slot's newest entry (-1 when empty or out of range).
int32_t snapshot_newest_tick(int32_t slot);
