/*
 * Tests how file names turn into bytes: names starting with "@" are looked up in the user folder,
 * the data folder and the .saf archives, other names are real paths. The tests lay out files, then
 * open, load or list them and compare the text that wins. Order matters, because the list is built
 * once and does not pick up a file written later. Writes are checked to land in the user folder or
 * to fail. The last tests change the environment variables from which the base folders are
 * derived.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/message_log.h"
#include "core/ripemd160.h"
#include "core/scramble.h"
#include "core/vfs.h"
#include "file_fixtures.h"
#include "support/kv_test.h"

namespace {

// The whole decoded file by name, or "<missing>".
std::string read_all(const std::string &name) {
  size_t size = 0;
  char *data = vfs_load(name.c_str(), &size);
  // A distinct text for a failed load, so that an empty file, which gives "", is not mistaken for
  // a missing one.
  if (!data) return "<missing>";
  std::string out(data, size);
  free(data);
  return out;
}

// True only if all bytes were accepted and the close succeeded.
bool write_virtual(const std::string &name, const std::string &bytes) {
  vfs_stream *s = vfs_open(name.c_str(), "wb");
  if (!s) return false;
  bool ok = vfs_write(s, bytes.data(), bytes.size()) == bytes.size();
  // The close comes first in the condition, so the stream is released even after a short write.
  return vfs_close(s) == 1 && ok;
}

// Compares exact bytes, so it also checks the spelling under which a name is listed. The list ends
// with a null pointer and may itself be null.
bool listed(const std::string &name) {
  for (const char *const *p = vfs_list(); p && *p; ++p)
    if (name == *p) return true;
  return false;
}

}  // namespace

TEST(Vfs, BaseFoldersAreTheUserFolderThenKvHome) {
  EXPECT_EQ(std::string(vfs_base_folder(0)), user_folder());
  EXPECT_EQ(std::string(vfs_base_folder(1)), data_folder());
  // Just two base folders exist here; an index on either side of them gives null, which lets a
  // caller loop until null.
  EXPECT_EQ(vfs_base_folder(2), nullptr);
  EXPECT_EQ(vfs_base_folder(-1), nullptr);
}

TEST(Vfs, JoinPath) {
  // Backslashes become slashes and runs of them shrink to one, also across the seam. No separator
  // is added: "/x" and "y//z/" give "/xy/z/", so a folder has to bring its own trailing slash.
  struct {
    const char *a, *b, *joined;
  } cases[] = {{"a/", "b", "a/b"}, {"a//", "/b", "a/b"}, {"a\\b\\", "c\\\\d", "a/b/c/d"}, {"", "", ""},
               {"/x", "y//z/", "/xy/z/"}, {"/x/", "/", "/x/"}};
  for (const auto &c : cases) {
    char *joined = vfs_join_path(c.a, c.b);
    EXPECT_STREQ(joined, c.joined);
    free(joined);
  }
  EXPECT_EQ(vfs_join_path(nullptr, "b"), nullptr);
  EXPECT_EQ(vfs_join_path("a", nullptr), nullptr);
}

TEST(Vfs, VirtualWritesGoToTheUserFolderAndReadBack) {
  ASSERT_NE(vfs_list(), nullptr);  // the index is built before the write
  // The folders setups and deep do not exist yet; opening for writing has to create them.
  ASSERT_TRUE(write_virtual("@setups/deep/bike.txt", "gear 3\n"));
  EXPECT_EQ(kv_test_read_file(user_folder() + "setups/deep/bike.txt"), "gear 3\n");
  EXPECT_EQ(read_all("@setups/deep/bike.txt"), "gear 3\n");
  EXPECT_EQ(read_all("@setups\\deep\\bike.txt"), "gear 3\n");
  // Written after the index was built: opened directly, never listed.
  EXPECT_FALSE(listed("setups/deep/bike.txt"));
}

TEST(Vfs, WriteOperationsAndResults) {
  vfs_stream *s = vfs_open("@out.txt", "wb");
  ASSERT_NE(s, nullptr);
  // The results follow different conventions: putc gives the number of bytes written, printf the
  // length (" 42-xy" is 6), flush 0 on success and close 1 on success.
  EXPECT_EQ(1, vfs_putc(s, 'A'));
  EXPECT_GE(vfs_puts(s, "bc"), 0);
  EXPECT_EQ(6, vfs_printf(s, " %d-%s", 42, "xy"));
  EXPECT_EQ(0, vfs_flush(s));
  EXPECT_EQ(1, vfs_close(s));
  EXPECT_EQ(kv_test_read_file(user_folder() + "out.txt"), "Abc 42-xy");
}

TEST(Vfs, WritesNeverFallBackToTheDataFolder) {
  // A plain file where the user folder should be: nothing can be made in it.
  ASSERT_TRUE(kv_test_write_file(kv_test_home() + "/Kestrova", "not a folder"));
  // Opening for writing must fail here, not move on to the second base folder as a read would.
  EXPECT_EQ(vfs_open("@config", "wb"), nullptr);
  EXPECT_FALSE(kv_test_file_exists(data_folder() + "config"));
}

TEST(Vfs, UnsafeVirtualNamesAreRefused) {
  // This file really exists one level above the user folder, so a null for "@../secret" shows a
  // refusal and not just a missing file.
  ASSERT_TRUE(kv_test_write_file(kv_test_home() + "/secret", "s"));
  ASSERT_TRUE(kv_test_write_file(user_folder() + "ok", "fine"));
  const std::string long_name = "@" + std::string(600, 'n');
  // Covers climbing out with either kind of slash, from inside a folder and as the last part, as
  // well as an absolute path, an empty name and one that is too long.
  const char *names[] = {"@../secret", "@/etc/passwd", "@a/../../secret", "@..\\secret", "@", "@x/..",
                         long_name.c_str()};
  for (const char *name : names) {
    // Both modes are tried, since a name refused for reading must not be creatable either.
    EXPECT_EQ(vfs_open(name, "rb"), nullptr) << name;
    EXPECT_EQ(vfs_open(name, "wb"), nullptr) << name;
  }
  EXPECT_NE(std::string(msg_line_back(1)).find("refused"), std::string::npos);
  EXPECT_EQ(read_all("@ok"), "fine");
  EXPECT_EQ(read_all("@..ok"), "<missing>");  // dots inside a part are fine, just absent
  // A base folder plus a name that passes 511 characters is refused, never
  // cut short; one of exactly 511 is fine.
  auto nested = [](size_t n) {
    // A slash at every hundredth character keeps each part at 99 characters, so only the total
    // length can make the open fail.
    std::string name;
    while (name.size() < n) name += (name.size() % 100 == 99) ? '/' : 'm';
    // A name ending in a slash would denote a folder, so the last character is made a letter
    // without changing the length.
    if (name.back() == '/') name.back() = 'm';
    return name;
  };
  // The "@" does not count. With a user folder of 40 characters, a name of 472 reaches 512 and is
  // refused, and one of 471 reaches 511 and works.
  EXPECT_EQ(vfs_open(("@" + nested(512 - user_folder().size())).c_str(), "wb"), nullptr);
  EXPECT_TRUE(write_virtual("@" + nested(511 - user_folder().size()), "x"));
}

TEST(Vfs, NameIsSafe) {
  // Only a part that is exactly ".." makes a name climb, so "..a", "a.." and "a/..." pass. Spaces,
  // colons, control characters and a leading slash of either kind are refused.
  struct {
    const char *name;
    int safe;
  } cases[] = {{"tracks/rabbithill/desc", 1}, {"a-b_c.d", 1}, {"a\\b", 1}, {"..a", 1}, {"a..", 1},
               {"", 0}, {"../x", 0}, {"a/../b", 0}, {"a/..", 0}, {"/abs", 0}, {"\\abs", 0}, {"a b", 0},
               {"a\nb", 0}, {"a:b", 0}, {"..", 0}, {"a\\..\\b", 0}, {"a/...", 1}, {"./a", 1}, {"a//..", 0}};
  for (const auto &c : cases) EXPECT_EQ(vfs_name_is_safe(c.name), c.safe) << c.name;
  EXPECT_EQ(vfs_name_is_safe(std::string(512, 'a').c_str()), 0);
  EXPECT_EQ(vfs_name_is_safe(nullptr), 0);
}

TEST(Vfs, UserFolderWinsOverTheDataFolder) {
  // Both folders hold the same name with different text, so the text read tells which copy was
  // opened.
  ASSERT_TRUE(kv_test_write_file(user_folder() + "both.txt", "user"));
  ASSERT_TRUE(kv_test_write_file(data_folder() + "both.txt", "data"));
  ASSERT_TRUE(kv_test_write_file(data_folder() + "only_data.txt", "data only"));
  EXPECT_EQ(read_all("@both.txt"), "user");
  EXPECT_EQ(read_all("@only_data.txt"), "data only");
  EXPECT_EQ(read_all("@nowhere.txt"), "<missing>");
}

TEST(Vfs, EachFolderTriesEveryVariantBeforeTheNext) {
  // The compressed copy in the first folder must beat the plain one in the second: the folder is
  // compared before the storage variant.
  ASSERT_TRUE(kv_test_write_file(user_folder() + "x.txt.gz", gzip_member("from the gzip in folder 0")));
  ASSERT_TRUE(kv_test_write_file(data_folder() + "x.txt", "plain in folder 1"));
  EXPECT_EQ(read_all("@x.txt"), "from the gzip in folder 0");
}

TEST(Vfs, NamesMatchWithoutRegardToCase) {
  ASSERT_TRUE(kv_test_write_file(data_folder() + "Tracks/Hill/DESC", "Hill\n"));
  EXPECT_EQ(read_all("@tracks/hill/desc"), "Hill\n");
  EXPECT_EQ(read_all("@TRACKS\\HILL\\desc"), "Hill\n");
  // Lookup ignores case, but the list keeps the spelling found on disk.
  EXPECT_TRUE(listed("Tracks/Hill/DESC"));
}

TEST(Vfs, ArchiveMemberOffsetsFollowTheHeader) {
  // "12 a/b.txt\n" is 11 bytes, "5 c.txt\n" 8 and "-\n" 2: the data start at 21.
  std::string archive = saf_archive({{"a/b.txt", "twelve bytes"}, {"c.txt", "five!"}});
  ASSERT_EQ(archive.find("twelve"), 21u);
  ASSERT_TRUE(kv_test_write_file(data_folder() + "pack.saf", archive));
  EXPECT_EQ(read_all("@a/b.txt"), "twelve bytes");
  EXPECT_EQ(read_all("@c.txt"), "five!");
  // A member stream ends at the member's end, never reading the next one.
  vfs_stream *s = vfs_open("@a/b.txt", "rb");
  ASSERT_NE(s, nullptr);
  char buffer[64];
  // 64 bytes are asked for and only the member's 12 may come back.
  EXPECT_EQ(12u, vfs_read(s, buffer, sizeof buffer));
  EXPECT_EQ(-1, vfs_getc(s));
  // Offsets count from the start of the member, and in "twelve bytes" offset 7 is the b. The seek
  // must also work after the end was reached.
  EXPECT_EQ(1, vfs_seek(s, 7));
  EXPECT_EQ('b', vfs_getc(s));
  // The member's own length is already out of range: valid offsets are 0 to 11.
  EXPECT_EQ(0, vfs_seek(s, 12));
  EXPECT_EQ(0, vfs_seek(s, -1));
  vfs_close(s);
  EXPECT_TRUE(listed("a/b.txt"));
  EXPECT_TRUE(listed("c.txt"));
  // An archive is an ordinary file too and stays listed next to its members.
  EXPECT_TRUE(listed("pack.saf"));
}

TEST(Vfs, BadArchivesContributeNothing) {
  // Each archive breaks one rule of the header: no closing "-" line, a negative size, a size
  // larger than the data, a path that leaves the folder, a line that is no entry, an overlong line
  // or a header cut off. One bad entry is enough to drop the archive.
  struct {
    const char *file;
    std::string bytes;
  } cases[] = {
      {"noend.saf", "4 noend_member\nabcd"},
      {"negative.saf", "-4 negative_member\n-\nabcd"},
      {"minus.saf", " -0004 minus_member\n-\nabcd"},
      {"overlong.saf", "400 overlong_member\n-\nabcd"},
      {"huge.saf", "99999999999 huge_member\n-\nabcd"},
      {"dotdot.saf", "4 ../dotdot_member\n-\nabcd"},
      {"absolute.saf", "4 /absolute_member\n-\nabcd"},
      {"junk.saf", "4 junk_member\nhello\n-\nabcd"},
      {"longline.saf", "4 " + std::string(1100, 'l') + "\n-\nabcd"},
      {"cut.saf", "4 cut_member"},
  };
  for (const auto &c : cases) ASSERT_TRUE(kv_test_write_file(data_folder() + c.file, c.bytes));
  // A sound archive among the bad ones shows that reading goes on after a refusal.
  ASSERT_TRUE(kv_test_write_file(data_folder() + "good.saf", saf_archive({{"good_member", "good"}})));
  for (const char *const *p = vfs_list(); p && *p; ++p)
    if (std::string(*p).find("_member") != std::string::npos) {
      EXPECT_STREQ(*p, "good_member");
    }
  for (const char *name : {"@noend_member", "@negative_member", "@minus_member", "@overlong_member",
                           "@huge_member", "@junk_member", "@cut_member"})
    EXPECT_EQ(vfs_open(name, "rb"), nullptr) << name;
  EXPECT_EQ(read_all("@good_member"), "good");
  // Refusals of sizes the archive cannot hold are reported.
  bool warned = false;
  // Looks back over several lines, because messages about the other archives may follow this one.
  for (int k = 1; k <= 20; ++k)
    if (std::string(msg_line_back(k)).find("overlong.saf") != std::string::npos) warned = true;
  EXPECT_TRUE(warned);
}

// Sizes are read as the C library's base-10 conversion reads them: leading
// whitespace and a plus sign are fine.
TEST(Vfs, ArchiveSizesWithSpacesAndSigns) {
  // The sizes place the members at 0, 7, 10 and 10: the empty one takes no room, so two.txt starts
  // where it does and reads "xy".
  ASSERT_TRUE(kv_test_write_file(data_folder() + "signs.saf",
                                 "  +7 seven.txt\n 3 three.txt\n+0 none.txt\n\t2 two.txt\n-\n"
                                 "1234567abcxy"));
  EXPECT_EQ(read_all("@seven.txt"), "1234567");
  EXPECT_EQ(read_all("@three.txt"), "abc");
  EXPECT_EQ(read_all("@none.txt"), "");
  EXPECT_EQ(read_all("@two.txt"), "xy");
}

// vfs_load holds at most VFS_LOAD_MAX bytes; a larger file (here a sparse
// one, so it takes no disk) is refused with a warning, and one at the cap loads.
TEST(Vfs, LoadRefusesFilesPastItsCap) {
  std::string big = data_folder() + "big.bin", edge = data_folder() + "edge.bin";
  ASSERT_TRUE(kv_test_write_file(big, ""));
  ASSERT_TRUE(kv_test_write_file(edge, "x"));
  // Exactly one byte above the cap, so the pair of files tests the limit on both sides.
  ASSERT_EQ(truncate(big.c_str(), static_cast<off_t>(VFS_LOAD_MAX) + 1), 0);
  // Starts at 1 so that the 0 checked below can only come from the failed load.
  size_t size = 1;
  EXPECT_EQ(vfs_load(big.c_str(), &size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_NE(std::string(msg_line_back(1)).find("more than 256 MiB"), std::string::npos) << msg_line_back(1);
  ASSERT_EQ(truncate(edge.c_str(), static_cast<off_t>(VFS_LOAD_MAX)), 0);
  char *data = vfs_load(edge.c_str(), &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, VFS_LOAD_MAX);
  // Only the first byte was ever written; truncate fills the rest with zeros.
  EXPECT_EQ(data[0], 'x');
  free(data);
}

TEST(Vfs, PriorityCases) {
  // Each row: where the copies of one name live; the expected winner's text.
  struct placement {
    std::string path;  // real path below the test folder, or "archive.saf:member"
    std::string text;
  };
  // One name, the places that hold a copy of it and the text that must be read.
  struct row {
    const char *name;
    std::vector<placement> copies;
    const char *winner;
  };
  const std::string u = "Kestrova/";
  // The rows compare one rule at a time. A loose file beats an archive member (p6), and among
  // loose files the user folder wins even with a compressed copy (p2). Between archives the order
  // of their names decides before the variant does, so a scrambled member of aaa.saf beats a plain
  // one of zzzz.saf (p3). Within one archive the plain member comes before the compressed one
  // (p4).
  const row rows[] = {
      {"p1", {{u + "p1", "user"}, {"p1", "data"}}, "user"},
      {"p2", {{u + "p2.gz", "user gz"}, {"p2", "data"}}, "user gz"},
      {"p3", {{"aaa.saf:p3.scram", "first archive scrambled"}, {"zzzz.saf:p3", "base archive"}},
       "first archive scrambled"},
      {"p3b", {{"aaa.saf:p3b.gz.scram", "both"}, {"zzzz.saf:p3b.gz", "base gz"}}, "both"},
      {"p4", {{"aaa.saf:p4", "plain member"}, {"aaa.saf:p4.gz", "gz member"}}, "plain member"},
      {"p5", {{"zzzz.saf:p5", "base archive"}, {"sub/p5", "loose, other name"}}, "base archive"},
      {"sub/p6", {{"zzzz.saf:sub/p6", "base archive"}, {"sub/p6", "loose"}}, "loose"},
      // Among archives the name order decides: "mine.saf" before "zzzz.saf".
      {"p7", {{"zzzz.saf:p7", "base"}, {u + "mine.saf:p7", "user archive"}}, "user archive"},
  };
  // Members are gathered over all rows and written once at the end, since every archive serves
  // several rows or would otherwise be overwritten by the next.
  std::vector<archive_file> aaa, zzzz, mine;
  for (const row &r : rows)
    for (const placement &p : r.copies) {
      auto ends_with = [&](const char *suffix) {
        size_t n = strlen(suffix);
        return p.path.size() > n && p.path.compare(p.path.size() - n, n, suffix) == 0;
      };
      std::string bytes = p.text;
      // Compression comes before scrambling, so for ".gz.scram" a reader has to unscramble first
      // and then decompress.
      if (ends_with(".gz") || ends_with(".gz.scram")) bytes = gzip_member(bytes);
      if (ends_with(".scram")) {
        size_t size = 0;
        uint8_t *scrambled = scram_encode(scram_key_current(), bytes.data(), bytes.size(), &size);
        bytes.assign(reinterpret_cast<char *>(scrambled), size);
        free(scrambled);
      }
      // Without a colon the path is a loose file, written at once; otherwise the text before the
      // colon names the archive.
      size_t colon = p.path.find(':');
      if (colon == std::string::npos) {
        ASSERT_TRUE(kv_test_write_file(kv_test_home() + "/" + p.path, bytes));
        continue;
      }
      std::string archive = p.path.substr(0, colon), member = p.path.substr(colon + 1);
      // Any other archive name falls to mine, which is written to the user folder below.
      std::vector<archive_file> &list =
          archive == "aaa.saf" ? aaa : archive == "zzzz.saf" ? zzzz : mine;
      list.push_back({member, bytes});
    }
  ASSERT_TRUE(kv_test_write_file(data_folder() + "aaa.saf", saf_archive(aaa)));
  ASSERT_TRUE(kv_test_write_file(data_folder() + "zzzz.saf", saf_archive(zzzz)));
  ASSERT_TRUE(kv_test_write_file(user_folder() + "mine.saf", saf_archive(mine)));

  for (const row &r : rows) EXPECT_EQ(read_all(std::string("@") + r.name), r.winner) << r.name;
}

TEST(Vfs, CopiesOfOneRankGiveAFixedWinner) {
  // Copies that tie on folder and archive: the earliest member line of an
  // archive wins, and among loose names that differ only in case the first
  // in byte order, whatever order the folder lists them in.
  std::vector<archive_file> members;
  // Several equal names make an unsteady sort likely to show, since the earliest member has to win
  // each time.
  for (const char *text : {"one", "two", "three", "four", "five", "six", "seven"}) members.push_back({"dup.txt", text});
  for (const char *text : {"A", "B", "C", "D", "E"}) members.push_back({"Other.txt", text});
  for (const char *text : {"a", "b", "c", "d", "e"}) members.push_back({"other.TXT", text});
  ASSERT_TRUE(kv_test_write_file(data_folder() + "dups.saf", saf_archive(members)));
  // Each file holds its own name as text, so the read shows which spelling won. Capitals sort
  // before small letters in byte order, which puts "CASE.txt" first.
  for (const char *name : {"case.txt", "CASE.txt", "Case.txt", "cASE.txt", "casE.txt"})
    ASSERT_TRUE(kv_test_write_file(data_folder() + "loose/" + name, name));
  EXPECT_EQ(read_all("@dup.txt"), "one");
  EXPECT_EQ(read_all("@OTHER.txt"), "A");
  EXPECT_EQ(read_all("@loose/case.TXT"), "CASE.txt");
  int listed = 0;
  for (const char *const *p = vfs_list(); p && *p; ++p) {
    if (strcasecmp(*p, "other.txt") == 0) {
      EXPECT_STREQ(*p, "Other.txt");
    }
    if (strcasecmp(*p, "loose/case.txt") == 0) {
      EXPECT_STREQ(*p, "loose/CASE.txt");
    }
    listed += strcasecmp(*p, "dup.txt") == 0;
  }
  // The seven members share one name and may appear in the list only once.
  EXPECT_EQ(listed, 1);
}

TEST(Vfs, ListIsSortedDistinctAndSurvivesALinkCycle) {
  ASSERT_TRUE(kv_test_write_file(data_folder() + "b/two", "2"));
  ASSERT_TRUE(kv_test_write_file(data_folder() + "A/one", "1"));
  ASSERT_TRUE(kv_test_write_file(user_folder() + "a/ONE", "1 again"));
  // The link in b points back to the data folder, so following it without a check would go round
  // through b/loop/b/loop without end.
  ASSERT_EQ(0, symlink("..", (data_folder() + "b/loop").c_str()));
  std::vector<std::string> names;
  for (const char *const *p = vfs_list(); p && *p; ++p) names.push_back(*p);
  // The user folder comes first, so its spelling of "a/one" is kept.
  std::vector<std::string> expected = {"a/ONE", "b/two"};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(read_all("@a/one"), "1 again");
}

TEST(Vfs, RenameMovesWithinTheUserFolder) {
  ASSERT_TRUE(write_virtual("@demo.tmp", "demo"));
  EXPECT_EQ(1, vfs_rename("@demo.tmp", "@demo.kvdemo"));
  EXPECT_FALSE(kv_test_file_exists(user_folder() + "demo.tmp"));
  EXPECT_EQ(kv_test_read_file(user_folder() + "demo.kvdemo"), "demo");
  // A missing source and a target outside the user folder both give 0.
  EXPECT_EQ(0, vfs_rename("@missing", "@other"));
  EXPECT_EQ(0, vfs_rename("@demo.kvdemo", "@../escaped"));
}

TEST(Vfs, StartupFindsTheBaseArchiveByItsDigest) {
  // Larger than 1 MiB: only the first 1 MiB counts.
  std::string archive = saf_archive({{"big", noise_bytes(1200000)}});
  ASSERT_TRUE(kv_test_write_file(data_folder() + "zzzz.saf", archive));
  uint8_t digest[20];
  // The digest covers the archive from its first byte, header included, not the member's data.
  ripemd160_digest(archive.data(), 1048576, digest);
  // 20 bytes make 40 hexadecimal digits, plus the terminator.
  char hex[41];
  ripemd160_to_hex(digest, hex);
  EXPECT_EQ(1, vfs_check_base_archive((data_folder() + "zzzz.saf").c_str(), hex));
  EXPECT_EQ(0, vfs_check_base_archive((data_folder() + "zzzz.saf").c_str(), "0123"));
  EXPECT_EQ(0, vfs_startup("0000000000000000000000000000000000000000"));
  EXPECT_EQ(0, vfs_startup(nullptr));
  // The two failed attempts before must not spoil a later one with the right digest.
  EXPECT_EQ(1, vfs_startup(hex));
  // The user folder now exists and holds the log.
  msg_print("logged line");
  EXPECT_TRUE(kv_test_file_exists(user_folder() + "lastlog.txt"));
}

// No archive is written here, so startup must report 0.
TEST(Vfs, StartupWithoutABaseArchive) { EXPECT_EQ(0, vfs_startup("9c1185a5c5e9fc54612808977ee8f548b2258d31")); }

TEST(Vfs, ProgramFolderWhenKvHomeIsUnset) {
  unsetenv("KV_HOME");
  char exe[4096];
  // readlink adds no terminator, so the string is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  std::string program(exe, static_cast<size_t>(n));
  // Cut just behind the last slash, as base folders keep their trailing slash.
  EXPECT_EQ(std::string(vfs_base_folder(1)), program.substr(0, program.rfind('/') + 1));
}

TEST(Vfs, UserFolderUnderHomeWithoutXdgDataHome) {
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(std::string(vfs_base_folder(0)), kv_test_home() + "/.local/share/Kestrova/");
  // The folders below the home folder need not exist; the first write creates them.
  ASSERT_TRUE(write_virtual("@made.txt", "made"));
  EXPECT_EQ(kv_test_read_file(kv_test_home() + "/.local/share/Kestrova/made.txt"), "made");
}

TEST(Vfs, NoUserFolderMeansNoWritesButReadsWork) {
  unsetenv("XDG_DATA_HOME");
  unsetenv("HOME");
  ASSERT_TRUE(kv_test_write_file(data_folder() + "shipped.txt", "shipped"));
  // The data folder moves up to index 0 and no second folder is left. Reads work as before, but
  // index 0 no longer means a place for writing.
  EXPECT_EQ(std::string(vfs_base_folder(0)), data_folder());
  EXPECT_EQ(vfs_base_folder(1), nullptr);
  EXPECT_EQ(read_all("@shipped.txt"), "shipped");
  EXPECT_EQ(vfs_open("@shipped.txt", "wb"), nullptr);  // never over the shipped data
  EXPECT_EQ(vfs_open("@new.txt", "wb"), nullptr);
  EXPECT_EQ(kv_test_read_file(data_folder() + "shipped.txt"), "shipped");
  // A rename would change the shipped data just as a write would, so it is refused as well.
  EXPECT_EQ(0, vfs_rename("@shipped.txt", "@moved.txt"));
  EXPECT_EQ(0, vfs_startup("9c1185a5c5e9fc54612808977ee8f548b2258d31"));
}

TEST(Vfs, RealPathsWriteWithTheirFoldersAndReadTheVariants) {
  // Without a leading "@" the name is a real path, used as it stands and outside both base
  // folders.
  std::string path = kv_test_home() + "/real/deeper/file.txt";
  vfs_stream *s = vfs_open(path.c_str(), "wb");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(vfs_write(s, "real", 4), 4u);
  EXPECT_EQ(vfs_close(s), 1);
  EXPECT_EQ(read_all(path), "real");
  ASSERT_TRUE(kv_test_write_file(kv_test_home() + "/real/packed.txt.gz", gzip_member("packed")));
  // The name is given without ".gz"; real paths try the storage variants just as virtual names do.
  EXPECT_EQ(read_all(kv_test_home() + "/real/packed.txt"), "packed");
  EXPECT_EQ(vfs_open((kv_test_home() + "/real").c_str(), "rb"), nullptr);  // a folder is no file
  EXPECT_EQ(vfs_open(nullptr, "rb"), nullptr);
  EXPECT_EQ(vfs_open(path.c_str(), nullptr), nullptr);
}
