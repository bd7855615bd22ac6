// Open data files: one set of operations for plain files, archive members,
// gzip members and scrambled files alike. Streams come from vfs_open
// (core/vfs.h). Reading sees decompressed, deciphered bytes; writing always
// goes plainly to the file.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

struct vfs_stream;

// Next byte (0..255), or -1 at the end of the data (or after a read error).
int vfs_getc(vfs_stream *stream);
// Reads at most size - 1 bytes, stopping after a line feed (kept), and
// terminates the text. The buffer, or null when the data ended before any
// byte. A size of 1 gives an empty text without reading; 0 or less gives null.
char *vfs_gets(vfs_stream *stream, char *buffer, int32_t size);
// Up to count bytes; the count delivered (short only at the end or on error).
size_t vfs_read(vfs_stream *stream, void *buffer, size_t count);

// Writing goes straight to the file (streams opened with "wb").
int vfs_putc(vfs_stream *stream, int byte);  // 1 when written
int vfs_puts(vfs_stream *stream, const char *text);  // fputs's result
size_t vfs_write(vfs_stream *stream, const void *data, size_t count);
int vfs_printf(vfs_stream *stream, const char *format, ...) __attribute__((format(printf, 2, 3)));
int vfs_vprintf(vfs_stream *stream, const char *format, va_list args);
int vfs_flush(vfs_stream *stream);  // fflush's result

// Moves to that offset of the stream's data: 1, or 0 for gzip and scrambled
// streams and for offsets at or past the data's length limit.
// Offsets are 64-bit: a plain file may be longer than 2 GiB.
int vfs_seek(vfs_stream *stream, int64_t offset);
// Bytes delivered so far (a byte left unread by vfs_scanf still counts).
uint64_t vfs_position(const vfs_stream *stream);
// 1 once a read error happened (corrupt or truncated compressed data, a
// failed check); the data then end there.
int vfs_error(const vfs_stream *stream);

// Ends the inflater and the deciphering handle, closes the file and frees
// the stream (null is ignored). 1 when everything written reached the file
// and no read error happened, else 0.
int vfs_close(vfs_stream *stream);

// The file layer's own formatted input, as the C library's scanf with these
// differences: conversions d i o x X f s c [ n % with "*", widths and the
// prefixes hh h l ll L q (e g u p are not supported: the scan ends there).
// "%s" and "%[" must carry a width unless they are "*"; without one the scan
// ends (with a warning). Integers saturate at the target's range; numbers
// too large for a float or double saturate at its largest finite value.
// The number of values stored, or -1 when the input ended (or an ordinary
// format character did not match) before the first value.
int vfs_scanf(vfs_stream *stream, const char *format, ...) __attribute__((format(scanf, 2, 3)));
int vfs_vscanf(vfs_stream *stream, const char *format, va_list args);
