// The socket layer of the race client: one non-blocking IPv4 UDP socket,
// name resolution with an optional port, single datagrams out and in, and a
// process-wide text naming the last network error for the caller to print.
#pragma once
#include <cstdint>

struct udp_address {
  int32_t length;     // 16 for IPv4
  uint8_t bytes[32];  // a sockaddr_in: family, port (network order), address, zeros
};

// Host name or dotted address, optionally ":port" (decimal). 1 or 0; a
// failed lookup leaves no error text.
int udp_resolve(udp_address *out, const char *text, int default_port);
// A non-blocking IPv4 datagram socket, or -1 with the error text set.
int udp_open();
void udp_close(int socket);
// Bytes sent, or -1 with the error text set.
int udp_send(int socket, const void *bytes, int count, const udp_address *to);
// One datagram into the buffer. Its whole length, which is above size when
// the datagram did not fit (the rest is lost: callers drop it); -1 when none
// is waiting (no error text) or on error (error text set).
int udp_receive(int socket, void *buffer, int size, udp_address *from);
// Called once at program exit; harmless when repeated.
void udp_cleanup();

// The last error's name, or null; every operation clears it on entry.
const char *udp_error();
// The name for a socket error code (the Windows Sockets 2 numbering, which
// the race protocol's messages use); null for an interrupted call (10004)
// and for "would block" (10035); other unknown codes give their number.
const char *udp_error_name(int code);
// The Windows Sockets code of a POSIX errno value.
int udp_error_code_of_errno(int err);
// 1 when both name the same IPv4 family, port and address.
int udp_address_equal(const udp_address *a, const udp_address *b);
// The port (host order) and the IPv4 address (host order) of an address.
int udp_address_port(const udp_address *a);
uint32_t udp_address_ipv4(const udp_address *a);
// 1 once the network library was started (first resolve or open).
int udp_started();
