// The texture manager on Mesa: every image kind by virtual name, the cache
// and its generations, LINK aliases, ".info" compression, repeat flags,
// detail drop, resampling, purging, failures and the memory count.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/shell_values.h"
#include "render/gl_caps.h"
#include "render/texture.h"
#include "render/texture_internal.h"
#include "render/texture_number_plate.h"
#include "render_fixture.h"

using namespace render_fixture;

namespace {

class Textures : public RenderGl {
 protected:
  // The settings, the generation and the debug level are globals that tests change freely, so they
  // are put back before each test; otherwise a result would depend on the order of the tests.
  void SetUp() override {
    RenderGl::SetUp();
    texture_settings = texture_settings_record{0, 1};
    texture_generation = 0;
    debug_level = 0;
  }
};

// Texture 0 is bound again afterwards, so a query leaves no texture bound for the code under test
// to pick up by accident.
GLint tex_parameter(uint32_t id, GLenum which) {
  GLint value = 0;
  glBindTexture(GL_TEXTURE_2D, id);
  glGetTexParameteriv(GL_TEXTURE_2D, which, &value);
  glBindTexture(GL_TEXTURE_2D, 0);
  return value;
}

// A level that was never uploaded reports a width and height of 0, which gl_bytes uses to find the
// end of the chain.
GLint level_parameter(uint32_t id, int32_t level, GLenum which) {
  GLint value = 0;
  glBindTexture(GL_TEXTURE_2D, id);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, which, &value);
  glBindTexture(GL_TEXTURE_2D, 0);
  return value;
}

// What GL holds of a texture, level by level, in uncompressed bytes.
int64_t gl_bytes(uint32_t id) {
  const GLint internal = level_parameter(id, 0, GL_TEXTURE_INTERNAL_FORMAT);
  // Any format other than the two RGBA ones counts as three channels, so the sum holds only for
  // uncompressed RGB and RGBA textures.
  const int64_t channels = internal == GL_RGBA || internal == GL_RGBA8 ? 4 : 3;
  int64_t bytes = 0;
  // Sixteen levels are more than these textures have (64x64 has seven), so the loop normally ends
  // at the first empty level.
  for (int32_t level = 0; level < 16; ++level) {
    const GLint w = level_parameter(id, level, GL_TEXTURE_WIDTH), h = level_parameter(id, level, GL_TEXTURE_HEIGHT);
    if (w <= 0 || h <= 0) break;
    bytes += w * h * channels;
  }
  return bytes;
}

// Bytes of a full mip chain down to 1x1: 4x4 with three channels is (16 + 4 + 1) x 3 = 63.
int64_t chain_bytes(int32_t w, int32_t h, int32_t c) { return image_chain_pixels(w, h) * c; }

}  // namespace

TEST_F(Textures, EveryImageKindLoadsByVirtualName) {
  write("a.ppm", ppm(8, 4));
  // These are the values of pattern(2, 2, 3) written out by hand: red is x, green is y and blue is
  // x + y, so the same comparison serves this text file too.
  write("p3.ppm", "P3\n2 2\n255\n0 0 0  1 0 1\n0 1 1  1 1 2\n");
  write("b.j6", j6j7(4, 4, 3));
  write("c.j7", j6j7(4, 8, 4));
  write_png("d.png", 8, 8, 3);
  write_png("e.png", 16, 8, 4);
  struct Case {
    const char *name;
    int32_t w, h, c;
  } cases[] = {{"@a.ppm", 8, 4, 3}, {"@p3.ppm", 2, 2, 3}, {"@b.j6", 4, 4, 3},
               {"@c.j7", 4, 8, 4},  {"@d.png", 8, 8, 3},  {"@e.png", 16, 8, 4}};
  for (const Case &c : cases) {
    // Textures from earlier cases stay loaded, so the count is compared as a difference and not as
    // a total.
    const int64_t before = texture_memory_bytes;
    const uint32_t id = texture_load(c.name);
    ASSERT_NE(id, 0u) << c.name;
    EXPECT_STREQ(texture_name(id), c.name);
    int32_t w = 0, h = 0;
    std::vector<uint8_t> texels = read_texture(id, 0, &w, &h);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    const std::vector<uint8_t> expected = pattern(c.w, c.h, c.c);
    // Texels are read back with four channels whatever the file had, so the two buffers are
    // indexed with different strides; a file without alpha must read as opaque.
    for (int32_t k = 0; k < c.w * c.h; ++k) {
      for (int32_t ch = 0; ch < c.c; ++ch) {
        ASSERT_EQ(texels[4 * k + ch], expected[c.c * k + ch]) << c.name << " " << k;
      }
      if (c.c == 3) {
        ASSERT_EQ(texels[4 * k + 3], 255);
      }
    }
    EXPECT_EQ(texture_memory_bytes - before, chain_bytes(c.w, c.h, c.c)) << c.name;
    // A second request is the cache's.
    EXPECT_EQ(texture_load(c.name), id);
    EXPECT_EQ(texture_memory_bytes - before, chain_bytes(c.w, c.h, c.c)) << c.name;
  }
}

TEST_F(Textures, BangNameSharesTheEntryAndTheFirstRequestDecides) {
  write_png("tach.png", 512, 512, 4);
  // With a drop of 1, a 512x512 image loads as 256x256 unless the name starts with "!", so the
  // width tells which request did the upload.
  texture_settings.detail_drop = 1;
  const uint32_t id = texture_load("!@tach.png");
  EXPECT_EQ(texture_load("@tach.png"), id);
  EXPECT_STREQ(texture_name(id), "@tach.png");
  EXPECT_EQ(level_parameter(id, 0, GL_TEXTURE_WIDTH), 512);  // "!" kept every level
  write_png("gauge.png", 512, 512, 4);
  const uint32_t other = texture_load("@gauge.png");
  // The texture is already cached at 256, and a later "!" does not reload it at full size.
  EXPECT_EQ(texture_load("!@gauge.png"), other);
  EXPECT_EQ(level_parameter(other, 0, GL_TEXTURE_WIDTH), 256);
}

TEST_F(Textures, CaseMismatchUsesTheLoadedTextureWithAWarningEveryTime) {
  write_png("tree.png", 4, 4, 4);
  const uint32_t id = texture_load("@tree.png");
  const int32_t mark = message_log.next;
  EXPECT_EQ(texture_load("@TREE.png"), id);
  EXPECT_EQ(texture_load("@TREE.png"), id);
  // Two requests give two warnings, so the mismatched spelling is not silently remembered as an
  // alias the way a LINK name is.
  EXPECT_EQ(count_of(messages_since(mark), "Warning: case mismatch on '@TREE.png'"), 2);
}

TEST_F(Textures, DetailDropSkipsTopLevelsWhileBothSidesExceed128) {
  write_png("big.png", 1024, 512, 3);
  write_png("small.png", 256, 128, 3);
  // Three levels are allowed but only two are dropped: 1024x512 becomes 512x256, then 256x128,
  // where the height is no longer above 128.
  texture_settings.detail_drop = 3;
  const int64_t before = texture_memory_bytes;
  const uint32_t big = texture_load("@big.png");
  EXPECT_EQ(level_parameter(big, 0, GL_TEXTURE_WIDTH), 256);
  EXPECT_EQ(level_parameter(big, 0, GL_TEXTURE_HEIGHT), 128);
  EXPECT_EQ(texture_memory_bytes - before, chain_bytes(256, 128, 3));
  // Level 0 of the upload is level 2 of the file.
  std::vector<uint8_t> source = pattern(1024, 512, 3);
  // The buffer has room for the whole chain; level 0 is copied in first because image_build_mips
  // derives the smaller levels from it.
  std::vector<uint8_t> chain(static_cast<size_t>(chain_bytes(1024, 512, 3)));
  std::copy(source.begin(), source.end(), chain.begin());
  image_build_mips(chain.data(), 1024, 512, 3, 0);
  std::vector<uint8_t> texels = read_texture(big, 0, nullptr, nullptr);
  // Level 2 follows levels 0 and 1, at (1024 x 512 + 512 x 256) x 3 = 1966080 bytes.
  const size_t offset = image_level_offset(1024, 512, 3, 2);
  for (int k = 0; k < 256 * 128; k += 97)
    for (int c = 0; c < 3; ++c) ASSERT_EQ(texels[4 * k + c], chain[offset + 3 * k + c]) << k;
  const uint32_t small = texture_load("@small.png");
  EXPECT_EQ(level_parameter(small, 0, GL_TEXTURE_WIDTH), 256);  // 128 is not above 128
}

TEST_F(Textures, NonPowerOfTwoIsResampledNearestWithAWarning) {
  write_png("odd.png", 300, 200, 3);
  const int32_t mark = message_log.next;
  const uint32_t id = texture_load("@odd.png");
  ASSERT_NE(id, 0u);
  EXPECT_EQ(count_of(messages_since(mark), "Warning: Non power of 2 texture '@odd.png'"), 1);
  int32_t w = 0, h = 0;
  std::vector<uint8_t> texels = read_texture(id, 0, &w, &h);
  ASSERT_EQ(w, 512);
  ASSERT_EQ(h, 256);
  const std::vector<uint8_t> source = pattern(300, 200, 3);
  for (int32_t y = 0; y < 256; y += 7)
    for (int32_t x = 0; x < 512; x += 5) {
      // Each side grows to the next power of two, and integer division picks the source pixel: x =
      // 5 reads column 5 x 300 / 512 = 2, and y = 7 reads row 7 x 200 / 256 = 5.
      const size_t s = (static_cast<size_t>(y * 200 / 256) * 300 + x * 300 / 512) * 3;
      for (int c = 0; c < 3; ++c) ASSERT_EQ(texels[(static_cast<size_t>(y) * 512 + x) * 4 + c], source[s + c]);
    }
}

TEST_F(Textures, FittingDropsBeforeOrAfterResampling) {
  // The texture is resampled to 256 x 256 and then loses a level; the image
  // loses a level (129 > 128) and is then resampled.
  std::vector<uint8_t> chain(static_cast<size_t>(chain_bytes(129, 129, 3)));
  const std::vector<uint8_t> source = pattern(129, 129, 3);
  std::copy(source.begin(), source.end(), chain.begin());
  image_build_mips(chain.data(), 129, 129, 3, 0);
  // 129 grows to 256 and one dropped level leaves 128. In the other order, below, 129 halves to
  // 64, already a power of two, so the same input ends at half the size.
  const uint32_t id = texture_upload_fit(chain.data(), 129, 129, 3, 1, 0);
  EXPECT_EQ(level_parameter(id, 0, GL_TEXTURE_WIDTH), 128);
  // The buffer comes from malloc because texture_image_fit takes it over and may hand back another
  // one; only the returned pointer is used and freed afterwards.
  uint8_t *buffer = static_cast<uint8_t *>(malloc(chain.size()));
  memcpy(buffer, chain.data(), chain.size());
  int32_t w = 129, h = 129;
  buffer = texture_image_fit(buffer, &w, &h, 3, 1);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 64);
  free(buffer);
  texture_delete(id);
}

TEST_F(Textures, RepeatFlagsComeFromTheName) {
  // The flag is a suffix that needs its hyphen: "repeat.png" clamps both ways, while "-hrepeat"
  // repeats only along s and "-vrepeat" only along t.
  struct Case {
    const char *file;
    GLint s, t;
  } cases[] = {{"grass-repeat.png", GL_REPEAT, GL_REPEAT},
               {"rope-hrepeat.png", GL_REPEAT, GL_CLAMP_TO_EDGE},
               {"pole-vrepeat.png", GL_CLAMP_TO_EDGE, GL_REPEAT},
               {"sign.png", GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},
               {"repeat.png", GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE}};
  for (const Case &c : cases) {
    write_png(c.file, 4, 4, 3);
    const uint32_t id = texture_load(("@" + std::string(c.file)).c_str());
    ASSERT_NE(id, 0u) << c.file;
    EXPECT_EQ(tex_parameter(id, GL_TEXTURE_WRAP_S), c.s) << c.file;
    EXPECT_EQ(tex_parameter(id, GL_TEXTURE_WRAP_T), c.t) << c.file;
    EXPECT_EQ(tex_parameter(id, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST) << c.file;
    EXPECT_EQ(tex_parameter(id, GL_TEXTURE_MAG_FILTER), GL_LINEAR) << c.file;
  }
}

TEST_F(Textures, LinkLoadsItsTrimmedTargetAndIsRememberedAsAnAlias) {
  write_png("target.png", 4, 4, 4);
  write("sky.png", "LINK   @target.png  \n");
  const uint32_t id = texture_load("@sky.png");
  ASSERT_NE(id, 0u);
  EXPECT_EQ(texture_load("@target.png"), id);
  EXPECT_STREQ(texture_name(id), "@target.png");
  // The LINK file is not opened again.
  ASSERT_EQ(remove((kv_test_home() + "/sky.png").c_str()), 0);
  EXPECT_EQ(texture_load("@sky.png"), id);
}

TEST_F(Textures, LinkToItselfLoadsWhiteAndStops) {
  write_png("colors/white.png", 2, 2, 3);
  write("loop.png", "LINK @loop.png\n");
  const uint32_t id = texture_load("@loop.png");
  ASSERT_NE(id, 0u);
  EXPECT_STREQ(texture_name(id), "@colors/white.png");
  // A link whose target is missing gives nothing now and white later.
  write("broken.png", "LINK @nothing-here.png\n");
  // The same request gives two different results, so the order of these lines matters: first 0,
  // then the id of the white texture loaded above.
  EXPECT_EQ(texture_load("@broken.png"), 0u);
  EXPECT_EQ(texture_load("@broken.png"), id);
}

TEST_F(Textures, LinkToAnUnsafeNameIsRefused) {
  write("escape.png", "LINK @../../etc/passwd.png\n");
  write("rooted.png", "LINK /tmp/x.png\n");
  // One name climbs out with ".." and the other is an absolute path; each must give 0 and a
  // warning that quotes the name as written in the link.
  const int32_t mark = message_log.next;
  EXPECT_EQ(texture_load("@escape.png"), 0u);
  EXPECT_EQ(texture_load("@rooted.png"), 0u);
  const std::vector<std::string> lines = messages_since(mark);
  EXPECT_EQ(count_of(lines, "Warning: texture link name '@../../etc/passwd.png' refused (not a safe file name)"), 1);
  EXPECT_EQ(count_of(lines, "Warning: texture link name '/tmp/x.png' refused (not a safe file name)"), 1);
}

TEST_F(Textures, CompressionFollowsInfoModeAndTheGlVersion) {
  write_png("dirt.png", 64, 64, 3);
  write("dirt.png.info", "[compress]\n");
  write_png("rock.png", 64, 64, 3);
  write("rock.png.info", "[compress]\n");
  write_png("plain.png", 64, 64, 3);
  // The real version is put back below, before the mode checks; the checks in between are EXPECTs,
  // which do not leave the test early and skip that.
  const int real_major = gl_caps.version_major;
  // A GL 1.5 driver never gets compressed uploads.
  gl_caps.version_major = 1;
  const uint32_t old_driver = texture_load("@dirt.png");
  EXPECT_EQ(level_parameter(old_driver, 0, GL_TEXTURE_COMPRESSED_ARB), 0);
  // The ".info" text is kept with the texture even when its compression request cannot be
  // followed.
  EXPECT_NE(texture_info_text(old_driver), nullptr);
  gl_caps.version_major = real_major;
  // Mode 0 overrides the file; mode 2 compresses what the file does not ask for.
  texture_settings.compress_mode = 0;
  // Another file is needed here, since "@dirt.png" is cached and would come back without a new
  // upload.
  const uint32_t off = texture_load("@rock.png");
  EXPECT_EQ(level_parameter(off, 0, GL_TEXTURE_COMPRESSED_ARB), 0);
  texture_settings.compress_mode = 2;
  const int64_t before = texture_memory_bytes;
  const uint32_t forced = texture_load("@plain.png");
  // The driver picks the actual format, so the test asks only that it is not plain GL_RGB.
  EXPECT_EQ(level_parameter(forced, 0, GL_TEXTURE_INTERNAL_FORMAT) == GL_RGB, false);
  // Whatever the driver chose, the count is what it stored, with no GL error.
  int64_t stored = 0;
  glBindTexture(GL_TEXTURE_2D, forced);
  // 64 halves to 1 in seven levels. texture_level_bytes asks about the bound texture, hence the
  // bind around the loop.
  for (int32_t level = 0, w = 64; level < 7; ++level, w /= 2) stored += texture_level_bytes(level, w, w, 3);
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(texture_memory_bytes - before, stored);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Textures, CompressedSizeIsAskedOnlyOfCompressedLevels) {
  const std::vector<uint8_t> p = pattern(8, 8, 3);
  std::vector<uint8_t> chain(static_cast<size_t>(chain_bytes(8, 8, 3)));
  std::copy(p.begin(), p.end(), chain.begin());
  const uint32_t id = texture_upload(chain.data(), 8, 8, 3, 0);
  // Errors left from earlier calls are drained first, so the final check sees only those raised by
  // the size queries. Asking GL for the compressed size of an uncompressed level is an error.
  while (glGetError() != GL_NO_ERROR) {
  }
  glBindTexture(GL_TEXTURE_2D, id);
  // Uncompressed levels are computed from their size: 8 x 8 x 3 = 192 bytes, and 3 for the 1x1
  // level.
  EXPECT_EQ(texture_level_bytes(0, 8, 8, 3), 192);
  EXPECT_EQ(texture_level_bytes(3, 1, 1, 3), 3);
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Textures, NonSquareChainUploadsConsecutiveLevels) {
  // 4x1, 2x1, 1x1: 12 + 6 + 3 bytes.
  const uint8_t chain[21] = {10, 11, 12, 20, 21, 22, 30, 31, 32, 40, 41, 42, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  const int64_t before = texture_memory_bytes;
  const uint32_t id = texture_create(chain, 4, 1, 3);
  EXPECT_EQ(texture_memory_bytes - before, 21);
  int32_t w = 0, h = 0;
  // Level 1 starts at byte 12 of the chain, with value 1. Read back as RGBA, its second texel
  // starts at index 4, which is the chain's value 4; level 2 starts at byte 18 and its blue is 9.
  std::vector<uint8_t> level1 = read_texture(id, 1, &w, &h);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(level1[0], 1);
  EXPECT_EQ(level1[4], 4);
  std::vector<uint8_t> level2 = read_texture(id, 2, &w, &h);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(level2[2], 9);
  texture_delete(id);
  EXPECT_EQ(texture_memory_bytes, before);
}

TEST_F(Textures, BorderIsTheCommonestEdgeColourOfRgb) {
  std::vector<uint8_t> chain(static_cast<size_t>(chain_bytes(4, 4, 3)), 0);
  for (int k = 0; k < 16; ++k) chain[3 * k] = 255;  // red everywhere but one corner
  // Pixel 0 becomes yellow, so 11 of the 12 edge pixels are red and one is not; the border has to
  // be the majority colour and not the first pixel found. Its alpha is expected to be 0.
  chain[1] = 255;
  const uint32_t rgb = texture_create(chain.data(), 4, 4, 3);
  GLfloat border[4];
  glBindTexture(GL_TEXTURE_2D, rgb);
  glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
  EXPECT_FLOAT_EQ(border[0], 1);
  EXPECT_FLOAT_EQ(border[1], 0);
  EXPECT_FLOAT_EQ(border[2], 0);
  EXPECT_FLOAT_EQ(border[3], 0);
  glBindTexture(GL_TEXTURE_2D, 0);
}

TEST_F(Textures, PurgeDeletesWhatTheNewGenerationDidNotAskFor) {
  for (const char *file : {"hud.png", "old.png", "both.png", "new.png"}) write_png(file, 8, 8, 4);
  const uint32_t hud = texture_load("@hud.png");  // before the first track: kept for good
  uint8_t *image = nullptr;
  int32_t w = 0, h = 0;
  texture_generation = 1;
  const uint32_t old_id = texture_load("@old.png");
  const uint32_t both = texture_load("@both.png");
  // The same file is also held as an in-memory image, to show that a purge drops those as well as
  // GL textures.
  ASSERT_TRUE(texture_image_load("@old.png", &image, &w, &h));
  texture_generation = 2;
  // Asking again marks the cached texture as used in generation 2, which is what saves it from the
  // purge.
  EXPECT_EQ(texture_load("@both.png"), both);
  EXPECT_EQ(texture_load("@hud.png"), hud);
  const uint32_t new_id = texture_load("@new.png");
  texture_purge();
  EXPECT_EQ(texture_name(old_id), nullptr);
  EXPECT_FALSE(glIsTexture(old_id));
  // After the purge the pointer serves only as a key for the lookup; its pixels must not be read.
  EXPECT_EQ(texture_image_name(image), nullptr);
  EXPECT_STREQ(texture_name(both), "@both.png");
  EXPECT_STREQ(texture_name(hud), "@hud.png");
  EXPECT_STREQ(texture_name(new_id), "@new.png");
  // An 8x8 chain has 64 + 16 + 4 + 1 = 85 pixels, 340 bytes in RGBA, so the three survivors hold
  // 1020.
  EXPECT_EQ(texture_memory_bytes, 3 * chain_bytes(8, 8, 4));
  // The same generation again purges nothing; with --debug each deletion is shown.
  debug_level = 1;
  const int32_t mark = message_log.next;
  texture_purge();
  EXPECT_TRUE(messages_since(mark).empty());
  // Nothing is asked for in generation 3, so even textures that survived the last purge go, except
  // the one from generation 0.
  texture_generation = 3;
  texture_purge();
  EXPECT_EQ(count_of(messages_since(mark), "deleting tid " + std::to_string(new_id) + " (@new.png)"), 1);
  EXPECT_EQ(texture_name(new_id), nullptr);
  EXPECT_STREQ(texture_name(hud), "@hud.png");
}

TEST_F(Textures, InMemoryImagesAreRgbaWithTheirChain) {
  write("ground.j6", j6j7(8, 4, 3));
  uint8_t *pixels = nullptr;
  int32_t w = 0, h = 0;
  // The file has three channels, but the image comes back with four, the added alpha being 255.
  ASSERT_EQ(texture_image_load("@ground.j6", &pixels, &w, &h), 1);
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 4);
  EXPECT_STREQ(texture_image_name(pixels), "@ground.j6");
  const std::vector<uint8_t> expected = pattern(8, 4, 3);
  for (int k = 0; k < 32; ++k) {
    EXPECT_EQ(pixels[4 * k + 2], expected[3 * k + 2]);
    EXPECT_EQ(pixels[4 * k + 3], 255);
  }
  // The chain is 32 + 8 + 2 + 1 = 43 pixels, so the last alpha is at byte 4 x 42 + 3 = 171.
  EXPECT_EQ(pixels[4 * (image_chain_pixels(8, 4) - 1) + 3], 255);  // the 1x1 level too
  uint8_t *again = nullptr;
  ASSERT_EQ(texture_image_load("@ground.j6", &again, &w, &h), 1);
  // Callers share one buffer per name, so the test does not free it.
  EXPECT_EQ(again, pixels);
  EXPECT_EQ(texture_image_load("@none.j6", &again, &w, &h), 0);
  // A failed load clears the caller's pointer instead of leaving the earlier image in it.
  EXPECT_EQ(again, nullptr);
}

TEST_F(Textures, AFileThatWillNotDecodeGivesZeroAndOneWarning) {
  write("cut.ppm", "P6\n16 16\n255\nabc");                 // truncated body
  write("cut.j7", j6j7(8, 8, 4).substr(0, 40));            // truncated body
  // The eight signature bytes are correct, so the file looks like a PNG at first and fails further
  // on.
  write("junk.png", std::string("\x89PNG\r\n\x1a\n", 8) + "not really");
  write("empty.png", "");
  write("frames.seq", "ANIM1 2 1 0 1\n0 0\nJ7 nothing\n");  // an animation that fails
  const int32_t mark = message_log.next;
  for (const char *name : {"@cut.ppm", "@cut.j7", "@junk.png", "@empty.png", "@frames.seq"}) {
    EXPECT_EQ(texture_load(name), 0u) << name;
    // The second request gives 0 again but adds no second warning, so a failed decode is
    // remembered.
    EXPECT_EQ(texture_load(name), 0u) << name;
    EXPECT_EQ(count_of(messages_since(mark), std::string("Warning: Can't load ") + name), 1) << name;
  }
  EXPECT_EQ(texture_memory_bytes, 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Textures, AMissingFileGivesZeroAndOnlyADebugMessage) {
  int32_t mark = message_log.next;
  EXPECT_EQ(texture_load("@absent.png"), 0u);
  EXPECT_TRUE(messages_since(mark).empty());
  debug_level = 1;
  mark = message_log.next;
  // The message appears although the same name already failed above, so a missing file is reported
  // on each request when debugging.
  EXPECT_EQ(texture_load("@absent.png"), 0u);
  EXPECT_EQ(count_of(messages_since(mark), "Can't open texture \"@absent.png\""), 1);
}

// Loads, purges after new generations, number plates made and deleted as
// riders come and go, and direct textures: after every step the count is
// never negative and equals what GL holds of every live texture.
TEST_F(Textures, MemoryCountIsWhatIsLoadedAfterAnySequence) {
  const char *files[] = {"t0.png", "t1.png", "t2.ppm", "t3.j7", "t4.png", "t5.png"};
  write_png(files[0], 16, 16, 3);
  write_png(files[1], 32, 8, 4);
  write(files[2], ppm(8, 8));
  write(files[3], j6j7(16, 4, 4));
  write_png(files[4], 20, 12, 3);
  write_png(files[5], 64, 64, 4);
  std::set<uint32_t> owned;  // plates and direct textures the test holds
  // The fixed seed makes each run repeat the same steps. Its first draw is 54236 % 6 = 2, which
  // raises the generation to 1 before anything loads; a texture loaded in generation 0 would
  // outlive the last purge and break the final check for 0.
  uint32_t seed = 12345;
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    // The upper bits are used because the low bits of such a generator repeat after a short cycle.
    // n must not be 0.
    return (seed >> 16) % n;
  };
  const uint8_t bg[3] = {200, 10, 10}, fg[3] = {0, 0, 0};
  std::vector<uint8_t> chain(static_cast<size_t>(chain_bytes(8, 8, 4)), 77);
  for (int step = 0; step < 300; ++step) {
    switch (next(6)) {
      // Two of the six draws load a file, so the cache fills up between purges.
      case 0:
      case 1:
        world_services.texture_load(("@" + std::string(files[next(6)])).c_str());
        break;
      case 2:  // a race start on a new track
        texture_generation++;
        world_services.texture_purge();
        break;
      case 3:
        owned.insert(world_services.texture_create_number_plate("42", 128, 128, bg, fg));
        break;
      case 4:
        owned.insert(world_services.texture_create(chain.data(), 8, 8, 4));
        break;
      case 5:
        // An empty set is skipped, as next(0) would divide by zero.
        if (!owned.empty()) {
          auto it = owned.begin();
          std::advance(it, static_cast<long>(next(static_cast<uint32_t>(owned.size()))));
          // The id is read from the iterator before erase makes the iterator invalid.
          world_services.texture_delete(*it);
          owned.erase(it);
        }
        break;
    }
    int64_t held = 0;
    for (uint32_t id : owned) held += gl_bytes(id);
    // Cached textures are found by having a name. Those in `owned` must have none, or they would
    // be counted twice, and the scan relies on GL giving out ids below 2000.
    for (uint32_t id = 1; id < 2000; ++id)
      if (texture_name(id)) held += gl_bytes(id);
    ASSERT_GE(texture_memory_bytes, 0) << "step " << step;
    ASSERT_EQ(texture_memory_bytes, held) << "step " << step;
  }
  // A purge does not cover textures created directly, so their holder has to delete them before
  // the count can reach 0.
  for (uint32_t id : owned) world_services.texture_delete(id);
  texture_generation++;
  world_services.texture_purge();
  EXPECT_EQ(texture_memory_bytes, 0);
}
