// The socket layer on 127.0.0.1: resolving with and without a port, the
// error names, a receive with nothing waiting, a datagram too large for the
// buffer, and address comparison.
#include "net/udp.h"

#include <gtest/gtest.h>

#include <string>

#include "test_server.h"

TEST(Udp, ResolvesWithAndWithoutPort) {
  struct {
    const char *text;
    int ok, port;
  } cases[] = {
      {"127.0.0.1:19900", 1, 19900},
      {"127.0.0.1", 1, 19800},
      {"localhost:2000", 1, 2000},
      {"127.0.0.1:abc", 0, 19800},  // the whole text, colon included, is looked up
  };
  for (auto &c : cases) {
    udp_address a;
    EXPECT_EQ(udp_resolve(&a, c.text, 19800), c.ok) << c.text;
    EXPECT_EQ(udp_error(), nullptr) << c.text;
    EXPECT_EQ(a.length, 16);
    if (c.ok) {
      EXPECT_EQ(udp_address_port(&a), c.port) << c.text;
      EXPECT_EQ(udp_address_ipv4(&a), 0x7f000001u) << c.text;
    }
  }
}

TEST(Udp, ErrorNames) {
  EXPECT_STREQ(udp_error_name(10054), "WSAECONNRESET");
  EXPECT_STREQ(udp_error_name(6), "WSA_INVALID_HANDLE");
  EXPECT_STREQ(udp_error_name(10112), "WSAEREFUSED");
  EXPECT_STREQ(udp_error_name(11031), "WSA_QOS_RESERVED_PETYPE");
  EXPECT_STREQ(udp_error_name(10093), "WSANOTINITIALISED");
  EXPECT_EQ(udp_error_name(10004), nullptr);
  EXPECT_EQ(udp_error_name(10035), nullptr);
  EXPECT_STREQ(udp_error_name(12345), "12345");
  EXPECT_EQ(udp_error_code_of_errno(ECONNRESET), 10054);
  EXPECT_EQ(udp_error_code_of_errno(EAGAIN), 10035);
}

TEST(Udp, SendReceiveAndOversizedDatagram) {
  test_server::endpoint server;
  udp_address to;
  ASSERT_EQ(udp_resolve(&to, server.address().c_str(), 19800), 1);
  int s = udp_open();
  ASSERT_GE(s, 0);
  uint8_t buffer[1024];
  udp_address from;
  // Nothing waiting: -1 and no error text.
  EXPECT_EQ(udp_receive(s, buffer, 1023, &from), -1);
  EXPECT_EQ(udp_error(), nullptr);

  EXPECT_EQ(udp_send(s, "hello", 5, &to), 5);
  auto got = server.receive_all();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(std::string(got[0].begin(), got[0].end()), "hello");

  server.send(test_server::bytes(1500, 7));
  server.send(test_server::bytes{1, 2, 3});
  // The large one reports its whole length, beyond the buffer: the caller
  // can tell it was cut short.
  EXPECT_EQ(udp_receive(s, buffer, 1023, &from), 1500);
  EXPECT_EQ(udp_receive(s, buffer, 1023, &from), 3);
  EXPECT_EQ(udp_address_equal(&from, &to), 1);
  udp_address other = to;
  other.bytes[2] ^= 1;  // another port
  EXPECT_EQ(udp_address_equal(&from, &other), 0);
  udp_close(s);

  // A send on a closed socket fails with a name.
  EXPECT_EQ(udp_send(s, "x", 1, &to), -1);
  EXPECT_NE(udp_error(), nullptr);
  udp_cleanup();
  udp_cleanup();
  EXPECT_EQ(udp_started(), 0);
}
