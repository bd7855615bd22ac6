// Scrambled files. The header number goes through the key's computation:
//   x = H mod n, y = x^a mod n, z = y^b mod n, w = z * c mod n,
//   result = (w + d) mod 2^512,
// whose low 64 bytes hold the raw cipher key, the plain length and the tag.
// The writer runs the steps backwards with the key's private values.
#include "core/scramble.h"

#include <cstdlib>
#include <cstring>

#include "core/aes256.h"
#include "core/message_log.h"
#include "core/ripemd160.h"
#include "core/xmalloc.h"
#include "scramble_key_default.h"

namespace {

// Reads scrambled data from an open file and builds the same form in memory. scram_open turns the
// header into a cipher key and a length, scram_read then deciphers block by block, and
// scram_encode goes the other way with the help of scram_make_header. Large numbers are kept as
// little-endian bytes in scram_bignum and unpacked into BN_WORDS words for arithmetic. The key in
// use is loaded once into scram_current and shared by later calls. A handle is read strictly
// forwards, because its position, its block buffer and the file's own position must advance
// together.
enum { BN_WORDS = SCRAM_BIGNUM_BYTES / 4 };  // 33 words of 32 bits

uint32_t scram_le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// Little-endian bytes to and from 32-bit words.
void words_from_bytes(const uint8_t *bytes, int words, uint32_t *out) {
  for (int i = 0; i < words; ++i) out[i] = scram_le32(bytes + 4 * i);
}

void words_to_bytes(const uint32_t *in, int words, uint8_t *bytes) {
  for (int i = 0; i < words; ++i)
    for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<uint8_t>(in[i] >> (8 * b));
}

void bn_load(const scram_bignum *a, uint32_t out[BN_WORDS]) { words_from_bytes(a->bytes, BN_WORDS, out); }

void bn_store(const uint32_t in[BN_WORDS], scram_bignum *out) { words_to_bytes(in, BN_WORDS, out->bytes); }

// Number of bits up to the highest one set, and 0 for zero: the words {0, 1} give 33. The test
// before __builtin_clz matters because its result for 0 is undefined.
int bn_bit_length(const uint32_t *x, int n) {
  for (int i = n - 1; i >= 0; --i)
    if (x[i]) return 32 * i + 32 - __builtin_clz(x[i]);
  return 0;
}

// x (n words) mod m, by shifting x in a bit at a time and subtracting.
void bn_mod(const uint32_t *x, int n, const uint32_t m[BN_WORDS], uint32_t out[BN_WORDS]) {
  // The remainder has one spare word because doubling it can exceed the 33 words of m. It is kept
  // apart from out until the end, so out may be the same array as x.
  uint32_t r[BN_WORDS + 1] = {0};
  if (bn_bit_length(m, BN_WORDS) == 0) {
    memset(out, 0, BN_WORDS * 4);
    return;
  }
  for (int i = bn_bit_length(x, n) - 1; i >= 0; --i) {
    // Bits enter from the top. For 13 mod 5 the bits 1, 1, 0, 1 take r through 1, 3, 6 reduced to
    // 1, and 3.
    uint32_t carry = (x[i / 32] >> (i % 32)) & 1;
    for (int k = 0; k <= BN_WORDS; ++k) {
      uint32_t next = r[k] >> 31;
      r[k] = r[k] << 1 | carry;
      carry = next;
    }
    // r >= m ?
    int greater = r[BN_WORDS] != 0;
    // With the spare word clear, the highest differing word decides. If no word differs, greater
    // stays 1, so a remainder equal to m becomes 0.
    if (!greater) {
      greater = 1;
      for (int k = BN_WORDS - 1; k >= 0; --k)
        if (r[k] != m[k]) {
          greater = r[k] > m[k];
          break;
        }
    }
    // One subtraction is enough: r was below m before the shift, so it is now below 2m.
    if (greater) {
      uint64_t borrow = 0;
      for (int k = 0; k <= BN_WORDS; ++k) {
        uint64_t mk = k < BN_WORDS ? m[k] : 0;
        uint64_t d = static_cast<uint64_t>(r[k]) - mk - borrow;
        r[k] = static_cast<uint32_t>(d);
        // A negative difference wraps around in 64 bits and sets the top bit, which becomes the
        // borrow for the next word.
        borrow = (d >> 63) & 1;
      }
    }
  }
  memcpy(out, r, BN_WORDS * 4);
}

void bn_mulmod(const uint32_t a[BN_WORDS], const uint32_t b[BN_WORDS], const uint32_t m[BN_WORDS],
               uint32_t out[BN_WORDS]) {
  // Schoolbook multiplication into double width. The product is a separate array, so out may be
  // the same as a or b, as bn_powmod requires.
  uint32_t product[2 * BN_WORDS] = {0};
  for (int i = 0; i < BN_WORDS; ++i) {
    // Skipping a zero word is sound because earlier rows have not reached product[i + BN_WORDS],
    // which therefore still holds the zero it should.
    if (!a[i]) continue;
    uint64_t carry = 0;
    for (int j = 0; j < BN_WORDS; ++j) {
      // This cannot overflow: the largest product plus two full 32-bit words is exactly 2^64 - 1.
      uint64_t t = static_cast<uint64_t>(a[i]) * b[j] + product[i + j] + carry;
      product[i + j] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    product[i + BN_WORDS] = static_cast<uint32_t>(carry);
  }
  bn_mod(product, 2 * BN_WORDS, m, out);
}

void bn_powmod(const uint32_t base[BN_WORDS], const uint32_t exponent[BN_WORDS], const uint32_t m[BN_WORDS],
               uint32_t out[BN_WORDS]) {
  uint32_t b[BN_WORDS], r[BN_WORDS] = {1};
  bn_mod(base, BN_WORDS, m, b);
  bn_mod(r, BN_WORDS, m, r);  // 1 mod m (0 when m is 1)
  // Square and multiply from the highest exponent bit. Exponent 5, binary 101, takes r through b,
  // b^2, and b^4 times b. A zero exponent skips the loop and leaves 1 mod m.
  for (int i = bn_bit_length(exponent, BN_WORDS) - 1; i >= 0; --i) {
    bn_mulmod(r, r, m, r);
    if ((exponent[i / 32] >> (i % 32)) & 1) bn_mulmod(r, b, m, r);
  }
  memcpy(out, r, sizeof r);
}

// The reader's computation: header (64 bytes) to header result (64 bytes).
void scram_header_forward(const scram_key *key, const uint8_t header[64], uint8_t result[64]) {
  // The upper words of h stay zero because a header fills only 16 of the 33. The array e is used
  // for one exponent after the other, and x carries the running value through all steps.
  uint32_t h[BN_WORDS] = {0}, n[BN_WORDS], e[BN_WORDS], c[BN_WORDS], d[BN_WORDS], x[BN_WORDS];
  words_from_bytes(header, 16, h);
  bn_load(&key->modulus, n);
  bn_mod(h, BN_WORDS, n, x);
  bn_load(&key->exponent_a, e);
  bn_powmod(x, e, n, x);
  bn_load(&key->exponent_b, e);
  bn_powmod(x, e, n, x);
  bn_load(&key->multiplier, c);
  bn_mulmod(x, c, n, x);
  bn_load(&key->addend, d);
  uint64_t carry = 0;
  // A parsed key has a modulus of at most 512 bits, so x fits in these 16 words. Dropping the last
  // carry is what makes the sum modulo 2^512.
  for (int i = 0; i < 16; ++i) {
    uint64_t t = static_cast<uint64_t>(x[i]) + d[i] + carry;
    x[i] = static_cast<uint32_t>(t);
    carry = t >> 32;
  }
  words_to_bytes(x, 16, result);
}

// Both scram_open and scram_encode pass the raw key through here, so any change must keep the two
// in agreement. Each round flips a byte by the mask, rotates it left by 3 and adds its index
// modulo 256. With mask 0x01, byte 2 holding 0x81 becomes 0x80, then 0x04, then 0x06. With zero
// rounds the key is just copied.
void scram_mix_key(const scram_key *key, const uint8_t raw[32], uint8_t mixed[32]) {
  memcpy(mixed, raw, 32);
  for (int32_t round = 0; round < key->rounds; ++round)
    for (int i = 0; i < 32; ++i) {
      uint8_t v = mixed[i] ^ key->mask;
      mixed[i] = static_cast<uint8_t>(((v << 3) | (v >> 5)) + i);
    }
}

// Big-endian hexadecimal into a number; 0 when malformed or too long.
int scram_parse_hex(const char *text, size_t len, uint8_t *out, size_t out_bytes) {
  // An odd number of digits is allowed, but leading zeros count towards the limit.
  if (len == 0 || len > 2 * out_bytes) return 0;
  memset(out, 0, out_bytes);
  for (size_t i = 0; i < len; ++i) {
    // Digits are taken from the end of the text, so the number lands low byte first: "abc" gives
    // bytes 0xbc, 0x0a. The tag is parsed the same way, so its last two digits become its first
    // byte.
    char c = text[len - 1 - i];
    int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (v < 0) return 0;
    out[i / 2] |= static_cast<uint8_t>(v << (4 * (i % 2)));
  }
  return 1;
}

// The process-wide key and the outcome of loading it. Static storage starts zeroed, so ready is 0
// until the first call to scram_key_current.
struct scram_key_state {
  int ready;
  int named_problem;  // why KV_SCRAMBLE_KEY's file was not used (a scram_key_problem)
  scram_key key;
};
scram_key_state scram_current;

}  // namespace

// State of one sequential read. position and length count plain bytes, and when position is inside
// a block, block holds that block already deciphered. The file is borrowed: it must stay open
// while the handle is read, and it must not be moved by others.
struct scram_handle {
  FILE *file;
  aes256_context cipher;
  uint8_t block[16];
  int32_t position;
  int32_t length;
};

// The inputs are unpacked into local words and the result is stored last, so out may be the same
// number as an input. The two functions below work the same way.
void scram_bignum_mulmod(const scram_bignum *a, const scram_bignum *b, const scram_bignum *m, scram_bignum *out) {
  uint32_t x[BN_WORDS], y[BN_WORDS], n[BN_WORDS], r[BN_WORDS];
  bn_load(a, x);
  bn_load(b, y);
  bn_load(m, n);
  bn_mulmod(x, y, n, r);
  bn_store(r, out);
}

void scram_bignum_reduce(const scram_bignum *a, const scram_bignum *m, scram_bignum *out) {
  uint32_t x[BN_WORDS], n[BN_WORDS], r[BN_WORDS];
  bn_load(a, x);
  bn_load(m, n);
  bn_mod(x, BN_WORDS, n, r);
  bn_store(r, out);
}

void scram_bignum_powmod(const scram_bignum *base, const scram_bignum *exponent, const scram_bignum *m,
                         scram_bignum *out) {
  uint32_t b[BN_WORDS], e[BN_WORDS], n[BN_WORDS], r[BN_WORDS];
  bn_load(base, b);
  bn_load(exponent, e);
  bn_load(m, n);
  bn_powmod(b, e, n, r);
  bn_store(r, out);
}

// Fills the key line by line and refuses the whole text at the first unknown name or bad value. A
// refused key may be partly filled and must not be used. When a name is repeated, the last value
// stands, because each parse clears its field first.
int scram_key_parse(const char *text, scram_key *key) {
  memset(key, 0, sizeof *key);
  struct field {
    const char *name;
    uint8_t *bytes;
    size_t size;
    // Set for the fields only a writer needs. Their absence does not refuse the key, it only
    // leaves has_private at 0.
    int writer;
  } fields[] = {
      {"modulus", key->modulus.bytes, SCRAM_BIGNUM_BYTES, 0},
      {"exponent_a", key->exponent_a.bytes, SCRAM_BIGNUM_BYTES, 0},
      {"exponent_b", key->exponent_b.bytes, SCRAM_BIGNUM_BYTES, 0},
      {"multiplier", key->multiplier.bytes, SCRAM_BIGNUM_BYTES, 0},
      {"addend", key->addend.bytes, SCRAM_BIGNUM_BYTES, 0},
      {"tag", key->tag, SCRAM_TAG_BYTES, 0},
      {"mask", &key->mask, 1, 0},
      {"private_a", key->private_a.bytes, SCRAM_BIGNUM_BYTES, 1},
      {"private_b", key->private_b.bytes, SCRAM_BIGNUM_BYTES, 1},
      {"multiplier_inverse", key->multiplier_inverse.bytes, SCRAM_BIGNUM_BYTES, 1},
  };
  const int field_count = sizeof fields / sizeof fields[0];
  int seen[field_count + 1] = {0};
  int have_rounds = 0;
  for (const char *line = text; line && *line;) {
    const char *end = strchr(line, '\n');
    size_t len = end ? static_cast<size_t>(end - line) : strlen(line);
    const char *p = line, *stop = line + len;
    // The next line is fixed before this one is examined, so the continue statements below still
    // move forward.
    line = end ? end + 1 : nullptr;
    while (p < stop && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
    while (stop > p && (stop[-1] == ' ' || stop[-1] == '\t' || stop[-1] == '\r')) --stop;
    if (p == stop || *p == '#') continue;
    const char *name_end = p;
    while (name_end < stop && *name_end != ' ' && *name_end != '\t') ++name_end;
    const char *value = name_end;
    while (value < stop && (*value == ' ' || *value == '\t')) ++value;
    size_t name_len = static_cast<size_t>(name_end - p), value_len = static_cast<size_t>(stop - value);
    if (name_len == 6 && memcmp(p, "rounds", 6) == 0) {
      // One to four decimal digits, so 0 to 9999. The check also lets atoi work on text without
      // its own terminator, because the value is followed by white space or the end of the text.
      if (value_len == 0 || value_len > 4 || strspn(value, "0123456789") < value_len) return 0;
      key->rounds = atoi(value);
      have_rounds = 1;
      continue;
    }
    int known = 0;
    for (int f = 0; f < field_count; ++f) {
      if (strlen(fields[f].name) != name_len || memcmp(fields[f].name, p, name_len) != 0) continue;
      if (!scram_parse_hex(value, value_len, fields[f].bytes, fields[f].size)) return 0;
      seen[f] = known = 1;
    }
    if (!known) return 0;
  }
  int writer = 1;
  for (int f = 0; f < field_count; ++f) {
    if (!seen[f] && !fields[f].writer) return 0;
    // One missing writer field is enough to clear the writer's side; a partial set is treated as
    // none.
    if (!seen[f] && fields[f].writer) writer = 0;
  }
  uint32_t n[BN_WORDS];
  bn_load(&key->modulus, n);
  // The header number is 512 bits: a larger modulus could not be reached.
  if (!have_rounds || bn_bit_length(n, BN_WORDS) < 2 || bn_bit_length(n, BN_WORDS) > 512) return 0;
  key->has_private = writer;
  return 1;
}

const scram_key *scram_key_current() {
  if (scram_current.ready) return &scram_current.key;
  // Marked ready before loading, so the variable is read once per process, and a bad key file is
  // neither retried nor reported again.
  scram_current.ready = 1;
  const char *path = getenv("KV_SCRAMBLE_KEY");
  if (path && path[0]) {
    FILE *file = fopen(path, "rb");
    char text[8192];
    size_t n = file ? fread(text, 1, sizeof text - 1, file) : 0;
    int read_error = !file || ferror(file);
    if (file) fclose(file);
    text[n] = 0;
    // A read that fills the buffer may have cut the file short, so it counts as malformed; the
    // longest key text accepted is 8190 bytes.
    if (!read_error && n > 0 && n < sizeof text - 1 && scram_key_parse(text, &scram_current.key))
      return &scram_current.key;
    scram_current.named_problem = read_error ? SCRAM_KEY_UNREADABLE : SCRAM_KEY_MALFORMED;
    msg_printf("Warning: scramble key %.900s %s, using the built-in key", path,
               read_error ? "unreadable" : "is not a scramble key");
  }
  // Parsing clears the key first, so nothing of a refused file's values remains in the built-in
  // key.
  if (!scram_key_parse(scramble_key_default_text, &scram_current.key)) memset(&scram_current.key, 0, sizeof(scram_key));
  return &scram_current.key;
}

int scram_key_named_problem() {
  // The key must be loaded first, since loading is what records the problem.
  scram_key_current();
  return scram_current.named_problem;
}

scram_handle *scram_open(FILE *file, int64_t available) {
  const scram_key *key = scram_key_current();
  uint8_t header[64], result[64];
  if (fread(header, 1, 64, file) != 64) {
    msg_print("Warning: scrambled file header cut short");
    return nullptr;
  }
  scram_header_forward(key, header, result);
  // The result holds the raw key in bytes 0 to 31, the length in 32 to 35 and the tag in 40 to 45.
  // The other bytes are not examined. On a mismatch the file has already been read past its
  // header.
  if (memcmp(result + 40, key->tag, SCRAM_TAG_BYTES) != 0) {
    msg_print("Warning: scrambled file made with another key");
    return nullptr;
  }
  uint32_t length = scram_le32(result + 32);
  if (length == 0xffffffffu) return nullptr;
  // Never more plain bytes than whole blocks the container holds.
  int64_t blocks = available > 64 ? (available - 64) / 16 : 0;
  // The handle counts in int32_t, hence the upper bound. With 100 bytes available, 36 follow the
  // header, which makes 2 whole blocks and room for 32 plain bytes.
  int64_t room = blocks * 16 < INT32_MAX ? blocks * 16 : INT32_MAX;
  if (static_cast<int64_t>(length) > room) {
    msg_printf("Warning: scrambled file is %lld bytes short of its length",
               static_cast<long long>(length) - static_cast<long long>(room));
    length = static_cast<uint32_t>(room);
  }
  scram_handle *handle = static_cast<scram_handle *>(xcalloc(1, sizeof(scram_handle)));
  uint8_t mixed[32];
  scram_mix_key(key, result, mixed);
  aes256_key_setup(&handle->cipher, mixed);
  // The key bytes are cleared from the stack once the cipher has been set up.
  memset(mixed, 0, sizeof mixed);
  memset(result, 0, sizeof result);
  handle->file = file;
  handle->position = 0;
  handle->length = static_cast<int32_t>(length);
  return handle;
}

namespace {

// Reads and deciphers the block at the handle's position into dest.
int scram_next_block(scram_handle *handle, uint8_t dest[16]) {
  // Reads from wherever the file stands, so position must be a multiple of 16 that matches it. The
  // caller advances position afterwards.
  if (fread(dest, 1, 16, handle->file) != 16) return 0;
  aes256_decrypt_block(&handle->cipher, dest);
  uint32_t at = static_cast<uint32_t>(handle->position);
  // Undoes the step scram_encode applies before enciphering, so it has to come after deciphering.
  // At offset 32 the first byte is combined with 0x20 and the next three with zero.
  for (int i = 0; i < 4; ++i) dest[i] ^= static_cast<uint8_t>(at >> (8 * i));
  return 1;
}

}  // namespace

size_t scram_read(scram_handle *handle, void *dest, size_t count) {
  if (!handle) return 0;
  uint8_t *out = static_cast<uint8_t *>(dest);
  // A request passes through up to three stages. From position 5 of 100, asking for 40 bytes takes
  // 11 from the buffered block, 16 straight into dest and 13 from a newly buffered block, ending
  // at position 45.
  size_t done = 0;
  // The rest of a block already deciphered.
  while (done < count && handle->position < handle->length && handle->position % 16 != 0)
    out[done++] = handle->block[handle->position++ % 16];
  // Whole blocks straight into the destination.
  while (count - done >= 16 && handle->position <= handle->length - 16) {
    // Position is at a block boundary here: the first loop stops elsewhere only when the request
    // or the data is used up, and then this loop does not run.
    if (!scram_next_block(handle, out + done)) {
      handle->length = handle->position;  // a short read ends the data
      return done;
    }
    done += 16;
    handle->position += 16;
  }
  // The tail through the block buffer.
  while (done < count && handle->position < handle->length) {
    if (handle->position % 16 == 0 && !scram_next_block(handle, handle->block)) {
      // Lowering the length makes later reads return 0 at once, and scram_length then reports the
      // shortened value.
      handle->length = handle->position;
      break;
    }
    // The loop is bounded by length, so the zero padding of the last block is not handed out.
    out[done++] = handle->block[handle->position++ % 16];
  }
  return done;
}

uint32_t scram_length(const scram_handle *handle) { return handle ? static_cast<uint32_t>(handle->length) : 0; }

void scram_close(scram_handle *handle) {
  if (!handle) return;
  aes256_context_clear(&handle->cipher);
  // Writing through a volatile pointer keeps the compiler from dropping stores to memory that is
  // about to be freed.
  volatile uint8_t *block = handle->block;
  for (int i = 0; i < 16; ++i) block[i] = 0;
  free(handle);
}

int scram_make_header(const scram_key *key, const uint8_t raw_key[32], uint32_t length, const uint8_t seed[20],
                      uint8_t header[SCRAM_HEADER_BYTES]) {
  if (!key || !key->has_private) return 0;
  uint32_t n[BN_WORDS], d[BN_WORDS], e[BN_WORDS], c[BN_WORDS], w[BN_WORDS] = {0};
  bn_load(&key->modulus, n);
  bn_load(&key->addend, d);
  uint8_t check[64], result[64];
  ripemd160_context context;
  // Each attempt changes the filler through the counter. Some fillers give a number that is not
  // below the modulus and so could not come back from the modular steps; those are passed over.
  for (uint32_t attempt = 0; attempt < 1000; ++attempt) {
    // The header result: raw key, length, tag, and filler in the ignored bytes.
    uint8_t counter[4] = {static_cast<uint8_t>(attempt), static_cast<uint8_t>(attempt >> 8),
                          static_cast<uint8_t>(attempt >> 16), static_cast<uint8_t>(attempt >> 24)};
    ripemd160_init(&context);
    ripemd160_update(&context, seed, 20);
    ripemd160_update(&context, counter, 4);
    ripemd160_final(&context);
    memcpy(result, raw_key, 32);
    for (int i = 0; i < 4; ++i) result[32 + i] = static_cast<uint8_t>(length >> (8 * i));
    memcpy(result + 36, context.digest, 4);
    memcpy(result + 40, key->tag, SCRAM_TAG_BYTES);
    // The last 18 bytes are filler. They are the top of the little-endian number, so a new attempt
    // changes its size and can bring it under the modulus.
    memcpy(result + 46, context.digest + 2, 18);
    // w = result - addend (mod 2^512), which must lie below the modulus.
    int64_t borrow = 0;
    for (int i = 0; i < 16; ++i) {
      int64_t t = static_cast<int64_t>(scram_le32(result + 4 * i)) - d[i] - borrow;
      w[i] = static_cast<uint32_t>(t);
      // The borrow left after the last word is dropped, giving the difference modulo 2^512. Words
      // 16 and up of w keep their initial zeros for the comparison with the modulus.
      borrow = t < 0;
    }
    int below = 0;
    for (int i = BN_WORDS - 1; i >= 0; --i)
      if (w[i] != n[i]) {
        below = w[i] < n[i];
        break;
      }
    if (!below) continue;
    uint32_t x[BN_WORDS];
    // The reader's steps are undone in reverse: first the multiplication, then exponent_b, then
    // exponent_a. The outcome is already below the modulus, so the reader's first reduction leaves
    // it unchanged.
    bn_load(&key->multiplier_inverse, c);
    bn_mulmod(w, c, n, x);
    bn_load(&key->private_b, e);
    bn_powmod(x, e, n, x);
    bn_load(&key->private_a, e);
    bn_powmod(x, e, n, x);
    words_to_bytes(x, 16, header);
    // The reader must get back exactly this result (a wrong key fails here).
    scram_header_forward(key, header, check);
    // The first number that fits decides the outcome. A failed check ends the search, because the
    // filler is not at fault when the private values do not match the public ones.
    return memcmp(check, result, 64) == 0;
  }
  return 0;
}

uint8_t *scram_encode(const scram_key *key, const void *plain, size_t size, size_t *out_size) {
  // Cleared first so that each failing return leaves a size of 0.
  if (out_size) *out_size = 0;
  // The INT32_MAX bound matches the signed length and position kept by scram_handle.
  if (!key || !key->has_private || size >= 0xffffffffu || size > INT32_MAX) return nullptr;
  // Everything chosen by the writer comes from digests of the data, so the
  // same data always scramble to the same bytes.
  uint8_t seed[20], raw_key[32];
  ripemd160_digest(plain, size, seed);
  ripemd160_context context;
  for (int part = 0; part < 2; ++part) {
    ripemd160_init(&context);
    ripemd160_update(&context, seed, 20);
    // The lengths 15 and 16 leave out the terminating zeros. The two texts give the halves of the
    // raw key different digests, and 16 of each digest's 20 bytes are used.
    ripemd160_update(&context, part ? "key, second part" : "key, first part", part ? 16 : 15);
    ripemd160_final(&context);
    memcpy(raw_key + 16 * part, context.digest, 16);
  }
  uint8_t header[64];
  if (!scram_make_header(key, raw_key, static_cast<uint32_t>(size), seed, header)) return nullptr;
  // Rounded up to whole blocks: 20 plain bytes need 2 blocks and 96 bytes in total, while empty
  // input produces the header alone.
  size_t blocks = (size + 15) / 16;
  size_t total = 64 + blocks * 16;
  uint8_t *out = static_cast<uint8_t *>(xmalloc(total));
  memcpy(out, header, 64);
  aes256_context cipher;
  uint8_t mixed[32];
  // The header carries the raw key, and the blocks are enciphered with the mixed one, just as
  // scram_open derives it.
  scram_mix_key(key, raw_key, mixed);
  aes256_key_setup(&cipher, mixed);
  const uint8_t *in = static_cast<const uint8_t *>(plain);
  for (size_t b = 0; b < blocks; ++b) {
    uint8_t *block = out + 64 + 16 * b;
    size_t at = 16 * b, n_bytes = size - at < 16 ? size - at : 16;
    // Zeros fill out a short last block. For 20 bytes the second block has offset 16, 4 bytes of
    // data and 12 of padding; the stored length tells the reader where to stop.
    memset(block, 0, 16);
    memcpy(block, in + at, n_bytes);
    // The offset goes in before enciphering, so equal plain blocks at different offsets produce
    // different output.
    for (int i = 0; i < 4; ++i) block[i] ^= static_cast<uint8_t>(static_cast<uint32_t>(at) >> (8 * i));
    aes256_encrypt_block(&cipher, block);
  }
  aes256_context_clear(&cipher);
  if (out_size) *out_size = total;
  return out;
}
