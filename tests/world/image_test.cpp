/*
 * Checks the image readers and writers: J6 and J7, the text and binary netpbm formats, and PNG,
 * along with the mip chain that is stored behind the full-size image. Most tests build a small
 * file in the test home, read it back and compare single bytes with values worked out by hand. In
 * a chain each level halves both sides, rounding down but not below 1, and follows the previous
 * one in the same buffer, so an offset just past level 0 reads the first reduced level. Refused
 * files must leave the output pointer null, which the tests check through a small owning struct.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/vfs.h"
#include "j6j7_encode.h"
#include "world/image.h"
#include "world_fixtures.h"

namespace {

// Releases pixels with free, so the readers must hand out malloc memory. The null start lets a
// test see that a failed read stored nothing, and freeing null does no harm. Copying one would
// free the same buffer twice, and each successful read needs its own.
struct owned {
  uint8_t *pixels = nullptr;
  int32_t width = 0, height = 0, channels = 0;
  ~owned() { free(pixels); }
};

// Reads a file written into the test home through image_read_any.
int read_any_file(const std::string &name, const std::string &bytes, owned *out) {
  std::string path = test_path(name);
  kv_test_write_file(path, bytes);
  vfs_stream *stream = vfs_open(path.c_str(), "rb");
  // -1 means that the file could not be opened. It differs from the reader's 0, so a test that
  // expects a refusal can't pass on a missing file.
  if (!stream) return -1;
  int ok = image_read_any(stream, &out->pixels, &out->width, &out->height);
  vfs_close(stream);
  return ok;
}

// Same steps as read_any_file, but through the grey map reader, whose result has one byte per
// pixel.
int read_pgm_file(const std::string &name, const std::string &bytes, owned *out) {
  std::string path = test_path(name);
  kv_test_write_file(path, bytes);
  vfs_stream *stream = vfs_open(path.c_str(), "rb");
  if (!stream) return -1;
  int ok = image_read_pgm(stream, &out->pixels, &out->width, &out->height);
  vfs_close(stream);
  return ok;
}

}  // namespace

TEST(ImageMips, ChainSizes) {
  EXPECT_EQ(image_chain_pixels(1, 1), 1);
  EXPECT_EQ(image_chain_pixels(4, 1), 4 + 2 + 1);
  EXPECT_EQ(image_chain_pixels(4, 4), 16 + 4 + 1);
  // The levels are 8 x 2, 4 x 1, 2 x 1 and 1 x 1: a side that has reached 1 stays there while the
  // other goes on halving.
  EXPECT_EQ(image_chain_pixels(8, 2), 16 + 4 + 2 + 1);
  EXPECT_EQ(image_chain_pixels(0, 4), -1);
  // 65536 * 65536 is 2 to the power 32, too large for a 32-bit count, so the size is refused with
  // -1 instead of wrapping.
  EXPECT_EQ(image_chain_pixels(65536, 65536), -1);
  // The offset is in bytes: level 2 starts after the 16 + 4 pixels of levels 0 and 1, at 60 with
  // three channels.
  EXPECT_EQ(image_level_offset(8, 2, 3, 2), (size_t)(16 + 4) * 3);
}

// Colours are weighted by alpha, so transparent pixels don't bleed into the reduced image. With no
// alpha at all the weights would sum to zero, hence the plain mean in that case.
TEST(ImageMips, RgbaBlockCases) {
  struct block_case {
    uint8_t alpha[4];
    int32_t flags;
    uint8_t want[4];
  } cases[] = {
      // All transparent: plain mean colour, alpha 0.
      {{0, 0, 0, 0}, 0, {25, 50, 75, 0}},
      // One opaque pixel dominates the colour; alpha is the mean or the maximum.
      {{255, 0, 0, 0}, 0, {10, 20, 30, 63}},
      {{255, 0, 0, 0}, IMAGE_MIP_MAX_ALPHA, {10, 20, 30, 255}},
      // All opaque (t = 1020): plain mean.
      {{255, 255, 255, 255}, 0, {25, 50, 75, 255}},
      // Weighted: (10*100 + 20*100 + 30*50 + 40*50) / 300.
      {{100, 100, 50, 50}, 0, {21, 43, 65, 75}},
  };
  for (const block_case &c : cases) {
    // Four source pixels and room for the one result pixel at byte 16. Green and blue are two and
    // three times red, so a mixed-up channel would show.
    uint8_t buffer[5 * 4] = {10, 20, 30, 0, 20, 40, 60, 0, 30, 60, 90, 0, 40, 80, 120, 0};
    for (int k = 0; k < 4; ++k) buffer[4 * k + 3] = c.alpha[k];
    image_mip_reduce(buffer, 2, 2, 4, c.flags);
    EXPECT_EQ(buffer[16], c.want[0]) << (int)c.alpha[0] << " flags " << c.flags;
    EXPECT_EQ(buffer[17], c.want[1]);
    EXPECT_EQ(buffer[18], c.want[2]);
    EXPECT_EQ(buffer[19], c.want[3]);
  }
}

TEST(ImageMips, LineAndOddSizes) {
  // 4 x 1 RGBA: a 2 x 1 and a 1 x 1 level by the line rule.
  uint8_t line[7 * 4] = {0, 0, 0, 255, 100, 100, 100, 255, 200, 0, 0, 255, 0, 0, 0, 0};
  image_build_mips_rgba(line, 4, 1);
  // The first pair is opaque: (0 + 100) / 2 = 50. In the second just the red pixel counts, so its
  // colour stays 200 while alpha falls to 255 / 2 = 127. The last level weights these two: (50 *
  // 255 + 200 * 127) / 382 = 99 for red, 12750 / 382 = 33 for the others, and alpha (255 + 127) /
  // 2 = 191.
  const uint8_t want[] = {50, 50, 50, 255, 200, 0, 0, 127, 99, 33, 33, 191};
  EXPECT_EQ(0, memcmp(line + 16, want, sizeof want));
  // A 1 x 1 image has nothing behind level 0.
  uint8_t one[4] = {1, 2, 3, 4};
  image_build_mips_rgba(one, 1, 1);
  // The buffer ends after this byte, so building the chain must not write anything here.
  EXPECT_EQ(one[3], 4);
  // RGB 3 x 3: the odd last row and column are ignored.
  std::vector<uint8_t> rgb((9 + 1) * 3, 0);
  for (int k = 0; k < 9; ++k) rgb[3 * k] = (uint8_t)(k * 10);
  image_build_mips_rgb(rgb.data(), 3, 3);
  // Pixels 0, 1, 3 and 4 form the top left block of a row length of 3, giving 80 / 4 = 20.
  EXPECT_EQ(rgb[27], (0 + 10 + 30 + 40) / 4);
}

TEST(ImageJ6, DecodesThePredictor) {
  // A 2 x 2 body of residuals 10 decodes to 10, 20 / 20, 40.
  uint8_t residuals[12];
  memset(residuals, 10, sizeof residuals);
  uint8_t out[12];
  image_j6j7_decode(residuals, 3, out, 3, 2, 2);
  // The first pixel is its residual. Along the top row and the left column 10 is added to the
  // neighbour. The last pixel is left plus up minus upper left plus residual: 20 + 20 - 10 + 10 =
  // 40.
  const uint8_t want[] = {10, 10, 10, 20, 20, 20, 20, 20, 20, 40, 40, 40};
  EXPECT_EQ(0, memcmp(out, want, sizeof want));
}

TEST(ImageJ6, EncoderRoundTripsThroughTheReaders) {
  const int w = 7, h = 5;
  std::vector<uint8_t> rgba(w * h * 4);
  // The pattern wraps around in a byte and varies alpha as well, so neighbours differ by changing
  // amounts and the predictor has to cope with overflow.
  for (size_t k = 0; k < rgba.size(); ++k) rgba[k] = (uint8_t)(k * 37 + (k >> 3) * 11);
  std::vector<uint8_t> rgb(w * h * 3);
  for (int p = 0; p < w * h; ++p) memcpy(&rgb[3 * p], &rgba[4 * p], 3);

  owned j6;
  ASSERT_EQ(read_any_file("a.j6", j6j7_encode(rgb.data(), w, h, 3), &j6), 1);
  ASSERT_EQ(j6.width, w);
  ASSERT_EQ(j6.height, h);
  EXPECT_EQ(0, memcmp(j6.pixels, rgb.data(), rgb.size()));
  // The chain follows: the 3 x 2 level is the box mean.
  EXPECT_EQ(j6.pixels[rgb.size()], (rgb[0] + rgb[3] + rgb[21] + rgb[24]) / 4);

  // J7 read as RGB drops alpha; through image_load_rgba it keeps it.
  owned j7;
  ASSERT_EQ(read_any_file("a.j7", j6j7_encode(rgba.data(), w, h, 4), &j7), 1);
  EXPECT_EQ(0, memcmp(j7.pixels, rgb.data(), rgb.size()));
  owned j7a;
  // Uses the a.j7 that read_any_file wrote just above, so the order of these steps matters.
  ASSERT_EQ(image_load_rgba(test_path("a.j7").c_str(), &j7a.pixels, &j7a.width, &j7a.height), 1);
  EXPECT_EQ(0, memcmp(j7a.pixels, rgba.data(), rgba.size()));
  // J6 through image_load_rgba is opaque.
  owned j6a;
  ASSERT_EQ(image_load_rgba(test_path("a.j6").c_str(), &j6a.pixels, &j6a.width, &j6a.height), 1);
  EXPECT_EQ(j6a.pixels[3], 255);
  // Alpha of the last full-size pixel, number 34 of 35, at byte 139.
  EXPECT_EQ(j6a.pixels[4 * (w * h - 1) + 3], 255);
}

TEST(ImageJ6, CommentsAndRefusals) {
  owned ok;
  // The residual 10 is also the newline character. The reader must therefore take just one
  // separator after the height; skipping all white space would eat the body.
  std::string body(12, '\x0a');
  EXPECT_EQ(read_any_file("c.j6", "J6\n# made by hand\n2\n# height next\n2\n" + body, &ok), 1);
  // Byte 9 is the red of the last pixel, 40 as in the predictor test.
  EXPECT_EQ(ok.pixels[9], 40);
  // The sizes must be checked before memory is reserved: 30000 * 30000 pixels of four bytes make
  // 3.6 billion bytes, more than a signed 32-bit number holds. The short body lacks just one of
  // its 12 bytes.
  struct bad_case {
    const char *what;
    std::string bytes;
  } cases[] = {
      {"short body", "J6\n2 2\n" + std::string(11, '\x0a')},
      {"zero width", "J6\n0 2\n"},
      {"negative height", "J6\n2 -2\n"},
      {"missing height", "J6\n2\n"},
      {"width times height too large", "J7\n30000 30000\n"},
  };
  for (const bad_case &c : cases) {
    owned img;
    EXPECT_EQ(read_any_file("bad.j6", c.bytes, &img), 0) << c.what;
    EXPECT_EQ(img.pixels, nullptr) << c.what;
  }
}

TEST(ImageNetpbm, ReadsAndScales) {
  // Samples are scaled by 255 / maximum and cut: with 127, 64 becomes 16320 / 127 = 128; with 15,
  // 5 becomes 85. Bytes that include a zero are given with a length, since a plain literal would
  // end there.
  struct good_case {
    const char *what;
    std::string bytes;
    uint8_t first[3];
  } cases[] = {
      {"P6 255", std::string("P6\n1 1\n255\n") + "\x01\x80\xff", {1, 128, 255}},
      {"P6 127 scales 127 to 255", std::string("P6 1 1 127 ") + std::string("\x7f\x40\x00", 3), {255, 128, 0}},
      {"P6 with comments", std::string("P6\n# c1\n1\n# c2\n1\n# c3\n255\n") + "abc", {'a', 'b', 'c'}},
      {"P3", "P3\n1 1\n255\n7 8 9\n", {7, 8, 9}},
      {"P3 maximum 15 with a comment between samples", "P3 1 1 15\n15\n# mid\n5 0\n", {255, 85, 0}},
  };
  for (const good_case &c : cases) {
    owned img;
    ASSERT_EQ(read_any_file("g.ppm", c.bytes, &img), 1) << c.what;
    EXPECT_EQ(img.width, 1);
    EXPECT_EQ(img.pixels[0], c.first[0]) << c.what;
    EXPECT_EQ(img.pixels[1], c.first[1]) << c.what;
    EXPECT_EQ(img.pixels[2], c.first[2]) << c.what;
  }
  // A 2 x 2 P6 has its chain.
  owned chain;
  ASSERT_EQ(read_any_file("c.ppm", std::string("P6 2 2 255\n") + std::string(9, '\x10') + "\x50\x50\x50", &chain), 1);
  // Three pixels of 0x10 = 16 and one of 0x50 = 80 average to 32, in the first byte after the 12
  // of level 0.
  EXPECT_EQ(chain.pixels[12], (16 * 3 + 80) / 4);
}

TEST(ImageNetpbm, RefusesBadFiles) {
  // A maximum of 0 would mean dividing by zero when scaling, and one above 255 means two bytes per
  // sample. 65536 * 65537 wraps to 65536 in 32 bits, which would look like a reasonable size.
  struct bad_case {
    const char *what;
    std::string bytes;
  } cases[] = {
      {"maximum 0", std::string("P6 1 1 0 ") + "abc"},
      {"maximum 0, text", "P3 1 1 0 1 2 3"},
      {"maximum above 255", std::string("P6 1 1 65535 ") + "abcdef"},
      {"negative width", "P6 -1 1 255 abc"},
      {"missing maximum", "P6 1 1 "},
      {"short binary body", std::string("P6 2 1 255 ") + "abcde"},
      {"short text body", "P3 1 1 255 1 2"},
      {"size overflows", "P6 65536 65537 255 "},
      {"not an image", "P4 1 1 1 "},
  };
  for (const bad_case &c : cases) {
    owned img;
    EXPECT_EQ(read_any_file("b.ppm", c.bytes, &img), 0) << c.what;
    EXPECT_EQ(img.pixels, nullptr) << c.what;
  }
}

TEST(ImageNetpbm, GreyMaps) {
  owned p5;
  ASSERT_EQ(read_pgm_file("a.pgm", std::string("P5\n# grey\n3 1\n255\n") + std::string("\x00\x7f\xff", 3), &p5), 1);
  EXPECT_EQ(p5.width, 3);
  EXPECT_EQ(p5.pixels[1], 0x7f);
  owned p2;
  ASSERT_EQ(read_pgm_file("b.pgm", "P2 2 1 100\n100 50\n", &p2), 1);
  EXPECT_EQ(p2.pixels[0], 255);
  // 50 * 255 / 100 is 127.5, cut to 127.
  EXPECT_EQ(p2.pixels[1], 127);
  owned bad;
  // The grey reader refuses a colour map, although read_any_file accepts P6. One struct serves all
  // four calls because none of them may store a buffer.
  EXPECT_EQ(read_pgm_file("c.pgm", "P6 1 1 255 abc", &bad), 0);
  EXPECT_EQ(read_pgm_file("d.pgm", "P5 2 2 0 abcd", &bad), 0);
  EXPECT_EQ(read_pgm_file("e.pgm", "P5 2 2 255 abc", &bad), 0);
  EXPECT_EQ(read_pgm_file("f.pgm", "", &bad), 0);
}

// Whatever the file holds, the reader returns 8-bit RGB, or RGBA when there is any transparency.
// The fourth expected value is a filler in the three-channel cases, as the loop stops at the
// channel count.
TEST(ImagePng, ExpandsPaletteGreyAndTransparency) {
  struct expand_case {
    const char *what;
    png_fixture fixture;
    int32_t channels;
    uint8_t first[4];
  };
  std::vector<expand_case> cases;
  {
    png_fixture f;
    f.width = 2, f.height = 1, f.colour_type = PNG_COLOR_TYPE_PALETTE;
    f.palette = {{10, 20, 30}, {40, 50, 60}};
    // One transparency value covers palette entry 0; entries without a value are opaque, so entry
    // 1 comes out with 255.
    f.trns_alpha = {128};
    f.rows = {1, 0};
    cases.push_back({"8-bit palette with transparency", f, 4, {40, 50, 60, 255}});
    // The vector holds a copy of the fixture, so changing f here doesn't touch the case added
    // before.
    f.rows = {0, 1};
    cases.push_back({"palette entry 0 is half transparent", f, 4, {10, 20, 30, 128}});
  }
  {
    png_fixture f;
    f.width = 2, f.height = 1, f.bit_depth = 2, f.colour_type = PNG_COLOR_TYPE_PALETTE;
    f.palette = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {200, 201, 202}};
    f.rows = {0xC0};  // pixels 3, 0
    cases.push_back({"2-bit palette", f, 3, {200, 201, 202, 0}});
  }
  {
    png_fixture f;
    f.width = 8, f.height = 1, f.bit_depth = 1, f.colour_type = PNG_COLOR_TYPE_GRAY;
    // The top bit is the first pixel; its 1 must be stretched to 255 and not stay 1.
    f.rows = {0x80};
    cases.push_back({"1-bit grey to RGB", f, 3, {255, 255, 255, 0}});
  }
  {
    png_fixture f;
    f.width = 1, f.height = 1, f.colour_type = PNG_COLOR_TYPE_GRAY_ALPHA;
    f.rows = {90, 33};
    cases.push_back({"grey with alpha", f, 4, {90, 90, 90, 33}});
  }
  {
    png_fixture f;
    f.width = 1, f.height = 1, f.colour_type = PNG_COLOR_TYPE_GRAY;
    f.trns_grey = true;
    f.trns_colour.gray = 7;
    // The pixel equals the value declared transparent, so its alpha is 0, while its grey is kept.
    f.rows = {7};
    cases.push_back({"grey with a transparent value", f, 4, {7, 7, 7, 0}});
  }
  {
    png_fixture f;
    f.width = 1, f.height = 1, f.bit_depth = 16, f.colour_type = PNG_COLOR_TYPE_RGB_ALPHA;
    // PNG stores the high byte first, and stripping keeps that byte: 0x1234 becomes 0x12 and
    // 0x00FF becomes 0.
    f.rows = {0x12, 0x34, 0xAB, 0xCD, 0x00, 0xFF, 0xFF, 0x00};
    cases.push_back({"16-bit RGBA stripped to 8", f, 4, {0x12, 0xAB, 0x00, 0xFF}});
  }
  {
    png_fixture f;
    // PNG interlacing works in blocks of 8 x 8, so a side of 9 adds incomplete blocks at the right
    // and bottom edges.
    f.width = 9, f.height = 9, f.interlaced = true;
    for (int k = 0; k < 81; ++k) f.rows.insert(f.rows.end(), {(uint8_t)k, (uint8_t)(2 * k), 7});
    cases.push_back({"interlaced RGB", f, 3, {0, 0, 7, 0}});
    f.rows[0] = 99;
    cases.push_back({"interlaced RGB, first pixel", f, 3, {99, 0, 7, 0}});
  }
  for (const expand_case &c : cases) {
    std::string path = test_path("e.png");
    ASSERT_TRUE(png_fixture_write(path, c.fixture)) << c.what;
    owned img;
    ASSERT_EQ(image_read_png(path.c_str(), &img.pixels, &img.width, &img.height, &img.channels, nullptr), 1) << c.what;
    EXPECT_EQ(img.channels, c.channels) << c.what;
    for (int k = 0; k < c.channels; ++k) EXPECT_EQ(img.pixels[k], c.first[k]) << c.what << " channel " << k;
    if (c.fixture.interlaced) {
      // The first pixel was checked above; this compares the other 80, so a pixel put in place by
      // the wrong pass is found.
      for (size_t k = 3; k < 81 * 3; ++k) ASSERT_EQ(img.pixels[k], c.fixture.rows[k]) << c.what << " byte " << k;
    }
  }
}

TEST(ImagePng, RgbWriteFlipsRowsAndReadsBack) {
  // Memory rows run bottom to top: the second memory row is the PNG's first.
  const uint8_t memory[2 * 3 * 2] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  std::string path = test_path("w.png");
  ASSERT_EQ(image_write_png_rgb(path.c_str(), memory, 2, 2), 1);
  owned img;
  ASSERT_EQ(image_read_png(path.c_str(), &img.pixels, &img.width, &img.height, &img.channels, nullptr), 1);
  ASSERT_EQ(img.channels, 3);
  const uint8_t top_first[] = {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6};
  EXPECT_EQ(0, memcmp(img.pixels, top_first, sizeof top_first));
  // (1 + 4 + 7 + 10) / 4 is 5.5, cut to 5. The mean is the same for either row order, so this
  // checks the chain and not the flip.
  EXPECT_EQ(img.pixels[12], (1 + 4 + 7 + 10) / 4);
  // An unwritable path (a folder that is a file) fails.
  kv_test_write_file(test_path("plain_file"), "x");
  EXPECT_EQ(image_write_png_rgb(test_path("plain_file/x.png").c_str(), memory, 2, 2), 0);
}

TEST(ImagePng, RgbaWriteKeepsRowOrderAndAlpha) {
  // Memory rows run top to bottom, alpha kept as given.
  const uint8_t memory[2 * 4 * 2] = {1, 2, 3, 0, 4, 5, 6, 64, 7, 8, 9, 128, 10, 11, 12, 255};
  std::string path = test_path("w_rgba.png");
  ASSERT_EQ(image_write_png_rgba(path.c_str(), memory, 2, 2), 1);
  owned img;
  ASSERT_EQ(image_read_png(path.c_str(), &img.pixels, &img.width, &img.height, &img.channels, nullptr), 1);
  ASSERT_EQ(img.channels, 4);
  // The first pixel has alpha 0 but must keep its colour 1, 2, 3. Unlike the RGB writer, this one
  // doesn't flip the rows.
  EXPECT_EQ(0, memcmp(img.pixels, memory, sizeof memory));
  // An image with no width is refused.
  EXPECT_EQ(image_write_png_rgba(test_path("w_rgba_empty.png").c_str(), memory, 0, 2), 0);
}

TEST(ImagePng, LoadRgba) {
  const uint8_t memory[2 * 2 * 3] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
  std::string rgb_path = test_path("rgb.png");
  ASSERT_EQ(image_write_png_rgb(rgb_path.c_str(), memory, 2, 2), 1);
  owned rgb;
  ASSERT_EQ(image_load_rgba(rgb_path.c_str(), &rgb.pixels, &rgb.width, &rgb.height), 1);
  // The RGB writer stores the second memory row first, so the file starts with 70. RGB input gets
  // an alpha of 255.
  EXPECT_EQ(rgb.pixels[0], 70);
  EXPECT_EQ(rgb.pixels[3], 255);
  EXPECT_EQ(rgb.pixels[15], 255);
  // An RGBA PNG keeps its chain.
  png_fixture f;
  f.width = 2, f.height = 2, f.colour_type = PNG_COLOR_TYPE_RGB_ALPHA;
  f.rows = {255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_TRUE(png_fixture_write(test_path("rgba.png"), f));
  owned rgba;
  ASSERT_EQ(image_load_rgba(test_path("rgba.png").c_str(), &rgba.pixels, &rgba.width, &rgba.height), 1);
  // Byte 16 starts the 1 x 1 level. Just the red pixel has weight, so red stays 255 while alpha is
  // the mean 255 / 4 = 63.
  EXPECT_EQ(rgba.pixels[16], 255);
  EXPECT_EQ(rgba.pixels[19], 63);
  owned none;
  EXPECT_EQ(image_load_rgba(test_path("missing.png").c_str(), &none.pixels, &none.width, &none.height), 0);
  // Valid P6 content in a file named .png is still refused.
  kv_test_write_file(test_path("text.png"), "P6 1 1 255 abc");
  EXPECT_EQ(image_load_rgba(test_path("text.png").c_str(), &none.pixels, &none.width, &none.height), 0);
}

TEST(ImagePng, InfoTextAndMaximumAlpha) {
  png_fixture f;
  f.width = 2, f.height = 2, f.colour_type = PNG_COLOR_TYPE_RGB_ALPHA;
  f.rows = {255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // The tag is split over a text chunk before the image and one after it, so it exists only once
  // all texts are joined. The chain must therefore be built after the end of the file has been
  // read.
  f.texts_before = {{"Comment", "[mip_max"}};
  f.texts_after = {{"Comment", "_alpha]"}};
  std::string path = test_path("i.png");
  ASSERT_TRUE(png_fixture_write(path, f));
  kv_test_write_file(path + ".info", "[compress]\n");
  owned img;
  char *info = nullptr;
  ASSERT_EQ(image_read_png(path.c_str(), &img.pixels, &img.width, &img.height, &img.channels, &info), 1);
  ASSERT_NE(info, nullptr);
  // Before-image texts, after-image texts, then the companion file.
  EXPECT_STREQ(info, "[mip_max_alpha][compress]\n");
  // The info string belongs to the caller and is released with free.
  free(info);
  // The maximum of the block; the mean, as in the LoadRgba test with the same pixels, would be 63.
  EXPECT_EQ(img.pixels[19], 255);
}

TEST(ImagePng, CustomMipSheet) {
  // An 8 x 12 sheet: level 0 rows 0-7, 4 x 4 at rows 8-11 columns 0-3, 2 x 2
  // at rows 8-9 columns 4-5, 1 x 1 at row 10 column 4. Each texel holds its
  // own row and column.
  png_fixture f;
  f.width = 8, f.height = 12;
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 8; ++x) {
      f.rows.push_back((uint8_t)y);
      f.rows.push_back((uint8_t)x);
      f.rows.push_back(0);
    }
  f.texts_before = {{"Comment", "[mip_custom]"}};
  std::string path = test_path("m.png");
  ASSERT_TRUE(png_fixture_write(path, f));
  owned img;
  ASSERT_EQ(image_read_png(path.c_str(), &img.pixels, &img.width, &img.height, &img.channels, nullptr), 1);
  ASSERT_EQ(img.width, 8);
  // Two thirds of the sheet's height is the base image: 12 * 2 / 3 = 8. The other four rows hold
  // the smaller levels.
  ASSERT_EQ(img.height, 8);
  // Gives the sheet row and column stored in a texel, in that order, although x comes before y in
  // the arguments.
  auto texel = [&](int level, int x, int y) {
    const uint8_t *p = img.pixels + image_level_offset(8, 8, 3, level);
    int w = 8 >> level;
    return std::make_pair((int)p[(y * w + x) * 3], (int)p[(y * w + x) * 3 + 1]);
  };
  EXPECT_EQ(texel(0, 7, 7), std::make_pair(7, 7));
  EXPECT_EQ(texel(1, 0, 0), std::make_pair(8, 0));
  EXPECT_EQ(texel(1, 3, 3), std::make_pair(11, 3));
  EXPECT_EQ(texel(2, 0, 0), std::make_pair(8, 4));
  // The 2 x 2 level starts at row 8, column 4, so its texel (1, 1) comes from row 9, column 5.
  EXPECT_EQ(texel(2, 1, 1), std::make_pair(9, 5));
  EXPECT_EQ(texel(3, 0, 0), std::make_pair(10, 4));
}

TEST(ImagePng, CustomMipSheetRefusals) {
  // A height of 11 has no whole two thirds. The 1 x 12 sheet would have a base of 1 x 8, and the
  // levels 1 x 4, 1 x 2 and 1 x 1 need seven rows where four are left.
  struct sheet_case {
    const char *what;
    int width, height;
  } cases[] = {
      {"height not a multiple of 3/2", 8, 11},
      {"levels run out of the sheet", 2, 3},  // 2 x 2, then 1 x 1 at row 2 column 0... fits
      {"a wide sheet whose levels cannot be placed", 1, 12},
  };
  for (const sheet_case &c : cases) {
    png_fixture f;
    f.width = c.width, f.height = c.height;
    // With every byte at 100, each averaged level is 100 too, so the last chain pixel shows
    // whether the chain was filled down to its end.
    f.rows.assign((size_t)c.width * c.height * 3, 100);
    f.texts_before = {{"Comment", "[mip_custom]"}};
    std::string path = test_path("bad_sheet.png");
    ASSERT_TRUE(png_fixture_write(path, f));
    message_mark mark;
    owned img;
    ASSERT_EQ(image_read_png(path.c_str(), &img.pixels, &img.width, &img.height, &img.channels, nullptr), 1) << c.what;
    bool warned = mark.saw("Warning: Invalid height for custom MIP map in '" + path + "'");
    if (c.width == 2) {
      // This one is a valid sheet: 2 x 2 base.
      EXPECT_FALSE(warned) << c.what;
      EXPECT_EQ(img.height, 2);
    } else {
      EXPECT_TRUE(warned) << c.what;
      // Refused sheets come back as read, with a defined chain.
      EXPECT_EQ(img.height, c.height) << c.what;
      int64_t chain = image_chain_pixels(img.width, img.height);
      EXPECT_EQ(img.pixels[(chain - 1) * 3], 100) << c.what;
    }
  }
}

TEST(ImagePng, Grey16RoundTripAndWidening) {
  const int w = 3, h = 2;
  uint8_t samples[w * h * 2];
  for (int k = 0; k < w * h; ++k) {
    // The largest sample is 5 * 12345 + 7 = 61732, which still fits 16 bits. Nearly all samples
    // have two different bytes, so a swap would show.
    uint16_t v = (uint16_t)(k * 12345 + 7);
    samples[2 * k] = (uint8_t)(v & 0xFF);
    samples[2 * k + 1] = (uint8_t)(v >> 8);
  }
  std::string path = test_path("g16.png");
  ASSERT_EQ(image_write_png_grey16(path.c_str(), samples, w, h), 1);
  owned back;
  ASSERT_EQ(image_read_png_grey16(path.c_str(), &back.pixels, &back.width, &back.height), 1);
  ASSERT_EQ(back.width, w);
  EXPECT_EQ(0, memcmp(back.pixels, samples, sizeof samples));

  // PNG stores 16-bit samples big-endian; memory holds them little-endian.
  png_fixture big;
  big.width = 2, big.height = 1, big.bit_depth = 16, big.colour_type = PNG_COLOR_TYPE_GRAY;
  big.rows = {0x12, 0x34, 0xAB, 0xCD};
  ASSERT_TRUE(png_fixture_write(test_path("be.png"), big));
  owned little;
  ASSERT_EQ(image_read_png_grey16(test_path("be.png").c_str(), &little.pixels, &little.width, &little.height), 1);
  const uint8_t swapped[] = {0x34, 0x12, 0xCD, 0xAB};
  EXPECT_EQ(0, memcmp(little.pixels, swapped, sizeof swapped));

  // 8-bit grey widens by repeating each byte; RGB becomes grey.
  png_fixture grey;
  grey.width = 2, grey.height = 2, grey.colour_type = PNG_COLOR_TYPE_GRAY;
  grey.rows = {0x00, 0x12, 0xFE, 0xFF};
  ASSERT_TRUE(png_fixture_write(test_path("g8.png"), grey));
  owned wide;
  ASSERT_EQ(image_read_png_grey16(test_path("g8.png").c_str(), &wide.pixels, &wide.width, &wide.height), 1);
  // Repeating the byte maps the full range: 0xFF becomes 0xFFFF, so white stays white.
  const uint8_t want[] = {0, 0, 0x12, 0x12, 0xFE, 0xFE, 0xFF, 0xFF};
  EXPECT_EQ(0, memcmp(wide.pixels, want, sizeof want));

  png_fixture rgb;
  rgb.width = 1, rgb.height = 1, rgb.colour_type = PNG_COLOR_TYPE_RGB_ALPHA;
  rgb.rows = {200, 200, 200, 3};
  ASSERT_TRUE(png_fixture_write(test_path("c.png"), rgb));
  owned grey_of_rgb;
  ASSERT_EQ(image_read_png_grey16(test_path("c.png").c_str(), &grey_of_rgb.pixels, &grey_of_rgb.width, &grey_of_rgb.height), 1);
  // Equal red, green and blue give that same grey, 200, and the alpha of 3 has no effect on it.
  EXPECT_EQ(grey_of_rgb.pixels[0], 200);
  EXPECT_EQ(grey_of_rgb.pixels[1], 200);
}

TEST(ImagePng, RefusesBrokenFiles) {
  const uint8_t memory[4 * 4 * 3] = {};
  std::string path = test_path("t.png");
  ASSERT_EQ(image_write_png_rgb(path.c_str(), memory, 4, 4), 1);
  std::string whole = kv_test_read_file(path);
  struct bad_case {
    const char *what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"signature only", whole.substr(0, 8)},
      {"cut in the image data", whole.substr(0, whole.size() - 20)},
      {"not a PNG", "P6 1 1 255 abc"},
  };
  for (const bad_case &c : cases) {
    kv_test_write_file(path, c.bytes);
    owned img;
    char *info = nullptr;
    EXPECT_EQ(image_read_png(path.c_str(), &img.pixels, &img.width, &img.height, &img.channels, &info), 0) << c.what;
    EXPECT_EQ(img.pixels, nullptr) << c.what;
    // On failure no text may be handed out either, as the caller would not know to free it.
    EXPECT_EQ(info, nullptr) << c.what;
    EXPECT_EQ(image_read_png_grey16(path.c_str(), &img.pixels, &img.width, &img.height), 0) << c.what;
  }
}
