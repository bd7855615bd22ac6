// Scrambled files (".scram"): a 64-byte header followed by AES-256 blocks.
// The header is a number that the reader puts through a fixed public-key
// style computation (modular exponentiations, a multiplication and an
// addition over the key's numbers); its outcome holds the file's cipher key
// before mixing, the plain length and a tag that must match the key's tag.
// Every 16-byte block has its first four bytes combined with the block's
// plain offset before enciphering.
//
// The cipher parameters are a setting, the scramble key: a text file of
// "name value" lines. Its default is kept in the source tree and compiled in;
// the environment variable KV_SCRAMBLE_KEY names another key file to use
// instead. Both the game and "kvdata scramble" read it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

enum { SCRAM_BIGNUM_BYTES = 132, SCRAM_HEADER_BYTES = 64, SCRAM_TAG_BYTES = 6 };

// Unsigned 1056-bit little-endian numbers.
struct scram_bignum {
  uint8_t bytes[SCRAM_BIGNUM_BYTES];
};

struct scram_key {
  scram_bignum modulus;
  scram_bignum exponent_a;  // reader's exponents
  scram_bignum exponent_b;
  scram_bignum multiplier;
  scram_bignum addend;
  uint8_t tag[SCRAM_TAG_BYTES];
  uint8_t mask;
  int32_t rounds;
  // The writer's side: inverses of the steps above.
  scram_bignum private_a;
  scram_bignum private_b;
  scram_bignum multiplier_inverse;
  int32_t has_private;  // the key file gave the writer's side
};

// Parses key text; 1 when every reader field was present and well formed.
int scram_key_parse(const char *text, scram_key *key);
// The key in use: KV_SCRAMBLE_KEY's file when set and readable (else a
// warning and the built-in key), otherwise the built-in key. Never null.
const scram_key *scram_key_current();
// Why KV_SCRAMBLE_KEY's file is not the key in use: 0 when it is (or the
// variable is not set), else the problem. The game goes on with the built-in
// key; a tool that writes with the key must not.
enum scram_key_problem { SCRAM_KEY_UNREADABLE = 1, SCRAM_KEY_MALFORMED = 2 };
int scram_key_named_problem();

// (a * b) mod m, a mod m and (base ^ exponent) mod m; m must not be zero
// (a zero modulus gives zero).
void scram_bignum_mulmod(const scram_bignum *a, const scram_bignum *b, const scram_bignum *m, scram_bignum *out);
void scram_bignum_reduce(const scram_bignum *a, const scram_bignum *m, scram_bignum *out);
void scram_bignum_powmod(const scram_bignum *base, const scram_bignum *exponent, const scram_bignum *m,
                         scram_bignum *out);

struct scram_handle;

// Reads the header from the file's current position and sets up deciphering.
// available is how many bytes of the file belong to the scrambled data
// (header included); a plain length beyond the whole blocks available is cut
// to them with a warning. Null on a short header, a wrong tag or a length of
// all ones.
scram_handle *scram_open(FILE *file, int64_t available);
// Plain bytes into dest, at most count; 0 at the end.
size_t scram_read(scram_handle *handle, void *dest, size_t count);
// The plain length the header gave (after bounding).
uint32_t scram_length(const scram_handle *handle);
// Wipes and frees the handle; the file stays open.
void scram_close(scram_handle *handle);

// A header whose result holds the raw cipher key, the plain length and the
// key's tag; the ignored bytes are filled from the seed. 1, or 0 when the key
// has no writer's side (or is inconsistent).
int scram_make_header(const scram_key *key, const uint8_t raw_key[32], uint32_t length, const uint8_t seed[20],
                      uint8_t header[SCRAM_HEADER_BYTES]);

// The scrambled form of the bytes under the key (which must have its
// writer's side): xmalloc storage of *out_size bytes, or null (no writer's
// side, or more than 2^32 - 2 bytes). Deterministic: the same bytes and key
// always give the same file.
uint8_t *scram_encode(const scram_key *key, const void *plain, size_t size, size_t *out_size);
