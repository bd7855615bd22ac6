// The default track raced online against the test race server: the
// server's digest taken from the loaded track, optionally two robots'
// recorded frames for its remote riders, and the lockstep step.
#pragma once
#include <array>
#include <functional>

#include "core/shell_values.h"
#include "net/net.h"
#include "race/frame.h"
#include "race/rabbithill_fixture.h"
#include "race_server.h"
#include "sim/sim_step.h"

namespace test_server {

struct online_race {
  rabbithill_fixture::race_on_rabbithill scope;
  race_server server;
  explicit online_race(bool record = true) {
    // The server's digest of the track: the one the client computes when it
    // loads it.
    race_lineup offline = rabbithill_fixture::lineup_of({2, 2});
    race_reset(&offline, 0, 0, 0, 1, 0);
    memcpy(server.digest, track.digest, 20);
    if (record) record_two_riders();
    net_services_reset();
    net_reset();
    net_client.fixed_files_ok = 1;
    // Some time after start-up, as in the game: "at once" is at once.
    sim_clock = 100;
  }
  ~online_race() { net_reset(); }
  // One lockstep step: the server, then the client's step as the main loop
  // runs it (the race only once the server's clock is known).
  // `between` runs after the client's step and before the race's.
  void step(const std::function<void()> &between = {}) {
    server.step();
    sim_clock += SIM_DT;
    net_tick();
    if (between) between();
    if (race_net.socket >= 0 && net_client.server_tick >= 1) race_tick();
  }
  // Two robots ride offline from shortly before their gate drop; their
  // packed frames, one per tick, are what the server relays as its remote
  // riders (server tick first_tick plays recorded tick 0).
  std::vector<std::vector<std::array<uint8_t, 39>>> recording{2};
  void record_two_riders() {
    race_services.autopilot_tick = rabbithill_fixture::follow_gates;
    for (int s = 0; s < 2; s++) rabbithill_fixture::controller_setup(race_slots[s]);
    const int32_t from = race_state.drop_tick - 64;
    while (race_state.tick < from + 3200) {
      if (race_state.tick >= from)
        for (int s = 0; s < 2; s++) {
          std::array<uint8_t, 39> f;
          frame_pack(race_slots[s], f.data());
          recording[s].push_back(f);
        }
      race_tick();
    }
    race_services.autopilot_tick = [](rider *) {};
    server.frame_of = [this](uint32_t slot, uint32_t tick, uint8_t out[39]) {
      size_t i = tick - server.first_tick;
      if (i >= recording[slot].size()) i = recording[slot].size() - 1;
      memcpy(out, recording[slot][i].data(), 39);
    };
  }
  const uint8_t *recorded(int slot, uint32_t server_tick) {
    size_t i = server_tick - server.first_tick;
    if (i >= recording[slot].size()) i = recording[slot].size() - 1;
    return recording[slot][i].data();
  }
  bool run_until(const std::function<bool()> &done, int limit) {
    for (int i = 0; i < limit; i++) {
      if (done()) return true;
      step();
    }
    return done();
  }
};


}  // namespace test_server
