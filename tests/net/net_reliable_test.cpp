// The reliable channel against a test endpoint: in-order delivery of early
// messages, an acknowledgment for every copy, one outgoing message in
// flight resent every half second, the bounded window of early messages,
// and the lists emptied by a disconnect.
#include <gtest/gtest.h>

#include "net/net_internal.h"
#include "net_fixture.h"

using namespace test_server;
using net_fixture::client_on_loopback;
using net_fixture::message_seen;

namespace {

std::vector<uint32_t> acks_of(const std::vector<bytes> &sent) {
  std::vector<uint32_t> out;
  for (auto &d : sent)
    if (d.size() == 13 && d[0] == 18) out.push_back(get32(d, 9));
  return out;
}

}  // namespace

TEST(NetReliable, EarlyMessagesAreDeliveredInOrderAndEveryCopyAcknowledged) {
  client_on_loopback c;
  c.from_client();
  c.server.send(reliable_text(1, 19, "chat one"));
  c.step();
  c.server.send(reliable_text(2, 19, "chat two"));
  c.server.send(reliable_text(2, 19, "chat two"));  // a second copy while 0 is missing
  c.step();
  EXPECT_FALSE(message_seen("chat one"));
  c.server.send(reliable_text(0, 19, "chat zero"));
  c.step();
  EXPECT_STREQ(msg_line_back(3), "chat zero");
  EXPECT_STREQ(msg_line_back(2), "chat one");
  EXPECT_STREQ(msg_line_back(1), "chat two");
  // A resent copy of a delivered message: acknowledged, not delivered.
  c.server.send(reliable_text(1, 19, "chat one again"));
  c.step();
  EXPECT_FALSE(message_seen("chat one again"));
  EXPECT_EQ(acks_of(c.from_client()), (std::vector<uint32_t>{1, 2, 2, 0, 1}));
  EXPECT_EQ(net_client.in_expected, 3u);
}

TEST(NetReliable, EarlyWindowAndNodeRoomBound) {
  client_on_loopback c;
  c.from_client();
  // Far ahead of the window, or longer than a node: neither kept nor
  // acknowledged (the server sends it again later).
  c.server.send(reliable_text(65, 19, "too far"));
  c.server.send(reliable_text(3, 19, std::string(600, 'x')));
  c.server.send(reliable_text(64, 19, "last in window"));
  c.step();
  EXPECT_EQ(acks_of(c.from_client()), (std::vector<uint32_t>{64}));
  // A flood of early messages stays inside the window.
  for (uint32_t s = 1; s < 2000; s++) c.server.send(reliable_text(s, 19, "flood"));
  c.step();
  for (uint32_t s = 0; s < 64; s++) c.server.send(reliable_text(s, 19, "in order"));
  c.step();
  EXPECT_EQ(net_client.in_expected, 65u);
  EXPECT_TRUE(message_seen("last in window", 2));
}

TEST(NetReliable, OneMessageInFlightResentUntilAcknowledged) {
  client_on_loopback c;
  c.from_client();
  sim_clock = 10.0;  // past the chat pause
  EXPECT_EQ(net_chat("first"), 1);
  EXPECT_EQ(net_chat("too soon"), 0);
  EXPECT_TRUE(message_seen("No one likes a spammer", 1));
  sim_clock = 13.0;
  EXPECT_EQ(net_chat("second"), 1);
  c.step();
  auto sent = c.of_type(17);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(get32(sent[0], 9), 0u);
  EXPECT_EQ(sent[0][13], 19);
  EXPECT_EQ(std::string(sent[0].begin() + 14, sent[0].end()), "first");
  // Not acknowledged: the same message again after half a second, not before.
  for (int i = 0; i < 60; i++) c.step();
  EXPECT_TRUE(c.of_type(17).empty());
  for (int i = 0; i < 8; i++) c.step();
  sent = c.of_type(17);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(get32(sent[0], 9), 0u);
  // A wrong acknowledgment changes nothing; the right one lets the next go.
  c.server.send(ack(1));
  c.step();
  EXPECT_TRUE(c.of_type(17).empty());
  c.server.send(ack(0));
  c.step();
  c.step();
  sent = c.of_type(17);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(get32(sent[0], 9), 1u);
  EXPECT_EQ(std::string(sent[0].begin() + 14, sent[0].end()), "second");
}

TEST(NetReliable, OutgoingListIsBoundedAndFreedByDisconnect) {
  client_on_loopback c;
  int queued = 0;
  for (int i = 0; i < 1000; i++) queued += net_reliable_queue(19, "x", 1);
  EXPECT_EQ(queued, 256);
  EXPECT_EQ(net_reliable_outgoing_count(), 256);
  net_disconnect();
  EXPECT_EQ(net_reliable_outgoing_count(), 0);
  EXPECT_EQ(net_reliable_queue(19, "x", 1), 0);  // not connected
  EXPECT_EQ(net_chat("hello"), 1);
  EXPECT_TRUE(message_seen("Not connected to server", 1));
}
