/*
 * Turns server datagrams into a checked record and writes the client's packets as bytes. Parsing
 * tests the length against the type's fixed size before it reads a field, then tests the values.
 * Text, digest and entries stay pointers into the caller's buffer, so the record is good only
 * while that buffer is unchanged. State packets take a second step: once parsed, their entries are
 * read one by one by index. The builders do not know the size of out; the caller must provide room
 * for the longest result.
 */
#include "net/net_packet.h"

#include <cstring>

#include "core/ripemd160.h"

uint32_t net_get_u32(const uint8_t *p) {
  // Each byte is widened before its shift, since a top byte of 0x80 or more would overflow a
  // signed int. Going bytewise also allows unaligned fields: 78 56 34 12 gives 0x12345678.
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

uint16_t net_get_u16(const uint8_t *p) { return (uint16_t)(p[0] | (p[1] << 8)); }

void net_put_u32(uint8_t *p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
  p[2] = (uint8_t)(v >> 16);
  p[3] = (uint8_t)(v >> 24);
}

namespace {

// Fixed bytes of each server packet type (0: the type is not acted on).
int fixed_length(int type) {
  // Sizes include the type byte: the clock packet is 1 + 3 * 4 = 13, the track packet 1 + 4 * 4 +
  // 20 = 37 before its name.
  switch (type) {
    case NET_SERVER_FULL: return 1;
    case NET_SERVER_WELCOME: return 13;
    case NET_SERVER_TRACK: return 37;
    case NET_SERVER_RIDER: return 9;
    case NET_SERVER_START: return 9;
    case NET_SERVER_CLOCK: return 13;
    case NET_SERVER_STATE: return NET_STATE_HEADER_BYTES;
    case NET_SERVER_UNUSED: return 5;
    case NET_SERVER_NEW_RACE: return 5;
    case NET_SERVER_DISCONNECTED: return 1;
    case NET_SERVER_REFUSAL: return 1;
    case NET_SERVER_RELIABLE: return 6;
    case NET_SERVER_ACK: return 5;
    default: return 0;
  }
}

void set_text(net_server_packet *out, uint8_t *buffer, int from, int length) {
  out->text = reinterpret_cast<const char *>(buffer + from);
  // Cannot go negative, because the fixed length was checked first; a packet with nothing after
  // its fixed fields gets an empty text.
  out->text_length = length - from;
}

}  // namespace

int net_packet_parse(uint8_t *buffer, int length, net_server_packet *out) {
  memset(out, 0, sizeof *out);
  out->type = -1;
  if (!buffer || length < 1 || length > NET_DATAGRAM_MAX) return 0;
  // At the longest accepted length this writes index 1023, so the buffer needs 1024 bytes.
  buffer[length] = 0;
  const int type = buffer[0];
  const int need = fixed_length(type);
  if (need == 0 || length < need) return 0;
  // Set before the value checks, so a packet refused below still leaves its type and some fields
  // in the record; callers must go by the return value.
  out->type = type;
  const uint8_t *b = buffer;
  switch (type) {
    case NET_SERVER_WELCOME:
      out->own_slot = net_get_u32(b + 1);
      out->connection_id = net_get_u32(b + 5);
      out->version = net_get_u32(b + 9);
      if (out->own_slot >= NET_SLOTS) return 0;
      break;
    case NET_SERVER_TRACK:
      out->race_id = net_get_u32(b + 1);
      out->race_ticks = net_get_u32(b + 5);
      out->laps = net_get_u32(b + 9);
      out->drop_tick = net_get_u32(b + 13);
      out->digest = b + 17;
      set_text(out, buffer, 37, length);
      if (out->race_ticks > NET_TICK_MAX || out->laps > NET_LAPS_MAX || out->drop_tick > NET_TICK_MAX) return 0;
      break;
    case NET_SERVER_RIDER:
      out->race_id = net_get_u32(b + 1);
      out->slot = net_get_u32(b + 5);
      set_text(out, buffer, 9, length);
      if (out->slot >= NET_SLOTS) return 0;
      break;
    case NET_SERVER_START:
      out->race_id = net_get_u32(b + 1);
      out->start_gate = net_get_u32(b + 5);
      if (out->start_gate > NET_SLOTS) out->start_gate = NET_SLOTS;
      set_text(out, buffer, 9, length);
      break;
    case NET_SERVER_CLOCK:
      out->race_id = net_get_u32(b + 1);
      out->server_tick = net_get_u32(b + 5);
      out->echo = net_get_u32(b + 9);
      if (out->server_tick > NET_TICK_MAX || out->echo > NET_TICK_MAX) return 0;
      break;
    case NET_SERVER_STATE: {
      out->race_id = net_get_u32(b + 1);
      out->server_tick = net_get_u32(b + 5);
      out->echo = net_get_u32(b + 9);
      out->entry_count = net_get_u32(b + 13);
      // The count is limited before the casts to int below, where a huge value could turn
      // negative.
      if (out->server_tick > NET_TICK_MAX || out->echo > NET_TICK_MAX || out->entry_count > NET_SLOTS) return 0;
      // A cut-off last entry is ignored, not refused: 120 bytes with a count of 3 give (120 - 17)
      // / 47 = 2 entries held.
      const int held = (length - NET_STATE_HEADER_BYTES) / NET_STATE_ENTRY_BYTES;
      out->entries_held = held < (int)out->entry_count ? held : (int)out->entry_count;
      out->entries = b + NET_STATE_HEADER_BYTES;
      break;
    }
    case NET_SERVER_UNUSED:
    case NET_SERVER_NEW_RACE:
      out->race_id = net_get_u32(b + 1);
      break;
    case NET_SERVER_REFUSAL:
      set_text(out, buffer, 1, length);
      break;
    case NET_SERVER_RELIABLE:
      out->sequence = net_get_u32(b + 1);
      out->sub_type = b[5];
      set_text(out, buffer, 6, length);
      break;
    case NET_SERVER_ACK:
      out->sequence = net_get_u32(b + 1);
      break;
    default:
      break;
  }
  return 1;
}

int net_packet_state_entry(const net_server_packet *p, int32_t i, net_state_entry *out) {
  // Bounded by the entries really present, not by the server's count, so the reads below stay
  // inside the datagram.
  if (!p || p->type != NET_SERVER_STATE || i < 0 || i >= p->entries_held) return 0;
  const uint8_t *e = p->entries + (size_t)i * NET_STATE_ENTRY_BYTES;
  out->slot = net_get_u16(e);
  out->ping = net_get_u16(e + 2);
  out->tick = net_get_u32(e + 4);
  out->frame = e + 8;
  return out->slot < NET_SLOTS && out->tick <= NET_TICK_MAX;
}

int net_build_contact(uint8_t *out, int has_password) {
  // Leaves the type byte and the unused bytes 2 to 8 at zero.
  memset(out, 0, 13);
  out[1] = has_password ? 1 : 0;
  net_put_u32(out + 9, NET_CLIENT_VERSION);
  return 13;
}

int net_build_identify(uint8_t *out, uint32_t own_slot, uint32_t connection_id, uint32_t proof, const char *info,
                       int info_length) {
  memset(out, 0, 41);
  out[0] = 3;
  net_put_u32(out + 1, own_slot);
  net_put_u32(out + 5, connection_id);
  net_put_u32(out + 9, proof);
  if (info_length < 0) info_length = 0;
  // 41 + 982 = 1023, so the longest identify packet exactly reaches NET_DATAGRAM_MAX; longer info
  // is cut.
  if (info_length > NET_RIDER_INFO_ROOM) info_length = NET_RIDER_INFO_ROOM;
  if (info_length) memcpy(out + 41, info, (size_t)info_length);
  return 41 + info_length;
}

// Writes the 13-byte start that the rider acknowledgment, state and reliable builders extend; the
// last field holds a race id or a sequence number, depending on the type.
int net_build_short(uint8_t *out, int type, uint32_t own_slot, uint32_t connection_id, uint32_t value) {
  out[0] = (uint8_t)type;
  net_put_u32(out + 1, own_slot);
  net_put_u32(out + 5, connection_id);
  net_put_u32(out + 9, value);
  return 13;
}

int net_build_rider_ack(uint8_t *out, uint32_t own_slot, uint32_t connection_id, uint32_t race_id, uint32_t last_rider) {
  net_build_short(out, 7, own_slot, connection_id, race_id);
  net_put_u32(out + 13, last_rider);
  return 17;
}

int net_build_state(uint8_t *out, uint32_t own_slot, uint32_t connection_id, uint32_t race_id,
                    uint32_t highest_server_tick, uint32_t local_tick, const uint8_t frame[NET_FRAME_BYTES]) {
  net_build_short(out, 11, own_slot, connection_id, race_id);
  net_put_u32(out + 13, highest_server_tick);
  net_put_u32(out + 17, local_tick);
  memcpy(out + 21, frame, NET_FRAME_BYTES);
  // 21 header bytes plus the 39 of the frame; this number must follow any change of
  // NET_FRAME_BYTES.
  return 60;
}

int net_build_disconnect(uint8_t *out, uint32_t own_slot, uint32_t connection_id) {
  out[0] = 15;
  net_put_u32(out + 1, own_slot);
  net_put_u32(out + 5, connection_id);
  return 9;
}

int net_build_ack(uint8_t *out, uint32_t own_slot, uint32_t connection_id, uint32_t sequence) {
  return net_build_short(out, 18, own_slot, connection_id, sequence);
}

int net_build_reliable(uint8_t *out, uint32_t own_slot, uint32_t connection_id, uint32_t sequence, int sub_type,
                       const void *payload, int payload_length) {
  net_build_short(out, 17, own_slot, connection_id, sequence);
  out[13] = (uint8_t)sub_type;
  if (payload_length < 0) payload_length = 0;
  // Header and payload together reach at most 14 + 466 = 480 bytes, which fits the
  // NET_RELIABLE_NODE_BYTES buffer of a queued message.
  if (payload_length > NET_RELIABLE_PAYLOAD) payload_length = NET_RELIABLE_PAYLOAD;
  if (payload_length) memcpy(out + 14, payload, (size_t)payload_length);
  return 14 + payload_length;
}

uint32_t net_password_proof(const char *password, uint32_t connection_id) {
  ripemd160_context c;
  ripemd160_init(&c);
  // The password's terminator is not hashed, and the password must not be null.
  ripemd160_update(&c, password, strlen(password));
  uint8_t id[4];
  net_put_u32(id, connection_id);
  ripemd160_update(&c, id, 4);
  ripemd160_final(&c);
  // Field bytes [9..12] are digest bytes 3, 2, 1, 0.
  uint8_t field[4] = {c.digest[3], c.digest[2], c.digest[1], c.digest[0]};
  // Digest bytes AA BB CC DD become the value 0xAABBCCDD, which net_put_u32 later sends as DD CC
  // BB AA.
  return net_get_u32(field);
}
