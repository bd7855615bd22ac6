/*
 * Checks the RIPEMD-160 digest in its three forms: one call over a buffer, init, update and final
 * over pieces, and a whole file or its first bytes. The results are compared as hex text or as raw
 * digests, and the file test takes the buffer form as its reference. A context has to be
 * initialised before the first update, and its digest is read only after the final call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <cstdio>
#include <string>

#include "core/ripemd160.h"
#include "support/kv_test.h"

namespace {

// Digests in one call; the text needs 41 bytes for 40 hex digits and the terminator.
std::string hex_of(const std::string &message) {
  uint8_t digest[20];
  ripemd160_digest(message.data(), message.size(), digest);
  char text[41];
  ripemd160_to_hex(digest, text);
  return text;
}

struct digest_case {
  std::string message;
  const char *hex;
};

}  // namespace

TEST(Ripemd160, PublishedVectors) {
  const digest_case cases[] = {
      {"", "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
      {"a", "0bdc9d2d256b3ee9daae347be6f4dc835a467ffe"},
      {"abc", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
      {"message digest", "5d0689ef49d2fae572b881b123a85ffa21595f36"},
      {"abcdefghijklmnopqrstuvwxyz", "f71c27109c692c1b56bbdceb5b9d2865b3708dbc"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "12a053384a9c0c88e405a06c27dcf49ada62eb2b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "b0e20b6e3116640286ed3a87a5713079b21f5189"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "9b752e45573d4b39f4dbd3323cab82bf63326bfb"},
  };
  for (const digest_case &c : cases) EXPECT_EQ(hex_of(c.message), c.hex) << "message: " << c.message;
}

TEST(Ripemd160, OneMillionA) {
  // Fed in uneven chunks so that the block buffer is exercised too.
  ripemd160_context context;
  ripemd160_init(&context);
  // 997 is 15 * 64 + 37, so successive chunks start at shifting places within a block. After 1003
  // of them, 9 bytes are left for the last update.
  std::string chunk(997, 'a');
  size_t left = 1000000;
  while (left > 0) {
    size_t n = left < chunk.size() ? left : chunk.size();
    ripemd160_update(&context, chunk.data(), n);
    left -= n;
  }
  ripemd160_final(&context);
  char text[41];
  ripemd160_to_hex(context.digest, text);
  EXPECT_STREQ(text, "52783243c1697bdbe16d37f97f68f08325dc1528");
}

// Padding adds one marker byte and an eight-byte length, so 64 - 9 = 55 is the longest message
// that fits in one block. 119 and 120 are the same edge one block later.
TEST(Ripemd160, PaddingBoundaries) {
  // 55 bytes pad within one block, 56 need a second; 64 fill one exactly.
  const digest_case cases[] = {
      {std::string(55, 'a'), "0d8a8c9063a48576a7c97e9f95253a6e53ff6765"},
      {std::string(56, 'a'), "e72334b46c83cc70bef979e15453706c95b888be"},
      {std::string(57, 'a'), "eed82d19d597ab275b550ff3d6e0bc2a75350388"},
      {std::string(63, 'a'), "e640041293fe663b9bf3f8c21ffecac03819e6b2"},
      {std::string(64, 'a'), "9dfb7d374ad924f3f88de96291c33e9abed53e32"},
      {std::string(65, 'a'), "99724bb11811e7166af38f671b6a082d8ab4960b"},
      {std::string(119, 'a'), "23e398ff2bac815aa1bbb57ca2a669c841872919"},
      {std::string(120, 'a'), "c476770a6dae31fcee8d25efe6559a05c8024595"},
  };
  for (const digest_case &c : cases) EXPECT_EQ(hex_of(c.message), c.hex) << c.message.size() << " bytes";
}

TEST(Ripemd160, ByteByByteEqualsOneUpdate) {
  std::string message;
  // 300 bytes make four full blocks and 44 bytes over, so both the block step and the final
  // padding take part.
  for (int i = 0; i < 300; ++i) message += static_cast<char>(i * 37 + 11);
  ripemd160_context whole, bytes, empty_updates;
  ripemd160_init(&whole);
  ripemd160_update(&whole, message.data(), message.size());
  ripemd160_final(&whole);
  ripemd160_init(&bytes);
  ripemd160_init(&empty_updates);
  for (char c : message) {
    ripemd160_update(&bytes, &c, 1);
    ripemd160_update(&empty_updates, &c, 1);
    // An update of length 0 must leave the state alone, even with a null pointer.
    ripemd160_update(&empty_updates, nullptr, 0);
  }
  ripemd160_final(&bytes);
  ripemd160_final(&empty_updates);
  EXPECT_EQ(0, memcmp(whole.digest, bytes.digest, 20));
  EXPECT_EQ(0, memcmp(whole.digest, empty_updates.digest, 20));
}

TEST(Ripemd160, HexEqual) {
  uint8_t digest[20];
  ripemd160_digest("abc", 3, digest);
  // Upper, lower and mixed case hex all count as equal.
  EXPECT_EQ(1, ripemd160_hex_equal("8eb208f7e05d987a9b044a8e98c6b087f15a0bfc", digest));
  EXPECT_EQ(1, ripemd160_hex_equal("8EB208F7E05D987A9B044A8E98C6B087F15A0BFC", digest));
  EXPECT_EQ(1, ripemd160_hex_equal("8eB208f7E05d987a9b044a8e98c6b087f15a0bfC", digest));
  // This text differs only in its last digit and the next only in its first, so both ends of the
  // digest have to be compared.
  EXPECT_EQ(0, ripemd160_hex_equal("8eb208f7e05d987a9b044a8e98c6b087f15a0bfd", digest));
  EXPECT_EQ(0, ripemd160_hex_equal("9eb208f7e05d987a9b044a8e98c6b087f15a0bfc", digest));
  // Short, overlong, non-hex and null texts are refused without reading past
  // their end (the short one sits in an exactly sized buffer).
  const char short_text[] = {'8', 'e', 'b', '2', 0};
  EXPECT_EQ(0, ripemd160_hex_equal(short_text, digest));
  EXPECT_EQ(0, ripemd160_hex_equal("", digest));
  // The first 40 digits are right, so the check also has to see that the text ends there.
  EXPECT_EQ(0, ripemd160_hex_equal("8eb208f7e05d987a9b044a8e98c6b087f15a0bfc0", digest));
  EXPECT_EQ(0, ripemd160_hex_equal("8eb208f7e05d987a9b044a8e98c6b087f15a0bf ", digest));
  EXPECT_EQ(0, ripemd160_hex_equal("xeb208f7e05d987a9b044a8e98c6b087f15a0bfc", digest));
  EXPECT_EQ(0, ripemd160_hex_equal(nullptr, digest));
}

TEST(Ripemd160, FileDigestWholeOrFirstBytes) {
  std::string bytes;
  // i * 7 alone repeats every 256 bytes. The shifted term changes the pattern, so that bytes 65536
  // apart differ by 128 and a block read twice or out of order alters the digest.
  for (int i = 0; i < 150000; ++i) bytes += static_cast<char>(i * 7 + (i >> 9));  // more than one read buffer
  const std::string path = kv_test_home() + "/data.bin";
  ASSERT_TRUE(kv_test_write_file(path, bytes));
  struct {
    int64_t limit;
    // A negative limit means the whole file, 0 gives the digest of an empty message, and a limit
    // beyond the end stops at the end and still succeeds.
    size_t digested;
  } cases[] = {{-1, bytes.size()}, {0, 0}, {1, 1}, {65536, 65536}, {70000, 70000}, {1 << 30, bytes.size()}};
  for (const auto &c : cases) {
    uint8_t digest[20];
    ASSERT_EQ(1, ripemd160_file(path.c_str(), c.limit, digest)) << c.limit;
    char text[41];
    ripemd160_to_hex(digest, text);
    EXPECT_EQ(std::string(text), hex_of(bytes.substr(0, c.digested))) << c.limit;
  }
  uint8_t digest[20];
  EXPECT_EQ(0, ripemd160_file((kv_test_home() + "/missing.bin").c_str(), -1, digest));
  // On Linux a folder may open for reading and fail only at the read, which must not pass for an
  // empty file.
  EXPECT_EQ(0, ripemd160_file(kv_test_home().c_str(), -1, digest));  // a folder cannot be read
}
