// AES-256 block cipher (FIPS-197), one 16-byte block at a time.
#pragma once
#include <cstdint>

struct aes256_context {
  uint8_t round_keys[15][16];  // the expanded key schedule
};

void aes256_key_setup(aes256_context *context, const uint8_t key[32]);
void aes256_encrypt_block(const aes256_context *context, uint8_t block[16]);
void aes256_decrypt_block(const aes256_context *context, uint8_t block[16]);
// Wipes the key schedule.
void aes256_context_clear(aes256_context *context);
