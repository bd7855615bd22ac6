// Number plates painted with the digit fonts, checked by their pixels: the
// font choice by width, the colours, the glyph edges' coverage and the
// transparent rim at every level.
#include <gtest/gtest.h>

#include "render/text_paint.h"
#include "render/texture.h"
#include "render/texture_number_plate.h"
#include "render_fixture.h"

using namespace render_fixture;

namespace {

// A digit font of ten glyphs side by side, each `glyph` pixels wide and 50
// high: black and opaque inside, with a half-transparent black first column
// and fully transparent outside a one-pixel margin at the top and bottom.
struct test_font {
  std::vector<uint8_t> pixels;
  void make(int32_t glyph, text_paint_font *font) {
    const int32_t w = glyph * 10, h = 50;
    pixels.assign(static_cast<size_t>(w) * h * 4, 0);
    for (int32_t y = 1; y < h - 1; ++y)
      for (int32_t x = 0; x < w; ++x) {
        uint8_t *p = &pixels[(static_cast<size_t>(y) * w + x) * 4];
        p[3] = x % glyph == 0 ? 128 : 255;
      }
    font->pixels = pixels.data();
    font->width = w;
    font->height = h;
    for (int k = 0; k < 10; ++k) {
      font->boxes[k][0] = (glyph * k + 0.5f) / w;
      font->boxes[k][1] = 0.5f / h;
      font->boxes[k][2] = (glyph * (k + 1) + 0.5f) / w;
      font->boxes[k][3] = (h + 0.5f) / h;
    }
  }
};

class Plates : public RenderGl {
 protected:
  test_font numbers, condensed;
  void SetUp() override {
    RenderGl::SetUp();
    numbers.make(40, &text_paint_fonts[TEXT_PAINT_NUMBERS]);
    condensed.make(20, &text_paint_fonts[TEXT_PAINT_NUMBERS_CONDENSED]);
  }
  void TearDown() override {
    text_paint_fonts[0] = text_paint_fonts[1] = text_paint_font{};
    RenderGl::TearDown();
  }
  static const uint8_t *at(const std::vector<uint8_t> &texels, int32_t w, int32_t x, int32_t y) {
    return &texels[(static_cast<size_t>(y) * w + x) * 4];
  }
};

}  // namespace

TEST_F(Plates, WideNumbersTakeTheCondensedFontWhenItIsLoaded) {
  EXPECT_EQ(text_paint_font_for(128, "88"), TEXT_PAINT_NUMBERS);  // 80 <= 144
  EXPECT_EQ(text_paint_font_for(128, "1234"), TEXT_PAINT_NUMBERS_CONDENSED);  // 160 > 144
  EXPECT_EQ(text_paint_font_for(128, "12345"), TEXT_PAINT_NUMBERS_CONDENSED);  // 200 > 144
  text_paint_fonts[TEXT_PAINT_NUMBERS_CONDENSED] = text_paint_font{};
  EXPECT_EQ(text_paint_font_for(128, "12345"), TEXT_PAINT_NUMBERS);
}

TEST_F(Plates, DefaultColoursGiveBlackDigitsOnATransparentPlate) {
  const int64_t before = texture_memory_bytes;
  const uint32_t id = world_services.texture_create_number_plate("88", 128, 128, nullptr, nullptr);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(texture_memory_bytes - before, image_chain_pixels(128, 128) * 4);
  int32_t w = 0, h = 0;
  const std::vector<uint8_t> t = read_texture(id, 0, &w, &h);
  ASSERT_EQ(w, 128);
  // Text 80 x 50 centred: glyphs start at x = 24, y = 39.
  for (int32_t x : {26, 40, 63, 66, 100})
    for (int32_t y : {41, 60, 87}) {
      const uint8_t *p = at(t, w, x, y);
      EXPECT_EQ(p[0], 0) << x << "," << y;
      EXPECT_EQ(p[3], 255) << x << "," << y;
    }
  for (int32_t x : {10, 23, 104, 120})
    for (int32_t y : {20, 60}) EXPECT_EQ(at(t, w, x, y)[3], 0) << x << "," << y;
  EXPECT_EQ(at(t, w, 40, 39)[3], 0);  // the glyph's own transparent top row
  // The rim is transparent at every level.
  for (int32_t level = 0; level < 8; ++level) {
    int32_t lw = 0, lh = 0;
    const std::vector<uint8_t> l = read_texture(id, level, &lw, &lh);
    for (int32_t k = 0; k < lw; ++k) {
      EXPECT_EQ(at(l, lw, k, 0)[3], 0);
      EXPECT_EQ(at(l, lw, k, lh - 1)[3], 0);
      EXPECT_EQ(at(l, lw, 0, k)[3], 0);
      EXPECT_EQ(at(l, lw, lw - 1, k)[3], 0);
    }
  }
  // The middle level still shows the digits.
  int32_t mw = 0;
  const std::vector<uint8_t> mid = read_texture(id, 3, &mw, nullptr);
  EXPECT_EQ(at(mid, mw, 5, 8)[3], 255);
  world_services.texture_delete(id);
  EXPECT_EQ(texture_memory_bytes, before);
}

// Glyph coverage composes as "over" (A + dst (1 - A)): a half-covered edge
// pixel keeps half coverage. The product A x A would leave a quarter and
// thin every digit's edge.
TEST_F(Plates, ColoursAndEdgeCoverage) {
  const uint8_t background[3] = {200, 10, 10}, foreground[3] = {0, 0, 255};
  const uint32_t id = texture_create_number_plate("7", 128, 128, background, foreground);
  int32_t w = 0;
  const std::vector<uint8_t> t = read_texture(id, 0, &w, nullptr);
  // One glyph 40 x 50: x = 44..83, y = 39..88; its first column is half covered.
  const uint8_t *inside = at(t, w, 60, 60);
  EXPECT_EQ(inside[0], 0);
  EXPECT_EQ(inside[1], 0);
  EXPECT_EQ(inside[2], 255);
  EXPECT_EQ(inside[3], 255);
  const uint8_t *edge = at(t, w, 44, 60);
  EXPECT_EQ(edge[3], 128);
  // Colour: white of the plate half showing through (about 127 of 255),
  // then mapped between the foreground and the background.
  EXPECT_NEAR(edge[0], 0 + (200 - 0) * 127 / 255, 1);
  EXPECT_NEAR(edge[2], 255 + (10 - 255) * 127 / 255, 1);
  texture_delete(id);
}

TEST_F(Plates, WithoutDigitFontsThePlateStaysTransparent) {
  text_paint_fonts[0] = text_paint_fonts[1] = text_paint_font{};
  const uint32_t id = texture_create_number_plate("12", 128, 128, nullptr, nullptr);
  ASSERT_NE(id, 0u);
  const std::vector<uint8_t> t = read_texture(id, 0, nullptr, nullptr);
  for (size_t k = 3; k < t.size(); k += 4) ASSERT_EQ(t[k], 0) << k;
  texture_delete(id);
}

TEST_F(Plates, TextWiderThanThePlateIsClipped) {
  text_paint_fonts[TEXT_PAINT_NUMBERS_CONDENSED] = text_paint_font{};
  // A glyph box reaching past the font image is clipped to the image too.
  text_paint_fonts[TEXT_PAINT_NUMBERS].boxes[9][2] = 1.5f;
  std::vector<uint8_t> image(static_cast<size_t>(32) * 32 * 4, 0);
  text_paint_image(image.data(), 32, 32, 1, 1, 1, 1, "1234567x9");
  int painted = 0;
  for (size_t k = 3; k < image.size(); k += 4) painted += image[k] != 0;
  EXPECT_GT(painted, 0);
  const uint32_t id = texture_create_number_plate("9999999", 16, 16, nullptr, nullptr);
  EXPECT_NE(id, 0u);
  texture_delete(id);
}
