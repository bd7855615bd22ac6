// What the race client knows of a network race, as values it writes and the
// race reads (the client's functions are in race_services). Offline while
// `socket` is negative.
#pragma once
#include <cstdint>

#include "race/race_state.h"

struct race_net_record {
  int32_t socket;
  int32_t own_slot;        // 160 when none
  int32_t own_start_gate;  // 160 when spectating
  int32_t last_rx_tick[RACE_SLOTS];
  int32_t drop_tick;
  const char *track;
  int32_t terrain_edited_reload;
  race_roster_entry roster[RACE_SLOTS];
  race_lineup lineup;  // the server's lineup: race_reset knows it by its address
};
extern race_net_record race_net;
// Back to offline with no local slot.
void race_net_reset();

// 1 in a network race.
int race_networked();
// 1 while the local client only watches (its start gate is out of range).
int race_spectating();
// The local slot when it names a slot, else -1.
int32_t race_net_local_slot();
