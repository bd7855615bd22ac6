// A whole online race against the test server on 127.0.0.1, stepped in
// lockstep with the client on the default track: the handshake, the lineup
// and race start, two remote riders fed from recorded frames in step with
// the server's clock, chat, server commands, gate records both ways, a file
// upload from "@outgoing/", and the disconnect back to offline defaults.
#include <gtest/gtest.h>

#include <array>

#include "core/ripemd160.h"
#include "race/frame.h"
#include "race/snapshot.h"
#include "world/terrain.h"
#include "net/net_internal.h"
#include "net_fixture.h"
#include "race/rabbithill_fixture.h"
#include "online_race.h"
#include "sim/crash.h"

using namespace test_server;
using net_fixture::message_seen;


TEST(NetSession, HandshakeLineupRaceAndDisconnect) {
  online_race o;
  ASSERT_TRUE(kv_test_write_file(kv_test_home() + "/Kestrova/outgoing/lap.txt", std::string(700, 'k') + "end"));
  net_connect(o.server.ep.address().c_str());
  ASSERT_TRUE(o.run_until([] { return net_client.conn_state == NET_STATE_RACING; }, 10 * 128));
  EXPECT_EQ(o.server.contacts, 1);
  EXPECT_EQ(o.server.identifies, 1);
  EXPECT_EQ(o.server.client_info, "crf450(2013)||||\n1\nPlayer");
  EXPECT_TRUE(message_seen("2 laps"));
  // The lineup: two remote riders and the local one in the server's slot.
  EXPECT_EQ(race_net.own_slot, 2);
  EXPECT_EQ(race_net.own_start_gate, 2);
  ASSERT_TRUE(race_slots[0] && race_slots[1] && race_slots[2]);
  EXPECT_EQ(race_slot_kind[0], RACE_KIND_FRAMES);
  EXPECT_EQ(race_slot_kind[1], RACE_KIND_FRAMES);
  EXPECT_EQ(race_slot_kind[2], RACE_KIND_LOCAL);
  EXPECT_STREQ(race_slots[0]->bike.name, "crf250(2008)");
  EXPECT_STREQ(race_slots[1]->bike.name, "yz250f(2008)");
  EXPECT_STREQ(race_slots[0]->number, "11");
  EXPECT_STREQ(net_client.names[1], "Bob");
  EXPECT_EQ(race_state.drop_tick, 512);
  EXPECT_EQ(race_state.laps, 2);

  // The clock: the first clock sets the race tick to the server's; from then
  // on both advance together and every remote frame arrives at its tick.
  rider *own = race_slots[2];
  rabbithill_fixture::controller_setup(own);
  int checked = 0, moved = 0;
  for (int i = 0; i < 128 * 4; i++) {
    rabbithill_fixture::follow_gates(own);
    // Each state packet poses the remote riders where the recording had
    // them at its tick (looked at before the race step, whose contacts may
    // push a remote rider that touches the local one).
    o.step([&] {
      if (o.server.tick % 4 != 0) return;
      EXPECT_EQ(race_net.last_rx_tick[0], (int32_t)o.server.tick);
      EXPECT_EQ(race_net.last_rx_tick[1], (int32_t)o.server.tick);
      EXPECT_EQ(net_client.ping[1], 7);
      for (int s = 0; s < 2; s++) {
        double want[3];
        frame_position(o.recorded(s, o.server.tick), frame_space_of(&world_terrain), want);
        const dReal *p = dBodyGetPosition(race_slots[s]->bodies[body_frame]);
        for (int k = 0; k < 3; k++) EXPECT_NEAR(p[k], want[k], 0.01) << s << " " << k;
        uint8_t again[39];
        frame_pack(race_slots[s], again);
        EXPECT_EQ(memcmp(again, o.recorded(s, o.server.tick), 9), 0);
      }
      moved += std::fabs(o.recorded(0, o.server.tick)[0] - o.recorded(0, o.server.first_tick)[0]) > 0;
      checked++;
    });
    EXPECT_EQ(race_state.tick, (int32_t)o.server.tick);
    EXPECT_LE(std::abs(net_client.server_tick - race_state.tick), 1);
  }
  EXPECT_EQ(checked, 128);
  EXPECT_GT(moved, 32);  // the recording rides away from the grid
  // The client's own state every fourth step, stamped with its tick.
  ASSERT_GT(o.server.client_states.size(), 100u);
  for (auto &s : o.server.client_states) EXPECT_EQ(s.first % 4, 0u);
  // The echo of the client's tick gives its ping.
  EXPECT_GE(net_client.ping[2], 0);
  EXPECT_LE(net_client.ping[2], 8);

  // Chat and server commands over the reliable channel.
  o.server.send_reliable(19, bytes{'h', 'i', ' ', 'a', 'l', 'l'});
  o.server.send_command("off_course_bias 3");
  o.server.send_command("knockout 100 200");
  o.server.send_command("no_arcade");
  o.server.send_reliable(21, gate_records(1, {{0, 0, 700}, {2, 0, 1}}));
  ASSERT_TRUE(o.run_until([&] { return o.server.outgoing.empty(); }, 128));
  EXPECT_TRUE(message_seen("hi all"));
  EXPECT_EQ(race_state.off_course_bias, 3.0f);
  EXPECT_EQ(crash_knockout_delay(5), 200);
  EXPECT_EQ(net_arcade_disabled(), 1);
  EXPECT_EQ(gate_time(race_slots[0], 0), 700);
  EXPECT_EQ(race_slots[0]->gates_passed, 1);

  // The local rider's gate passes go to the server as they happen.
  ASSERT_TRUE(o.run_until(
      [&] {
        rabbithill_fixture::follow_gates(own);
        return o.server.gate_reports.size() >= 2;
      },
      128 * 60));
  EXPECT_EQ(o.server.gate_reports[0][0], 1u);
  EXPECT_EQ(o.server.gate_reports[0][1], 1u);
  EXPECT_EQ(o.server.gate_reports[0][2], (uint32_t)gate_time(own, 0));
  EXPECT_EQ(o.server.gate_reports[1][1], 2u);

  // Chat from the console.
  net_chat("good race");
  ASSERT_TRUE(o.run_until([&] { return !o.server.chat.empty(); }, 128));
  EXPECT_EQ(o.server.chat[0], "good race");

  // Upload: asked for, allowed, sent in parts and named.
  net_send_file("lap.txt");
  EXPECT_TRUE(message_seen("Sending file", 1));
  ASSERT_TRUE(o.run_until([&] { return !o.server.upload_name.empty(); }, 128 * 5));
  EXPECT_TRUE(o.server.upload_requested);
  EXPECT_EQ(o.server.upload, std::string(700, 'k') + "end");
  EXPECT_EQ(o.server.upload_name, "lap.txt");

  // Disconnect: the server hears it, the game is offline with its defaults.
  net_disconnect();
  o.server.step();
  EXPECT_TRUE(o.server.disconnected);
  EXPECT_EQ(race_net.socket, -1);
  EXPECT_FALSE(race_networked());
  EXPECT_EQ(race_net.own_slot, RACE_SLOTS);
  EXPECT_EQ(race_net.own_start_gate, RACE_SLOTS);
  EXPECT_EQ(net_client.server_tick, 0);
  EXPECT_EQ(race_state.off_course_bias, 10.0f);
  EXPECT_EQ(race_state.off_course_scale, 1.5f);
  EXPECT_EQ(crash_knockout_delay(5), 0);
  EXPECT_EQ(net_arcade_disabled(), 0);
  EXPECT_EQ(net_client.send_permission, 0);
  // Idle: the next steps send nothing.
  for (int i = 0; i < 300; i++) net_tick();
  EXPECT_TRUE(o.server.ep.receive_all().empty());
}

TEST(NetSession, SpectatorOnlyFillsTheRings) {
  online_race o(false);
  o.server.start_gate = 160;
  net_connect(o.server.ep.address().c_str());
  ASSERT_TRUE(o.run_until([] { return net_client.conn_state == NET_STATE_RACING; }, 10 * 128));
  EXPECT_TRUE(race_spectating());
  ASSERT_TRUE(race_slots[0] && race_slots[2]);
  for (int i = 0; i < 256; i++) {
    o.step([&] {
      if (o.server.tick % 4 != 0) return;
      EXPECT_EQ(snapshot_newest_tick(0), (int32_t)o.server.tick);
      EXPECT_EQ(race_net.last_rx_tick[1], (int32_t)o.server.tick);
    });
  }
  // A watcher sends no state of its own and reports no gates.
  EXPECT_TRUE(o.server.client_states.empty());
  EXPECT_TRUE(o.server.gate_reports.empty());
}
