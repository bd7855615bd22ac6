// Fonts built from separator images, text layout with colour escapes,
// widths, tabs, batching, and one glyph drawn and read back by its pixels.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "render/font.h"
#include "render/text.h"
#include "render/text_paint.h"
#include "render/texture.h"
#include "render_fixture.h"

namespace {

const uint8_t sep[4] = {255, 0, 255, 255};

// A w x h RGBA image, transparent white, with separators at the given
// pixels and opaque white squares standing for glyph art.
struct font_image {
  int32_t w, h;
  std::vector<uint8_t> p;
  font_image(int32_t w_, int32_t h_) : w(w_), h(h_), p(static_cast<size_t>(w_) * h_ * 4, 0) {
    for (size_t i = 0; i < p.size(); i += 4) p[i] = p[i + 1] = p[i + 2] = 255;
  }
  uint8_t *at(int32_t x, int32_t y) { return &p[(static_cast<size_t>(y) * w + x) * 4]; }
  void separator(int32_t x, int32_t y) { memcpy(at(x, y), sep, 4); }
  void fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) at(x, y)[3] = 255;
  }
  void write(const char *name) { ASSERT_TRUE(image_write_png_rgba(name, p.data(), w, h)); }
};

// Two lines in a 16 x 16 image: "A" (columns 0-3) and "B" (4-9) in rows
// 0-5, "C" (0-7) in rows 6-15.
void write_two_lines(const char *name) {
  font_image img(16, 16);
  img.separator(0, 0);
  img.separator(4, 0);
  img.separator(10, 0);
  img.separator(0, 6);
  img.separator(8, 6);
  img.fill(1, 1, 4, 6);
  img.write(name);
}

struct quads {
  std::vector<int32_t> batches;
  std::vector<float> positions, colours;
};

void collect(int32_t count, const float *positions, const float *, const uint32_t *, const float *colours,
             void *context) {
  quads *q = static_cast<quads *>(context);
  q->batches.push_back(count);
  q->positions.insert(q->positions.end(), positions, positions + count * 12);
  q->colours.insert(q->colours.end(), colours, colours + count * 16);
}

quads layout(const char *text, int state = text_flag_default, float r = 0.2f, float g = 0.4f, float b = 0.6f) {
  quads q;
  text_layout(r, g, b, 1, text, state, collect, &q);
  return q;
}

// Quad i's first corner colour.
std::vector<float> colour_of(const quads &q, size_t i) {
  return {q.colours[i * 16], q.colours[i * 16 + 1], q.colours[i * 16 + 2]};
}

class Fonts : public RenderGl {};

TEST_F(Fonts, BuildsBoxesAdvancesAndCleansOnlySeparators) {
  write_two_lines("@two.png");
  font f;
  font_build(&f, "@two.png", "ABC");
  ASSERT_NE(f.pixels, nullptr);
  const float *a = f.boxes['A'], *b = f.boxes['B'], *c = f.boxes['C'];
  EXPECT_FLOAT_EQ(a[0], 0);
  EXPECT_FLOAT_EQ(a[2], 4 / 16.0f);
  EXPECT_FLOAT_EQ(a[3], 6 / 16.0f);
  EXPECT_FLOAT_EQ(b[0], 4 / 16.0f);
  EXPECT_FLOAT_EQ(b[2], 10 / 16.0f);
  EXPECT_FLOAT_EQ(c[1], 6 / 16.0f);
  EXPECT_FLOAT_EQ(c[2], 8 / 16.0f);
  EXPECT_FLOAT_EQ(c[3], 1);
  EXPECT_FLOAT_EQ(f.advances['A'], 4 / 6.0f);
  EXPECT_FLOAT_EQ(f.advances['B'], 6 / 6.0f);
  EXPECT_FLOAT_EQ(f.advances['C'], 8 / 10.0f);
  EXPECT_FLOAT_EQ(f.advances['Z'], 2 / 3.0f);
  EXPECT_FLOAT_EQ(f.boxes['Z'][2], 0);
  // No "-" in the list: the space keeps the default advance.
  EXPECT_FLOAT_EQ(f.advances[' '], 2 / 3.0f);
  // Separators are transparent now; the art next to them is not.
  const int32_t cleaned[][2] = {{0, 0}, {4, 0}, {10, 0}, {0, 6}, {8, 6}};
  for (const auto &p : cleaned) {
    const uint8_t *px = f.pixels + (p[1] * 16 + p[0]) * 4;
    EXPECT_EQ(px[3], 0) << p[0] << "," << p[1];
    EXPECT_EQ(px[1], 255) << p[0] << "," << p[1];
  }
  EXPECT_EQ(f.pixels[(1 * 16 + 1) * 4 + 3], 255);
  free(f.pixels);
}

TEST_F(Fonts, ExtraCharactersWrapToTheTopLineAndAMissingImageLeavesTheFontEmpty) {
  write_two_lines("@two.png");
  font f;
  font_build(&f, "@two.png", "ABCDE");
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(f.boxes['D'][k], f.boxes['A'][k]) << k;
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(f.boxes['E'][k], f.boxes['B'][k]) << k;
  free(f.pixels);

  font_build(&f, "@missing.png", "ABC");
  EXPECT_EQ(f.pixels, nullptr);
  EXPECT_EQ(f.texture, 0u);
  EXPECT_FLOAT_EQ(f.advances['A'], 2 / 3.0f);
  EXPECT_FLOAT_EQ(f.boxes['A'][2], 0);
}

// The generated default fonts: every printable character has a glyph, the
// space is as wide as "-", and the digit fonts reach the plate painter.
TEST_F(Fonts, DefaultFontsLoad) {
  ASSERT_FALSE(kv_test_data_dir().empty());
  setenv("KV_HOME", kv_test_data_dir().c_str(), 1);
  font_load_all();
  ASSERT_NE(main_font.texture, 0u);
  EXPECT_EQ(main_font.pixels, nullptr);
  for (int c = '!'; c <= '~'; ++c) {
    EXPECT_GT(main_font.boxes[c][2], main_font.boxes[c][0]) << static_cast<char>(c);
    EXPECT_GT(main_font.advances[c], 0.05f) << static_cast<char>(c);
  }
  EXPECT_GT(main_font.advances['W'], main_font.advances['i']);
  EXPECT_FLOAT_EQ(main_font.advances[' '], main_font.advances['-']);
  EXPECT_NE(text_paint_fonts[TEXT_PAINT_NUMBERS].pixels, nullptr);
  EXPECT_NE(text_paint_fonts[TEXT_PAINT_NUMBERS_CONDENSED].pixels, nullptr);
  // The condensed digits are narrower.
  const float *wide = text_paint_fonts[0].boxes[8], *narrow = text_paint_fonts[1].boxes[8];
  EXPECT_LT((narrow[2] - narrow[0]) * text_paint_fonts[1].width, (wide[2] - wide[0]) * text_paint_fonts[0].width);
}

// Layout over a font with known advances: every glyph is 0.5 wide.
class Layout : public ::testing::Test {
 protected:
  void SetUp() override {
    memset(&main_font, 0, sizeof main_font);
    for (float &a : main_font.advances) a = 0.5f;
  }
  void TearDown() override { memset(&main_font, 0, sizeof main_font); }
};

TEST_F(Layout, ColourEscapesAndWidthWithoutThem) {
  const char *text = "\x1b[1;31mRed\x1b[0m ok";
  quads q = layout(text);
  ASSERT_EQ(q.positions.size(), 5u * 12);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(colour_of(q, i), (std::vector<float>{1, 0, 0})) << i;
  for (size_t i = 3; i < 5; ++i) EXPECT_EQ(colour_of(q, i), (std::vector<float>{0.2f, 0.4f, 0.6f})) << i;
  EXPECT_FLOAT_EQ(text_width(text), text_width("Red ok"));
  EXPECT_FLOAT_EQ(text_width(text), 3.0f);
  // Bold on the caller's colour raises each channel by 0.25, capped at 1.
  quads bold = layout("\x1b[1mX", text_flag_default, 0.2f, 0.9f, 0.5f);
  EXPECT_EQ(colour_of(bold, 0), (std::vector<float>{0.45f, 1.0f, 0.75f}));
  // A sequence without "[" or without a final "m" changes nothing.
  EXPECT_EQ(colour_of(layout("\x1b" "31mX"), 0), (std::vector<float>{0.2f, 0.4f, 0.6f}));
  EXPECT_EQ(colour_of(layout("\x1b[31KX"), 0), (std::vector<float>{0.2f, 0.4f, 0.6f}));
}

TEST_F(Layout, ShadowPassTakesOnlyBackgroundCodes) {
  const int shadow = text_flag_default | text_flag_shadow;
  EXPECT_EQ(colour_of(layout("\x1b[31mA", shadow, 0, 0, 0), 0), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(colour_of(layout("\x1b[44mA", shadow, 0, 0, 0), 0), (std::vector<float>{0, 0, 0.75f}));
  // After a background code the shadow mode is over: foreground codes apply.
  EXPECT_EQ(colour_of(layout("\x1b[44;31mA", shadow, 0, 0, 0), 0), (std::vector<float>{0.75f, 0, 0}));
}

TEST_F(Layout, TabsLineFeedsAndBatches) {
  // Space advance 0.5: tab stops every 4.
  struct {
    const char *text;
    float width;
  } tabs[] = {{"\t", 4}, {"aaaaaaaa\t", 8}, {"aaaaaaaa \t", 8}, {"a\nb", 0.5f}, {"aaa\rb", 0.5f}};
  for (const auto &t : tabs) EXPECT_FLOAT_EQ(text_width(t.text), t.width) << t.text;

  quads q = layout("a\nb");
  ASSERT_EQ(q.positions.size(), 24u);
  EXPECT_FLOAT_EQ(q.positions[12 + 6], 0);    // the second letter's lower-left corner: x = 0,
  EXPECT_FLOAT_EQ(q.positions[12 + 7], -1);   // one unit below the first
  EXPECT_FLOAT_EQ(q.positions[1 + 6], 0);

  std::string many(300, 'x');
  q = layout(many.c_str());
  EXPECT_EQ(q.batches, (std::vector<int32_t>{256, 44}));

  q = layout("   \t\n ");
  EXPECT_TRUE(q.batches.empty());
}

// Escapes with absurd numbers or bytes above 127 are skipped safely; a
// text ending inside a sequence ends there.
TEST_F(Layout, HostileEscapesAreBounded) {
  std::string digits = "\x1b[" + std::string(5000, '9') + "mA";
  EXPECT_FLOAT_EQ(text_width(digits.c_str()), 0.5f);
  std::string many = "\x1b[";
  for (int i = 0; i < 200; ++i) many += "31;";
  many += "mA";
  EXPECT_EQ(colour_of(layout(many.c_str()), 0), (std::vector<float>{0.75f, 0, 0}));
  EXPECT_FLOAT_EQ(text_width("\x1b[\xe9\xff" "mA"), 0.5f);
  EXPECT_FLOAT_EQ(text_width("A\x1b[31"), 0.5f);
  main_font.advances[0xe9] = 2;
  EXPECT_FLOAT_EQ(text_width("\xe9"), 2);
}

// One glyph drawn through GL: the opaque square of "A" comes out red where
// the escape asks for red, and nothing is drawn outside its quad.
TEST_F(Fonts, GlyphPixels) {
  font_image img(16, 16);
  img.separator(0, 0);
  img.separator(15, 0);
  img.fill(1, 1, 15, 16);
  img.write("@solid.png");
  font_build(&main_font, "@solid.png", "A");
  ASSERT_NE(main_font.pixels, nullptr);
  main_font.texture = texture_create(main_font.pixels, 16, 16, 4);
  free(main_font.pixels);
  main_font.pixels = nullptr;

  glViewport(0, 0, 64, 64);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 64, 0, 64, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glTranslatef(8, 8, 0);
  glScalef(32, 32, 1);
  text_draw(0, 1, 0, 1, "\x1b[31mA", text_flag_default);
  glFinish();
  uint8_t px[4];
  // The glyph covers x 8 to 38 (15/16 of 32) and y 8 to 40.
  glReadPixels(22, 22, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  EXPECT_NEAR(px[0], 191, 3);
  EXPECT_LE(px[1], 3);
  EXPECT_LE(px[2], 3);
  glReadPixels(50, 22, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  EXPECT_EQ(px[0] + px[1] + px[2], 0);
  glReadPixels(22, 50, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  EXPECT_EQ(px[0] + px[1] + px[2], 0);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
}

}  // namespace
