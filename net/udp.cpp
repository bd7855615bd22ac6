/*
 * Wraps POSIX IPv4 datagram sockets and reports their failures under Windows Sockets names. An
 * errno value is first mapped to a Winsock number and then to a name, which stays readable until
 * the next socket operation clears it. That text is shared by all sockets, so read it before
 * making another call. Addresses travel as raw sockaddr_in bytes inside udp_address: resolving or
 * receiving fills them, and sending and the address helpers copy them back out.
 */
#include "net/udp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct udp_globals {
  int started;
  const char *error;
  // Text for codes that have no name; the next such code overwrites it, so a pointer to it does
  // not keep its value. 24 characters hold any 32-bit int with its sign.
  char number[24];
};
udp_globals udp_state;

void start_library() { udp_state.started = 1; }

// For "would block" and interrupted calls the name is null, so the caller returns -1 with no error
// text; that is how an idle socket is told from a failed one.
void set_error_from_errno(int err) { udp_state.error = udp_error_name(udp_error_code_of_errno(err)); }

struct code_name {
  int code;
  const char *name;
};

// 10004 and 10035 are left out because udp_error_name answers them before it searches here.
const code_name error_names[] = {
    {6, "WSA_INVALID_HANDLE"}, {8, "WSA_NOT_ENOUGH_MEMORY"}, {87, "WSA_INVALID_PARAMETER"},
    {995, "WSA_OPERATION_ABORTED"}, {996, "WSA_IO_INCOMPLETE"}, {997, "WSA_IO_PENDING"},
    {10009, "WSAEBADF"}, {10013, "WSAEACCES"}, {10014, "WSAEFAULT"}, {10022, "WSAEINVAL"},
    {10024, "WSAEMFILE"}, {10036, "WSAEINPROGRESS"}, {10037, "WSAEALREADY"}, {10038, "WSAENOTSOCK"},
    {10039, "WSAEDESTADDRREQ"}, {10040, "WSAEMSGSIZE"}, {10041, "WSAEPROTOTYPE"}, {10042, "WSAENOPROTOOPT"},
    {10043, "WSAEPROTONOSUPPORT"}, {10044, "WSAESOCKTNOSUPPORT"}, {10045, "WSAEOPNOTSUPP"},
    {10046, "WSAEPFNOSUPPORT"}, {10047, "WSAEAFNOSUPPORT"}, {10048, "WSAEADDRINUSE"},
    {10049, "WSAEADDRNOTAVAIL"}, {10050, "WSAENETDOWN"}, {10051, "WSAENETUNREACH"}, {10052, "WSAENETRESET"},
    {10053, "WSAECONNABORTED"}, {10054, "WSAECONNRESET"}, {10055, "WSAENOBUFS"}, {10056, "WSAEISCONN"},
    {10057, "WSAENOTCONN"}, {10058, "WSAESHUTDOWN"}, {10059, "WSAETOOMANYREFS"}, {10060, "WSAETIMEDOUT"},
    {10061, "WSAECONNREFUSED"}, {10062, "WSAELOOP"}, {10063, "WSAENAMETOOLONG"}, {10064, "WSAEHOSTDOWN"},
    {10065, "WSAEHOSTUNREACH"}, {10066, "WSAENOTEMPTY"}, {10067, "WSAEPROCLIM"}, {10068, "WSAEUSERS"},
    {10069, "WSAEDQUOT"}, {10070, "WSAESTALE"}, {10071, "WSAEREMOTE"}, {10091, "WSASYSNOTREADY"},
    {10092, "WSAVERNOTSUPPORTED"}, {10093, "WSANOTINITIALISED"}, {10101, "WSAEDISCON"}, {10102, "WSAENOMORE"},
    {10103, "WSAECANCELLED"}, {10104, "WSAEINVALIDPROCTABLE"}, {10105, "WSAEINVALIDPROVIDER"},
    {10106, "WSAEPROVIDERFAILEDINIT"}, {10107, "WSASYSCALLFAILURE"}, {10108, "WSASERVICE_NOT_FOUND"},
    {10109, "WSATYPE_NOT_FOUND"}, {10110, "WSA_E_NO_MORE"}, {10111, "WSA_E_CANCELLED"}, {10112, "WSAEREFUSED"},
    {11001, "WSAHOST_NOT_FOUND"}, {11002, "WSATRY_AGAIN"}, {11003, "WSANO_RECOVERY"}, {11004, "WSANO_DATA"},
    {11005, "WSA_QOS_RECEIVERS"}, {11006, "WSA_QOS_SENDERS"}, {11007, "WSA_QOS_NO_SENDERS"},
    {11008, "WSA_QOS_NO_RECEIVERS"}, {11009, "WSA_QOS_REQUEST_CONFIRMED"}, {11010, "WSA_QOS_ADMISSION_FAILURE"},
    {11011, "WSA_QOS_POLICY_FAILURE"}, {11012, "WSA_QOS_BAD_STYLE"}, {11013, "WSA_QOS_BAD_OBJECT"},
    {11014, "WSA_QOS_TRAFFIC_CTRL_ERROR"}, {11015, "WSA_QOS_GENERIC_ERROR"}, {11016, "WSA_QOS_ESERVICETYPE"},
    {11017, "WSA_QOS_EFLOWSPEC"}, {11018, "WSA_QOS_EPROVSPECBUF"}, {11019, "WSA_QOS_EFILTERSTYLE"},
    {11020, "WSA_QOS_EFILTERTYPE"}, {11021, "WSA_QOS_EFILTERCOUNT"}, {11022, "WSA_QOS_EOBJLENGTH"},
    {11023, "WSA_QOS_EFLOWCOUNT"}, {11024, "WSA_QOS_EUNKOWNPSOBJ"}, {11025, "WSA_QOS_EPOLICYOBJ"},
    {11026, "WSA_QOS_EFLOWDESC"}, {11027, "WSA_QOS_EPSFLOWSPEC"}, {11028, "WSA_QOS_EPSFILTERSPEC"},
    {11029, "WSA_QOS_ESDMODEOBJ"}, {11030, "WSA_QOS_ESHAPERATEOBJ"}, {11031, "WSA_QOS_RESERVED_PETYPE"},
};

// Pairs of errno value and Winsock code; the first match wins. EAGAIN and EWOULDBLOCK may be the
// same number or differ by platform, so both are listed with the same code.
const int errno_codes[][2] = {
    {EINTR, 10004}, {EAGAIN, 10035}, {EWOULDBLOCK, 10035}, {EBADF, 10009}, {EACCES, 10013},
    {EFAULT, 10014}, {EINVAL, 10022}, {EMFILE, 10024}, {EINPROGRESS, 10036}, {EALREADY, 10037},
    {ENOTSOCK, 10038}, {EDESTADDRREQ, 10039}, {EMSGSIZE, 10040}, {EPROTOTYPE, 10041},
    {ENOPROTOOPT, 10042}, {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045},
    {EPFNOSUPPORT, 10046}, {EAFNOSUPPORT, 10047}, {EADDRINUSE, 10048}, {EADDRNOTAVAIL, 10049},
    {ENETDOWN, 10050}, {ENETUNREACH, 10051}, {ENETRESET, 10052}, {ECONNABORTED, 10053},
    {ECONNRESET, 10054}, {ENOBUFS, 10055}, {EISCONN, 10056}, {ENOTCONN, 10057}, {ESHUTDOWN, 10058},
    {ETOOMANYREFS, 10059}, {ETIMEDOUT, 10060}, {ECONNREFUSED, 10061}, {ELOOP, 10062},
    {ENAMETOOLONG, 10063}, {EHOSTDOWN, 10064}, {EHOSTUNREACH, 10065}, {ENOTEMPTY, 10066},
    {EUSERS, 10068}, {EDQUOT, 10069}, {ESTALE, 10070}, {EREMOTE, 10071}, {ENOMEM, 8},
};

}  // namespace

int udp_error_code_of_errno(int err) {
  for (const auto &e : errno_codes)
    if (e[0] == err) return e[1];
  // An errno outside the table keeps its own number: EPIPE, 32 on Linux, ends up as the text "32".
  return err;
}

const char *udp_error_name(int code) {
  if (code == 10004 || code == 10035) return nullptr;
  for (const code_name &e : error_names)
    if (e.code == code) return e.name;
  snprintf(udp_state.number, sizeof udp_state.number, "%d", code);
  return udp_state.number;
}

const char *udp_error() { return udp_state.error; }
int udp_started() { return udp_state.started; }

// The length is set even on failure. Null text leaves the address bytes zero, while a failed
// lookup still stores the family and port with a zero address.
int udp_resolve(udp_address *out, const char *text, int default_port) {
  udp_state.error = nullptr;
  start_library();
  memset(out, 0, sizeof *out);
  out->length = (int32_t)sizeof(sockaddr_in);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  if (!text) return 0;
  char host[1024];
  snprintf(host, sizeof host, "%s", text);
  int port = default_port;
  // The last colon splits off the port: "host:8080" looks up "host" with port 8080. With
  // "host:abc" no digits are read, so the default port stays and the whole text, colon included,
  // goes to the lookup.
  if (char *colon = strrchr(host, ':')) {
    char *end = nullptr;
    // strtol sets errno when the number is out of range but does not clear it on success, so an
    // old value would make a good port look bad.
    errno = 0;
    long p = strtol(colon + 1, &end, 10);
    // Like scanf's "%d": leading blanks and digits, anything may follow.
    if (end != colon + 1 && errno == 0) {
      // Keeps the low 16 bits, so 65537 becomes port 1.
      port = (int)(p & 0xffff);
      *colon = 0;
    }
  }
  sa.sin_port = htons((uint16_t)port);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Asking for one socket type keeps getaddrinfo from listing the same address once for each type.
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo *list = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &list) != 0 || !list) {
    memcpy(out->bytes, &sa, sizeof sa);
    return 0;
  }
  int ok = 0;
  for (addrinfo *a = list; a && !ok; a = a->ai_next) {
    if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in)) {
      // Only the address is taken; the lookup was given no service, so the port already in sa must
      // stay. The copy is by value and outlives freeaddrinfo.
      sa.sin_addr = reinterpret_cast<const sockaddr_in *>(a->ai_addr)->sin_addr;
      ok = 1;
    }
  }
  freeaddrinfo(list);
  memcpy(out->bytes, &sa, sizeof sa);
  return ok;
}

int udp_open() {
  udp_state.error = nullptr;
  start_library();
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) {
    set_error_from_errno(errno);
    return -1;
  }
  int flags = fcntl(s, F_GETFL, 0);
  // The flags are read first and added to, so that setting O_NONBLOCK does not drop others.
  // Without it udp_receive would wait for a datagram instead of returning -1.
  if (flags < 0 || fcntl(s, F_SETFL, flags | O_NONBLOCK) < 0) {
    // The error is taken before close, which may change errno.
    set_error_from_errno(errno);
    close(s);
    return -1;
  }
  return s;
}

void udp_close(int socket) {
  udp_state.error = nullptr;
  if (socket >= 0) close(socket);
}

int udp_send(int socket, const void *bytes, int count, const udp_address *to) {
  udp_state.error = nullptr;
  if (socket < 0 || !to || count < 0) {
    // 10038 gives "WSAENOTSOCK", which here also stands for a null address or a negative count.
    udp_state.error = udp_error_name(10038);
    return -1;
  }
  sockaddr_in sa;
  memcpy(&sa, to->bytes, sizeof sa);
  ssize_t n = sendto(socket, bytes, (size_t)count, MSG_NOSIGNAL, reinterpret_cast<const sockaddr *>(&sa), sizeof sa);
  if (n < 0) {
    set_error_from_errno(errno);
    return -1;
  }
  return (int)n;
}

int udp_receive(int socket, void *buffer, int size, udp_address *from) {
  udp_state.error = nullptr;
  if (socket < 0 || size < 0) {
    udp_state.error = udp_error_name(10038);
    return -1;
  }
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  // MSG_TRUNC makes the call answer the datagram's real length, so a
  // datagram larger than the buffer is known for what it is.
  ssize_t n = recvfrom(socket, buffer, (size_t)size, MSG_TRUNC, reinterpret_cast<sockaddr *>(&sa), &len);
  // An empty datagram gives 0 and is a real receipt; only a negative result means nothing arrived
  // or the call failed.
  if (n < 0) {
    set_error_from_errno(errno);
    return -1;
  }
  if (from) {
    // bytes is larger than a sockaddr_in, so the tail is cleared to leave no old data in it.
    memset(from, 0, sizeof *from);
    from->length = (int32_t)sizeof sa;
    memcpy(from->bytes, &sa, sizeof sa);
  }
  return n > 0x7fffffff ? 0x7fffffff : (int)n;
}

// Only resets the flag and the error text; open sockets stay open and are closed through
// udp_close.
void udp_cleanup() {
  udp_state.error = nullptr;
  udp_state.started = 0;
}

// Compares the three fields rather than the raw bytes, so the length and the padding have no
// influence.
int udp_address_equal(const udp_address *a, const udp_address *b) {
  sockaddr_in x, y;
  memcpy(&x, a->bytes, sizeof x);
  memcpy(&y, b->bytes, sizeof y);
  return x.sin_family == y.sin_family && x.sin_port == y.sin_port && x.sin_addr.s_addr == y.sin_addr.s_addr;
}

// The port is stored high byte first: bytes 0x1F 0x90 give 8080.
int udp_address_port(const udp_address *a) {
  sockaddr_in x;
  memcpy(&x, a->bytes, sizeof x);
  return ntohs(x.sin_port);
}

uint32_t udp_address_ipv4(const udp_address *a) {
  sockaddr_in x;
  memcpy(&x, a->bytes, sizeof x);
  return ntohl(x.sin_addr.s_addr);
}
