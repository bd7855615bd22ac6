// Simulated lag and loss for tests ("--fake-lag", "--fake-loss"): every
// waiting datagram goes into a delay queue stamped with the program clock,
// where some are dropped by chance; the oldest comes out once it has waited
// the lag. Held datagrams keep their order.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/shell_values.h"
#include "net/net.h"
#include "net/net_internal.h"

namespace {

enum { QUEUE_ENTRIES = 1024 };

struct held_datagram {
  double arrival;
  int32_t length;
  udp_address from;
  uint8_t bytes[NET_DATAGRAM_MAX + 1];
};

struct fake_globals {
  held_datagram queue[QUEUE_ENTRIES];
  int32_t head, count;  // oldest entry, entries held
  uint32_t seed = 1;
};
fake_globals fake;

}  // namespace

// A linear congruential generator giving 15-bit values, as the game's own
// stand-in for the C library's rand(), which it never calls.
int32_t net_fake_random15() {
  fake.seed = fake.seed * 1103515245u + 12345u;
  return (int32_t)((fake.seed >> 16) & 0x7fff);
}

void net_fake_seed(uint32_t seed) { fake.seed = seed; }

void net_fake_reset() { fake.head = fake.count = 0; }

int net_fake_receive(int socket, uint8_t *buffer, int size, udp_address *from) {
  // Everything waiting goes into the queue (what does not fit stays in the
  // socket for a later step).
  while (fake.count < QUEUE_ENTRIES) {
    held_datagram &h = fake.queue[(fake.head + fake.count) % QUEUE_ENTRIES];
    int n = udp_receive(socket, h.bytes, NET_DATAGRAM_MAX + 1, &h.from);
    if (n < 0) break;
    if (n > NET_DATAGRAM_MAX) continue;  // cut short: dropped here already
    if (net_fake_random15() < net_client.fake_loss * 327) continue;
    h.length = n;
    h.arrival = sim_clock;
    fake.count++;
  }
  if (fake.count == 0) return -1;
  held_datagram &h = fake.queue[fake.head];
  if (!(h.arrival + net_client.fake_lag < sim_clock)) return -1;
  int n = h.length < size ? h.length : size;
  memcpy(buffer, h.bytes, (size_t)n);
  *from = h.from;
  fake.head = (fake.head + 1) % QUEUE_ENTRIES;
  fake.count--;
  return n;
}

int net_set_fake_lag(const char *text) {
  if (!text) return 0;
  char *end = nullptr;
  double v = strtod(text, &end);
  if (end == text || *end || !std::isfinite(v) || v < 0 || v > 10) return 0;
  net_client.fake_lag = v;
  return 1;
}

int net_set_fake_loss(const char *text) {
  if (!text) return 0;
  char *end = nullptr;
  long v = strtol(text, &end, 10);
  if (end == text || *end || v < 0 || v > 100) return 0;
  net_client.fake_loss = (int32_t)v;
  return 1;
}
