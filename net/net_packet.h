// The race protocol's datagrams, byte by byte: the client's packets built
// into a buffer, and the server's datagrams checked and read into a record.
// Every multi-byte field is little-endian; a datagram shorter than its fixed
// fields, or with a value outside its table or limit, is refused whole.
#pragma once
#include <cstddef>
#include <cstdint>

enum {
  NET_DATAGRAM_MAX = 1023,   // longest datagram the client reads (buffer of 1024)
  NET_SLOTS = 160,
  NET_FRAME_BYTES = 39,
  NET_STATE_ENTRY_BYTES = 47,
  NET_STATE_HEADER_BYTES = 17,
  NET_PROTOCOL_VERSION = 6,
  NET_CLIENT_VERSION = 17,
  NET_DEFAULT_PORT = 19800,
  NET_RIDER_INFO_ROOM = 982,   // in the identify packet
  NET_RELIABLE_PAYLOAD = 466,  // most payload bytes of a client's reliable message
  NET_RELIABLE_NODE_BYTES = 484,
  // Limits on values from the server. Ticks: 2^24 is 36 hours of racing.
  NET_TICK_MAX = 1 << 24,
  NET_LAPS_MAX = 1000,
};

enum {
  NET_SERVER_FULL = 1,
  NET_SERVER_WELCOME = 2,
  NET_SERVER_TRACK = 4,
  NET_SERVER_RIDER = 6,
  NET_SERVER_START = 8,
  NET_SERVER_CLOCK = 10,
  NET_SERVER_STATE = 11,
  NET_SERVER_UNUSED = 13,
  NET_SERVER_NEW_RACE = 14,
  NET_SERVER_DISCONNECTED = 15,
  NET_SERVER_REFUSAL = 16,
  NET_SERVER_RELIABLE = 17,
  NET_SERVER_ACK = 18,
};

enum {
  NET_SUB_RIDER_INFO = 3,
  NET_SUB_CHAT = 19,
  NET_SUB_GATES = 21,
  NET_SUB_COMMAND = 24,
};

uint32_t net_get_u32(const uint8_t *p);
uint16_t net_get_u16(const uint8_t *p);
void net_put_u32(uint8_t *p, uint32_t v);

// One state entry of a server state packet.
struct net_state_entry {
  uint32_t slot;  // < 160
  uint32_t ping;  // ticks
  uint32_t tick;  // <= NET_TICK_MAX
  const uint8_t *frame;  // 39 bytes inside the datagram
};

// A server datagram as read. Texts point into the caller's buffer, which
// has a terminator put after the datagram's end.
struct net_server_packet {
  int32_t type;
  uint32_t own_slot, connection_id, version;            // welcome
  uint32_t race_id;                                     // track, rider, start, clock, state, new race
  uint32_t race_ticks, laps, drop_tick;                 // track
  const uint8_t *digest;                                // track: 20 bytes
  const char *text;                                     // track name, rider info, refusal, reliable payload
  int32_t text_length;
  uint32_t slot;                                        // rider
  uint32_t start_gate;                                  // start (160 = spectator; larger is read as 160)
  uint32_t server_tick, echo;                           // clock, state
  uint32_t entry_count;                                 // state: count the server gave (<= 160)
  int32_t entries_held;                                 // state: whole entries the datagram holds
  const uint8_t *entries;                               // state: the first entry
  uint32_t sequence;                                    // reliable, acknowledgment
  int32_t sub_type;                                     // reliable
};

// Reads a server datagram of `length` bytes in a buffer that has room for
// at least one byte more (a terminator is put at buffer[length]). 1 when the
// packet is to be acted on, 0 when it is dropped: too short for its fixed
// fields, longer than NET_DATAGRAM_MAX, a value out of its limits, or a type
// the client ignores.
int net_packet_parse(uint8_t *buffer, int length, net_server_packet *out);
// Entry i (below entries_held) of a parsed state packet; 0 when its slot or
// tick is out of range (the entry is skipped).
int net_packet_state_entry(const net_server_packet *p, int32_t i, net_state_entry *out);

// The client's packets. Each writes the packet into out and returns its
// length.
int net_build_contact(uint8_t *out, int has_password);
int net_build_identify(uint8_t *out, uint32_t own_slot, uint32_t connection_id, uint32_t proof, const char *info,
                       int info_length);
// Types 5, 9, 14 (slot, id, race id) and 13 (slot, id, 1).
int net_build_short(uint8_t *out, int type, uint32_t own_slot, uint32_t connection_id, uint32_t value);
int net_build_rider_ack(uint8_t *out, uint32_t own_slot, uint32_t connection_id, uint32_t race_id, uint32_t last_rider);
int net_build_state(uint8_t *out, uint32_t own_slot, uint32_t connection_id, uint32_t race_id,
                    uint32_t highest_server_tick, uint32_t local_tick, const uint8_t frame[NET_FRAME_BYTES]);
int net_build_disconnect(uint8_t *out, uint32_t own_slot, uint32_t connection_id);
int net_build_ack(uint8_t *out, uint32_t own_slot, uint32_t connection_id, uint32_t sequence);
// A reliable message: header and at most NET_RELIABLE_PAYLOAD payload bytes.
int net_build_reliable(uint8_t *out, uint32_t own_slot, uint32_t connection_id, uint32_t sequence, int sub_type,
                       const void *payload, int payload_length);

// The password proof: RIPEMD-160 of the password followed by the connection
// id's four bytes, digest bytes 3, 2, 1, 0 as the field's bytes.
uint32_t net_password_proof(const char *password, uint32_t connection_id);
