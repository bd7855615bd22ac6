// RIPEMD-160 digests, fed incrementally over any bytes.
#pragma once
#include <cstddef>
#include <cstdint>

struct ripemd160_context {
  uint32_t state[5];
  uint8_t digest[20];  // filled by ripemd160_final
  uint32_t count_low;  // bytes fed, as a 64-bit count
  uint32_t count_high;
  uint8_t block[64];
  int32_t buffered;  // bytes waiting in block, 0..63
};

void ripemd160_init(ripemd160_context *context);
void ripemd160_update(ripemd160_context *context, const void *bytes, size_t count);
// Pads and leaves the 20-byte digest in context->digest.
void ripemd160_final(ripemd160_context *context);
// The compression function on one block of sixteen little-endian words.
void ripemd160_compress(ripemd160_context *context, const uint32_t words[16]);

// 1 when the text is exactly 40 hexadecimal digits (either case, nothing
// after them) that spell the digest; 0 otherwise, also for a null or short text.
int ripemd160_hex_equal(const char *text, const uint8_t digest[20]);
// Writes the digest as 40 lowercase digits and a terminating zero.
void ripemd160_to_hex(const uint8_t digest[20], char text[41]);
// One-shot digest of a block of bytes.
void ripemd160_digest(const void *bytes, size_t count, uint8_t digest[20]);
// Digest of the first limit bytes of a real file (the whole file when limit
// is negative; a shorter file is digested whole). 1, or 0 when the file
// cannot be opened or read.
int ripemd160_file(const char *path, int64_t limit, uint8_t digest[20]);
