// Byte-level reading and writing on a stream. Every read takes its bytes from
// one source: the pushback byte, then the gzip reader, the deciphering handle
// or the file itself, bounded by the stream's length limit.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/types.h>


#include "core/scramble.h"
#include "core/vfs_internal.h"
#include "core/vfs_stream.h"

// Bytes still allowed by the length limit.
static size_t vfs_stream_room(const vfs_stream *stream) {
  // A zero or negative limit leaves no room at all, so such a stream delivers nothing. With limit
  // 100 and position 90 the room is 10; at or past the limit it is 0, never a wrapped-around huge
  // number.
  uint64_t limit = stream->length_limit > 0 ? static_cast<uint64_t>(stream->length_limit) : 0;
  return stream->position < limit ? static_cast<size_t>(limit - stream->position) : 0;
}

size_t vfs_source_read(vfs_stream *stream, void *dest, size_t count) {
  if (count == 0) return 0;
  if (stream->scrambled) return scram_read(stream->scram, dest, count);
  size_t got = fread(dest, 1, count, stream->file);
  // A short fread means either the end of the file or a failure; ferror tells them apart, so a
  // plain end leaves the error flag alone.
  if (got < count && ferror(stream->file)) stream->error = 1;
  return got;
}

// Bytes from the source below the pushback, bounded by the length limit.
static size_t vfs_stream_fill(vfs_stream *stream, void *dest, size_t count) {
  size_t room = vfs_stream_room(stream);
  if (count > room) count = room;
  if (count == 0) return 0;
  size_t got;
  if (stream->gzip) got = vfs_gzip_read(stream, dest, count);
  else got = vfs_source_read(stream, dest, count);
  // Only bytes really delivered count, so a short read leaves the position exact. The pushback
  // byte is not counted here, since it was counted when it was first read.
  stream->position += got;
  return got;
}

int vfs_stream_getc(vfs_stream *stream) {
  if (stream->pushback >= 0) {
    int byte = stream->pushback;
    stream->pushback = -1;
    return byte;
  }
  if (!stream->gzip && !stream->scrambled) {
    // The common case without the block machinery.
    if (stream->length_limit <= 0 || stream->position >= static_cast<uint64_t>(stream->length_limit)) return -1;
    // getc_unlocked skips stdio's locking, so two threads must not read the same stream at once.
    int byte = getc_unlocked(stream->file);
    if (byte == EOF) {
      if (ferror(stream->file)) stream->error = 1;
      return -1;
    }
    stream->position++;
    return byte;
  }
  // An unsigned byte keeps the value 0xff as 255, distinct from the -1 that marks the end.
  unsigned char byte;
  return vfs_stream_fill(stream, &byte, 1) == 1 ? byte : -1;
}

// There is one slot: a second call before the next read replaces the first byte. A negative value
// is ignored, so the result of a read at the end can be handed back unchecked. The position is not
// moved back.
void vfs_stream_ungetc(vfs_stream *stream, int byte) {
  if (byte >= 0) stream->pushback = byte & 0xff;
}

int vfs_getc(vfs_stream *stream) { return stream ? vfs_stream_getc(stream) : -1; }

char *vfs_gets(vfs_stream *stream, char *buffer, int32_t size) {
  if (!stream || !buffer || size <= 0) return nullptr;
  int32_t used = 0;
  // One place stays free for the terminator: with size 5, the data "abcdef" gives "abcd" and the
  // next call goes on at "e".
  while (used < size - 1) {
    int byte = vfs_stream_getc(stream);
    if (byte < 0) break;
    buffer[used++] = static_cast<char>(byte);
    if (byte == '\n') break;
  }
  buffer[used] = 0;
  // With size 1 the loop never runs, so nothing read does not mean the end there and the empty
  // text is returned.
  if (used == 0 && size > 1) return nullptr;
  return buffer;
}

size_t vfs_read(vfs_stream *stream, void *buffer, size_t count) {
  if (!stream || !buffer || count == 0) return 0;
  unsigned char *out = static_cast<unsigned char *>(buffer);
  size_t done = 0;
  if (stream->pushback >= 0) {
    out[done++] = static_cast<unsigned char>(stream->pushback);
    stream->pushback = -1;
  }
  // The gzip and scrambled readers may deliver in pieces; keep asking until
  // the data end.
  while (done < count) {
    // A result of 0 covers the end of the data, the length limit and a failed read alike; callers
    // tell them apart with vfs_error.
    size_t got = vfs_stream_fill(stream, out + done, count - done);
    if (got == 0) break;
    done += got;
  }
  return done;
}

int vfs_putc(vfs_stream *stream, int byte) {
  if (!stream) return 0;
  if (fputc(byte, stream->file) == EOF) {
    // The flag is never cleared by later successful writes, so vfs_close still reports an early
    // failure.
    stream->write_failed = 1;
    return 0;
  }
  return 1;
}

int vfs_puts(vfs_stream *stream, const char *text) {
  if (!stream || !text) return EOF;
  int rc = fputs(text, stream->file);
  if (rc == EOF) stream->write_failed = 1;
  return rc;
}

size_t vfs_write(vfs_stream *stream, const void *data, size_t count) {
  if (!stream || !data || count == 0) return 0;
  size_t put = fwrite(data, 1, count, stream->file);
  if (put < count) stream->write_failed = 1;
  return put;
}

int vfs_vprintf(vfs_stream *stream, const char *format, va_list args) {
  if (!stream || !format) return -1;
  int rc = vfprintf(stream->file, format, args);
  if (rc < 0) stream->write_failed = 1;
  return rc;
}

int vfs_printf(vfs_stream *stream, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int rc = vfs_vprintf(stream, format, args);
  va_end(args);
  return rc;
}

int vfs_flush(vfs_stream *stream) {
  if (!stream) return EOF;
  int rc = fflush(stream->file);
  if (rc != 0) stream->write_failed = 1;
  return rc;
}

int vfs_seek(vfs_stream *stream, int64_t offset) {
  if (!stream || stream->gzip || stream->scrambled) return 0;
  // An offset equal to the limit is refused too, so an empty stream cannot seek even to 0.
  if (offset < 0 || offset >= stream->length_limit) return 0;
  // Offsets count from where the stream's data start in the file: with container_offset 4096,
  // offset 100 lands at byte 4196.
  if (fseeko(stream->file, static_cast<off_t>(stream->container_offset) + static_cast<off_t>(offset), SEEK_SET) != 0)
    return 0;
  // The pushed-back byte belongs to the old place and would otherwise be delivered first after the
  // move.
  stream->pushback = -1;
  stream->position = static_cast<uint64_t>(offset);
  return 1;
}

uint64_t vfs_position(const vfs_stream *stream) { return stream ? stream->position : 0; }

int vfs_error(const vfs_stream *stream) { return stream ? stream->error : 1; }

int vfs_close(vfs_stream *stream) {
  if (!stream) return 0;
  int ok = !stream->error && !stream->write_failed;
  if (stream->gz) vfs_gzip_end(stream);
  if (stream->scram) scram_close(stream->scram);
  // fclose writes out what stdio still buffers, so a full disk may show only here; its result must
  // count even when every earlier write succeeded.
  if (stream->file && fclose(stream->file) != 0) ok = 0;
  free(stream->name);
  free(stream);
  return ok;
}
