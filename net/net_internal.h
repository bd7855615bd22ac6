// What the files of the client share among themselves.
#pragma once
#include <cstdint>

#include "net/net_packet.h"

struct net_server_packet;

// Sends bytes to the server; prints "sendto error (%.100s)" on failure.
// 1 when sent.
int net_send(const void *bytes, int count);

// Reliable channel (net_reliable.cpp).
// Queues a message; 0 when not connected or when the outgoing list is full.
int net_reliable_queue(int sub_type, const void *payload, int32_t length);
int32_t net_reliable_outgoing_count();
void net_reliable_resend_step();
void net_reliable_on_ack(uint32_t sequence);
void net_reliable_on_message(const net_server_packet *p);
void net_reliable_free_all();
void net_reliable_gate_report();
void net_reliable_info_report();

// Upload (net_upload.cpp).
void net_upload_step();
void net_upload_forget();
void net_upload_denied();

// Fake lag and loss (net_fake.cpp): the next datagram to act on, or -1.
int net_fake_receive(int socket, uint8_t *buffer, int size, struct udp_address *from);
void net_fake_reset();
// The 15-bit generator behind the fake loss (0..32767).
int32_t net_fake_random15();
void net_fake_seed(uint32_t seed);

// Frames and state history of a slot (net_frames.cpp).
void net_frame_pack(int32_t slot, uint8_t out[NET_FRAME_BYTES]);
void net_frame_unpack(int32_t slot, const uint8_t frame[NET_FRAME_BYTES], int32_t gap);
void net_snapshot_push(int32_t slot, int32_t tick, const uint8_t frame[NET_FRAME_BYTES]);
void net_snapshots_clear();

// Rider info checks (net_rider_info.cpp).
void net_roster_clear();
