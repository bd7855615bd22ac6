// A client connected to a test server endpoint on 127.0.0.1, stepped by
// hand: each step advances the program clock by one simulation step and
// runs net_tick once.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "core/message_log.h"
#include "core/shell_values.h"
#include "net/net.h"
#include "race/race_net.h"
#include "sim/sim_step.h"
#include "test_server.h"

namespace net_fixture {

// True when any of the newest n message lines contains the text.
inline bool message_seen(const char *text, int n = 40) {
  for (int k = 1; k <= n; k++) {
    const char *line = msg_line_back(k);
    if (line && strstr(line, text)) return true;
  }
  return false;
}

struct client_on_loopback {
  test_server::endpoint server;
  client_on_loopback() {
    net_services_reset();
    net_reset();
    net_client.fixed_files_ok = 1;
    sim_clock = 0;
    net_connect(server.address().c_str());
    step();
    // The endpoint learns the client's address from its contact packet.
    contact = from_client();
  }
  std::vector<test_server::bytes> contact;
  ~client_on_loopback() { net_reset(); }
  void step() {
    sim_clock += SIM_DT;
    net_tick();
  }
  std::vector<test_server::bytes> from_client() { return server.receive_all(); }
  // Datagrams of one type the client sent since the last call.
  std::vector<test_server::bytes> of_type(uint8_t type) {
    std::vector<test_server::bytes> out;
    for (auto &d : from_client())
      if (!d.empty() && d[0] == type) out.push_back(d);
    return out;
  }
};

}  // namespace net_fixture
