// Connecting needs the stock collision shapes: the digest of the seven
// shape files is compared with the one built from the shipped shapes; a
// changed or missing shape refuses the connection with its message.
#include <gtest/gtest.h>

#include <cstdlib>

#include "net_fixture.h"
#include "support/kv_test.h"

TEST(NetFixedFiles, StockShapesAllowConnecting) {
  ASSERT_FALSE(kv_test_data_dir().empty());
  setenv("KV_HOME", kv_test_data_dir().c_str(), 1);
  EXPECT_EQ(net_check_fixed_files(), 1);
  net_install();
  EXPECT_EQ(net_client.fixed_files_ok, 1);
}

TEST(NetFixedFiles, ChangedShapeRefusesConnecting) {
  ASSERT_FALSE(kv_test_data_dir().empty());
  setenv("KV_HOME", kv_test_data_dir().c_str(), 1);
  // The user folder is searched first: a changed frame shape there.
  std::string shape = kv_test_read_file(kv_test_data_dir() + "/generic_frame.shp");
  ASSERT_FALSE(shape.empty());
  shape[shape.size() / 2] ^= 1;
  ASSERT_TRUE(kv_test_write_file(kv_test_home() + "/Kestrova/generic_frame.shp", shape));
  net_reset();
  EXPECT_EQ(net_check_fixed_files(), 0);
  test_server::endpoint server;
  net_connect(server.address().c_str());
  net_tick();
  EXPECT_TRUE(net_fixture::message_seen("Fixed file mismatch", 1));
  EXPECT_EQ(race_net.socket, -1);
  EXPECT_EQ(net_client.server_name[0], 0);
  net_tick();
  EXPECT_TRUE(server.receive_all().empty());
}

TEST(NetFixedFiles, MissingShapesRefuseConnecting) {
  setenv("KV_HOME", (kv_test_home() + "/empty").c_str(), 1);
  EXPECT_EQ(net_check_fixed_files(), 0);
}
