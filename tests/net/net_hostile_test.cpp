// A hostile server against the client on the default track: malformed,
// truncated, oversized and out-of-range datagrams in every state, datagrams
// from another address, floods, a jump of the server tick, texture and bike
// names that would be paths, and a server that falls silent. Nothing may
// crash or hang, nothing is written outside the user folder, memory stays
// bounded, and silence ends in offline play.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "net/net_internal.h"
#include "net_fixture.h"
#include "online_race.h"
#include "sim/crash.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace test_server;
using net_fixture::message_seen;

namespace {

size_t allocated_bytes() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return 0;
#endif
}

std::set<std::string> files_outside_user_folder() {
  std::set<std::string> out;
  const std::filesystem::path home = kv_test_home();
  for (auto &e : std::filesystem::recursive_directory_iterator(home)) {
    std::string rel = std::filesystem::relative(e.path(), home).string();
    if (rel.rfind("Kestrova", 0) != 0) out.insert(rel);
  }
  return out;
}

bytes cut(bytes b, size_t n) {
  b.resize(n);
  return b;
}

// Every malformed variant of the server's packets the client could meet.
std::vector<bytes> bad_datagrams(const race_server &s) {
  std::vector<bytes> out;
  // Each packet with the length of its fixed fields.
  const std::pair<bytes, size_t> good[] = {
      {welcome(s.own_slot, s.connection_id), 13},
      {track_packet(s.race, 0, 2, 512, s.digest, "rabbithill"), 37},
      {rider_packet(s.race, 5, "crf250(2008)||||\n7\nEve"), 9},
      {start_packet(s.race, 2, ""), 9},
      {clock_packet(s.race, 3000, 0), 13},
      {state_packet(s.race, 3000, 0, std::vector<state_entry>(2)), 17},
      {reliable_text(0, 24, "knockout 1"), 6},
      {ack(0), 5},
      {bytes{14, 9, 0, 0, 0}, 5},
  };
  // Every packet cut at every length short of its fixed fields.
  for (const auto &g : good)
    for (size_t n = 0; n < g.second; n++) out.push_back(cut(g.first, n));
  // Values out of range.
  uint8_t d[20] = {};
  out.push_back(welcome(160, 1));
  out.push_back(welcome(0xffffffffu, 1));
  out.push_back(track_packet(s.race, 0xffffffffu, 2, 512, d, "rabbithill"));
  out.push_back(track_packet(s.race, 0, 0x7fffffffu, 512, d, "rabbithill"));
  out.push_back(track_packet(s.race, 0, 2, 0x80000000u, d, "rabbithill"));
  out.push_back(rider_packet(s.race, 160, "x"));
  out.push_back(rider_packet(s.race, 0xffffffffu, "x"));
  out.push_back(clock_packet(s.race, 0xfffffff0u, 0));
  out.push_back(clock_packet(s.race, 100, 0xffffffffu));
  out.push_back(state_packet(s.race, 0xffffff00u, 0, {}));
  out.push_back(state_packet(s.race, 3000, 0, {}, 100000));
  state_entry bad{};
  bad.slot = 0xffff;
  bad.tick = 3000;
  out.push_back(state_packet(s.race, 3000, 0, {bad}));
  bad.slot = 0;
  bad.tick = 0xffffffffu;
  out.push_back(state_packet(s.race, 3000, 0, {bad}));
  // Oversized: beyond the 1023 bytes the client reads.
  out.push_back(bytes(1024, 11));
  bytes big = state_packet(s.race, 3000, 0, std::vector<state_entry>(21));
  big.resize(1400, 0);
  out.push_back(big);
  // Unknown and ignored types.
  for (uint8_t t : {0, 3, 5, 7, 9, 12, 19, 99, 255}) out.push_back(bytes{t, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  return out;
}

}  // namespace

TEST(NetHostile, BadDatagramsAreDroppedInEveryState) {
  online_race o(false);
  const std::set<std::string> before = files_outside_user_folder();
  net_connect(o.server.ep.address().c_str());
  // Bad datagrams at every step of the handshake and while racing.
  std::set<int32_t> states_seen;
  for (int i = 0; i < 128 * 8; i++) {
    if (o.server.ep.have_client && (i < 32 || i % 16 == 0)) {
      for (const bytes &b : bad_datagrams(o.server)) o.server.ep.send(b);
      states_seen.insert(net_client.conn_state);
    }
    const int32_t state = net_client.conn_state, slot = race_net.own_slot;
    const uint32_t race = net_client.race_id;
    o.step();
    // Only the server's good packets move the client on.
    if (net_client.conn_state != state) {
      EXPECT_GT(net_client.conn_state, state);
    }
    if (state != NET_STATE_CONTACTING) {
      EXPECT_EQ(race_net.own_slot, slot);
    }
    EXPECT_LT(race_net.own_slot, RACE_SLOTS + 1);
    if (net_client.conn_state == state) {
      EXPECT_EQ(net_client.race_id, race) << "state " << state;
    }
    EXPECT_LE(race_state.laps, 1000);
    EXPECT_LE(net_client.server_tick, NET_TICK_MAX);
  }
  EXPECT_EQ(net_client.conn_state, NET_STATE_RACING);
  EXPECT_GE(states_seen.size(), 3u);
  EXPECT_EQ(race_state.laps, 2);
  EXPECT_EQ(race_state.drop_tick, 512);
  EXPECT_EQ(race_slot_kind[2], RACE_KIND_LOCAL);
  for (int s = 3; s < RACE_SLOTS; s++) EXPECT_EQ(race_slots[s], nullptr) << s;
  EXPECT_EQ(files_outside_user_folder(), before);
}

TEST(NetHostile, NamesThatWouldBePathsAreRefused) {
  online_race o(false);
  o.server.remote_info[0] = "../../../../etc/passwd|@../../x.png|/etc/shadow.png|@wheels-../../y.png|@rider_head-z.png"
                            "\n1234567\nMallory";
  o.server.remote_info[1] = "nosuchbike|@rider_body-missing.png|||\n\n";
  net_connect(o.server.ep.address().c_str());
  ASSERT_TRUE([&] {
    for (int i = 0; i < 128 * 8 && net_client.conn_state != NET_STATE_RACING; i++) o.step();
    return net_client.conn_state == NET_STATE_RACING;
  }());
  for (int s = 0; s < 2; s++) {
    const race_roster_entry &e = race_net.roster[s];
    EXPECT_EQ(e.bike, nullptr) << s;
    EXPECT_EQ(e.rider_texture, nullptr) << s;
    EXPECT_EQ(e.bike_texture, nullptr) << s;
    EXPECT_EQ(e.wheel_texture, nullptr) << s;
    EXPECT_EQ(e.head_texture, nullptr) << s;
    ASSERT_TRUE(race_slots[s]);
  }
  EXPECT_STREQ(race_net.roster[0].number, "123");
  EXPECT_STREQ(net_client.names[0], "Mallory");
}

TEST(NetHostile, OtherSendersFloodsAndTickJumps) {
  online_race o(false);
  net_connect(o.server.ep.address().c_str());
  for (int i = 0; i < 128 * 8 && net_client.conn_state != NET_STATE_RACING; i++) o.step();
  ASSERT_EQ(net_client.conn_state, NET_STATE_RACING);
  // The same packets from another address are ignored.
  endpoint stranger;
  stranger.client = o.server.ep.client;
  stranger.have_client = true;
  stranger.send(bytes{15});
  stranger.send(reliable_text(0, 24, "off_course_bias 1"));
  o.step();
  EXPECT_EQ(net_client.conn_state, NET_STATE_RACING);
  EXPECT_EQ(race_state.off_course_bias, 10.0f);

  // Floods: state packets, early reliable messages and junk, many steps
  // long; each step reads a bounded number and memory stays put.
  const size_t base = allocated_bytes();
  for (int round = 0; round < 40; round++) {
    for (uint32_t k = 0; k < 300; k++) {
      o.server.ep.send(reliable_text(1 + (k * 7919u) % 100000u, 19, "flood"));
      o.server.ep.send(state_packet(o.server.race, o.server.tick, 0, std::vector<state_entry>(20)));
      // Junk of types the client does not act on.
      static const uint8_t ignored[] = {0, 3, 5, 7, 9, 12, 19, 200};
      o.server.ep.send(bytes(k % 40 + 1, ignored[k % 8]));
    }
    o.step();
    EXPECT_LE(net_reliable_outgoing_count(), 256);
  }
  if (base) {
    EXPECT_LT(allocated_bytes(), base + (1u << 20));
  }
  EXPECT_EQ(net_client.conn_state, NET_STATE_RACING);

  // The server's clock leaps ahead: the local tick follows at once instead
  // of chasing for ever.
  o.server.tick = 1u << 23;
  for (int i = 0; i < 4; i++) o.step();
  EXPECT_LE(net_client.server_tick - race_state.tick, 2);
  EXPECT_GE(race_state.tick, 1 << 23);
}

TEST(NetHostile, SilentServerIsLeftAndTheGameGoesOffline) {
  online_race o(false);
  net_connect(o.server.ep.address().c_str());
  for (int i = 0; i < 128 * 8 && net_client.conn_state != NET_STATE_RACING; i++) o.step();
  ASSERT_EQ(net_client.conn_state, NET_STATE_RACING);
  o.server.send_command("knockout 50");
  o.server.send_command("off_course_scale 3");
  for (int i = 0; i < 8; i++) o.step();
  EXPECT_EQ(race_state.off_course_scale, 3.0f);
  // Silence: the server's socket goes away.
  const double silent_from = sim_clock;
  o.server.ep.~endpoint();
  new (&o.server.ep) endpoint();
  int steps = 0;
  while (race_net.socket >= 0 && steps < 128 * 60) {
    sim_clock += SIM_DT;
    net_tick();
    if (race_net.socket >= 0) race_tick();
    steps++;
  }
  EXPECT_EQ(race_net.socket, -1);
  EXPECT_NEAR(sim_clock - silent_from, NET_SILENCE_SECONDS, 0.1);
  EXPECT_TRUE(message_seen("Server not responding"));
  EXPECT_FALSE(race_networked());
  EXPECT_EQ(race_state.off_course_scale, 1.5f);
  EXPECT_EQ(crash_knockout_delay(0), 0);
  EXPECT_EQ(net_client.server_name[0], 0);
}

TEST(NetHostile, UnreachableServerKeepsContactingOnceASecond) {
  net_services_reset();
  net_reset();
  net_client.fixed_files_ok = 1;
  sim_clock = 0;
  endpoint quiet;  // bound, never answers
  net_connect(quiet.address().c_str());
  for (int i = 0; i < 128 * 20; i++) {
    sim_clock += SIM_DT;
    net_tick();
  }
  EXPECT_EQ(race_net.socket >= 0, true);
  EXPECT_EQ(net_client.conn_state, NET_STATE_CONTACTING);
  auto got = quiet.receive_all();
  EXPECT_GE(got.size(), 20u);
  EXPECT_LE(got.size(), 21u);
  for (auto &d : got) EXPECT_EQ(d.size(), 13u);
  net_reset();
}
