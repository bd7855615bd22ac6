// "kvdata image": the decoded full-size level as a PAM file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "j6j7_encode.h"
#include "kvdata_run.h"
#include "support/kv_test.h"
#include "world/image.h"

namespace {

std::string pam(int w, int h, int depth, int maxval, const char *type, const std::string &body) {
  char header[160];
  snprintf(header, sizeof header, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL %d\nTUPLTYPE %s\nENDHDR\n", w, h, depth, maxval,
           type);
  return header + body;
}

}  // namespace

TEST(KvdataImage, ColourFormats) {
  const std::string home = kv_test_home() + "/";
  // PNG: memory rows bottom to top, so the PAM's first row is the second.
  const uint8_t rgb[2 * 2 * 3] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  ASSERT_EQ(image_write_png_rgb((home + "a.png").c_str(), rgb, 2, 2), 1);
  run_result r = kvdata("image a.png");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out, pam(2, 2, 3, 255, "RGB", std::string("\x07\x08\x09\x0a\x0b\x0c\x01\x02\x03\x04\x05\x06", 12)));

  // P6 with a maximum of 127: scaled as the game scales it.
  kv_test_write_file(home + "b.ppm", std::string("P6 1 1 127\n") + std::string("\x7f\x00\x40", 3));
  r = kvdata("image b.ppm");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out, pam(1, 1, 3, 255, "RGB", std::string("\xff\x00\x80", 3)));

  // J7 keeps its alpha.
  const uint8_t rgba[3 * 4] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
  kv_test_write_file(home + "c.j7", j6j7_encode(rgba, 3, 1, 4));
  r = kvdata("image c.j7");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out, pam(3, 1, 4, 255, "RGB_ALPHA", std::string((const char *)rgba, 12)));

  // PGM (the shadow maps), binary and text, as one grey channel.
  kv_test_write_file(home + "e.pgm", std::string("P5\n# shadow\n3 1\n255\n") + std::string("\x00\x80\xff", 3));
  r = kvdata("image e.pgm");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, pam(3, 1, 1, 255, "GRAYSCALE", std::string("\x00\x80\xff", 3)));
  kv_test_write_file(home + "f.pgm", "P2 2 1 15 0 15\n");
  r = kvdata("image f.pgm");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, pam(2, 1, 1, 255, "GRAYSCALE", std::string("\x00\xff", 2)));

  EXPECT_NE(kvdata("image missing.png").status, 0);
  kv_test_write_file(home + "d.txt", "hello");
  EXPECT_NE(kvdata("image d.txt").status, 0);
  EXPECT_NE(kvdata("image").status, 0);
}

TEST(KvdataImage, Grey16IsBigEndian) {
  const std::string home = kv_test_home() + "/";
  const uint8_t samples[2 * 1 * 2] = {0x34, 0x12, 0xff, 0x00};  // little-endian in memory
  ASSERT_EQ(image_write_png_grey16((home + "h.png").c_str(), samples, 2, 1), 1);
  run_result r = kvdata("image --grey16 h.png");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out, pam(2, 1, 1, 65535, "GRAYSCALE", std::string("\x12\x34\x00\xff", 4)));
  EXPECT_NE(kvdata("image --grey16 missing.png").status, 0);
}
