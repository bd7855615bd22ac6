// Datagrams from a race server: the input read as one received datagram,
// then every state entry it reports, and the texts it carries handed to
// the readers the client would give them (rider info, server commands,
// gate records).
#include <cstring>

#include "fuzz_support.h"
#include "net/net.h"
#include "net/net_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = false;
  if (!ready) {
    fuzz::home();
    ready = true;
  }
  // The client's receive buffer: at most 1023 bytes are read, with room
  // for the terminator the reader puts after them.
  static uint8_t buffer[NET_DATAGRAM_MAX + 2];
  const int n = size > NET_DATAGRAM_MAX + 1 ? NET_DATAGRAM_MAX + 1 : (int)size;
  if (n > 0) memcpy(buffer, data, (size_t)n);
  net_server_packet p;
  if (!net_packet_parse(buffer, n, &p)) return 0;
  if (n > NET_DATAGRAM_MAX) abort();  // longer than the client reads, yet accepted
  switch (p.type) {
    case NET_SERVER_STATE:
      for (int32_t i = 0; i < p.entries_held; i++) {
        net_state_entry e;
        if (net_packet_state_entry(&p, i, &e) && (e.slot >= NET_SLOTS || e.tick > NET_TICK_MAX)) abort();
      }
      if (NET_STATE_HEADER_BYTES + (int64_t)p.entries_held * NET_STATE_ENTRY_BYTES > n) abort();
      break;
    case NET_SERVER_RIDER:
      net_parse_rider_info((int32_t)p.slot, p.text);
      break;
    case NET_SERVER_RELIABLE:
      if (p.sub_type == NET_SUB_COMMAND) net_server_command(p.text);
      if (p.sub_type == NET_SUB_GATES)
        net_gate_records(reinterpret_cast<const uint8_t *>(p.text), p.text_length);
      break;
    default:
      break;
  }
  return 0;
}
