// The client's connection: the handshake states, the once-a-second
// handshake packets, the own state every fourth step, and what each server
// packet does in each state.
#include "net/net.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/intern.h"
#include "core/message_log.h"
#include "core/shell_values.h"
#include "net/net_internal.h"
#include "net/net_packet.h"
#include "race/gates.h"
#include "race/race_net.h"
#include "race/race_reset.h"
#include "race/race_state.h"
#include "sim/crash.h"
#include "sim/sim_step.h"
#include "world/track.h"
#include "world/track_load.h"

namespace {

// A server tick this far ahead of the local tick moves the local tick there
// at once, so the main loop's chase never has more than this to make up.
constexpr int32_t tick_jump_limit = 1280;

// net_connection_reset stores RACE_SLOTS in own_slot, so a client that has not been welcomed fails
// the upper bound. act_on asks this before the handlers that use the slot as a table index.
bool own_slot_set() { return race_net.own_slot >= 0 && race_net.own_slot < RACE_SLOTS; }

uint32_t own_slot() { return (uint32_t)race_net.own_slot; }

// Null while spectating or before the server has given a slot. The result of race_slot_rider can
// be null as well, so callers test it before packing a frame.
rider *own_racing_rider() {
  if (race_spectating() || !own_slot_set()) return nullptr;
  return race_slot_rider(race_net.own_slot);
}

// A zeroed timer makes the one-second test in net_tick pass at once: at sim_clock 50.3, 50.3 - 0
// >= 1. The new state's packet then goes out in the same step the server's packet was read,
// without waiting for the next resend.
void set_state(int32_t s, bool timer_zero) {
  net_client.conn_state = s;
  if (timer_zero) net_client.state_timer = 0;
}

// The socket must be closed before the reset, which only overwrites the handle with -1.
void close_and_reset() {
  if (race_net.socket >= 0) udp_close(race_net.socket);
  race_net.socket = -1;
  net_connection_reset();
}

// A highest tick of 0 means none was seen since the last clear, so the local tick takes the
// server's at once. Later, a tick that is not above the highest is ignored, which covers datagrams
// out of order. A newer one moves the local tick only past the limit: with local 1000, server 2280
// leaves it alone and 2281 moves it.
void clock_update(uint32_t server_tick) {
  const int32_t s = (int32_t)server_tick;
  if (net_client.highest_server_tick == 0) race_state.tick = s;
  if (server_tick > net_client.highest_server_tick) {
    net_client.highest_server_tick = server_tick;
    net_client.server_tick = s;
    if (s - race_state.tick > tick_jump_limit) race_state.tick = s;
  }
}

void race_length_message() {
  if (race_state.race_ticks > 0) {
    // Rounds to the nearest minute: 100 seconds gives 1.67 + 0.5, cut to 2.
    int m = (int)trunc(race_state.race_ticks * SIM_DT / 60.0 + 0.5);
    if (race_state.laps > 0)
      msg_printf("%d minutes + %d laps", m, race_state.laps);
    else
      msg_printf("%d minutes", m);
  } else {
    msg_printf("%d laps", race_state.laps);
  }
}

// Drops what belonged to the previous race but keeps the connection and own slot. RACE_SLOTS in
// last_rider_ack means no rider yet, so on_rider accepts even slot 0, and the zeroed highest tick
// lets the first clock set the local tick.
void clear_race_tables() {
  net_roster_clear();
  for (int32_t s = 0; s < RACE_SLOTS; s++) {
    race_net.lineup.entries[s] = 0;
    race_net.last_rx_tick[s] = 0;
    net_client.ping[s] = 0;
  }
  race_net.own_start_gate = RACE_SLOTS;
  net_client.last_rider_ack = RACE_SLOTS;
  net_client.server_tick = 0;
  net_client.highest_server_tick = 0;
  net_client.last_reported_gates = 0;
  net_snapshots_clear();
}

void on_track(const net_server_packet &p) {
  // Id 0 accepts whichever race the server names first. After a new-race packet the id is already
  // the new one, so a late track packet of the old race is dropped.
  if (net_client.race_id != 0 && p.race_id != net_client.race_id) return;
  net_client.race_id = p.race_id;
  net_client.race_ticks = p.race_ticks;
  net_client.laps = p.laps;
  race_net.drop_tick = (int32_t)p.drop_tick;
  memcpy(net_client.server_digest, p.digest, 20);
  const char *name = p.text;
  // The length must leave room for the terminator in track.folder_name.
  if ((int32_t)strlen(name) < (int32_t)sizeof track.folder_name && net_services.track_installed(name)) {
    race_net.track = intern_string(name);
    set_state(NET_STATE_TRACK_KNOWN, true);
    clear_race_tables();
  } else {
    msg_printf("Can't find track '%.150s'\n", name);
    set_state(NET_STATE_DISCONNECTING, true);
  }
}

void on_rider(const net_server_packet &p) {
  if (p.race_id != net_client.race_id) return;
  // Riders are taken in rising slot order: after slot 4, a repeat of 3 or 4 is ignored and 7 is
  // accepted. A lost acknowledgment is made good by the resend in send_handshake.
  if (net_client.last_rider_ack < RACE_SLOTS && p.slot <= net_client.last_rider_ack) return;
  net_parse_rider_info((int32_t)p.slot, p.text);
  race_net.lineup.entries[p.slot] = LINEUP_NETWORK;
  net_client.last_rider_ack = p.slot;
  set_state(NET_STATE_RIDERS, true);
}

void on_start(const net_server_packet &p) {
  if (p.race_id != net_client.race_id) return;
  race_net.own_start_gate = (int32_t)p.start_gate;
  // The lineup has to be complete before race_reset reads it; the network riders were entered by
  // on_rider.
  race_net.lineup.entries[own_slot()] = LINEUP_HUMAN;
  net_parse_rider_info(race_net.own_slot, p.text);
  race_reset(&race_net.lineup, 0, net_services.record_demo(), (int32_t)net_client.race_ticks,
             (int32_t)net_client.laps, 0);
  set_state(NET_STATE_READY, true);
  // Compared after race_reset, against the track as it then stands. A mismatch replaces the READY
  // state set just above before net_tick reaches send_handshake, so no ready packet goes out.
  if (!track_is_loaded() || memcmp(track.digest, net_client.server_digest, 20) != 0) {
    msg_printf("Client track modified - does not match server's track (%.100s)\n",
               race_net.track ? race_net.track : "");
    set_state(NET_STATE_DISCONNECTING, true);
  }
}

// The echo is taken as an earlier local tick, so the ping counts ticks: local 500 with echo 488
// gives 12. Zero means there is nothing to measure.
void own_ping_from_echo(uint32_t echo) {
  if (echo != 0) net_client.ping[own_slot()] = race_state.tick - (int32_t)echo;
}

// The first clock or complete state packet of the race ends the handshake, so the length message
// appears once per race. The timer can stay as it is because net_tick does not read it while
// racing.
void to_racing_when_ready() {
  if (net_client.conn_state == NET_STATE_READY) {
    race_length_message();
    set_state(NET_STATE_RACING, false);
  }
}

void on_clock(const net_server_packet &p) {
  if (p.race_id != net_client.race_id) return;
  own_ping_from_echo(p.echo);
  clock_update(p.server_tick);
  to_racing_when_ready();
}

void on_state(const net_server_packet &p) {
  if (p.race_id != net_client.race_id) return;
  for (int32_t i = 0; i < p.entries_held; i++) {
    net_state_entry e;
    if (net_packet_state_entry(&p, i, &e)) {
      const int32_t s = (int32_t)e.slot;
      rider *r = race_slot_rider(s);
      // Only a frame newer than the slot's last one counts, so repeated and late entries change
      // nothing.
      if (race_slot_kind[s] == RACE_KIND_FRAMES && r && (int32_t)e.tick > race_net.last_rx_tick[s]) {
        // Must run before last_rx_tick is updated, since it is given the ticks since the previous
        // frame: last 100 and now 108 passes 8. A spectator skips the unpacking but still stores
        // the snapshot below.
        if (!race_spectating()) net_frame_unpack(s, e.frame, (int32_t)e.tick - race_net.last_rx_tick[s]);
        net_client.ping[s] = (int32_t)e.ping;
        race_net.last_rx_tick[s] = (int32_t)e.tick;
        net_snapshot_push(s, (int32_t)e.tick, e.frame);
      }
    }
    own_ping_from_echo(p.echo);
  }
  // The entries that did arrive have been applied by now; only the clock and the change to RACING
  // are withheld.
  if ((int32_t)p.entry_count > p.entries_held) {
    msg_print("State packet too small");
    return;
  }
  clock_update(p.server_tick);
  to_racing_when_ready();
}

// Each handshake packet is honoured only in the states that wait for it, so repeats and stragglers
// fall through without effect. Reliable messages and their acknowledgments pass in every state.
void act_on(const net_server_packet &p) {
  const int32_t st = net_client.conn_state;
  const bool in_9_11 = st == NET_STATE_READY || st == NET_STATE_RACING;
  switch (p.type) {
    case NET_SERVER_FULL:
      // The state stays CONTACTING, so the client goes on asking once a second.
      msg_print("Server is full\n");
      break;
    case NET_SERVER_WELCOME:
      if (st != NET_STATE_CONTACTING) break;
      // Slot and connection id are stored before the version check because the disconnect packet
      // sent after a mismatch carries both.
      race_net.own_slot = (int32_t)p.own_slot;
      net_client.connection_id = p.connection_id;
      if (p.version == NET_PROTOCOL_VERSION) {
        set_state(NET_STATE_IDENTIFYING, true);
      } else {
        msg_print("Server version does not match client version\n");
        set_state(NET_STATE_DISCONNECTING, true);
      }
      break;
    case NET_SERVER_TRACK:
      if (own_slot_set() && (st == NET_STATE_IDENTIFYING || st == NET_STATE_NEW_RACE)) on_track(p);
      break;
    case NET_SERVER_RIDER:
      if (own_slot_set() && (st == NET_STATE_TRACK_KNOWN || st == NET_STATE_RIDERS)) on_rider(p);
      break;
    case NET_SERVER_START:
      if (own_slot_set() && (st == NET_STATE_TRACK_KNOWN || st == NET_STATE_RIDERS)) on_start(p);
      break;
    case NET_SERVER_CLOCK:
      if (own_slot_set() && in_9_11) on_clock(p);
      break;
    case NET_SERVER_STATE:
      if (own_slot_set() && in_9_11) on_state(p);
      break;
    case NET_SERVER_NEW_RACE:
      // Race ids must rise, so a repeated announcement does not restart the handshake.
      if (own_slot_set() && in_9_11 && p.race_id > net_client.race_id) {
        net_client.race_id = p.race_id;
        set_state(NET_STATE_NEW_RACE, false);
      }
      break;
    case NET_SERVER_DISCONNECTED:
      msg_print("Disconnected\n");
      // Leaves the socket at -1, which also ends the loop in net_receive.
      close_and_reset();
      break;
    case NET_SERVER_REFUSAL:
      msg_print(p.text);
      set_state(NET_STATE_DISCONNECTING, true);
      break;
    case NET_SERVER_RELIABLE:
      net_reliable_on_message(&p);
      break;
    case NET_SERVER_ACK:
      net_reliable_on_ack(p.sequence);
      break;
    default:
      break;
  }
}

// Sends the packet of the current state. net_tick repeats it every second until a reply changes
// the state, so a lost datagram in either direction needs no other handling.
void send_handshake() {
  uint8_t b[NET_DATAGRAM_MAX + 1];
  const uint32_t slot = own_slot(), id = net_client.connection_id, race = net_client.race_id;
  switch (net_client.conn_state) {
    case NET_STATE_CONTACTING:
      if (net_send(b, net_build_contact(b, net_client.password[0] != 0))) msg_print("Contacting server\n");
      break;
    case NET_STATE_IDENTIFYING: {
      char info[NET_RIDER_INFO_ROOM + 1];
      int n = net_build_rider_info(info, NET_RIDER_INFO_ROOM);
      // The proof is made from the password and the connection id, so it cannot be built before
      // the welcome. Without a password it is 0.
      uint32_t proof = net_client.password[0] ? net_password_proof(net_client.password, id) : 0;
      if (net_send(b, net_build_identify(b, slot, id, proof, info, n))) msg_print("Sending client info\n");
      // The packet carried the current rider info, so an earlier change is no longer pending.
      net_client.info_changed = 0;
      break;
    }
    case NET_STATE_TRACK_KNOWN:
      if (net_send(b, net_build_short(b, 5, slot, id, race))) msg_print("Sending track acknowledgment\n");
      break;
    case NET_STATE_RIDERS:
      if (net_send(b, net_build_rider_ack(b, slot, id, race, net_client.last_rider_ack)))
        msg_printf("Sending bike acknowledgment %d\n", (int)net_client.last_rider_ack);
      break;
    case NET_STATE_READY:
      net_send(b, net_build_short(b, 9, slot, id, race));
      break;
    case NET_STATE_NEW_RACE:
      if (net_send(b, net_build_short(b, 14, slot, id, race))) msg_print("Sending restart\n");
      break;
    case NET_STATE_DISCONNECTING:
      if (net_send(b, net_build_disconnect(b, slot, id))) msg_print("Disconnecting\n");
      break;
    default:
      break;
  }
}

void send_own_state() {
  rider *r = own_racing_rider();
  // Ticks divisible by four send, such as 400 and 404.
  if (!r || (race_state.tick & 3) != 0) return;
  uint8_t frame[NET_FRAME_BYTES];
  net_frame_pack(race_net.own_slot, frame);
  uint8_t b[64];
  net_send(b, net_build_state(b, own_slot(), net_client.connection_id, net_client.race_id,
                              net_client.highest_server_tick, (uint32_t)race_state.tick, frame));
}

// Every failure empties server_name, which net_tick reads as idle; otherwise the attempt and its
// message would repeat each step.
bool connect_now() {
  if (!net_client.fixed_files_ok) {
    msg_print("Fixed file mismatch\n");
    net_client.server_name[0] = 0;
    return false;
  }
  if (!udp_resolve(&net_client.server, net_client.server_name, NET_DEFAULT_PORT)) {
    msg_print("Can't resolve address\n");
    net_client.server_name[0] = 0;
    return false;
  }
  int s = udp_open();
  if (s < 0) {
    msg_print("Can't create socket\n");
    net_client.server_name[0] = 0;
    return false;
  }
  race_net.socket = s;
  // A new connection starts its channel, upload and server settings afresh.
  net_upload_forget();
  net_client.conn_state = NET_STATE_CONTACTING;
  // The first contact is sent right here, so the timer starts now and the next one follows a
  // second later.
  net_client.state_timer = sim_clock;
  net_client.last_heard = sim_clock;
  send_handshake();
  return true;
}

}  // namespace

// Reports a failure itself and returns 0, so callers print their progress line only for a packet
// that was sent.
int net_send(const void *bytes, int count) {
  if (udp_send(race_net.socket, bytes, count, &net_client.server) >= 0) return 1;
  if (const char *e = udp_error())
    msg_printf("sendto error (%.100s)", e);
  else
    msg_print("sendto error ()");
  return 0;
}

void net_receive() {
  static uint8_t buffer[NET_DATAGRAM_MAX + 2];
  const bool fake = net_client.fake_lag > 0 || net_client.fake_loss > 0;
  // Bounded: a flood is read at most this many datagrams a step; the rest
  // waits for the next step.
  for (int count = 0; count < 4096 && race_net.socket >= 0; count++) {
    udp_address from;
    // One byte more than the largest datagram is asked for, so an oversized one shows up as a
    // length above NET_DATAGRAM_MAX.
    int n = fake ? net_fake_receive(race_net.socket, buffer, NET_DATAGRAM_MAX + 1, &from)
                 : udp_receive(race_net.socket, buffer, NET_DATAGRAM_MAX + 1, &from);
    if (n < 0) break;
    // Longer than the client reads, or cut short: dropped.
    if (n > NET_DATAGRAM_MAX) continue;
    if (!udp_address_equal(&from, &net_client.server)) continue;
    // Set before parsing, so even a datagram that cannot be parsed shows the server is alive; one
    // from another address does not.
    net_client.last_heard = sim_clock;
    net_server_packet p;
    if (!net_packet_parse(buffer, n, &p)) continue;
    act_on(p);
  }
  if (const char *e = udp_error()) msg_print(e);
}

// The order matters: connect if needed, record the own frame, read the server's packets, then send
// according to the state they left behind.
void net_tick() {
  if (!net_client.server_name[0]) return;
  if (race_net.socket < 0 && !connect_now()) return;
  // Carries the server's tick forward one per step between packets; clock_update replaces it with
  // the real value. Zero means none is known yet.
  if (net_client.server_tick > 0 && net_client.server_tick < NET_TICK_MAX) net_client.server_tick++;
  if (rider *r = own_racing_rider()) {
    uint8_t frame[NET_FRAME_BYTES];
    (void)r;
    net_frame_pack(race_net.own_slot, frame);
    // Stored before net_receive, where clock_update may move the local tick, so frame and tick
    // belong together.
    net_snapshot_push(race_net.own_slot, race_state.tick, frame);
  }
  net_receive();
  // A packet just handled may have closed the connection.
  if (race_net.socket < 0) return;
  // CONTACTING is exempt, so an unanswered client keeps trying until the player disconnects.
  if (net_client.conn_state != NET_STATE_CONTACTING && sim_clock - net_client.last_heard >= NET_SILENCE_SECONDS) {
    msg_print("Server not responding\n");
    close_and_reset();
    return;
  }
  // Runs before the state test, so uploads and reliable resends are also served during a
  // handshake.
  net_upload_step();
  net_reliable_resend_step();
  if (net_client.conn_state != NET_STATE_RACING) {
    if (sim_clock - net_client.state_timer >= 1.0) {
      net_client.state_timer = sim_clock;
      send_handshake();
    }
    return;
  }
  net_reliable_gate_report();
  send_own_state();
  net_reliable_info_report();
}

// Only stores the name; net_tick opens the socket when it finds a name without one. Null becomes
// the empty, idle name.
void net_connect(const char *server_name) {
  snprintf(net_client.server_name, sizeof net_client.server_name, "%s", server_name ? server_name : "");
}

// Sends one packet and resets without waiting for an answer, unlike the DISCONNECTING state, which
// repeats until the server replies or falls silent.
void net_disconnect() {
  if (race_net.socket >= 0) {
    uint8_t b[16];
    if (net_send(b, net_build_disconnect(b, own_slot(), net_client.connection_id))) msg_print("Disconnecting\n");
  }
  close_and_reset();
}

void net_request_restart() {
  if (race_net.socket < 0 || net_client.conn_state != NET_STATE_RACING) return;
  uint8_t b[16];
  if (net_send(b, net_build_short(b, 13, own_slot(), net_client.connection_id, 1))) msg_print("Requesting restart\n");
}

// The password, the simulated lag and loss, and the fixed-files result are left alone, so they
// still hold for the next connection.
void net_connection_reset() {
  net_client.server_name[0] = 0;
  race_net.socket = -1;
  net_client.connection_id = 0;
  race_net.own_start_gate = RACE_SLOTS;
  // Out of range on purpose: own_slot_set is false until the next welcome.
  race_net.own_slot = RACE_SLOTS;
  net_client.conn_state = NET_STATE_CONTACTING;
  net_client.state_timer = 0;
  net_client.out_sequence = net_client.in_expected = 0;
  net_client.race_id = 0;
  net_client.race_ticks = net_client.laps = 0;
  race_net.drop_tick = 0;
  net_client.server_tick = 0;
  net_client.highest_server_tick = 0;
  net_client.last_reported_gates = 0;
  net_client.info_changed = 0;
  net_client.no_arcade = 0;
  race_state.off_course_bias = 10.0f;
  race_state.off_course_scale = 1.5f;
  // The server's knockout delays belong to its races only.
  crash_clear_knockout_delays();
  net_reliable_free_all();
  net_upload_forget();
  net_fake_reset();
}

int net_arcade_disabled() { return net_client.no_arcade; }
