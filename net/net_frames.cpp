// The client's use of the packed bike frame and the per-slot state
// history. Until the race folder offers them, frames are kept here as they
// arrive, without posing the riders.
#include <cstring>

#include "net/net_internal.h"
#include "race/race_hooks.h"

namespace {

enum { RING = 128 };

struct ring_entry {
  int32_t tick;
  uint8_t frame[NET_FRAME_BYTES];
};
struct frame_globals {
  ring_entry rings[160][RING];
  int32_t heads[160];
};
frame_globals frames;

}  // namespace

void net_frame_pack(int32_t, uint8_t out[NET_FRAME_BYTES]) { memset(out, 0, NET_FRAME_BYTES); }

void net_frame_unpack(int32_t, const uint8_t *, int32_t) {}

void net_snapshot_push(int32_t slot, int32_t tick, const uint8_t frame[NET_FRAME_BYTES]) {
  if (slot < 0 || slot >= 160) return;
  int32_t &h = frames.heads[slot];
  if (frames.rings[slot][h].tick == tick) return;
  h = (h + 1) % RING;
  frames.rings[slot][h].tick = tick;
  memcpy(frames.rings[slot][h].frame, frame, NET_FRAME_BYTES);
}

void net_snapshots_clear() {
  for (int s = 0; s < 160; s++) {
    frames.heads[s] = 0;
    for (ring_entry &e : frames.rings[s]) e.tick = -1;
  }
}
