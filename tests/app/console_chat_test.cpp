// The console's chat line and upload request against a test server
// endpoint on 127.0.0.1: the reliable packets the console queues, byte for
// byte.
#include <gtest/gtest.h>

#include "app/console.h"
#include "support/kv_test.h"
#include "tests/net/net_fixture.h"

using namespace test_server;
using net_fixture::client_on_loopback;

namespace {

// A reliable message as the client must send it: type 17, own slot,
// connection id and sequence as 32-bit little-endian integers, the
// sub-message byte and the text without a terminator.
bytes reliable_from_client(uint32_t slot, uint32_t id, uint32_t sequence, uint8_t sub, const std::string &text) {
  bytes b{17};
  put32(b, slot);
  put32(b, id);
  put32(b, sequence);
  b.push_back(sub);
  put_text(b, text);
  return b;
}

// Welcomed as slot 3, with whatever the client queued on joining (its
// rider info) acknowledged, so the console's message is the next to go.
void joined(client_on_loopback &c) {
  c.server.send(welcome(3, 0x01020304));
  c.step();
  ASSERT_EQ(race_net.own_slot, 3);
  for (uint32_t s = 0; s < net_client.out_sequence; s++) {
    c.server.send(ack(s));
    c.step();
  }
  c.from_client();
}

}  // namespace

TEST(ConsoleChat, ChatLineIsOneReliableMessage) {
  client_on_loopback c;
  joined(c);
  console_reset();
  const uint32_t first = net_client.out_sequence;
  EXPECT_EQ(console_execute("good race"), 1);
  c.step();
  auto sent = c.of_type(17);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], reliable_from_client(3, 0x01020304, first, 19, "good race"));
  EXPECT_EQ(sent[0].size(), 14u + 9u);
  // Too soon after it: refused, nothing queued.
  sim_clock += 1.0;
  EXPECT_EQ(console_execute("again"), 0);
  c.server.send(ack(first));
  c.step();
  c.step();
  EXPECT_TRUE(c.of_type(17).empty());
  // Later, the next sequence number.
  sim_clock += 1.5;
  EXPECT_EQ(console_execute("gg"), 1);
  c.step();
  sent = c.of_type(17);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], reliable_from_client(3, 0x01020304, first + 1, 19, "gg"));
}

TEST(ConsoleChat, SendfileAsksTheServerFirst) {
  ASSERT_TRUE(kv_test_write_file(kv_test_home() + "/Kestrova/outgoing/lap.txt", "laps"));
  client_on_loopback c;
  joined(c);
  console_reset();
  const uint32_t first = net_client.out_sequence;
  EXPECT_EQ(console_execute("/sendfile lap.txt"), 1);
  EXPECT_TRUE(net_fixture::message_seen("Sending file", 1));
  c.step();
  auto sent = c.of_type(17);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], reliable_from_client(3, 0x01020304, first, 24, "sendfile"));
  EXPECT_EQ(sent[0].size(), 22u);
  EXPECT_STREQ(net_client.upload_text, "namefile lap.txt");
}
