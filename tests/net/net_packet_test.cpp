// Reading the server's datagrams: each type needs its fixed fields, values
// out of their limits refuse the datagram, state entries are counted by what
// the datagram holds; and the client's packets byte for byte.
#include "net/net_packet.h"

#include <gtest/gtest.h>

#include "core/ripemd160.h"
#include "test_server.h"

using namespace test_server;

namespace {

// The length passed on excludes the extra zero byte. The copy sits in a static buffer because the
// caller goes on reading p, its text and its state entries after b is gone. The next call
// overwrites that buffer, so check one packet before parsing another.
int parse(bytes b, net_server_packet *p) {
  b.resize(b.size() + 1);  // room for the terminator
  static uint8_t keep[2048];
  // Nothing checks the size here: the longest datagram in these tests is 1024 bytes plus the
  // terminator, well inside 2048.
  memcpy(keep, b.data(), b.size());
  return net_packet_parse(keep, (int)b.size() - 1, p);
}

// Meant for shortening only; a larger n would pad with zeros. The cases below cut to one byte less
// than the fixed fields, for example a 13-byte welcome to 12 or a nameless 37-byte track packet to
// 36.
bytes cut(bytes b, size_t n) {
  b.resize(n);
  return b;
}

}  // namespace

// Each refused case breaks a single rule, so a failure points at one check. Slots end at 159, and
// a one-byte datagram of type 1 passes while 1024 bytes of the same type are refused for their
// length alone.
TEST(NetPacket, FixedFieldsAndLimits) {
  uint8_t digest[20] = {};
  state_entry e{};
  e.slot = 3;
  e.tick = 10;
  struct {
    const char *what;
    bytes datagram;
    int accepted;
  } cases[] = {
      {"full", bytes{1}, 1},
      {"welcome", welcome(4, 9), 1},
      {"welcome short", cut(welcome(4, 9), 12), 0},
      {"welcome slot 160", welcome(160, 9), 0},
      {"track", track_packet(1, 0, 3, 640, digest, "rabbithill"), 1},
      {"track without a name", track_packet(1, 0, 3, 640, digest, ""), 1},
      {"track short", cut(track_packet(1, 0, 3, 640, digest, ""), 36), 0},
      {"track laps", track_packet(1, 0, 1001, 640, digest, "x"), 0},
      {"track race ticks", track_packet(1, (1u << 24) + 1, 0, 640, digest, "x"), 0},
      {"track drop tick", track_packet(1, 0, 3, 0xffffffffu, digest, "x"), 0},
      {"rider", rider_packet(1, 159, "a\nb\nc"), 1},
      {"rider slot 160", rider_packet(1, 160, "a"), 0},
      {"rider short", cut(rider_packet(1, 2, ""), 8), 0},
      {"start", start_packet(1, 2, ""), 1},
      {"start short", cut(start_packet(1, 2, ""), 8), 0},
      {"clock", clock_packet(1, 100, 0), 1},
      {"clock short", cut(clock_packet(1, 100, 0), 12), 0},
      {"clock tick", clock_packet(1, 0x80000000u, 0), 0},
      {"state", state_packet(1, 100, 0, {e}), 1},
      {"state short header", cut(state_packet(1, 100, 0, {}), 16), 0},
      {"state count 161", state_packet(1, 100, 0, {e}, 161), 0},
      {"unused 13", bytes{13, 0, 0, 0, 0}, 1},
      {"new race short", bytes{14, 1, 0, 0}, 0},
      {"disconnected", bytes{15}, 1},
      {"refusal", bytes{16, 'n', 'o'}, 1},
      {"reliable", reliable_text(0, 19, "hi"), 1},
      {"reliable short", bytes{17, 0, 0, 0, 0}, 0},
      {"ack", ack(3), 1},
      {"ack short", bytes{18, 3, 0, 0}, 0},
      {"type 0", bytes{0, 0, 0, 0, 0}, 0},
      {"type 12", bytes{12, 0, 0, 0, 0}, 0},
      {"type 200", bytes{200}, 0},
      {"too long", bytes(1024, 1), 0},
  };
  for (auto &c : cases) {
    // Left unset because only the return value counts here; a refused packet promises nothing
    // about its fields.
    net_server_packet p;
    EXPECT_EQ(parse(c.datagram, &p), c.accepted) << c.what;
  }
  // An empty datagram or none at all.
  net_server_packet p;
  // Also left unset: with length 0 its content must not matter.
  uint8_t one[1];
  EXPECT_EQ(net_packet_parse(one, 0, &p), 0);
  EXPECT_EQ(net_packet_parse(nullptr, 5, &p), 0);
}

TEST(NetPacket, FieldsAsRead) {
  uint8_t digest[20];
  // Twenty different values, 0 to 133, so a digest read from a shifted offset or in reverse order
  // cannot compare equal.
  for (int i = 0; i < 20; i++) digest[i] = (uint8_t)(i * 7);
  net_server_packet p;
  ASSERT_EQ(parse(track_packet(7, 7680, 3, 1664, digest, "rabbithill"), &p), 1);
  EXPECT_EQ(p.race_id, 7u);
  EXPECT_EQ(p.race_ticks, 7680u);
  EXPECT_EQ(p.laps, 3u);
  EXPECT_EQ(p.drop_tick, 1664u);
  EXPECT_EQ(memcmp(p.digest, digest, 20), 0);
  EXPECT_STREQ(p.text, "rabbithill");
  ASSERT_EQ(parse(start_packet(7, 500, "x"), &p), 1);
  EXPECT_EQ(p.start_gate, 160u);  // anything beyond the slots watches

  // Three entries claimed, two held (and a partial third).
  std::vector<state_entry> entries(3);
  for (int i = 0; i < 3; i++) {
    entries[i] = {};
    entries[i].slot = (uint32_t)i;
    entries[i].ping = 5;
    entries[i].tick = 40u + (uint32_t)i;
    entries[i].frame[0] = (uint8_t)(100 + i);
  }
  entries[1].slot = 400;  // out of range: skipped
  bytes b = state_packet(7, 44, 12, entries);
  // Three entries of 47 bytes after a 17-byte header make 158. Cutting 20 leaves 138, which holds
  // two whole entries and 27 bytes of the third, while the count field still says 3.
  b.resize(b.size() - 20);
  ASSERT_EQ(parse(b, &p), 1);
  EXPECT_EQ(p.entry_count, 3u);
  EXPECT_EQ(p.entries_held, 2);
  net_state_entry e;
  ASSERT_EQ(net_packet_state_entry(&p, 0, &e), 1);
  EXPECT_EQ(e.slot, 0u);
  EXPECT_EQ(e.ping, 5u);
  EXPECT_EQ(e.tick, 40u);
  EXPECT_EQ(e.frame[0], 100);
  // The two refusals differ: entry 1 is held in full but names slot 400, while entry 2 lies beyond
  // the entries held.
  EXPECT_EQ(net_packet_state_entry(&p, 1, &e), 0);
  EXPECT_EQ(net_packet_state_entry(&p, 2, &e), 0);
}

TEST(NetPacket, ClientPacketsByteForByte) {
  uint8_t b[1100];
  ASSERT_EQ(net_build_contact(b, 1), 13);
  EXPECT_EQ(bytes(b, b + 13), (bytes{0, 1, 0, 0, 0, 0, 0, 0, 0, 17, 0, 0, 0}));
  // Numbers go out low byte first, so 0x01020304 must appear as 4, 3, 2, 1.
  ASSERT_EQ(net_build_short(b, 5, 2, 0x01020304, 9), 13);
  EXPECT_EQ(bytes(b, b + 13), (bytes{5, 2, 0, 0, 0, 4, 3, 2, 1, 9, 0, 0, 0}));
  ASSERT_EQ(net_build_rider_ack(b, 2, 3, 4, 160), 17);
  // The fourth number starts at offset 13, after the type byte and three 4-byte numbers. The test
  // race server reads it there as the last rider acknowledged, with 160 standing for none.
  EXPECT_EQ(get32(bytes(b, b + 17), 13), 160u);
  uint8_t frame[39];
  for (int i = 0; i < 39; i++) frame[i] = (uint8_t)i;
  // One type byte and five 4-byte numbers put the frame at offset 21, and its 39 bytes bring the
  // packet to 60.
  ASSERT_EQ(net_build_state(b, 2, 3, 4, 1000, 996, frame), 60);
  bytes s(b, b + 60);
  EXPECT_EQ(s[0], 11);
  EXPECT_EQ(get32(s, 13), 1000u);
  EXPECT_EQ(get32(s, 17), 996u);
  EXPECT_EQ(memcmp(b + 21, frame, 39), 0);
  ASSERT_EQ(net_build_disconnect(b, 2, 3), 9);
  std::string long_info(2000, 'a');
  // The text is cut, not refused: 41 fixed bytes and 982 of the 2000 characters make 1023, one
  // less than the length the parser turns away.
  EXPECT_EQ(net_build_identify(b, 2, 3, 0, long_info.c_str(), (int)long_info.size()), 41 + 982);
  // Here the whole packet stops at 480 bytes: 14 before the text, so 466 of the 1000 characters
  // offered.
  EXPECT_EQ(net_build_reliable(b, 2, 3, 5, 19, long_info.c_str(), 1000), 480);
  EXPECT_EQ(b[13], 19);
  EXPECT_EQ(get32(bytes(b, b + 14), 9), 5u);
}

// The expected digest is built independently, from the password followed by the connection id low
// byte first. Its first four bytes must then appear reversed at offsets 9 to 12.
TEST(NetPacket, PasswordProofTakesDigestBytesBackwards) {
  ripemd160_context c;
  ripemd160_init(&c);
  ripemd160_update(&c, "secret", 6);
  const uint8_t id[4] = {0x78, 0x56, 0x34, 0x12};
  ripemd160_update(&c, id, 4);
  ripemd160_final(&c);
  uint8_t b[64];
  int n = net_build_identify(b, 0, 0x12345678, net_password_proof("secret", 0x12345678), "", 0);
  // With empty info only the fixed part remains.
  ASSERT_EQ(n, 41);
  EXPECT_EQ(b[9], c.digest[3]);
  EXPECT_EQ(b[10], c.digest[2]);
  EXPECT_EQ(b[11], c.digest[1]);
  EXPECT_EQ(b[12], c.digest[0]);
}
