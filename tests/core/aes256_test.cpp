/*
 * Checks AES-256 against published vectors through one context that aes256_key_setup has to fill
 * before any block call. The first test encrypts a block, decrypts it again and wipes the context;
 * the second looks only at the last round key.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/aes256.h"

TEST(Aes256, Fips197AppendixC3) {
  uint8_t key[32], block[16];
  for (int i = 0; i < 32; ++i) key[i] = static_cast<uint8_t>(i);
  for (int i = 0; i < 16; ++i) block[i] = static_cast<uint8_t>(i * 0x11);
  const uint8_t expected[16] = {0x8e, 0xa2, 0xb7, 0xca, 0x51, 0x67, 0x45, 0xbf,
                                0xea, 0xfc, 0x49, 0x90, 0x4b, 0x49, 0x60, 0x89};
  aes256_context context;
  aes256_key_setup(&context, key);
  aes256_encrypt_block(&context, block);
  EXPECT_EQ(0, memcmp(block, expected, 16));
  aes256_decrypt_block(&context, block);
  // Both block calls work in place, so the block is plaintext again: 0x00, 0x11, up to 15 * 0x11 =
  // 0xff.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(block[i], i * 0x11);
  aes256_context_clear(&context);
  // Fourteen rounds and the initial key addition make 15 round keys, and none may survive the
  // clear.
  for (int r = 0; r < 15; ++r)
    for (int i = 0; i < 16; ++i) EXPECT_EQ(context.round_keys[r][i], 0);
}

TEST(Aes256, LastRoundKeyMatchesTheStandardsExpansion) {
  // FIPS-197 Appendix A.3: the last expanded words w[56..59].
  const uint8_t key[32] = {0x60, 0x3d, 0xeb, 0x10, 0x15, 0xca, 0x71, 0xbe, 0x2b, 0x73, 0xae,
                           0xf0, 0x85, 0x7d, 0x77, 0x81, 0x1f, 0x35, 0x2c, 0x07, 0x3b, 0x61,
                           0x08, 0xd7, 0x2d, 0x98, 0x10, 0xa3, 0x09, 0x14, 0xdf, 0xf4};
  const uint8_t last[16] = {0xfe, 0x48, 0x90, 0xd1, 0xe6, 0x18, 0x8d, 0x0b,
                            0x04, 0x6d, 0xf3, 0x44, 0x70, 0x6c, 0x63, 0x1e};
  aes256_context context;
  aes256_key_setup(&context, key);
  EXPECT_EQ(0, memcmp(context.round_keys[14], last, 16));
}
