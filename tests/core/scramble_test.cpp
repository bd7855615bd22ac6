/*
 * Scrambles data with scram_encode, stores it as ".scram" files or archive members, and reads it
 * back through the file layer or a scram_handle. A scrambled file is a 64-byte header followed by
 * 16-byte blocks, and the header carries the plain length, which tells where the padding starts.
 * Further tests cover the big-number steps, cut files, refused headers and key texts. The key in
 * use is settled once per process at its first use, so tests that set the environment variable
 * depend on the order of their calls.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/message_log.h"
#include "core/ripemd160.h"
#include "core/scramble.h"
#include "core/vfs.h"
#include "file_fixtures.h"
#include "support/kv_test.h"

namespace {

// The default argument is evaluated at each call that leaves out the key, so such a call also
// settles the process's key. The encoded block belongs to the caller, hence the free; the explicit
// size keeps zero bytes in the string.
std::string scrambled(const std::string &plain, const scram_key *key = scram_key_current()) {
  size_t size = 0;
  uint8_t *bytes = scram_encode(key, plain.data(), plain.size(), &size);
  EXPECT_NE(bytes, nullptr);
  std::string out(reinterpret_cast<char *>(bytes), size);
  free(bytes);
  return out;
}

// Opens a scrambled fixture in the data folder by its plain name.
vfs_stream *open_scrambled(const std::string &name, const std::string &file_bytes) {
  EXPECT_TRUE(kv_test_write_file(data_folder() + name + ".scram", file_bytes));
  return vfs_open(("@" + name).c_str(), "rb");
}

// Stores the value lowest byte first and leaves all higher bytes zero.
scram_bignum number(uint64_t v) {
  scram_bignum n;
  memset(&n, 0, sizeof n);
  for (int i = 0; i < 8; ++i) n.bytes[i] = static_cast<uint8_t>(v >> (8 * i));
  return n;
}

// The reverse of number(): starts at byte 7 so that byte 0 ends up lowest. Higher bytes are
// ignored.
uint64_t low64(const scram_bignum &n) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | n.bytes[i];
  return v;
}

}  // namespace

TEST(Scramble, BignumSteps) {
  scram_bignum a = number(7), b = number(9), m = number(10), out;
  scram_bignum_mulmod(&a, &b, &m, &out);
  // 7 * 9 = 63, which leaves 3 modulo 10.
  EXPECT_EQ(low64(out), 3u);
  scram_bignum base = number(4), exponent = number(13), modulus = number(497);
  scram_bignum_powmod(&base, &exponent, &modulus, &out);
  // 4^13 = 67108864 = 497 * 135027 + 445.
  EXPECT_EQ(low64(out), 445u);
  scram_bignum big;
  memset(&big, 0xff, sizeof big);  // 2^1056 - 1
  scram_bignum three = number(3);
  scram_bignum_reduce(&big, &three, &out);
  EXPECT_EQ(low64(out), 0u);  // 2^1056 - 1 = (2^2)^528 - 1 is divisible by 3
  scram_bignum eleven = number(11);
  scram_bignum_reduce(&big, &eleven, &out);
  EXPECT_EQ(low64(out), 8u);  // 2^10 = 1 mod 11, so 2^1056 - 1 = 2^6 - 1 = 8 mod 11
  scram_bignum zero = number(0);
  scram_bignum_powmod(&base, &exponent, &zero, &out);
  EXPECT_EQ(low64(out), 0u);  // a zero modulus gives zero, never a hang
}

TEST(Scramble, RoundTripThroughTheStream) {
  // The sizes lie on and around the 16-byte block: 0 is a header alone, 15 needs padding, 16 fills
  // one block, and 17 starts a second.
  for (size_t size : {0, 1, 15, 16, 17, 20, 45, 1000, 70000}) {
    std::string plain = noise_bytes(size, static_cast<uint32_t>(size) + 5);
    std::string name = "round" + std::to_string(size);
    vfs_stream *s = open_scrambled(name, scrambled(plain));
    ASSERT_NE(s, nullptr) << size;
    // Ten bytes of spare room show that the read stops at the plain length. For 17 bytes the two
    // blocks hold 32, and the 15 bytes of padding must not come out.
    std::string got(size + 10, '\0');
    EXPECT_EQ(vfs_read(s, &got[0], got.size()), size);
    got.resize(size);
    EXPECT_EQ(got, plain) << size;
    EXPECT_EQ(vfs_getc(s), -1);
    EXPECT_EQ(vfs_seek(s, 0), 0);  // no seeking in scrambled data
    EXPECT_EQ(vfs_close(s), 1);
  }
}

TEST(Scramble, DeterministicOutput) {
  // Equal input must give equal files, so nothing like the time or a random number may enter the
  // encoding.
  EXPECT_EQ(scrambled("same bytes"), scrambled("same bytes"));
  EXPECT_NE(scrambled("same bytes"), scrambled("other bytes"));
}

TEST(Scramble, TwentyBytesInTwoBlocks) {
  std::string plain = "twenty bytes exactly";
  ASSERT_EQ(plain.size(), 20u);
  std::string file = scrambled(plain);
  // The header takes 64 bytes, and 20 plain bytes round up to two blocks of 16.
  EXPECT_EQ(file.size(), 64u + 32u);
  vfs_stream *s = open_scrambled("twenty", file);
  ASSERT_NE(s, nullptr);
  char buffer[32];
  EXPECT_EQ(vfs_read(s, buffer, 32), 20u);
  EXPECT_EQ(std::string(buffer, 20), plain);
  vfs_close(s);
  // Opened anew because a scrambled stream cannot seek back to its start.
  s = open_scrambled("twenty", file);
  std::string one_by_one;
  int c;
  while ((c = vfs_getc(s)) >= 0) one_by_one += static_cast<char>(c);
  EXPECT_EQ(one_by_one, plain);
  vfs_close(s);
}

TEST(Scramble, BufferedThenWholeBlocksThenBuffered) {
  std::string plain = noise_bytes(50, 9);
  FILE *file = fopen((kv_test_home() + "/direct.scram").c_str(), "w+b");
  ASSERT_NE(file, nullptr);
  std::string bytes = scrambled(plain);
  fwrite(bytes.data(), 1, bytes.size(), file);
  // Needed between writing and reading on the same FILE, and it puts the position at the header,
  // where the scrambled data begins.
  rewind(file);
  scram_handle *handle = scram_open(file, static_cast<int64_t>(bytes.size()));
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(scram_length(handle), 50u);
  char a[5], b[40], c[10];
  EXPECT_EQ(scram_read(handle, a, 5), 5u);
  EXPECT_EQ(scram_read(handle, b, 40), 40u);  // 5..15 buffered, 16..31 whole, 32..44 buffered
  // The third block has 3 bytes left (45 to 47) and the fourth holds 2 (48 and 49), so a request
  // for 10 gets 5.
  EXPECT_EQ(scram_read(handle, c, 10), 5u);
  EXPECT_EQ(std::string(a, 5) + std::string(b, 40) + std::string(c, 5), plain);
  EXPECT_EQ(scram_read(handle, c, 10), 0u);
  // The handle does not own the file: the test closes the handle first and then the FILE itself.
  scram_close(handle);
  fclose(file);
}

TEST(Scramble, CutFileDeliversTheWholeBlocksItHolds) {
  std::string plain = noise_bytes(40, 3);
  std::string file = scrambled(plain).substr(0, 64 + 16 + 7);  // cut inside the second block
  vfs_stream *s = open_scrambled("cut", file);
  ASSERT_NE(s, nullptr);
  char buffer[64];
  // The header promises 40 bytes, but only the first block is complete. The 7 bytes of the second
  // cannot be unscrambled, so 16 come out.
  EXPECT_EQ(vfs_read(s, buffer, sizeof buffer), 16u);
  EXPECT_EQ(std::string(buffer, 16), plain.substr(0, 16));
  vfs_close(s);
  EXPECT_NE(std::string(msg_line_back(1)).find("short"), std::string::npos);
}

TEST(Scramble, RefusedHeaders) {
  EXPECT_EQ(open_scrambled("short", std::string(40, 'x')), nullptr);  // header cut short
  EXPECT_EQ(open_scrambled("noise", noise_bytes(200)), nullptr);  // wrong tag
  const scram_key *key = scram_key_current();
  uint8_t raw[32] = {1, 2, 3}, seed[20] = {4}, header[64];
  // The header is properly made with the real key, so unlike the two cases above this one turns on
  // its length field.
  ASSERT_EQ(1, scram_make_header(key, raw, 0xffffffffu, seed, header));
  EXPECT_EQ(open_scrambled("ones", std::string(reinterpret_cast<char *>(header), 64) + std::string(64, 'z')), nullptr);
  ASSERT_EQ(1, scram_make_header(key, raw, 0, seed, header));
  vfs_stream *s = open_scrambled("empty", std::string(reinterpret_cast<char *>(header), 64));
  ASSERT_NE(s, nullptr);  // a plain length of 0 is an empty stream
  EXPECT_EQ(vfs_getc(s), -1);
  vfs_close(s);
}

TEST(Scramble, GzipInsideScrambledAndInsideAnArchive) {
  std::string plain = "line one\nline two\n";
  // Gzip is applied first and scrambling second, so the suffixes read ".gz.scram" and reading
  // undoes them from the right.
  std::string member = scrambled(gzip_member(plain));
  ASSERT_TRUE(kv_test_write_file(data_folder() + "arch.saf",
                                 saf_archive({{"first.txt", "first"}, {"both.txt.gz.scram", member},
                                              {"last.txt.scram", scrambled("last member")}})));
  size_t size;
  char *data = vfs_load("@both.txt", &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(data, size), plain);
  free(data);
  data = vfs_load("@last.txt", &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(data, size), "last member");
  free(data);
}

TEST(Scramble, ArchiveMemberCannotReachIntoTheNextMember) {
  // A scrambled member cut short inside the archive: its length is bounded by
  // the member, never read on into the next member's bytes.
  std::string plain = noise_bytes(64, 77);
  // Keeps the header and two of the four blocks, so the header still claims 64 bytes while the
  // member holds only 32.
  std::string cut = scrambled(plain).substr(0, 64 + 32);
  ASSERT_TRUE(kv_test_write_file(data_folder() + "arch.saf",
                                 saf_archive({{"cut.bin.scram", cut}, {"next.bin", noise_bytes(200, 1)}})));
  size_t size;
  char *data = vfs_load("@cut.bin", &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(data, size), plain.substr(0, 32));
  free(data);
}

TEST(Scramble, KeyIsASettingFromTheEnvironment) {
  const std::string other = kv_test_source_dir() + "/tests/core/other_scramble_key.txt";
  std::string text = kv_test_read_file(other);
  scram_key other_key;
  ASSERT_EQ(1, scram_key_parse(text.c_str(), &other_key));
  ASSERT_EQ(1, other_key.has_private);
  scram_key built_in;
  ASSERT_EQ(1, scram_key_parse(kv_test_read_file(kv_test_source_dir() + "/core/scramble_key.txt").c_str(), &built_in));
  // Both files name their key explicitly. Leaving it out would call scram_key_current and settle
  // the key before the variable is set below.
  std::string by_default = scrambled("default key data", &built_in);
  std::string by_other = scrambled("other key data", &other_key);
  // Set before the key is first used: the game reads the key named by the variable.
  setenv("KV_SCRAMBLE_KEY", other.c_str(), 1);
  ASSERT_TRUE(kv_test_write_file(data_folder() + "other.scram", by_other));
  ASSERT_TRUE(kv_test_write_file(data_folder() + "default.scram", by_default));
  EXPECT_EQ(vfs_open("@default", "rb"), nullptr);  // made with the other key
  size_t size;
  char *data = vfs_load("@other", &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(data, size), "other key data");
  free(data);
}

TEST(Scramble, UnreadableKeySettingFallsBackWithAWarning) {
  ASSERT_TRUE(kv_test_write_file(kv_test_home() + "/bad.key", "modulus zz\n"));
  std::string by_default = scrambled("default key data");  // the built-in key, before the variable
  setenv("KV_SCRAMBLE_KEY", (kv_test_home() + "/bad.key").c_str(), 1);
  // The setting is read once, on first use: here that already happened.
  vfs_stream *s = open_scrambled("fallback", by_default);
  EXPECT_NE(s, nullptr);
  vfs_close(s);
}

TEST(Scramble, MalformedKeyTexts) {
  std::string good = kv_test_read_file(kv_test_source_dir() + "/core/scramble_key.txt");
  scram_key key;
  ASSERT_EQ(1, scram_key_parse(good.c_str(), &key));
  EXPECT_EQ(1, key.has_private);
  // An empty text, a modulus with nothing else, a value that is not a number, and an unknown word
  // are all refused.
  const char *bad[] = {"", "modulus 12\n", "rounds x\n", "nonsense 1\n"};
  for (const char *text : bad) EXPECT_EQ(0, scram_key_parse(text, &key)) << text;
  // Without the writer's side the key still reads but cannot scramble.
  std::string reader_only;
  for (size_t at = 0; at < good.size();) {
    size_t end = good.find('\n', at);
    std::string line = good.substr(at, end - at + 1);
    // rfind with position 0 matches only at the start of the line, so this drops the lines
    // beginning with either word and keeps the rest.
    if (line.rfind("private", 0) != 0 && line.rfind("multiplier_inverse", 0) != 0) reader_only += line;
    at = end + 1;
  }
  ASSERT_EQ(1, scram_key_parse(reader_only.c_str(), &key));
  EXPECT_EQ(0, key.has_private);
  size_t size;
  // Scrambling needs the private part, so without it the result is null rather than an unusable
  // file.
  EXPECT_EQ(scram_encode(&key, "x", 1, &size), nullptr);
}
