// Simulated lag and loss: with 200 ms of lag and 20 % loss on every
// datagram the client receives, the online race keeps in step with the
// server's clock and the reliable channel still delivers in order; the
// options refuse bad values; the loss comes from the game's own generator.
#include <gtest/gtest.h>

#include "net/net_internal.h"
#include "net_fixture.h"
#include "online_race.h"

using namespace test_server;
using net_fixture::message_seen;

TEST(NetFakeNetwork, InStepAt200msAnd20PercentLoss) {
  online_race o(false);
  ASSERT_EQ(net_set_fake_lag("0.2"), 1);
  ASSERT_EQ(net_set_fake_loss("20"), 1);
  net_connect(o.server.ep.address().c_str());
  ASSERT_TRUE(o.run_until([] { return net_client.conn_state == NET_STATE_RACING; }, 128 * 30));
  int received = 0, sent = 0, slips = 0;
  for (int i = 0; i < 128 * 20; i++) {
    const int32_t before = race_net.last_rx_tick[0];
    o.step();
    if (o.server.tick % 4 == 0) sent++;
    if (race_net.last_rx_tick[0] != before) received++;
    // The local clock follows the server's, one lag behind.
    const int32_t behind = (int32_t)o.server.tick - race_state.tick;
    if (i > 128) {
      EXPECT_GE(behind, 24) << i;
      EXPECT_LE(behind, 40) << i;
      EXPECT_LE(std::abs(net_client.server_tick - race_state.tick), 1) << i;
      // Remote riders are heard from within a quarter of a second.
      slips += race_state.tick - race_net.last_rx_tick[0] > 32;
    }
  }
  EXPECT_EQ(slips, 0);
  // About a fifth of the state packets are lost.
  EXPECT_GT(received, sent * 70 / 100);
  EXPECT_LT(received, sent * 90 / 100);
  // The server's echo of the local tick comes back after the lag.
  EXPECT_GE(net_client.ping[2], 25);
  EXPECT_LE(net_client.ping[2], 40);
  // The reliable channel gets through in order.
  for (int k = 0; k < 5; k++) o.server.send_reliable(19, bytes{'m', (uint8_t)('0' + k)});
  ASSERT_TRUE(o.run_until([&] { return o.server.outgoing.empty(); }, 128 * 30));
  for (int i = 0; i < 64; i++) o.step();  // the last delivery waits out the lag
  for (int k = 0; k < 5; k++) EXPECT_STREQ(msg_line_back(5 - k), (std::string("m") + char('0' + k)).c_str());
}

TEST(NetFakeNetwork, OptionsAndGenerator) {
  struct {
    const char *text;
    int lag_ok, loss_ok;
  } cases[] = {{"0.2", 1, 0}, {"20", 0, 1}, {"0", 1, 1}, {"-1", 0, 0}, {"abc", 0, 0},
               {"nan", 0, 0}, {"inf", 0, 0}, {"101", 0, 0}, {"", 0, 0}, {"5x", 0, 0}};
  for (auto &c : cases) {
    EXPECT_EQ(net_set_fake_lag(c.text), c.lag_ok) << c.text;
    EXPECT_EQ(net_set_fake_loss(c.text), c.loss_ok) << c.text;
  }
  // 15-bit values, spread over the whole range, the same from the same seed.
  net_fake_seed(1);
  int low = 0, high = 0;
  std::vector<int32_t> first;
  for (int i = 0; i < 10000; i++) {
    int32_t v = net_fake_random15();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 32767);
    low += v < 327 * 20;
    high += v >= 32767 - 327 * 20;
    if (i < 8) first.push_back(v);
  }
  EXPECT_NEAR(low, 2000, 200);
  EXPECT_NEAR(high, 2000, 200);
  net_fake_seed(1);
  for (int32_t v : first) EXPECT_EQ(net_fake_random15(), v);
}
