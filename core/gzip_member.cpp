// The gzip reader: gzip headers read by hand, deflate data through zlib's raw
// inflate, each member's trailer (CRC-32 and length) checked, and further
// members read on after the first, as the gzip program does.
#include <climits>
#include <cstdlib>
#include <cstring>

#include <zlib.h>

#include "core/message_log.h"
#include "core/vfs.h"
#include "core/vfs_internal.h"
#include "core/xmalloc.h"

enum { GZIP_INPUT_BYTES = 16384, GZIP_WINDOW_BYTES = 16384 };

struct vfs_gzip {
  z_stream inflater;
  int inflater_ready;
  int32_t compressed_limit;     // compressed bytes the source may give
  int32_t compressed_consumed;  // taken from the source so far
  int ended;                    // no more inflated bytes will come
  uLong member_crc;             // CRC-32 of the current member's output
  uint32_t member_length;       // its length, modulo 2^32
  uint64_t inflated;            // bytes inflated from all members so far
  unsigned char *window_read;   // next inflated byte to deliver
  unsigned char *window_end;    // behind the last inflated byte
  unsigned char input[GZIP_INPUT_BYTES];
  unsigned char window[GZIP_WINDOW_BYTES];
};

namespace {

enum { GZIP_FTEXT = 1, GZIP_FHCRC = 2, GZIP_FEXTRA = 4, GZIP_FNAME = 8, GZIP_FCOMMENT = 16 };

// Refills the input buffer when empty; 0 when the source has no more bytes.
int gzip_refill(vfs_stream *stream) {
  vfs_gzip *gz = stream->gz;
  if (gz->inflater.avail_in > 0) return 1;
  int32_t room = gz->compressed_limit - gz->compressed_consumed;
  if (room <= 0) return 0;
  size_t want = room < GZIP_INPUT_BYTES ? static_cast<size_t>(room) : size_t(GZIP_INPUT_BYTES);
  size_t got = vfs_source_read(stream, gz->input, want);
  gz->compressed_consumed += static_cast<int32_t>(got);
  gz->inflater.next_in = gz->input;
  gz->inflater.avail_in = static_cast<uInt>(got);
  return got > 0;
}

// The next compressed byte, or -1 at the end of the source.
int gzip_byte(vfs_stream *stream) {
  vfs_gzip *gz = stream->gz;
  if (!gzip_refill(stream)) return -1;
  gz->inflater.avail_in--;
  return *gz->inflater.next_in++;
}

// A header byte, folded into the header's CRC.
int gzip_header_byte(vfs_stream *stream, uLong *crc) {
  int byte = gzip_byte(stream);
  if (byte >= 0) {
    unsigned char b = static_cast<unsigned char>(byte);
    *crc = crc32(*crc, &b, 1);
  }
  return byte;
}

// Reads one member header; the text of the problem, or null when it is good.
const char *gzip_read_header(vfs_stream *stream) {
  uLong crc = crc32(0, Z_NULL, 0);
  int id1 = gzip_header_byte(stream, &crc);
  int id2 = gzip_header_byte(stream, &crc);
  if (id1 != 0x1f || id2 != 0x8b) return "not gzip data";
  if (gzip_header_byte(stream, &crc) != 8) return "unknown compression method";
  int flags = gzip_header_byte(stream, &crc);
  if (flags < 0 || (flags & 0xe0)) return "reserved header flags";
  for (int i = 0; i < 6; ++i)  // time, extra flags, operating system
    if (gzip_header_byte(stream, &crc) < 0) return "header cut short";
  if (flags & GZIP_FEXTRA) {
    int lo = gzip_header_byte(stream, &crc), hi = gzip_header_byte(stream, &crc);
    if (lo < 0 || hi < 0) return "header cut short";
    for (int n = lo | hi << 8; n > 0; --n)
      if (gzip_header_byte(stream, &crc) < 0) return "header cut short";
  }
  for (int field = GZIP_FNAME; field <= GZIP_FCOMMENT; field <<= 1) {
    if (!(flags & field)) continue;
    int byte;
    do byte = gzip_header_byte(stream, &crc);
    while (byte > 0);
    if (byte < 0) return "header cut short";
  }
  if (flags & GZIP_FHCRC) {
    int lo = gzip_byte(stream), hi = gzip_byte(stream);
    if (lo < 0 || hi < 0) return "header cut short";
    if (static_cast<uLong>(lo | hi << 8) != (crc & 0xffff)) return "header check failed";
  }
  return nullptr;
}

void gzip_fail(vfs_stream *stream, const char *problem) {
  msg_printf("Warning: %.900s: %s", stream->name ? stream->name : "gzip data", problem);
  stream->error = 1;
  stream->gz->ended = 1;
}

// After a member's deflate data: checks the trailer and starts the next
// member when one follows. Bytes after a member that do not start a gzip
// member end the data with a warning; what was read stays good, as the gzip
// program has it.
void gzip_member_end(vfs_stream *stream) {
  vfs_gzip *gz = stream->gz;
  unsigned char trailer[8];
  for (int i = 0; i < 8; ++i) {
    int byte = gzip_byte(stream);
    if (byte < 0) return gzip_fail(stream, "gzip trailer cut short");
    trailer[i] = static_cast<unsigned char>(byte);
  }
  uint32_t crc = trailer[0] | trailer[1] << 8 | trailer[2] << 16 | static_cast<uint32_t>(trailer[3]) << 24;
  uint32_t length = trailer[4] | trailer[5] << 8 | trailer[6] << 16 | static_cast<uint32_t>(trailer[7]) << 24;
  if (crc != static_cast<uint32_t>(gz->member_crc) || length != gz->member_length)
    return gzip_fail(stream, "gzip check failed (CRC-32 or length)");
  // Another member?
  if (!gzip_refill(stream)) {
    gz->ended = 1;
    return;
  }
  const char *problem = gzip_read_header(stream);
  if (problem) {
    msg_printf("Warning: %.900s: bytes after the gzip data ignored (%s)", stream->name ? stream->name : "gzip data",
               problem);
    gz->ended = 1;
    return;
  }
  if (inflateReset(&gz->inflater) != Z_OK) return gzip_fail(stream, "inflate reset failed");
  gz->member_crc = crc32(0, Z_NULL, 0);
  gz->member_length = 0;
}

// Inflates into dest, at most count bytes; the count produced (0 at the end).
size_t gzip_inflate(vfs_stream *stream, unsigned char *dest, size_t count) {
  vfs_gzip *gz = stream->gz;
  z_stream *z = &gz->inflater;
  if (count > UINT_MAX) count = UINT_MAX;
  while (!gz->ended) {
    if (z->avail_in == 0 && !gzip_refill(stream)) {
      gzip_fail(stream, "gzip data cut short");
      break;
    }
    z->next_out = dest;
    z->avail_out = static_cast<uInt>(count);
    int rc = inflate(z, Z_NO_FLUSH);
    size_t produced = count - z->avail_out;
    gz->inflated += produced;
    if (gz->inflated > VFS_INFLATE_MAX) {
      // A small file can hold gigabytes of zeros: no real file is this big.
      msg_printf("Warning: %.900s: inflates to more than %u MiB, not read", stream->name ? stream->name : "gzip data",
                 unsigned(VFS_INFLATE_MAX >> 20));
      stream->error = 1;
      gz->ended = 1;
      return 0;
    }
    gz->member_crc = crc32(gz->member_crc, dest, static_cast<uInt>(produced));
    gz->member_length += static_cast<uint32_t>(produced);
    if (rc == Z_STREAM_END) gzip_member_end(stream);
    else if (rc == Z_BUF_ERROR && produced == 0 && z->avail_in == 0) continue;  // wants more input
    else if (rc != Z_OK) {
      gzip_fail(stream, rc == Z_DATA_ERROR ? "corrupt gzip data" : "inflate failed");
      return produced;
    }
    if (produced > 0) return produced;
  }
  return 0;
}

}  // namespace

int vfs_gzip_start(vfs_stream *stream) {
  vfs_gzip *gz = static_cast<vfs_gzip *>(xcalloc(1, sizeof(vfs_gzip)));
  stream->gz = gz;
  gz->compressed_limit = stream->length_limit > INT32_MAX ? INT32_MAX : static_cast<int32_t>(stream->length_limit);
  stream->length_limit = INT32_MAX;
  gz->window_read = gz->window_end = gz->window;
  gz->member_crc = crc32(0, Z_NULL, 0);
  const char *problem = gzip_read_header(stream);
  if (problem) {
    msg_printf("Warning: %.900s: %s", stream->name ? stream->name : "gzip data", problem);
    return 0;
  }
  gz->inflater.zalloc = Z_NULL;
  gz->inflater.zfree = Z_NULL;
  gz->inflater.opaque = Z_NULL;
  // inflateInit2 must not reset the input already in the buffer.
  Bytef *next_in = gz->inflater.next_in;
  uInt avail_in = gz->inflater.avail_in;
  if (inflateInit2(&gz->inflater, -15) != Z_OK) return 0;
  gz->inflater.next_in = next_in;
  gz->inflater.avail_in = avail_in;
  gz->inflater_ready = 1;
  return 1;
}

size_t vfs_gzip_read(vfs_stream *stream, void *dest, size_t count) {
  vfs_gzip *gz = stream->gz;
  unsigned char *out = static_cast<unsigned char *>(dest);
  size_t done = 0;
  while (done < count) {
    size_t buffered = static_cast<size_t>(gz->window_end - gz->window_read);
    if (buffered > 0) {
      size_t take = count - done < buffered ? count - done : buffered;
      memcpy(out + done, gz->window_read, take);
      gz->window_read += take;
      done += take;
      continue;
    }
    if (gz->ended) break;
    // Large requests inflate straight into the destination; small ones go
    // through the window so that byte reads stay cheap.
    if (count - done >= GZIP_WINDOW_BYTES) {
      size_t got = gzip_inflate(stream, out + done, count - done);
      if (got == 0) break;
      done += got;
    } else {
      size_t got = gzip_inflate(stream, gz->window, GZIP_WINDOW_BYTES);
      gz->window_read = gz->window;
      gz->window_end = gz->window + got;
      if (got == 0) break;
    }
  }
  return done;
}

void vfs_gzip_end(vfs_stream *stream) {
  vfs_gzip *gz = stream->gz;
  if (!gz) return;
  if (gz->inflater_ready) inflateEnd(&gz->inflater);
  free(gz);
  stream->gz = nullptr;
}
