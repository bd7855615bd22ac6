// The handshake's turns against a scripted endpoint: the protocol version,
// an unknown track, rider packets that must rise, a state packet that
// claims more entries than it holds, the server's disconnect, and an
// upload that does not outlive its connection.
#include <gtest/gtest.h>

#include "net/net_internal.h"
#include "net_fixture.h"
#include "race/race_state.h"
#include "support/kv_test.h"

using namespace test_server;
using net_fixture::client_on_loopback;
using net_fixture::message_seen;

namespace {

int any_track(const char *) { return 1; }

// From contact to "track known" (state 5) on a track the test claims is
// installed.
void to_track_known(client_on_loopback &c) {
  uint8_t digest[20] = {};
  sim_clock = 50;
  c.server.send(welcome(3, 99));
  c.step();
  ASSERT_EQ(net_client.conn_state, NET_STATE_IDENTIFYING);
  c.server.send(track_packet(1, 0, 3, 100, digest, "sometrack"));
  c.step();
  ASSERT_EQ(net_client.conn_state, NET_STATE_TRACK_KNOWN);
}

}  // namespace

TEST(NetHandshake, VersionMismatchAndUnknownTrackDisconnect) {
  {
    client_on_loopback c;
    c.server.send(welcome(3, 99, 5));
    c.step();
    EXPECT_TRUE(message_seen("Server version does not match client version"));
    EXPECT_EQ(net_client.conn_state, NET_STATE_DISCONNECTING);
  }
  {
    client_on_loopback c;
    uint8_t digest[20] = {};
    c.server.send(welcome(3, 99));
    c.step();
    c.server.send(track_packet(1, 0, 3, 100, digest, "nosuchtrack"));
    c.step();
    EXPECT_TRUE(message_seen("Can't find track 'nosuchtrack'"));
    EXPECT_EQ(net_client.conn_state, NET_STATE_DISCONNECTING);
    // It says so once a second until the server's own disconnect.
    sim_clock += 1.5;
    c.step();
    auto sent = c.of_type(15);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().size(), 9u);
    EXPECT_EQ(get32(sent.back(), 1), 3u);
    EXPECT_EQ(get32(sent.back(), 5), 99u);
    c.server.send(bytes{15});
    c.step();
    EXPECT_TRUE(message_seen("Disconnected", 1));
    EXPECT_EQ(race_net.socket, -1);
    EXPECT_EQ(race_net.own_slot, RACE_SLOTS);
    for (int i = 0; i < 200; i++) c.step();
    EXPECT_TRUE(c.from_client().empty());
  }
}

TEST(NetHandshake, RiderPacketsMustRise) {
  client_on_loopback c;
  net_services.track_installed = any_track;
  to_track_known(c);
  c.server.send(rider_packet(1, 3, "crf250(2008)||||\n30\nThree"));
  c.server.send(rider_packet(1, 2, "crf250(2008)||||\n20\nTwo"));
  c.server.send(rider_packet(2, 5, "crf250(2008)||||\n50\nOther race"));
  c.step();
  EXPECT_EQ(net_client.conn_state, NET_STATE_RIDERS);
  EXPECT_EQ(race_net.lineup.entries[3], LINEUP_NETWORK);
  EXPECT_EQ(race_net.lineup.entries[2], 0);
  EXPECT_EQ(race_net.lineup.entries[5], 0);
  EXPECT_EQ(net_client.last_rider_ack, 3u);
  EXPECT_STREQ(race_net.roster[3].number, "30");
  // The acknowledgment names the last rider.
  sim_clock += 1.5;
  c.step();
  auto sent = c.of_type(7);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(get32(sent.back(), 13), 3u);
}

TEST(NetHandshake, StatePacketHoldingFewerEntriesThanItClaims) {
  client_on_loopback c;
  net_services.track_installed = any_track;
  to_track_known(c);
  // Straight to "race set up" as the start packet would leave it, without
  // loading a track.
  net_client.conn_state = NET_STATE_READY;
  c.server.send(clock_packet(1, 500, 0));
  c.step();
  ASSERT_EQ(net_client.conn_state, NET_STATE_RACING);
  EXPECT_EQ(race_state.tick, 500);
  // A smaller server tick changes nothing.
  c.server.send(clock_packet(1, 400, 0));
  c.step();
  EXPECT_EQ(net_client.server_tick, 501);
  std::vector<state_entry> two(2);
  bytes b = state_packet(1, 900, 0, two, 3);
  c.server.send(b);
  c.step();
  EXPECT_TRUE(message_seen("State packet too small", 1));
  EXPECT_EQ(net_client.server_tick, 502);  // no clock update from it
}

TEST(NetHandshake, UploadDoesNotOutliveItsConnection) {
  ASSERT_TRUE(kv_test_write_file(kv_test_home() + "/Kestrova/outgoing/a.txt", "abc"));
  {
    client_on_loopback c;
    net_send_file("a.txt");
    EXPECT_TRUE(message_seen("Sending file", 1));
    c.server.send(reliable_text(0, 24, "sendready"));
    c.step();
    EXPECT_EQ(net_client.send_permission, 1);
    net_disconnect();
  }
  client_on_loopback c;
  EXPECT_EQ(net_client.send_permission, 0);
  EXPECT_EQ(net_client.upload_text[0], 0);
  for (int i = 0; i < 128 * 2; i++) c.step();
  for (auto &d : c.of_type(17)) EXPECT_EQ(std::string(d.begin() + 14, d.end()).rfind("sendpart", 0), std::string::npos);
  // Names the console refuses.
  for (const char *name : {"a-b.txt", "../x", "dir/x", ".."}) {
    net_send_file(name);
    EXPECT_FALSE(message_seen("Sending file", 1)) << name;
  }
  net_send_file("missing.txt");
  EXPECT_TRUE(message_seen("Can't open file", 1));
}

namespace {
int menu = -1;
int open_menu() { return menu; }
}  // namespace

TEST(NetHandshake, ChangedRiderInfoWaitsForTheSetupScreensToClose) {
  client_on_loopback c;
  net_services.track_installed = any_track;
  net_services.menu_screen = open_menu;
  to_track_known(c);
  net_client.conn_state = NET_STATE_READY;
  c.server.send(clock_packet(1, 500, 0));
  c.step();
  ASSERT_EQ(net_client.conn_state, NET_STATE_RACING);
  c.from_client();
  net_client.info_changed = 1;
  for (int screen : {7, 2}) {
    menu = screen;
    c.step();
    EXPECT_TRUE(c.of_type(17).empty()) << screen;
  }
  menu = -1;
  c.step();  // queued
  c.step();  // sent
  auto sent = c.of_type(17);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][13], 3);
  EXPECT_EQ(std::string(sent[0].begin() + 14, sent[0].end()), "crf450(2013)||||\n1\nPlayer");
  EXPECT_EQ(net_client.info_changed, 0);
}

TEST(NetHandshake, RiderInfoFallsBackToTheShortForm) {
  char buffer[1000];
  EXPECT_EQ(net_build_rider_info(buffer, 465), 25);
  EXPECT_STREQ(buffer, "crf450(2013)||||\n1\nPlayer");
  // Too little room for the long form: bike, number and name only.
  EXPECT_EQ(net_build_rider_info(buffer, 24), 21);
  EXPECT_STREQ(buffer, "crf450(2013)\n1\nPlayer");
  // Less still: cut to the room.
  EXPECT_EQ(net_build_rider_info(buffer, 10), 10);
  EXPECT_EQ(strlen(buffer), 10u);
}
