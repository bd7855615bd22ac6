#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

#include "core/ripemd160.h"
#include "core/vfs.h"
#include "kvdata_test_archive_digest.h"
#include "kvdata_test_digest.h"
#include "kvdata_run.h"
#include "support/kv_test.h"

namespace {

std::string hex_digest(const std::string &bytes) {
  uint8_t digest[20];
  ripemd160_digest(bytes.data(), bytes.size(), digest);
  char hex[41];
  ripemd160_to_hex(digest, hex);
  return hex;
}

std::string binary_bytes() {
  std::string s;
  for (int i = 0; i < 5000; ++i) s += static_cast<char>(i * 131 + (i >> 3));
  return s;
}

}  // namespace

TEST(Kvdata, PackThenCatAndList) {
  const std::string home = kv_test_home() + "/";
  ASSERT_TRUE(kv_test_write_file(home + "src/tracks/hill/desc", "Hill\n"));
  ASSERT_TRUE(kv_test_write_file(home + "src/bin.dat", binary_bytes()));
  // Members are named by the paths as given, relative to where kvdata runs.
  run_result r = kvdata("pack zzzz.saf src/tracks/hill/desc src/bin.dat");
  ASSERT_EQ(r.status, 0) << r.err;
  r = kvdata("cat @src/tracks/hill/desc");
  EXPECT_EQ(r.status, 0) << r.err;
  // The loose copy and the member hold the same bytes either way; the member
  // is what remains once the loose files are gone.
  ASSERT_EQ(0, system(("rm -r '" + home + "src'").c_str()));
  r = kvdata("cat @SRC/Tracks/hill/desc");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Hill\n");
  r = kvdata("cat @src/bin.dat");
  EXPECT_EQ(r.out, binary_bytes());
  r = kvdata("list");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "src/bin.dat\nsrc/tracks/hill/desc\nzzzz.saf\n");
  // The game reads the archive the same way.
  size_t size;
  char *data = vfs_load("@src/tracks/hill/desc", &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(data, size), "Hill\n");
  free(data);
}

TEST(Kvdata, PackRefusesBadMembersAndLeavesNothing) {
  ASSERT_TRUE(kv_test_write_file(kv_test_home() + "/sub/ok.txt", "ok"));
  const char *bad[] = {"pack out.saf sub/missing.txt", "pack out.saf ../escape", "pack out.saf /etc/hostname",
                       "pack out.saf sub"};
  for (const char *args : bad) {
    run_result r = kvdata(args);
    EXPECT_NE(r.status, 0) << args;
    EXPECT_NE(r.err, "") << args;
    EXPECT_FALSE(kv_test_file_exists(kv_test_home() + "/out.saf")) << args;
    EXPECT_FALSE(kv_test_file_exists(kv_test_home() + "/out.saf.tmp")) << args;
  }
  EXPECT_EQ(kvdata("pack out.saf sub\\\\ok.txt").status, 1);  // "sub\ok.txt" is no file here
  EXPECT_NE(kvdata("pack out.saf sub/ok.txt ./sub/ok.txt").status, 0);  // one member name twice
  EXPECT_EQ(kvdata("pack out.saf ./sub//ok.txt").status, 0);
  EXPECT_EQ(kv_test_read_file(kv_test_home() + "/out.saf"), "2 sub/ok.txt\n-\nok");
}

TEST(Kvdata, MessagesCutLongNames) {
  // A name from the command line is cut in messages, whatever its length.
  const std::string long_name(3000, 'n');
  const char *commands[] = {"pack out.saf ", "digest ", "scramble ", "cat "};
  for (const char *command : commands) {
    std::string args = command + long_name + (std::string(command) == "scramble " ? " out.scram" : "");
    run_result r = kvdata(args);
    EXPECT_NE(r.status, 0) << command;
    EXPECT_NE(r.err, "") << command;
    EXPECT_LT(r.err.size(), 1500u) << command;
  }
}

TEST(Kvdata, ScrambleRoundTrip) {
  const std::string home = kv_test_home() + "/";
  ASSERT_TRUE(kv_test_write_file(home + "plain.bin", binary_bytes()));
  run_result r = kvdata("scramble plain.bin data.bin.scram");
  ASSERT_EQ(r.status, 0) << r.err;
  std::string scrambled = kv_test_read_file(home + "data.bin.scram");
  EXPECT_EQ(scrambled.size(), 64 + (binary_bytes().size() + 15) / 16 * 16);
  EXPECT_EQ(scrambled.find(binary_bytes().substr(0, 32)), std::string::npos);
  r = kvdata("cat @data.bin");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, binary_bytes());
  size_t size;
  char *data = vfs_load("@data.bin", &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(data, size), binary_bytes());
  free(data);
  // Scrambling is deterministic: the build makes the same bytes every time.
  ASSERT_EQ(kvdata("scramble plain.bin again.scram").status, 0);
  EXPECT_EQ(kv_test_read_file(home + "again.scram"), scrambled);
}

// A KV_SCRAMBLE_KEY that names a missing, unreadable or malformed key file
// fails the scramble with a message naming the file, and writes nothing:
// the built-in key would make files only it can read.
TEST(Kvdata, ScrambleRefusesAKeyFileItCannotUse) {
  const std::string home = kv_test_home() + "/";
  ASSERT_TRUE(kv_test_write_file(home + "plain.bin", "plain"));
  ASSERT_TRUE(kv_test_write_file(home + "garbled.key", "modulus zz\nnot a key\n"));
  ASSERT_TRUE(kv_test_write_file(home + "folder.key/x", ""));
  for (const char *key : {"missing.key", "garbled.key", "folder.key"}) {
    run_result r = kvdata("scramble plain.bin out.scram", std::string("KV_SCRAMBLE_KEY=") + key);
    EXPECT_EQ(r.status, 1) << key;
    EXPECT_NE(r.err.find(key), std::string::npos) << key << ": " << r.err;
    EXPECT_FALSE(kv_test_file_exists(home + "out.scram")) << key;
  }
  // A good key file is used.
  ASSERT_TRUE(kv_test_write_file(home + "good.key", kv_test_read_file(kv_test_source_dir() + "/tests/core/other_scramble_key.txt")));
  EXPECT_EQ(kvdata("scramble plain.bin out.scram", "KV_SCRAMBLE_KEY=good.key").status, 0);
}

TEST(Kvdata, UsageErrors) {
  EXPECT_EQ(kvdata("pack only.saf").status, 2);  // an archive of no files
  EXPECT_FALSE(kv_test_file_exists(kv_test_home() + "/only.saf"));
  // The key maker explains itself instead of failing with a traceback.
  std::string cmd = "python3 '" + kv_test_source_dir() + "/tools/kvdata/make_scramble_key.py' > /dev/null 2> '" +
                    kv_test_home() + "/py.err'";
  int status = system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
  std::string err = kv_test_read_file(kv_test_home() + "/py.err");
  EXPECT_NE(err.find("usage: make_scramble_key.py OUT"), std::string::npos) << err;
  EXPECT_EQ(err.find("Traceback"), std::string::npos) << err;
}

TEST(Kvdata, Digest) {
  ASSERT_TRUE(kv_test_write_file(kv_test_home() + "/abc.txt", "abc"));
  run_result r = kvdata("digest abc.txt");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc\n");
  r = kvdata("digest --first 1 abc.txt");
  EXPECT_EQ(r.out, "0bdc9d2d256b3ee9daae347be6f4dc835a467ffe\n");
  EXPECT_NE(kvdata("digest missing.txt").status, 0);
  EXPECT_NE(kvdata("digest --first -3 abc.txt").status, 0);
}

TEST(Kvdata, BuildTimeDigestHeaderMatches) {
  std::string key_file = kv_test_read_file(kv_test_source_dir() + "/core/scramble_key.txt");
  EXPECT_EQ(std::string(KV_TEST_KEY_FILE_DIGEST), hex_digest(key_file));
  // The same header by hand, with a byte limit.
  ASSERT_TRUE(kv_test_write_file(kv_test_home() + "/abc.txt", "abc"));
  ASSERT_EQ(kvdata("digest-header out.h MY_DIGEST abc.txt 1").status, 0);
  EXPECT_NE(kv_test_read_file(kv_test_home() + "/out.h").find("#define MY_DIGEST \"0bdc9d2d256b3ee9daae347be6f4dc835a467ffe\""),
            std::string::npos);
  EXPECT_NE(kvdata("digest-header out.h 1BAD abc.txt").status, 0);
  EXPECT_NE(kvdata("digest-header empty.h '' abc.txt").status, 0);  // no macro name at all
  EXPECT_FALSE(kv_test_file_exists(kv_test_home() + "/empty.h"));
}

TEST(Kvdata, CatFailures) {
  run_result r = kvdata("cat @nothing/here");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("cannot open"), std::string::npos);
  r = kvdata("cat @../outside");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("refused"), std::string::npos);
  // Data that cannot be read whole fail too, with the reason.
  ASSERT_TRUE(kv_test_write_file(kv_test_home() + "/broken.gz", std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\x4b\x4c", 12)));
  r = kvdata("cat @broken");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("cut short"), std::string::npos);
  EXPECT_EQ(kvdata("").status, 2);
  EXPECT_EQ(kvdata("frobnicate").status, 2);
}

TEST(Kvdata, ListWithoutAnyArchive) {
  ASSERT_TRUE(kv_test_write_file(kv_test_home() + "/loose/a.txt", "a"));
  run_result r = kvdata("list");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("loose/a.txt\n"), std::string::npos);
}

TEST(Kvdata, BuildTimeArchiveAndItsDigest) {
  // The chain a data step uses for the base archive: pack, then digest the
  // first 1 MiB into a header, which the start-up check takes.
  const std::string archive = kv_test_data_dir() + "/../tests/tools/packed_by_build.saf";
  EXPECT_EQ(1, vfs_check_base_archive(archive.c_str(), KV_TEST_ARCHIVE_DIGEST));
  std::string bytes = kv_test_read_file(archive);
  std::string key_file = kv_test_read_file(kv_test_source_dir() + "/core/scramble_key.txt");
  EXPECT_EQ(bytes.rfind(std::to_string(key_file.size()) + " core/scramble_key.txt\n", 0), 0u);
  EXPECT_NE(bytes.find(key_file), std::string::npos);
}
