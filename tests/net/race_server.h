// A deterministic race server for the tests, written from the client's
// protocol: it welcomes the client into slot 2, names the track, announces
// two remote riders in slots 0 and 1, starts the race, keeps a clock, relays
// the remote riders' frames from a recording, runs its half of the reliable
// channel (chat, commands, gate records, file upload) and answers a
// disconnect. The test steps it once per client step.
#pragma once
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "test_server.h"

namespace test_server {

struct race_server {
  endpoint ep;
  uint32_t own_slot = 2, connection_id = 4242, race = 1;
  uint32_t first_tick = 256, drop_tick = 512, laps = 2, race_ticks = 0;
  uint32_t start_gate = 2;  // 160: the client watches
  uint8_t digest[20] = {};
  std::string track = "rabbithill";
  std::string remote_info[2] = {"crf250(2008)||||\n11\nAda", "yz250f|||| \n12\nBob"};
  // The frame a remote slot sends at a server tick.
  std::function<void(uint32_t slot, uint32_t tick, uint8_t frame[39])> frame_of = [](uint32_t slot, uint32_t tick,
                                                                                      uint8_t f[39]) {
    memset(f, 0, 39);
    f[0] = (uint8_t)slot;
    memcpy(f + 1, &tick, 4);
  };

  // What the server saw.
  std::string client_info;
  int contacts = 0, identifies = 0;
  bool started = false, disconnected = false;
  uint32_t tick = 0;  // server tick once started
  uint32_t last_client_tick = 0;
  std::vector<std::pair<uint32_t, uint32_t>> client_states;  // (local tick, highest server tick)
  std::vector<std::string> chat, commands;
  std::vector<std::array<uint32_t, 3>> gate_reports;  // race id, passes, tick of the last
  std::string upload, upload_name;
  bool upload_requested = false;

  // The reliable channel, server side.
  std::deque<bytes> outgoing;  // whole packets, head in flight
  uint32_t out_sequence = 0, in_expected = 0;

  void send_reliable(uint8_t sub, const bytes &payload) { outgoing.push_back(reliable(out_sequence++, sub, payload)); }
  void send_command(const std::string &text) { send_reliable(24, bytes(text.begin(), text.end())); }

  void on_reliable(const bytes &d) {
    if (d.size() < 14) return;
    uint32_t seq = get32(d, 9);
    bytes a{18};
    put32(a, seq);
    ep.send(a);
    if (seq != in_expected) return;
    in_expected++;
    const uint8_t sub = d[13];
    std::string text(d.begin() + 14, d.end());
    if (sub == 19) chat.push_back(text);
    if (sub == 21 && d.size() == 26) gate_reports.push_back({get32(d, 14), get32(d, 18), get32(d, 22)});
    if (sub == 24) {
      commands.push_back(text.rfind("sendpart -", 0) == 0 ? "sendpart -" : text);
      if (text == "sendfile") {
        upload_requested = true;
        send_command("sendready");
      } else if (text.rfind("sendpart -", 0) == 0) {
        upload += text.substr(10);
      } else if (text.rfind("namefile ", 0) == 0) {
        upload_name = text.substr(9);
      }
    }
  }

  void on_datagram(const bytes &d) {
    switch (d[0]) {
      case 0:
        contacts++;
        ep.send(welcome(own_slot, connection_id));
        break;
      case 3:
        identifies++;
        client_info.assign(d.begin() + 41, d.end());
        ep.send(track_packet(race, race_ticks, laps, drop_tick, digest, track));
        break;
      case 5:
      case 7: {
        // The riders after the last one acknowledged, then the start.
        const uint32_t last = d[0] == 7 ? get32(d, 13) : 160;
        for (uint32_t s = 0; s < 2; s++)
          if (last == 160 || s > last) ep.send(rider_packet(race, s, remote_info[s]));
        ep.send(start_packet(race, start_gate, client_info));
        break;
      }
      case 9:
        if (!started) {
          started = true;
          tick = first_tick;
        }
        ep.send(clock_packet(race, tick, 0));
        break;
      case 11:
        last_client_tick = get32(d, 17);
        client_states.push_back({last_client_tick, get32(d, 13)});
        break;
      case 15:
        disconnected = true;
        ep.send(bytes{15});
        break;
      case 17:
        on_reliable(d);
        break;
      case 18:
        if (!outgoing.empty() && get32(outgoing.front(), 1) == get32(d, 9)) outgoing.pop_front();
        break;
      default:
        break;
    }
  }

  // One step: answer what arrived, advance the clock, send the riders'
  // frames every fourth tick and the reliable head (every step: the
  // acknowledgment comes back within the step).
  void step() {
    for (const bytes &d : ep.receive_all())
      if (!d.empty()) on_datagram(d);
    if (started && !disconnected) {
      tick++;
      if (tick % 4 == 0) {
        std::vector<state_entry> entries(2);
        for (uint32_t s = 0; s < 2; s++) {
          entries[s].slot = s;
          entries[s].ping = 6 + s;
          entries[s].tick = tick;
          frame_of(s, tick, entries[s].frame);
        }
        ep.send(state_packet(race, tick, last_client_tick, entries));
      }
    }
    if (!outgoing.empty()) ep.send(outgoing.front());
  }
};

}  // namespace test_server
