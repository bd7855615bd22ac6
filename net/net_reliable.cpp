// The reliable channel: messages that arrive once and in order in both
// directions. One outgoing message is in flight at a time, resent every
// half second until acknowledged; every copy received is acknowledged, and
// messages that arrive early wait in a window until their turn.
#include <cstdlib>
#include <cstring>

#include "core/message_log.h"
#include "core/shell_values.h"
#include "core/xmalloc.h"
#include "net/net.h"
#include "net/net_internal.h"
#include "race/gates.h"
#include "race/race_net.h"
#include "race/race_state.h"

namespace {

enum {
  OUTGOING_LIMIT = 256,  // messages waiting to go out
  EARLY_WINDOW = 64,     // messages ahead of the expected one that are kept
};

struct net_reliable_node {
  double send_time;
  net_reliable_node *next;
  uint32_t sequence;
  int32_t length;
  uint8_t bytes[NET_RELIABLE_NODE_BYTES];
};

struct early_message {
  int32_t used;
  uint32_t sequence;
  int32_t sub_type;
  int32_t length;  // payload bytes
  uint8_t payload[NET_RELIABLE_NODE_BYTES];
};

struct reliable_globals {
  net_reliable_node *head, *tail;
  int32_t count;
  early_message early[EARLY_WINDOW];
};
reliable_globals channel;

void deliver(int sub_type, const uint8_t *payload, int32_t length) {
  // Texts get their terminator here; the payload buffers have room for it.
  char text[NET_DATAGRAM_MAX + 1];
  memcpy(text, payload, (size_t)length);
  text[length] = 0;
  switch (sub_type) {
    case NET_SUB_CHAT: msg_print(text); break;
    case NET_SUB_GATES: net_gate_records(payload, length); break;
    case NET_SUB_COMMAND: net_server_command(text); break;
    default: break;
  }
}

void send_ack(uint32_t sequence) {
  uint8_t b[16];
  net_send(b, net_build_ack(b, (uint32_t)race_net.own_slot, net_client.connection_id, sequence));
}

}  // namespace

int net_reliable_queue(int sub_type, const void *payload, int32_t length) {
  if (race_net.socket < 0 || channel.count >= OUTGOING_LIMIT) return 0;
  net_reliable_node *n = static_cast<net_reliable_node *>(xmalloc(sizeof(net_reliable_node)));
  memset(n, 0, sizeof *n);
  n->sequence = net_client.out_sequence++;
  n->length = net_build_reliable(n->bytes, (uint32_t)race_net.own_slot, net_client.connection_id, n->sequence,
                                 sub_type, payload, length);
  if (channel.tail)
    channel.tail->next = n;
  else
    channel.head = n;
  channel.tail = n;
  channel.count++;
  return 1;
}

int32_t net_reliable_outgoing_count() { return channel.count; }

void net_reliable_resend_step() {
  net_reliable_node *h = channel.head;
  if (!h || !(h->send_time < sim_clock)) return;
  h->send_time = sim_clock + 0.5;
  net_send(h->bytes, h->length);
}

void net_reliable_on_ack(uint32_t sequence) {
  net_reliable_node *h = channel.head;
  if (!h || h->sequence != sequence) return;
  channel.head = h->next;
  if (!channel.head) channel.tail = nullptr;
  channel.count--;
  free(h);
}

void net_reliable_on_message(const net_server_packet *p) {
  const uint32_t expected = net_client.in_expected;
  const int32_t ahead = (int32_t)(p->sequence - expected);
  if (ahead > 0) {
    // Kept only inside the window and when it fits a node; otherwise it is
    // not acknowledged, so the server sends it again later.
    if (ahead > EARLY_WINDOW || p->text_length > NET_RELIABLE_NODE_BYTES) return;
    early_message &e = channel.early[p->sequence % EARLY_WINDOW];
    if (!e.used) {
      e.used = 1;
      e.sequence = p->sequence;
      e.sub_type = p->sub_type;
      e.length = p->text_length;
      memcpy(e.payload, p->text, (size_t)p->text_length);
    }
    send_ack(p->sequence);
    return;
  }
  send_ack(p->sequence);
  if (ahead < 0) return;  // a copy of a delivered message
  net_client.in_expected++;
  deliver(p->sub_type, reinterpret_cast<const uint8_t *>(p->text), p->text_length);
  for (;;) {
    early_message &e = channel.early[net_client.in_expected % EARLY_WINDOW];
    if (!e.used || e.sequence != net_client.in_expected) break;
    e.used = 0;
    net_client.in_expected++;
    deliver(e.sub_type, e.payload, e.length);
    // A delivery may have reset the connection (it never does today, but a
    // command that disconnects must not leave stale messages behind).
    if (race_net.socket < 0) break;
  }
}

void net_reliable_free_all() {
  while (channel.head) {
    net_reliable_node *n = channel.head;
    channel.head = n->next;
    free(n);
  }
  channel.tail = nullptr;
  channel.count = 0;
  for (early_message &e : channel.early) e.used = 0;
}

void net_reliable_gate_report() {
  if (race_spectating() || race_net_local_slot() < 0) return;
  rider *r = race_slot_rider(race_net.own_slot);
  if (!r) return;
  int32_t n = gate_count_passed(r);
  if (n == net_client.last_reported_gates) return;
  net_client.last_reported_gates = n;
  uint8_t payload[12];
  net_put_u32(payload, net_client.race_id);
  net_put_u32(payload + 4, (uint32_t)n);
  net_put_u32(payload + 8, (uint32_t)gate_time(r, n - 1));
  net_reliable_queue(NET_SUB_GATES, payload, 12);
}

void net_reliable_info_report() {
  if (!net_client.info_changed) return;
  int screen = net_services.menu_screen();
  if (screen == 7 || screen == 2) return;
  char info[NET_RELIABLE_PAYLOAD];
  int n = net_build_rider_info(info, 465);
  net_reliable_queue(NET_SUB_RIDER_INFO, info, n);
  net_client.info_changed = 0;
}
