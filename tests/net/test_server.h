// A race server for the tests, written from the client's side of the
// protocol: it answers on 127.0.0.1 and is stepped by the test in lockstep
// with the client (loopback datagrams are waiting for the receiver as soon
// as sendto returns), so every exchange is deterministic.
#pragma once
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace test_server {

using bytes = std::vector<uint8_t>;

// Low byte first whatever the host's byte order, matching get32.
inline void put32(bytes &b, uint32_t v) {
  for (int i = 0; i < 4; i++) b.push_back((uint8_t)(v >> (8 * i)));
}
// Keeps the low 16 bits only; the slot 400 used in the tests still fits.
inline void put16(bytes &b, uint32_t v) {
  b.push_back((uint8_t)v);
  b.push_back((uint8_t)(v >> 8));
}
// Adds neither length nor terminator, so text has to be the last field: the reader finds its end
// from the datagram's size.
inline void put_text(bytes &b, const std::string &s) { b.insert(b.end(), s.begin(), s.end()); }
// A field that does not fit entirely reads as 0xffffffff instead of running past the end. In a
// 13-byte datagram offset 9 is the last that works. A real field of that value looks the same.
inline uint32_t get32(const bytes &b, size_t at) {
  if (at + 4 > b.size()) return 0xffffffffu;
  return (uint32_t)b[at] | ((uint32_t)b[at + 1] << 8) | ((uint32_t)b[at + 2] << 16) | ((uint32_t)b[at + 3] << 24);
}

// A UDP socket on 127.0.0.1 with an ephemeral port; remembers the last
// client address it heard from.
struct endpoint {
  int fd = -1;
  int port = 0;
  sockaddr_in client{};
  // Until a first datagram arrives there is no address to answer, and send drops what it is given.
  bool have_client = false;

  endpoint() {
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    EXPECT_GE(fd, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one, so tests can run side by side; getsockname then
    // tells which it was.
    a.sin_port = 0;
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    port = ntohs(a.sin_port);
  }
  // The endpoint owns its descriptor. Don't copy it: the copy would close the same one.
  ~endpoint() {
    if (fd >= 0) close(fd);
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port); }

  // Every datagram waiting, in order.
  std::vector<bytes> receive_all() {
    std::vector<bytes> out;
    // The bound ends the loop even if datagrams keep coming; the rest wait for the next call.
    for (int i = 0; i < 100000; i++) {
      uint8_t buf[2048];
      sockaddr_in from{};
      socklen_t len = sizeof from;
      ssize_t n = recvfrom(fd, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&from), &len);
      // MSG_DONTWAIT makes an empty queue return -1 at once, and any other error ends the loop
      // too. A datagram of zero bytes gives n = 0 and is kept as an empty entry, so callers must
      // check before reading its type byte.
      if (n < 0) break;
      // Replies follow the latest sender.
      client = from;
      have_client = true;
      out.emplace_back(buf, buf + n);
    }
    return out;
  }
  void send(const bytes &b) {
    if (!have_client) return;
    ::sendto(fd, b.data(), b.size(), 0, reinterpret_cast<const sockaddr *>(&client), sizeof client);
  }
};

// Server packets.
inline bytes welcome(uint32_t slot, uint32_t id, uint32_t version = 6) {
  bytes b{2};
  put32(b, slot);
  put32(b, id);
  put32(b, version);
  return b;
}
inline bytes track_packet(uint32_t race, uint32_t race_ticks, uint32_t laps, uint32_t drop, const uint8_t digest[20],
                          const std::string &name) {
  bytes b{4};
  put32(b, race);
  put32(b, race_ticks);
  put32(b, laps);
  put32(b, drop);
  // The digest goes in as raw bytes at offset 17, with no byte swapping.
  b.insert(b.end(), digest, digest + 20);
  put_text(b, name);
  return b;
}
inline bytes rider_packet(uint32_t race, uint32_t slot, const std::string &info) {
  bytes b{6};
  put32(b, race);
  put32(b, slot);
  put_text(b, info);
  return b;
}
// The gate is not checked, so tests can send 160 or more for a client that only watches.
inline bytes start_packet(uint32_t race, uint32_t gate, const std::string &info) {
  bytes b{8};
  put32(b, race);
  put32(b, gate);
  put_text(b, info);
  return b;
}
inline bytes clock_packet(uint32_t race, uint32_t tick, uint32_t echo) {
  bytes b{10};
  put32(b, race);
  put32(b, tick);
  put32(b, echo);
  return b;
}
// Not the wire layout: state_packet writes slot and ping as 16 bits each, giving 2 + 2 + 4 + 39 =
// 47 bytes an entry.
struct state_entry {
  uint32_t slot, ping, tick;
  uint8_t frame[39];
};
inline bytes state_packet(uint32_t race, uint32_t tick, uint32_t echo, const std::vector<state_entry> &entries,
                          int32_t count = -1) {
  bytes b{11};
  put32(b, race);
  put32(b, tick);
  put32(b, echo);
  // A negative count means the true number of entries. Passing one, such as 161 with a single
  // entry, makes the header disagree with the content.
  put32(b, count < 0 ? (uint32_t)entries.size() : (uint32_t)count);
  for (const state_entry &e : entries) {
    put16(b, e.slot);
    put16(b, e.ping);
    put32(b, e.tick);
    b.insert(b.end(), e.frame, e.frame + 39);
  }
  return b;
}
// The sequence sits at offset 1 and the sub-type at 5, whereas in the client's own reliable
// packets they are at 9 and 13.
inline bytes reliable(uint32_t sequence, uint8_t sub, const bytes &payload) {
  bytes b{17};
  put32(b, sequence);
  b.push_back(sub);
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}
inline bytes reliable_text(uint32_t sequence, uint8_t sub, const std::string &text) {
  return reliable(sequence, sub, bytes(text.begin(), text.end()));
}
inline bytes ack(uint32_t sequence) {
  bytes b{18};
  put32(b, sequence);
  return b;
}
// Only a payload, to be wrapped by reliable as sub-type 21. Two records take 8 + 2 * 12 = 32
// bytes.
inline bytes gate_records(uint32_t race, const std::vector<std::array<uint32_t, 3>> &records) {
  bytes b;
  put32(b, race);
  put32(b, (uint32_t)records.size());
  for (auto &r : records)
    for (uint32_t v : r) put32(b, v);
  return b;
}

}  // namespace test_server
