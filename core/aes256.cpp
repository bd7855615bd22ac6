// AES-256 with the whole key schedule expanded up front. The S-boxes are
// built once from their definition (the multiplicative inverse in GF(2^8)
// followed by the affine map) rather than typed in.
#include "core/aes256.h"

#include <cstring>

namespace {

// Both boxes are filled in one pass, each entry of the second undoing one of the first.
struct aes256_tables {
  uint8_t sbox[256];
  uint8_t inverse_sbox[256];
  aes256_tables() {
    // Walk the field with generator 3 and its inverse 0xf6 (= 3^-1) together.
    uint8_t p = 1, q = 1;
    uint8_t inverse[256];
    // Zero has no inverse, and the walk below never reaches it; the S-box definition maps it to
    // itself.
    inverse[0] = 0;
    // Powers of 3 run through all 255 nonzero values, so each slot is filled once. p times q stays
    // 1: after one turn p is 3 and q goes 1, 3, 0x0f, 0xff, then 0xf6, giving inverse[3] = 0xf6.
    for (int i = 0; i < 255; ++i) {
      inverse[p] = q;
      p = static_cast<uint8_t>(p ^ (p << 1) ^ ((p & 0x80) ? 0x1b : 0));  // times 3
      q ^= static_cast<uint8_t>(q << 1);  // q times 0xf6: divide by 3
      q ^= static_cast<uint8_t>(q << 2);
      q ^= static_cast<uint8_t>(q << 4);
      if (q & 0x80) q ^= 0x09;
    }
    for (int b = 0; b < 256; ++b) {
      uint8_t s = inverse[b];
      // For b = 0 this leaves 0x63. For b = 1 the rotations combine to 0x1f, and 0x1f ^ 0x63 =
      // 0x7c.
      uint8_t x = static_cast<uint8_t>(s ^ rotl(s, 1) ^ rotl(s, 2) ^ rotl(s, 3) ^ rotl(s, 4) ^ 0x63);
      sbox[b] = x;
      inverse_sbox[x] = static_cast<uint8_t>(b);
    }
  }
  static uint8_t rotl(uint8_t v, int n) { return static_cast<uint8_t>((v << n) | (v >> (8 - n))); }
};

const aes256_tables &aes256_table() {
  // Built on the first call; the language makes that initialisation happen once even when threads
  // race to it.
  static const aes256_tables tables;
  return tables;
}

// Doubling in GF(2^8): a bit shifted out of the top is folded back with 0x1b, so 0x80 becomes
// 0x1b.
inline uint8_t aes256_times_two(uint8_t v) { return static_cast<uint8_t>((v << 1) ^ ((v & 0x80) ? 0x1b : 0)); }

// Shift and add without carries: a doubles for each bit of b, and the doublings whose bit is set
// are XORed together. With b = 14 that is 2a ^ 4a ^ 8a.
uint8_t aes256_multiply(uint8_t a, uint8_t b) {
  uint8_t product = 0;
  while (b) {
    if (b & 1) product ^= a;
    a = aes256_times_two(a);
    b >>= 1;
  }
  return product;
}

void aes256_add_key(uint8_t block[16], const uint8_t key[16]) {
  for (int i = 0; i < 16; ++i) block[i] ^= key[i];
}

void aes256_substitute(uint8_t block[16], const uint8_t box[256]) {
  for (int i = 0; i < 16; ++i) block[i] = box[block[i]];
}

// Bytes are column by column: row r of column c is block[r + 4c].
void aes256_shift_rows(uint8_t block[16], int inverse) {
  // The source must be a copy, since the loop overwrites bytes that later columns still read.
  uint8_t copy[16];
  memcpy(copy, block, 16);
  for (int r = 1; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      // Row r moves left by r columns, or right when inverse; adding 4 keeps the index from going
      // negative. For r = 1, c = 0 the byte comes from column 1 forward and column 3 inverse.
      int from = inverse ? (c + 4 - r) % 4 : (c + r) % 4;
      block[r + 4 * c] = copy[r + 4 * from];
    }
}

void aes256_mix_columns(uint8_t block[16]) {
  for (int c = 0; c < 4; ++c) {
    uint8_t *a = block + 4 * c;
    uint8_t a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
    uint8_t all = a0 ^ a1 ^ a2 ^ a3;
    // Gives 2*a0 ^ 3*a1 ^ a2 ^ a3 with a single doubling: all cancels the a0 already in place and
    // supplies the other three. The saved bytes are needed because a changes as it goes.
    a[0] ^= all ^ aes256_times_two(a0 ^ a1);
    a[1] ^= all ^ aes256_times_two(a1 ^ a2);
    a[2] ^= all ^ aes256_times_two(a2 ^ a3);
    a[3] ^= all ^ aes256_times_two(a3 ^ a0);
  }
}

void aes256_mix_columns_inverse(uint8_t block[16]) {
  for (int c = 0; c < 4; ++c) {
    uint8_t *a = block + 4 * c;
    uint8_t a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
    // The factors 14, 11, 13, 9 move one place right with each row; together they form the inverse
    // of the matrix in aes256_mix_columns.
    a[0] = aes256_multiply(a0, 14) ^ aes256_multiply(a1, 11) ^ aes256_multiply(a2, 13) ^ aes256_multiply(a3, 9);
    a[1] = aes256_multiply(a0, 9) ^ aes256_multiply(a1, 14) ^ aes256_multiply(a2, 11) ^ aes256_multiply(a3, 13);
    a[2] = aes256_multiply(a0, 13) ^ aes256_multiply(a1, 9) ^ aes256_multiply(a2, 14) ^ aes256_multiply(a3, 11);
    a[3] = aes256_multiply(a0, 11) ^ aes256_multiply(a1, 13) ^ aes256_multiply(a2, 9) ^ aes256_multiply(a3, 14);
  }
}

}  // namespace

void aes256_key_setup(aes256_context *context, const uint8_t key[32]) {
  const uint8_t *sbox = aes256_table().sbox;
  // The 15 round keys are filled as one flat run of 240 bytes; the first 8 words are the key
  // itself.
  uint8_t *w = &context->round_keys[0][0];  // 60 words of 4 bytes
  memcpy(w, key, 32);
  uint8_t rcon = 1;
  for (int i = 8; i < 60; ++i) {
    uint8_t t[4];
    memcpy(t, w + 4 * (i - 1), 4);
    // Every eighth word is rotated by one byte, substituted and given the round constant. This
    // happens for i = 8 to 56, seven times, so rcon runs from 1 to 0x40.
    if (i % 8 == 0) {
      uint8_t first = t[0];
      t[0] = static_cast<uint8_t>(sbox[t[1]] ^ rcon);
      t[1] = sbox[t[2]];
      t[2] = sbox[t[3]];
      t[3] = sbox[first];
      rcon = aes256_times_two(rcon);
    } else if (i % 8 == 4) {
      // The extra substitution halfway through each group of eight belongs to 256-bit keys; it has
      // no rotation or constant.
      for (int k = 0; k < 4; ++k) t[k] = sbox[t[k]];
    }
    for (int k = 0; k < 4; ++k) w[4 * i + k] = w[4 * (i - 8) + k] ^ t[k];
  }
}

// Works in place on one 16-byte block; the context must have been through aes256_key_setup.
void aes256_encrypt_block(const aes256_context *context, uint8_t block[16]) {
  const uint8_t *sbox = aes256_table().sbox;
  aes256_add_key(block, context->round_keys[0]);
  for (int round = 1; round < 14; ++round) {
    aes256_substitute(block, sbox);
    aes256_shift_rows(block, 0);
    aes256_mix_columns(block);
    aes256_add_key(block, context->round_keys[round]);
  }
  // The last round has no column mixing, so it stays outside the loop.
  aes256_substitute(block, sbox);
  aes256_shift_rows(block, 0);
  aes256_add_key(block, context->round_keys[14]);
}

void aes256_decrypt_block(const aes256_context *context, uint8_t block[16]) {
  const uint8_t *inverse_sbox = aes256_table().inverse_sbox;
  aes256_add_key(block, context->round_keys[14]);
  for (int round = 13; round > 0; --round) {
    aes256_shift_rows(block, 1);
    aes256_substitute(block, inverse_sbox);
    // The key comes off before the columns are unmixed because encryption mixed them before adding
    // it. Swapping these two would need transformed round keys.
    aes256_add_key(block, context->round_keys[round]);
    aes256_mix_columns_inverse(block);
  }
  aes256_shift_rows(block, 1);
  aes256_substitute(block, inverse_sbox);
  aes256_add_key(block, context->round_keys[0]);
}

void aes256_context_clear(aes256_context *context) {
  // Writing through volatile keeps the compiler from dropping the stores as dead when the context
  // is not read again.
  volatile uint8_t *p = &context->round_keys[0][0];
  for (size_t i = 0; i < sizeof context->round_keys; ++i) p[i] = 0;
}
