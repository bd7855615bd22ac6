// RIPEMD-160: two parallel lines of five rounds over each 64-byte block,
// little-endian words, standard padding with a 64-bit bit count.
#include "core/ripemd160.h"

#include <cstdio>
#include <cstring>

namespace {

// Computes RIPEMD-160 digests of memory or file bytes, and writes a digest as hexadecimal or
// checks it against hexadecimal text. The context carries the chaining state, the byte count and a
// partly filled block from one call to the next. A caller runs ripemd160_init, then
// ripemd160_update as often as needed, then ripemd160_final once; after that the context needs a
// new init, because the padding has gone into its state. Input reaches ripemd160_compress in
// 64-byte blocks, and ripemd160_digest and ripemd160_file wrap the whole sequence around a local
// context.
const uint8_t ripemd160_word_left[80] = {
    0, 1, 2,  3,  4,  5,  6,  7,  8, 9, 10, 11, 12, 13, 14, 15, 7,  4,  13, 1,  10, 6,  15, 3,  12, 0, 9,
    5, 2, 14, 11, 8,  3,  10, 14, 4, 9, 15, 8,  1,  2,  7,  0,  6,  13, 11, 5,  12, 1,  9,  11, 10, 0, 8,
    12, 4, 13, 3, 7, 15, 14, 5,  6, 2, 4,  0,  5,  9,  7,  12, 2,  10, 14, 1,  3,  8,  11, 6,  15, 13};
const uint8_t ripemd160_word_right[80] = {
    5,  14, 7,  0, 9, 2,  11, 4,  13, 6,  15, 8,  1,  10, 3,  12, 6,  11, 3, 7,  0,  13, 5,  10, 14, 15, 8,
    12, 4,  9,  1, 2, 15, 5,  1,  3,  7,  14, 6,  9,  11, 8,  12, 2,  10, 0, 4,  13, 8,  6,  4,  1,  3,  11,
    15, 0,  5,  12, 2, 13, 9,  7,  10, 14, 12, 15, 10, 4,  1,  5,  8,  7,  6, 2,  13, 14, 0,  3,  9,  11};
// Rotation counts are indexed like the word tables, by 16 * round + step. Both shift tables stay
// within 5 to 15, which ripemd160_rotate depends on.
const uint8_t ripemd160_shift_left[80] = {
    11, 14, 15, 12, 5,  8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,  7,  6,  8,  13, 11, 9,  7,  15, 7,  12, 15,
    9,  11, 7,  13, 12, 11, 13, 6,  7,  14, 9,  13, 15, 14, 8,  13, 6,  5,  12, 7,  5,  11, 12, 14, 15, 14, 15,
    9,  8,  9,  14, 5,  6,  8,  6,  5,  12, 9,  15, 5,  11, 6,  8,  13, 12, 5,  12, 13, 14, 11, 8,  5,  6};
const uint8_t ripemd160_shift_right[80] = {
    8,  9,  9,  11, 13, 15, 15, 5,  7,  7,  8,  11, 14, 14, 12, 6,  9,  13, 15, 7,  12, 8,  9,  11, 7,  7,  12,
    7,  6,  15, 13, 11, 9,  7,  15, 11, 8,  6,  6,  14, 12, 13, 5,  14, 13, 13, 7,  5,  15, 5,  8,  11, 14, 14,
    6,  14, 6,  9,  12, 9,  12, 5,  15, 8,  8,  5,  12, 9,  12, 5,  14, 6,  8,  13, 6,  5,  15, 13, 11, 11};
const uint32_t ripemd160_constant_left[5] = {0x00000000u, 0x5a827999u, 0x6ed9eba1u, 0x8f1bbcdcu, 0xa953fd4eu};
// Indexed by the order of execution, so entry 0 goes with round function 4 on the right line.
const uint32_t ripemd160_constant_right[5] = {0x50a28be6u, 0x5c4dd124u, 0x6d703ef3u, 0x7a6d76e9u, 0x00000000u};

// n must lie in 1..31: a count of 0 would shift right by 32, which is undefined for a 32-bit
// value.
inline uint32_t ripemd160_rotate(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// The round is a template argument, so the tests are settled at compile time. Round 1 takes bits
// of y where x is set and bits of z elsewhere: x = 1100, y = 1010, z = 0110 gives 1010. Round 3
// selects in the same way with z choosing between x and y.
template <int round> inline uint32_t ripemd160_round_function(uint32_t x, uint32_t y, uint32_t z) {
  if (round == 0) return x ^ y ^ z;
  if (round == 1) return (x & y) | (~x & z);
  if (round == 2) return (x | ~y) ^ z;
  if (round == 3) return (x & z) | (y & ~z);
  return x ^ (y | ~z);
}

// Sixteen steps of round `round` on both lines (the right line runs the
// round functions in the opposite order).
template <int round>
inline void ripemd160_round(uint32_t v[10], const uint32_t words[16]) {
  uint32_t al = v[0], bl = v[1], cl = v[2], dl = v[3], el = v[4];
  uint32_t ar = v[5], br = v[6], cr = v[7], dr = v[8], er = v[9];
#pragma GCC unroll 16
  for (int k = 0; k < 16; ++k) {
    // Position in the 80-entry tables, for example round 2, step 3 reads entry 35.
    int j = 16 * round + k;
    uint32_t t = ripemd160_rotate(al + ripemd160_round_function<round>(bl, cl, dl) + words[ripemd160_word_left[j]] +
                                      ripemd160_constant_left[round],
                                  ripemd160_shift_left[j]) +
                 el;
    // The five registers move along by one place. Each old value is passed on before its register
    // is overwritten, so these assignments cannot be reordered.
    al = el;
    el = dl;
    dl = ripemd160_rotate(cl, 10);
    cl = bl;
    bl = t;
    t = ripemd160_rotate(ar + ripemd160_round_function<4 - round>(br, cr, dr) + words[ripemd160_word_right[j]] +
                             ripemd160_constant_right[round],
                         ripemd160_shift_right[j]) +
        er;
    ar = er;
    er = dr;
    dr = ripemd160_rotate(cr, 10);
    cr = br;
    br = t;
  }
  v[0] = al, v[1] = bl, v[2] = cl, v[3] = dl, v[4] = el;
  v[5] = ar, v[6] = br, v[7] = cr, v[8] = dr, v[9] = er;
}

// Assembling words byte by byte makes the result independent of the host's byte order: 01 02 03 04
// becomes 0x04030201. The top byte is widened to unsigned first, since shifting it as an int could
// reach the sign bit.
void ripemd160_compress_bytes(ripemd160_context *context, const uint8_t *block) {
  uint32_t words[16];
  for (int i = 0; i < 16; ++i)
    words[i] = block[4 * i] | block[4 * i + 1] << 8 | block[4 * i + 2] << 16 |
               static_cast<uint32_t>(block[4 * i + 3]) << 24;
  ripemd160_compress(context, words);
}

}  // namespace

void ripemd160_init(ripemd160_context *context) {
  memset(context, 0, sizeof *context);
  context->state[0] = 0x67452301u;
  context->state[1] = 0xefcdab89u;
  context->state[2] = 0x98badcfeu;
  context->state[3] = 0x10325476u;
  context->state[4] = 0xc3d2e1f0u;
}

void ripemd160_compress(ripemd160_context *context, const uint32_t words[16]) {
  uint32_t *h = context->state;
  // Both lines start from the same chaining state and meet again only in the sums at the end.
  uint32_t v[10] = {h[0], h[1], h[2], h[3], h[4], h[0], h[1], h[2], h[3], h[4]};
  ripemd160_round<0>(v, words);
  ripemd160_round<1>(v, words);
  ripemd160_round<2>(v, words);
  ripemd160_round<3>(v, words);
  ripemd160_round<4>(v, words);
  uint32_t al = v[0], bl = v[1], cl = v[2], dl = v[3], el = v[4];
  uint32_t ar = v[5], br = v[6], cr = v[7], dr = v[8], er = v[9];
  // The new h[0] waits in t because the old h[0] is still needed for h[4]. The other sums each
  // read the next word of h before it is replaced.
  uint32_t t = h[1] + cl + dr;
  h[1] = h[2] + dl + er;
  h[2] = h[3] + el + ar;
  h[3] = h[4] + al + br;
  h[4] = h[0] + bl + cr;
  h[0] = t;
}

void ripemd160_update(ripemd160_context *context, const void *bytes, size_t count) {
  // Returning here means bytes may be null when count is zero.
  if (count == 0) return;
  const uint8_t *p = static_cast<const uint8_t *>(bytes);
  // The count is joined to 64 bits so that a carry out of the low half reaches count_high:
  // 0xffffffff plus 1 gives low 0, high 1.
  uint64_t total = (static_cast<uint64_t>(context->count_high) << 32 | context->count_low) + count;
  context->count_low = static_cast<uint32_t>(total);
  context->count_high = static_cast<uint32_t>(total >> 32);
  if (context->buffered > 0) {
    // A partial block is topped up first. With 60 bytes buffered and 100 arriving, 4 complete the
    // block, 64 are compressed straight from the input and 32 are left in the buffer.
    size_t take = 64 - static_cast<size_t>(context->buffered);
    if (take > count) take = count;
    memcpy(context->block + context->buffered, p, take);
    context->buffered += static_cast<int32_t>(take);
    p += take;
    count -= take;
    if (context->buffered < 64) return;
    ripemd160_compress_bytes(context, context->block);
    context->buffered = 0;
  }
  // Full blocks are compressed at once, so at most 63 bytes stay behind. ripemd160_final needs
  // that free byte for its padding mark.
  for (; count >= 64; p += 64, count -= 64) ripemd160_compress_bytes(context, p);
  memcpy(context->block, p, count);
  context->buffered = static_cast<int32_t>(count);
}

void ripemd160_final(ripemd160_context *context) {
  uint64_t bits = (static_cast<uint64_t>(context->count_high) << 32 | context->count_low) * 8;
  uint8_t *block = context->block;
  int32_t n = context->buffered;
  block[n++] = 0x80;
  // The bit count takes the last 8 bytes of a block. With 55 bytes buffered the mark makes n 56
  // and everything fits; with 56 it makes n 57, so this block is zero-filled and compressed and
  // the count goes into another.
  if (n > 56) {
    memset(block + n, 0, 64 - n);
    ripemd160_compress_bytes(context, block);
    n = 0;
  }
  memset(block + n, 0, 56 - n);
  // The count is stored low byte first: 3 input bytes are 24 bits, so block[56] becomes 0x18 and
  // the other seven are zero.
  for (int i = 0; i < 8; ++i) block[56 + i] = static_cast<uint8_t>(bits >> (8 * i));
  ripemd160_compress_bytes(context, block);
  context->buffered = 0;
  for (int i = 0; i < 5; ++i)
    for (int b = 0; b < 4; ++b) context->digest[4 * i + b] = static_cast<uint8_t>(context->state[i] >> (8 * b));
}

int ripemd160_hex_equal(const char *text, const uint8_t digest[20]) {
  if (!text) return 0;
  for (int i = 0; i < 40; ++i) {
    int c = static_cast<unsigned char>(text[i]);  // stops at the terminator: never reads past it
    // The terminator, like any other character that is not a digit, maps to -1 and ends the
    // comparison, which is how a short text is refused.
    int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (v < 0) return 0;
    // Even positions hold the high half of a byte, the same order that ripemd160_to_hex writes.
    int nibble = i % 2 == 0 ? digest[i / 2] >> 4 : digest[i / 2] & 15;
    if (v != nibble) return 0;
  }
  return text[40] == 0;
}

void ripemd160_to_hex(const uint8_t digest[20], char text[41]) {
  static const char digits[] = "0123456789abcdef";
  for (int i = 0; i < 20; ++i) {
    text[2 * i] = digits[digest[i] >> 4];
    text[2 * i + 1] = digits[digest[i] & 15];
  }
  text[40] = 0;
}

void ripemd160_digest(const void *bytes, size_t count, uint8_t digest[20]) {
  ripemd160_context context;
  ripemd160_init(&context);
  ripemd160_update(&context, bytes, count);
  ripemd160_final(&context);
  memcpy(digest, context.digest, 20);
}

int ripemd160_file(const char *path, int64_t limit, uint8_t digest[20]) {
  if (!path) return 0;
  FILE *file = fopen(path, "rb");
  if (!file) return 0;
  ripemd160_context context;
  ripemd160_init(&context);
  unsigned char buffer[65536];
  // Only consulted when limit is not negative. A limit of 100000 leads to requests of 65536 and
  // then 34464 bytes; a limit of 0 reads nothing and yields the digest of empty input.
  int64_t left = limit;
  for (;;) {
    size_t want = sizeof buffer;
    if (limit >= 0 && left < static_cast<int64_t>(want)) want = static_cast<size_t>(left);
    if (want == 0) break;
    size_t got = fread(buffer, 1, want, file);
    // Zero bytes can mean the end of the file or an error, so the two are told apart after the
    // loop, while the stream is still open. On an error the caller's digest is left untouched.
    if (got == 0) break;
    ripemd160_update(&context, buffer, got);
    left -= static_cast<int64_t>(got);
  }
  int read_error = ferror(file);
  fclose(file);
  if (read_error) return 0;
  ripemd160_final(&context);
  memcpy(digest, context.digest, 20);
  return 1;
}
