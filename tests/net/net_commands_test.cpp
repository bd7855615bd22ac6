// The server's text commands and gate records as the reliable channel
// delivers them: which texts match, the knockout numbers, the settings
// restored by a disconnect, and records checked against slots and the
// track's gates.
#include <gtest/gtest.h>

#include "net_fixture.h"
#include "race/gates.h"
#include "race/race_state.h"
#include "race/race_fixture.h"
#include "sim/crash.h"

using namespace test_server;
using net_fixture::client_on_loopback;
using net_fixture::message_seen;

TEST(NetCommands, KnockoutNumbers) {
  struct {
    const char *text;
    std::vector<int32_t> first;  // entries 0.. (the rest equal the last)
  } cases[] = {
      {"knockout 100 200", {100, 200}},
      {"  knockout\t5", {5}},
      {"knockout", {0}},
      {"knockout 1 2 x 4", {1, 2}},
      {"knockout 99999999999", {CRASH_KNOCKOUT_MAX}},  // clamped
      {"knockout -99999", {CRASH_KNOCKOUT_MIN}},
  };
  for (auto &c : cases) {
    crash_clear_knockout_delays();
    crash_set_knockout_delay(15, 77);
    net_server_command(c.text);
    for (int i = 0; i < 16; i++) {
      int32_t want = i < (int)c.first.size() ? c.first[i] : c.first.back();
      EXPECT_EQ(crash_knockout_delay(i), want) << c.text << " entry " << i;
    }
  }
  // Not the command: the word run on into a letter or digit.
  for (const char *text : {"knockouts 5", "knockout5", "xknockout 5"}) {
    crash_clear_knockout_delays();
    crash_set_knockout_delay(0, 9);
    net_server_command(text);
    EXPECT_EQ(crash_knockout_delay(0), 9) << text;
  }
}

TEST(NetCommands, SettingsAndLeadingBlanks) {
  client_on_loopback c;
  net_server_command("off_course_bias 4.5");
  net_server_command("off_course_scale 2");
  EXPECT_EQ(race_state.off_course_bias, 4.5f);
  EXPECT_EQ(race_state.off_course_scale, 2.0f);
  // Not finite: refused.
  net_server_command("off_course_bias nan");
  net_server_command("off_course_scale inf");
  EXPECT_EQ(race_state.off_course_bias, 4.5f);
  EXPECT_EQ(race_state.off_course_scale, 2.0f);
  net_server_command(" no_arcade");
  net_server_command(" sendready");
  EXPECT_EQ(net_arcade_disabled(), 0);
  EXPECT_EQ(net_client.send_permission, 0);
  net_server_command("no_arcade");
  net_server_command("sendready");
  EXPECT_EQ(net_arcade_disabled(), 1);
  EXPECT_EQ(net_client.send_permission, 1);
  net_server_command("  senddenied now");
  EXPECT_EQ(net_client.send_permission, 0);
  EXPECT_TRUE(message_seen("Send file denied", 1));
  net_server_command("knockout 300");
  // A disconnect restores the offline defaults, knockout delays included.
  net_disconnect();
  EXPECT_EQ(race_state.off_course_bias, 10.0f);
  EXPECT_EQ(race_state.off_course_scale, 1.5f);
  EXPECT_EQ(net_arcade_disabled(), 0);
  for (int i = 0; i < 16; i++) EXPECT_EQ(crash_knockout_delay(i), 0);
  EXPECT_EQ(race_net.socket, -1);
  EXPECT_EQ(net_client.server_name[0], 0);
}

TEST(NetCommands, GateRecordsCheckedAgainstSlotsAndGates) {
  race_fixture::fresh_race(2);
  race_fixture::race_scope riders;
  race_fixture::three_gate_track();
  rider *other = riders.add(4);
  rider *own = riders.add(2);
  race_slot_kind[4] = RACE_KIND_FRAMES;
  client_on_loopback c;
  race_net.own_slot = 2;
  net_client.race_id = 5;
  // Three gates a lap, two laps: pass indexes 0..8 are possible.
  net_gate_records(gate_records(5, {{4, 1, 300}, {2, 0, 100}, {160, 0, 5}, {4, 9, 999}}).data(), 8 + 4 * 12);
  EXPECT_EQ(gate_time(other, 1), 300);
  EXPECT_EQ(other->gates_passed, 2);
  EXPECT_EQ(gate_time(other, 9), -1);
  EXPECT_EQ(own->gates_passed, 0);
  // Another race's records are ignored whole; a count beyond the payload
  // reads only the records present.
  net_gate_records(gate_records(6, {{4, 2, 400}}).data(), 20);
  EXPECT_EQ(other->gates_passed, 2);
  bytes b = gate_records(5, {{4, 2, 400}});
  b[4] = 200;
  net_gate_records(b.data(), (int32_t)b.size());
  EXPECT_EQ(gate_time(other, 2), 400);
  EXPECT_EQ(other->gates_passed, 3);
  // A record for an earlier pass makes it the latest known.
  net_gate_records(gate_records(5, {{4, 0, 50}}).data(), 20);
  EXPECT_EQ(other->gates_passed, 1);
  net_gate_records(b.data(), 7);  // too short for its header
  EXPECT_EQ(other->gates_passed, 1);
}
