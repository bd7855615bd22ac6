// The same reads on every kind of storage: plain, gzip, scrambled, both, and
// each of those as an archive member.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/scramble.h"
#include "core/vfs.h"
#include "file_fixtures.h"
#include "support/kv_test.h"

namespace {

// The long line does not fit the 24-byte buffer of LineReads, and the missing final line feed
// makes the last line end with the data.
const char sample[] =
    "# a comment line\n"
    "count 3\n"
    "[ 1.5 -2 3e1 ]\n"
    "name \"two words\"\n"
    "a line that is rather longer than the small buffer used to read it\n"
    "last line without a line feed";

// storage_name uses these values as indexes, so a new kind needs its name at the same position
// there.
enum storage { PLAIN, GZIP, SCRAMBLED, GZIP_SCRAMBLED, MEMBER, MEMBER_GZIP, MEMBER_SCRAMBLED };

// scram_encode returns a heap buffer and its size; the bytes are copied out by size, since they
// may contain zeros, and the buffer is freed here.
std::string scramble_bytes(const std::string &plain) {
  size_t size = 0;
  uint8_t *bytes = scram_encode(scram_key_current(), plain.data(), plain.size(), &size);
  std::string out(reinterpret_cast<char *>(bytes), size);
  free(bytes);
  return out;
}

// Stores the sample under the storage kind; the virtual name that opens it.
std::string store(storage kind, const std::string &data) {
  std::string gz = gzip_member(data);
  switch (kind) {
  case PLAIN: kv_test_write_file(data_folder() + "sample.txt", data); break;
  case GZIP: kv_test_write_file(data_folder() + "sample.txt.gz", gz); break;
  // The suffixes follow the order of encoding: for ".gz.scram" the data are compressed first and
  // scrambled last.
  case SCRAMBLED: kv_test_write_file(data_folder() + "sample.txt.scram", scramble_bytes(data)); break;
  case GZIP_SCRAMBLED: kv_test_write_file(data_folder() + "sample.txt.gz.scram", scramble_bytes(gz)); break;
  case MEMBER:
  case MEMBER_GZIP:
  case MEMBER_SCRAMBLED: {
    std::string name = kind == MEMBER ? "sample.txt" : kind == MEMBER_GZIP ? "sample.txt.gz" : "sample.txt.scram";
    std::string bytes = kind == MEMBER ? data : kind == MEMBER_GZIP ? gz : scramble_bytes(data);
    // The member lies between two others, so a wrong start offset or a missed end would show up as
    // foreign bytes in the reads.
    kv_test_write_file(data_folder() + "pack.saf",
                       saf_archive({{"before", "xx"}, {name, bytes}, {"after", "trailing member bytes"}}));
    break;
  }
  }
  // The name is the same for every kind and carries no storage suffix, so the open has to find the
  // stored variant by itself.
  return "@sample.txt";
}

// Carries the storage kind; each TEST_P below runs once per kind.
class StreamKinds : public testing::TestWithParam<storage> {};

}  // namespace

TEST_P(StreamKinds, ByteReads) {
  vfs_stream *s = vfs_open(store(GetParam(), sample).c_str(), "rb");
  ASSERT_NE(s, nullptr);
  std::string got;
  int c;
  while ((c = vfs_getc(s)) >= 0) got += static_cast<char>(c);
  EXPECT_EQ(got, sample);
  // The array size includes the terminator, which was never stored.
  EXPECT_EQ(vfs_position(s), sizeof sample - 1);
  EXPECT_EQ(vfs_getc(s), -1);
  EXPECT_EQ(vfs_close(s), 1);
}

TEST_P(StreamKinds, LineReads) {
  vfs_stream *s = vfs_open(store(GetParam(), sample).c_str(), "rb");
  ASSERT_NE(s, nullptr);
  char line[24];
  // One byte has room for the terminator only, so the result is an empty string; with size 0 not
  // even that fits and the result is null. Neither call may consume input, as the first line is
  // still read whole afterwards.
  EXPECT_STREQ(vfs_gets(s, line, 1), "");  // size 1 reads nothing
  EXPECT_EQ(vfs_gets(s, line, 0), nullptr);
  EXPECT_STREQ(vfs_gets(s, line, sizeof line), "# a comment line\n");
  EXPECT_STREQ(vfs_gets(s, line, sizeof line), "count 3\n");
  EXPECT_STREQ(vfs_gets(s, line, sizeof line), "[ 1.5 -2 3e1 ]\n");
  EXPECT_STREQ(vfs_gets(s, line, sizeof line), "name \"two words\"\n");
  EXPECT_STREQ(vfs_gets(s, line, sizeof line), "a line that is rather l");  // 23 bytes and the terminator
  EXPECT_STREQ(vfs_gets(s, line, sizeof line), "onger than the small bu");
  EXPECT_STREQ(vfs_gets(s, line, sizeof line), "ffer used to read it\n");
  EXPECT_STREQ(vfs_gets(s, line, sizeof line), "last line without a lin");
  EXPECT_STREQ(vfs_gets(s, line, sizeof line), "e feed");
  EXPECT_EQ(vfs_gets(s, line, sizeof line), nullptr);
  vfs_close(s);
}

TEST_P(StreamKinds, BlockReads) {
  std::string big = noise_bytes(150000, 42);
  vfs_stream *s = vfs_open(store(GetParam(), big).c_str(), "rb");
  ASSERT_NE(s, nullptr);
  std::string got;
  // The first five reads take 69656 bytes. The sixth asks for 100000 and gets the remaining 80344,
  // and that short count ends the loop.
  size_t sizes[] = {1, 7, 16, 4096, 65536, 100000};
  for (int i = 0;; ++i) {
    char buffer[100000];
    size_t want = sizes[i % 6];
    size_t n = vfs_read(s, buffer, want);
    got.append(buffer, n);
    if (n < want) break;
  }
  EXPECT_EQ(got.size(), big.size());
  EXPECT_EQ(got, big);
  EXPECT_EQ(vfs_close(s), 1);
}

TEST_P(StreamKinds, FormattedReads) {
  vfs_stream *s = vfs_open(store(GetParam(), sample).c_str(), "rb");
  ASSERT_NE(s, nullptr);
  char hash[2], name[64], quoted[1024];
  int count = 0;
  float v[3];
  // The suppressed conversion is not counted, hence 1. It stops before the line feed, which the
  // leading space of the next format skips.
  EXPECT_EQ(1, vfs_scanf(s, " %1[#]%*[^\n]", hash));
  EXPECT_EQ(2, vfs_scanf(s, " %63s %d", name, &count));
  EXPECT_STREQ(name, "count");
  EXPECT_EQ(count, 3);
  EXPECT_EQ(3, vfs_scanf(s, " [ %f %f %f ]", &v[0], &v[1], &v[2]));
  EXPECT_FLOAT_EQ(v[2], 30.0f);
  // The format also consumes the closing quote, so the next unread byte is the line feed.
  EXPECT_EQ(2, vfs_scanf(s, " %63s \"%1023[^\"]\"", name, quoted));
  EXPECT_STREQ(quoted, "two words");
  // A read right after the scan gets the byte the scan left.
  char next[2] = {0, 0};
  EXPECT_EQ(1u, vfs_read(s, next, 1));
  EXPECT_STREQ(next, "\n");
  vfs_close(s);
}

namespace {
// Test names may hold only letters, digits and underscores, so these are spelled without
// separators.
std::string storage_name(const testing::TestParamInfo<storage> &info) {
  static const char *const names[] = {"Plain",  "Gzip",       "Scrambled",      "GzipScrambled",
                                      "Member", "MemberGzip", "MemberScrambled"};
  return names[info.param];
}
}  // namespace

INSTANTIATE_TEST_SUITE_P(Storage, StreamKinds,
                         testing::Values(PLAIN, GZIP, SCRAMBLED, GZIP_SCRAMBLED, MEMBER, MEMBER_GZIP, MEMBER_SCRAMBLED),
                         storage_name);

// Demos of long races pass 2 GiB: a plain file seeks and reads past 2^31
// (a sparse file, so nothing is really written out).
TEST(StreamSeek, PlainFilesSeekAndReadPast2GiB) {
  const std::string path = kv_test_home() + "/big.bin";
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // 2147483648 + 4103 = 2147487751, which does not fit a signed 32-bit offset; the extra 7 keeps
  // it off any block boundary.
  const int64_t far = (int64_t{1} << 31) + 4096 + 7;
  // Writing after a seek past the end leaves a hole that reads as zeros.
  ASSERT_EQ(fseeko(f, (off_t)far, SEEK_SET), 0);
  fputs("MARK", f);
  ASSERT_EQ(fclose(f), 0);
  vfs_stream *s = vfs_open(path.c_str(), "rb");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(vfs_seek(s, far), 1);
  EXPECT_EQ(vfs_position(s), (uint64_t)far);
  char got[5] = {};
  EXPECT_EQ(vfs_read(s, got, 4), 4u);
  EXPECT_STREQ(got, "MARK");
  // A negative offset is refused, and the stream must still be able to seek afterwards.
  EXPECT_EQ(vfs_seek(s, -1), 0);
  EXPECT_EQ(vfs_seek(s, 5), 1);
  // Offset 5 lies in the hole, so the byte is 0 and not the end mark -1.
  EXPECT_EQ(vfs_getc(s), 0);
  vfs_close(s);
  remove(path.c_str());
}
