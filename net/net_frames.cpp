// The client's use of the packed bike frame and the per-slot state history.
#include <cstring>

#include "net/net_internal.h"
#include "race/frame.h"
#include "race/race_state.h"
#include "race/snapshot.h"

static_assert((int)NET_FRAME_BYTES == (int)BIKE_FRAME_BYTES, "the protocol carries whole bike frames");

void net_frame_pack(int32_t slot, uint8_t out[NET_FRAME_BYTES]) {
  // A slot without a rider still yields a full frame, all zero, so out never keeps the caller's
  // stale bytes.
  memset(out, 0, NET_FRAME_BYTES);
  if (const rider *r = race_slot_rider(slot)) frame_pack(r, out);
}

void net_frame_unpack(int32_t slot, const uint8_t frame[NET_FRAME_BYTES], int32_t gap) {
  // A frame for an empty slot is dropped here, whereas net_snapshot_push hands its frame on
  // without looking for a rider.
  if (rider *r = race_slot_rider(slot)) frame_unpack(r, frame, 5, gap);
}

void net_snapshot_push(int32_t slot, int32_t tick, const uint8_t frame[NET_FRAME_BYTES]) {
  snapshot_push(slot, tick, frame);
}

void net_snapshots_clear() { snapshot_clear_all(); }
