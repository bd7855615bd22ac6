// The race client: joins a race server over UDP, learns its track, lineup
// and riders, restarts the race with the server's lineup, and then trades
// packed bike frames with it once per step, with a reliable channel for
// rider info, chat, gate records, server commands and file uploads. Main
// thread only; net_tick runs once per simulation step before race_tick.
// The race reads the client's half of race_net (race/race_hooks.h).
#pragma once
#include <cstdint>

#include "net/udp.h"

enum {
  NET_STATE_CONTACTING = 0,
  NET_STATE_IDENTIFYING = 3,
  NET_STATE_TRACK_KNOWN = 5,
  NET_STATE_RIDERS = 7,
  NET_STATE_READY = 9,
  NET_STATE_RACING = 11,
  NET_STATE_NEW_RACE = 14,
  NET_STATE_DISCONNECTING = 15,
  // Seconds without a datagram from the server after which a connection is
  // given up and the game goes back to offline play.
  NET_SILENCE_SECONDS = 10,
  NET_NUMBER_CHARS = 4,  // 3 characters and a terminator
  NET_SERVER_NAME_CHARS = 256,
  NET_PASSWORD_CHARS = 128,
  NET_UPLOAD_TEXT_CHARS = 1024,
};

// What the upper layers serve the client with. Headless defaults: no menu
// open, the player named "Player", arcade handling off, no demo recording.
struct net_services_table {
  int (*menu_screen)();           // the open menu screen, -1 when none
  const char *(*player_name)();   // the rider name sent with the rider info
  int (*player_arcade)();         // the player's arcade setting
  int (*record_demo)();           // the Record Demo setting, for the server's race starts
  // 1 when a track folder of exactly that name was found at start-up.
  int (*track_installed)(const char *name);
};
extern net_services_table net_services;
void net_services_reset();

struct net_client_record {
  char server_name[NET_SERVER_NAME_CHARS];  // empty: idle
  char password[NET_PASSWORD_CHARS];        // empty: none
  udp_address server;
  int32_t conn_state;
  double state_timer;
  double last_heard;       // sim_clock of the last datagram from the server
  uint32_t connection_id;
  uint32_t race_id;
  uint32_t race_ticks, laps;
  uint8_t server_digest[20];
  uint32_t last_rider_ack;  // 160 = none
  int32_t ping[160];
  char numbers[160][NET_NUMBER_CHARS];
  const char *names[160];
  uint32_t highest_server_tick;
  int32_t server_tick;
  int32_t last_reported_gates;
  int32_t info_changed;
  double fake_lag;  // seconds
  int32_t fake_loss;  // percent
  int32_t fixed_files_ok;
  int32_t no_arcade;
  // Reliable channel counters.
  uint32_t out_sequence, in_expected;
  // Upload: permission, next part time and the closing text.
  int32_t send_permission;
  double next_part_time;
  char upload_text[NET_UPLOAD_TEXT_CHARS];
};
extern net_client_record net_client;

// Everything back to start-up values: idle, no socket (a socket that is
// open is closed), the delay queue and both reliable lists emptied, no
// upload, the server settings at their defaults.
void net_reset();

// Once per simulation step.
void net_tick();
// Drains the socket (called by net_tick).
void net_receive();
// Start-up: compares the stock shapes' digest with the one built in; 1 when
// connecting is allowed.
int net_check_fixed_files();
// Starts connecting at the next step ("host", "host:port").
void net_connect(const char *server_name);
// The menus' disconnect: type 15 when a socket is open, then the reset.
void net_disconnect();
// The Multiplayer menu's restart request, while racing.
void net_request_restart();
// Connection reset: idle, no socket (the caller closed it), counters and the
// server's settings back to their defaults, both reliable lists freed. An
// upload in progress and its permission are forgotten too.
void net_connection_reset();

// Rider info text "%s|%s|%s|%s|%s\n%s\n%s" of the player's choices, or the
// short form "%s\n%s\n%s" (bike, number, name) when the long one is over
// room characters (the buffer holds room + 1). Returns the length written,
// at most room, without the terminator.
int net_build_rider_info(char *buffer, int room);
void net_parse_rider_info(int32_t slot, const char *text);

// The console's chat line and "sendfile" command; the messages are the
// player's. Chat answers 1 when the line was queued or refused for want of a
// connection (the console then clears its input), 0 when it was too soon.
int net_chat(const char *line);
void net_send_file(const char *name);

// Server text command and gate records (the reliable channel's deliveries).
void net_server_command(const char *text);
void net_gate_records(const uint8_t *payload, int32_t length);
// 1 when the server's no_arcade command holds.
int net_arcade_disabled();

// Start-up, once, in layer order after the game data was found: the client
// reset to idle and the stock shapes' check (net_check_fixed_files).
void net_install();

// Simulated lag in seconds and loss in percent, from text: 1 when the value
// was taken, 0 for a bad one (not a number, not finite, lag outside 0..10 s,
// loss outside 0..100). The shell's "--fake-lag" (milliseconds) and
// "--fake-loss" set net_client.fake_lag and fake_loss directly.
int net_set_fake_lag(const char *text);
int net_set_fake_loss(const char *text);
