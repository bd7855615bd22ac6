/*
 * Writes gzip files into the test home folder and reads them back under their names without ".gz",
 * so that the file layer has to find and inflate them. Most tests go through read_gz_file, which
 * gathers the bytes, the error flag and the result of the close. Sound data must come back whole,
 * a bad first header refuses the open, and damage further in shows up as a read error and a failed
 * close.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/message_log.h"
#include "core/vfs.h"
#include "file_fixtures.h"
#include "support/kv_test.h"

namespace {

// About 119 KB of text, several times the 32 KiB deflate window, so inflating takes many rounds.
// The line numbers make a lost or repeated piece show in the comparison.
const std::string text_body = [] {
  std::string s;
  for (int i = 0; i < 4000; ++i) s += "line " + std::to_string(i) + " of the gzip fixture\n";
  return s;
}();

// The defaults describe a refused open; error and close_ok mean something only when opened is
// true.
struct read_result {
  bool opened = false;
  std::string bytes;
  int error = 0;
  int close_ok = 0;
};

// The name has to end in ".gz", because its last three characters are cut off to get the name that
// is opened. A later call with the same name overwrites the file.
read_result read_gz_file(const std::string &file_bytes, const std::string &name = "fixture.gz") {
  read_result r;
  EXPECT_TRUE(kv_test_write_file(kv_test_home() + "/" + name, file_bytes));
  std::string plain_name = kv_test_home() + "/" + name.substr(0, name.size() - 3);
  vfs_stream *s = vfs_open(plain_name.c_str(), "rb");
  if (!s) return r;
  r.opened = true;
  char buffer[3000];  // smaller than the inflate window, so both paths run
  size_t got;
  while ((got = vfs_read(s, buffer, sizeof buffer)) > 0) r.bytes.append(buffer, got);
  // The error flag has to be fetched while the stream is still open.
  r.error = vfs_error(s);
  r.close_ok = vfs_close(s);
  return r;
}

// Searches the five newest message lines, newest first, since other lines may have been logged
// after the wanted one.
bool warned(const char *text) {
  for (int k = 1; k <= 5; ++k)
    if (std::string(msg_line_back(k)).find(text) != std::string::npos) return true;
  return false;
}

bool have_gzip_program() { return system("gzip --version > /dev/null 2>&1") == 0; }

}  // namespace

TEST(GzipMember, HeaderFlagsReadTheSame) {
  struct {
    const char *label;
    gzip_header_fields fields;
  } cases[] = {
      {"none", {}},
      {"FTEXT", {1, 0, "", "", ""}},
      {"FHCRC", {0, 1, "", "", ""}},
      {"FEXTRA", {0, 0, std::string("AB\x04\x00wxyz", 8), "", ""}},
      {"FNAME", {0, 0, "", "original_name.txt", ""}},
      {"FCOMMENT", {0, 0, "", "", "a comment"}},
      {"all", {1, 1, std::string("CD\x02\x00hi", 6), "name", "comment"}},
      // Header fields longer than the first block of compressed input.
      {"long FNAME", {0, 1, "", std::string(20000, 'n'), std::string(30000, 'c')}},
  };
  for (const auto &c : cases) {
    read_result r = read_gz_file(gzip_member(text_body, c.fields));
    ASSERT_TRUE(r.opened) << c.label;
    EXPECT_EQ(r.bytes, text_body) << c.label;
    EXPECT_EQ(r.error, 0) << c.label;
    EXPECT_EQ(r.close_ok, 1) << c.label;
  }
}

TEST(GzipMember, SeveralMembersReadOnAsOne) {
  // The empty member in the middle yields no bytes but still has a header and trailer, so a reader
  // that took "no output" for the end would lose the third member.
  std::string file = gzip_member("first member\n") + gzip_member("") + gzip_member(text_body, {0, 1, "", "n", "c"});
  read_result r = read_gz_file(file);
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(r.bytes, "first member\n" + text_body);
  EXPECT_EQ(r.error, 0);
}

TEST(GzipMember, FilesFromTheGzipProgram) {
  if (!have_gzip_program()) GTEST_SKIP() << "no gzip program";
  std::string dir = kv_test_home() + "/g";
  ASSERT_TRUE(kv_test_write_file(dir + "/a.txt", text_body));
  ASSERT_TRUE(kv_test_write_file(dir + "/b.txt", "second part\n"));
  // "gzip -k" keeps the name (FNAME); appending a second run makes two members.
  std::string cmd = "cd " + dir + " && gzip -k -9 a.txt && gzip -c b.txt > two.gz && gzip -c a.txt >> two.gz"
                    " && gzip -c -n b.txt > noname.txt.gz && rm a.txt";
  ASSERT_EQ(0, system(cmd.c_str()));
  size_t size;
  // The command removed a.txt, so only the compressed file can answer.
  char *data = vfs_load((dir + "/a.txt").c_str(), &size);  // finds a.txt.gz
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(data, size), text_body);
  free(data);
  ASSERT_TRUE(kv_test_file_exists(dir + "/two.gz"));
  vfs_stream *s = vfs_open((dir + "/two").c_str(), "rb");
  ASSERT_NE(s, nullptr);
  char line[64];
  // The first member ends with this line, so the next vfs_gets has to cross into the second
  // member.
  EXPECT_STREQ(vfs_gets(s, line, sizeof line), "second part\n");
  EXPECT_STREQ(vfs_gets(s, line, sizeof line), "line 0 of the gzip fixture\n");
  vfs_close(s);
  data = vfs_load((dir + "/noname.txt").c_str(), &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(data, size), "second part\n");
  free(data);
}

TEST(GzipMember, TrailerMismatchIsAReadError) {
  std::string good = gzip_member(text_body);
  // The trailer is eight bytes, so these offsets hit the first byte of the CRC and the first byte
  // of the length.
  for (size_t from_end : {8u, 4u}) {  // CRC-32, then length
    std::string bad = good;
    bad[bad.size() - from_end] ^= 0x40;
    read_result r = read_gz_file(bad);
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.bytes, text_body);  // the bytes came, but the check failed
    EXPECT_EQ(r.error, 1);
    EXPECT_EQ(r.close_ok, 0);
    EXPECT_TRUE(warned("check failed"));
  }
}

TEST(GzipMember, TruncatedAndCorruptDataEndTheStream) {
  // Noise hardly shrinks, so the middle of the member lies well inside its deflate data.
  std::string good = gzip_member(noise_bytes(100000) + text_body);
  // Cut inside the deflate data, inside the trailer, and garbage in the middle.
  std::string corrupt = good;
  for (size_t i = good.size() / 2; i < good.size() / 2 + 64; ++i) corrupt[i] = static_cast<char>(i * 7);
  const std::string cases[] = {good.substr(0, good.size() / 2), good.substr(0, good.size() - 3), corrupt};
  for (const std::string &bytes : cases) {
    read_result r = read_gz_file(bytes);
    ASSERT_TRUE(r.opened);
    // How much comes out before the damage is noticed depends on where it lies, so only an upper
    // bound is checked.
    EXPECT_LE(r.bytes.size(), 100000 + text_body.size());
    EXPECT_EQ(r.error, 1);
    EXPECT_EQ(r.close_ok, 0);
  }
  EXPECT_TRUE(warned("Warning"));
}

TEST(GzipMember, BadHeadersRefuseTheOpen) {
  std::string good = gzip_member("abc");
  std::string wrong_magic = good, wrong_method = good, reserved = good, header_check = gzip_member("abc", {0, 1, "", "", ""});
  wrong_magic[1] = 0x8c;
  // Byte 2 is the compression method, and 8 (deflate) is the one in use.
  wrong_method[2] = 7;
  // Byte 3 holds the flags, whose top three bits must be zero; 0x20 is the lowest of them.
  reserved[3] |= 0x20;
  // With no extra field, name or comment, the header CRC directly follows the ten fixed bytes, at
  // offsets 10 and 11.
  header_check[10] ^= 1;  // the header's own CRC
  // The last two cases end before the ten fixed header bytes are complete.
  const std::string cases[] = {wrong_magic, wrong_method, reserved, header_check, good.substr(0, 5), ""};
  for (const std::string &bytes : cases) EXPECT_FALSE(read_gz_file(bytes).opened);
}

TEST(GzipMember, BytesAfterTheLastMemberAreIgnored) {
  read_result r = read_gz_file(gzip_member("payload") + std::string(20, '\0'));
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(r.bytes, "payload");
  EXPECT_EQ(r.error, 0);
}

// Whatever follows a member that is not a further member ends the data with
// a warning and leaves what was read good, as the gzip program does.
TEST(GzipMember, BytesAfterAMemberThatAreNotAMemberWarnAndKeepTheData) {
  // Each tail stops being a member at a different point: the second magic byte, the method, a
  // header cut after three bytes, the first byte, and a lone first magic byte. Explicit lengths
  // keep the zero bytes.
  const std::string cases[] = {
      std::string("\x1f garbage", 9), std::string("\x1f\x8b\x09\0\0\0\0\0\0\0", 10),
      std::string("\x1f\x8b\x08", 3), "junk after the data", std::string("\x1f", 1),
  };
  for (const std::string &tail : cases) {
    read_result r = read_gz_file(gzip_member("payload") + gzip_member(" and more") + tail);
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.bytes, "payload and more") << tail;
    EXPECT_EQ(r.error, 0) << tail;
    EXPECT_EQ(r.close_ok, 1) << tail;
    EXPECT_TRUE(warned("bytes after the gzip data ignored")) << tail;
  }
}

// A small file that inflates past the cap fails its read with a warning
// instead of filling memory.
TEST(GzipMember, InflatingPastTheCapFailsTheRead) {
  // A single byte over the cap is the smallest excess that has to fail.
  std::string file = gzip_of_zeros("", VFS_INFLATE_MAX + 1);  // some 260 KB
  ASSERT_TRUE(kv_test_write_file(kv_test_home() + "/zeros.gz", file));
  vfs_stream *s = vfs_open((kv_test_home() + "/zeros").c_str(), "rb");
  ASSERT_NE(s, nullptr);
  static char buffer[1 << 16];
  uint64_t total = 0;
  for (size_t got; (got = vfs_read(s, buffer, sizeof buffer)) > 0;) total += got;
  // Bytes below the cap may still be delivered before the failing read, so the total is only
  // bounded.
  EXPECT_LE(total, VFS_INFLATE_MAX);
  EXPECT_EQ(vfs_error(s), 1);
  EXPECT_EQ(vfs_close(s), 0);
  EXPECT_TRUE(warned("inflates to more than 256 MiB"));
  // Starting at 1 shows that a failed load sets the size to 0 itself.
  size_t size = 1;
  EXPECT_EQ(vfs_load((kv_test_home() + "/zeros").c_str(), &size), nullptr);
  EXPECT_EQ(size, 0u);
}

TEST(GzipMember, ArchiveMemberStopsAtItsEnd) {
  // A gzip member followed in the archive by another gzip member: the first
  // must not read on into the second.
  ASSERT_TRUE(kv_test_write_file(kv_test_home() + "/pack.saf",
                                 saf_archive({{"one.txt.gz", gzip_member("one")}, {"two.txt.gz", gzip_member("two")}})));
  size_t size;
  char *data = vfs_load("@one.txt", &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(data, size), "one");
  free(data);
}

TEST(GzipMember, SeekIsRefused) {
  ASSERT_TRUE(kv_test_write_file(kv_test_home() + "/s.gz", gzip_member("seekable? no")));
  vfs_stream *s = vfs_open((kv_test_home() + "/s").c_str(), "rb");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ('s', vfs_getc(s));
  // A refused seek returns 0 and keeps the position: 's' has been taken, so 'e' comes next.
  EXPECT_EQ(0, vfs_seek(s, 0));
  EXPECT_EQ('e', vfs_getc(s));  // nothing changed
  vfs_close(s);
}
