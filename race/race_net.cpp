/*
 * Holds the network record, puts it offline during static initialisation, and answers questions
 * from its socket and slot numbers.
 */
#include "race/race_net.h"

race_net_record race_net;

void race_net_reset() {
  race_net_record n{};
  // Zero counts as networked, so a merely zeroed record would not be offline.
  n.socket = -1;
  n.own_slot = RACE_SLOTS;
  n.own_start_gate = RACE_SLOTS;
  race_net = n;
}

namespace {
struct offline_at_start {
  offline_at_start() { race_net_reset(); }
} offline_at_start_record;
}  // namespace

int race_networked() { return race_net.socket >= 0; }

int race_spectating() { return race_net.own_start_gate < 0 || race_net.own_start_gate >= RACE_SLOTS; }

int32_t race_net_local_slot() {
  int32_t s = race_net.own_slot;
  return (s >= 0 && s < RACE_SLOTS) ? s : -1;
}
