// The software compositing's pixel spans: the SSE2 forms against a scalar
// copy of their 16-bit lane arithmetic over random inputs (bit-exact), the
// plain forms' blends, the plain against the vector forms within one unit,
// and the choice by mmx_available.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "render/render_span.h"

namespace {

// --- Scalar copy of the vector arithmetic, one 16-bit lane at a time. ---

uint32_t mulhi(uint32_t a, uint32_t b) { return (a * b) >> 16; }
// Saturates at 0xFFFF, where a plain 16-bit lane would wrap round to a small, dark value.
uint32_t adds(uint32_t a, uint32_t b) { return a + b > 0xFFFF ? 0xFFFF : a + b; }
// The order matters when hi falls below lo: a source one texel wide gives the bilinear copy hi =
// -1, and the result must be 0, not -1.
int64_t clamp(int64_t v, int64_t lo, int64_t hi) { v = v > hi ? hi : v; return v < lo ? lo : v; }  // lo wins

// Multiplying by 257 widens a byte to the full 16 bits (255 becomes 65535). Texel 200 over pixel
// 100 at alpha 128: 25800 + 12799 = 38599, and its high byte is 150.
void lane_blend(uint8_t *pixel, const uint32_t texel[4]) {
  const uint32_t a = texel[3];
  if (a == 0) return;
  for (int c = 0; c < 3; ++c)
    pixel[c] = static_cast<uint8_t>(
        a == 255 ? texel[c] : adds(mulhi(257 * texel[c], 257 * a), mulhi(257 * pixel[c], 257 * (255 - a))) >> 8);
}

// Weights for the left and right neighbours of the upper row, then of the lower. One minus f is
// 0xFFFF - f and each product is cut down, so the four sum to a little under 65536; at fx = fy = 0
// the first is 65534.
void lane_weights(uint32_t fx, uint32_t fy, uint32_t w[4]) {
  w[0] = ((0xFFFF - fx) * (0xFFFF - fy)) >> 16;
  w[1] = (fx * (0xFFFF - fy)) >> 16;
  w[2] = ((0xFFFF - fx) * fy) >> 16;
  w[3] = (fx * fy) >> 16;
}

void copy_nearest(uint8_t *px, int32_t n, const uint8_t *tx, int32_t w, int32_t h, int32_t s, int32_t t, int32_t ds,
                  int32_t dt) {
  for (int32_t k = 0; k < n; ++k, px += 3) {
    // Positions are 16.16 fixed point. The 64-bit product cannot overflow, and the shift rounds
    // down, so a position just left of the source becomes -1 and clamps to 0. With w = 3, s = 1.5
    // and a step of 1.0 the columns are 1, 2, 2.
    const int64_t x = clamp((s + int64_t{ds} * k) >> 16, 0, w - 1), y = clamp((t + int64_t{dt} * k) >> 16, 0, h - 1);
    const uint8_t *p = tx + (y * w + x) * 4;
    const uint32_t texel[4] = {p[0], p[1], p[2], p[3]};
    lane_blend(px, texel);
  }
}

void copy_bilinear(uint8_t *px, int32_t n, const uint8_t *tx, int32_t w, int32_t h, int32_t s, int32_t t, int32_t ds,
                   int32_t dt) {
  for (int32_t k = 0; k < n; ++k, px += 3) {
    // Texel centres lie at halves, hence the 0x8000. The upper limit stops one unit short of the
    // last centre, so a right neighbour exists when w > 1: with w = 3, position 2.5 becomes
    // 131071, column 1 with fraction 65535, almost wholly texel 2.
    const int64_t sx = clamp(s + int64_t{ds} * k - 0x8000, 0, (w - 1) * 65536LL - 1);
    const int64_t sy = clamp(t + int64_t{dt} * k - 0x8000, 0, (h - 1) * 65536LL - 1);
    // The neighbour tests matter for sources one texel wide or high, where both samples fall on
    // the same texel.
    const int64_t x0 = sx >> 16, y0 = sy >> 16, x1 = x0 + 1 < w ? x0 + 1 : x0, y1 = y0 + 1 < h ? y0 + 1 : y0;
    uint32_t wt[4];
    lane_weights(static_cast<uint32_t>(sx & 0xFFFF), static_cast<uint32_t>(sy & 0xFFFF), wt);
    const uint8_t *q[4] = {tx + (y0 * w + x0) * 4, tx + (y0 * w + x1) * 4, tx + (y1 * w + x0) * 4,
                           tx + (y1 * w + x1) * 4};
    uint32_t texel[4];
    for (int c = 0; c < 4; ++c) {
      uint32_t sum = 0;
      // Alpha is averaged like the colours, and the blend then uses the averaged alpha.
      for (int j = 0; j < 4; ++j) sum = adds(sum, mulhi(257 * q[j][c], wt[j]));
      texel[c] = sum >> 8;
    }
    lane_blend(px, texel);
  }
}

// The grid is square, row by row RGB nodes, and row must be at least 2. Nodes lie at whole
// positions, so no half is taken off, and t stays fixed along the span.
void copy_shade(uint8_t *px, int32_t n, const uint8_t *grid, int32_t row, int32_t s, int32_t t, int32_t ds) {
  const int64_t limit = (row - 1) * 65536LL - 1, sy = clamp(t, 0, limit), y0 = sy >> 16;
  for (int32_t k = 0; k < n; ++k, px += 3) {
    const int64_t sx = clamp(s + int64_t{ds} * k, 0, limit), x0 = sx >> 16;
    uint32_t wt[4];
    lane_weights(static_cast<uint32_t>(sx & 0xFFFF), static_cast<uint32_t>(sy & 0xFFFF), wt);
    const uint8_t *q[4] = {grid + (y0 * row + x0) * 3, grid + (y0 * row + x0 + 1) * 3,
                           grid + ((y0 + 1) * row + x0) * 3, grid + ((y0 + 1) * row + x0 + 1) * 3};
    for (int c = 0; c < 3; ++c) {
      uint32_t sample = 0;
      for (int j = 0; j < 4; ++j) sample = adds(sample, mulhi(257 * q[j][c], wt[j]));
      // A shift by 7 rather than 8 doubles the product, so shade 128 is neutral: pixel 77 gives
      // 9932 >> 7 = 77. Shade 255 on pixel 255 gives 511, which the next line cuts to 255.
      const uint32_t v = mulhi(257 * px[c], sample) >> 7;
      px[c] = static_cast<uint8_t>(v > 255 ? 255 : v);
    }
  }
}

// --- Random inputs. ---

struct span_case {
  // s, t and their steps are 16.16 fixed point; texels are RGBA and pixels RGB.
  int32_t w, h, count, s, t, ds, dt;
  std::vector<uint8_t> texels, pixels;
};

// The generator is passed by reference, so successive cases differ, yet a fixed seed repeats the
// whole series. Shade spans take no dt.
span_case random_case(std::mt19937 &rng, bool with_dt) {
  span_case c;
  std::uniform_int_distribution<int32_t> size(1, 9), byte(0, 255), count(1, 40);
  c.w = size(rng);
  c.h = size(rng);
  c.count = count(rng);
  // Positions and steps reach beyond the source on both sides.
  std::uniform_int_distribution<int32_t> pos(-3 * 65536, 12 * 65536), step(-3 * 65536, 3 * 65536);
  c.s = pos(rng);
  c.t = pos(rng);
  c.ds = step(rng);
  c.dt = with_dt ? step(rng) : 0;
  c.texels.resize(static_cast<size_t>(c.w) * c.h * 4);
  for (size_t k = 0; k < c.texels.size(); ++k) {
    // Alpha often 0 or 255, so the copy and skip paths are exercised too.
    const int32_t v = byte(rng);
    // Alpha is 0 for 60 of the 256 byte values and 255 for another 60; the rest stay as drawn.
    c.texels[k] = static_cast<uint8_t>(k % 4 == 3 && v < 60 ? 0 : k % 4 == 3 && v > 195 ? 255 : v);
  }
  c.pixels.resize(static_cast<size_t>(c.count) * 3);
  for (uint8_t &p : c.pixels) p = static_cast<uint8_t>(byte(rng));
  return c;
}

using texel_span = void (*)(uint8_t *, int32_t, const uint8_t *, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);

struct texel_pair {
  const char *name;
  texel_span vector_form, scalar_copy, plain_form;
  int tolerance;  // plain against vector, per channel
};

// The bilinear forms weigh with 8-bit and with 16-bit fractions: channels
// and averaged alpha each round apart by up to two units, and the alpha
// difference moves the blend by up to two more (measured worst case 6 over
// 200000 random spans).
const texel_pair texel_spans[] = {
    {"nearest", render_span_nearest_mmx, copy_nearest, render_span_nearest, 1},
    {"bilinear", render_span_bilinear_mmx, copy_bilinear, render_span_bilinear, 6},
};

// Bytes promote to int before the subtraction, so differences may be negative. Both vectors must
// have the same length.
int max_difference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
  int d = 0;
  for (size_t k = 0; k < a.size(); ++k) d = std::max(d, std::abs(a[k] - b[k]));
  return d;
}

}  // namespace

TEST(RenderSpan, VectorFormsMatchTheirScalarArithmeticBitForBit) {
  std::mt19937 rng(19);
  for (const texel_pair &pair : texel_spans)
    for (int round = 0; round < 3000; ++round) {
      span_case c = random_case(rng, true);
      // Each form blends in place, so each needs its own copy of the same starting pixels.
      std::vector<uint8_t> got = c.pixels, want = c.pixels;
      pair.vector_form(got.data(), c.count, c.texels.data(), c.w, c.h, c.s, c.t, c.ds, c.dt);
      pair.scalar_copy(want.data(), c.count, c.texels.data(), c.w, c.h, c.s, c.t, c.ds, c.dt);
      ASSERT_EQ(got, want) << pair.name << " round " << round;
    }
  for (int round = 0; round < 3000; ++round) {
    span_case c = random_case(rng, false);
    const int32_t row = c.w + 1;  // a (w + 1) x (w + 1) grid
    std::vector<uint8_t> grid(static_cast<size_t>(row) * row * 3);
    // The texel bytes are repeated as needed: a 1 x 1 source has 4 bytes, while its 2 x 2 grid
    // needs 12.
    for (size_t k = 0; k < grid.size(); ++k) grid[k] = c.texels[k % c.texels.size()];
    std::vector<uint8_t> got = c.pixels, want = c.pixels;
    render_span_shade_mmx(got.data(), c.count, grid.data(), row, c.s, c.t, c.ds);
    copy_shade(want.data(), c.count, grid.data(), row, c.s, c.t, c.ds);
    ASSERT_EQ(got, want) << "shade round " << round;
  }
}

TEST(RenderSpan, PlainAndVectorFormsAgreeWithinRounding) {
  std::mt19937 rng(1919);
  for (const texel_pair &pair : texel_spans)
    for (int round = 0; round < 2000; ++round) {
      span_case c = random_case(rng, true);
      std::vector<uint8_t> plain = c.pixels, vector = c.pixels;
      pair.plain_form(plain.data(), c.count, c.texels.data(), c.w, c.h, c.s, c.t, c.ds, c.dt);
      pair.vector_form(vector.data(), c.count, c.texels.data(), c.w, c.h, c.s, c.t, c.ds, c.dt);
      // The bound is per channel, so one stray channel fails the round even when the rest of the
      // span agrees.
      ASSERT_LE(max_difference(plain, vector), pair.tolerance) << pair.name << " round " << round;
    }
  for (int round = 0; round < 2000; ++round) {
    span_case c = random_case(rng, false);
    const int32_t row = c.w + 1;
    std::vector<uint8_t> grid(static_cast<size_t>(row) * row * 3);
    for (size_t k = 0; k < grid.size(); ++k) grid[k] = c.texels[k % c.texels.size()];
    std::vector<uint8_t> plain = c.pixels, vector = c.pixels;
    render_span_shade(plain.data(), c.count, grid.data(), row, c.s, c.t, c.ds);
    render_span_shade_mmx(vector.data(), c.count, grid.data(), row, c.s, c.t, c.ds);
    // 8-bit against 16-bit fractions, the shade then doubled: measured worst
    // case 5 over 200000 random spans.
    ASSERT_LE(max_difference(plain, vector), 5) << "shade round " << round;
  }
}

TEST(RenderSpan, PlainBlendsCopySkipAndMix) {
  struct blend_case {
    uint8_t alpha;
    uint8_t want;  // texel 200 over pixel 100
  } cases[] = {{255, 200}, {0, 100}, {128, (200 * 128 + 100 * 127) / 255}, {1, (200 + 100 * 254) / 255}};
  for (const blend_case &b : cases) {
    const uint8_t texel[4] = {200, 200, 200, b.alpha};
    // With a single texel all bilinear neighbours coincide, so both forms must give the same plain
    // blend.
    for (texel_span span : {render_span_nearest, render_span_bilinear}) {
      uint8_t pixel[3] = {100, 100, 100};
      span(pixel, 1, texel, 1, 1, 0, 0, 0, 0);
      EXPECT_EQ(pixel[0], b.want) << "alpha " << int{b.alpha};
      EXPECT_EQ(pixel[2], b.want) << "alpha " << int{b.alpha};
    }
  }
}

TEST(RenderSpan, OneTexelWideSourcesStayInside) {
  // A 1 x 3 and a 3 x 1 source, sampled across and beyond; the sanitizer
  // build catches a read past the texels.
  std::vector<uint8_t> column = {10, 0, 0, 255, 20, 0, 0, 255, 30, 0, 0, 255};
  for (auto dims : {std::pair<int32_t, int32_t>{1, 3}, std::pair<int32_t, int32_t>{3, 1}})
    for (texel_span span : {render_span_bilinear, render_span_bilinear_mmx}) {
      std::vector<uint8_t> pixels(3 * 8, 0);
      // Sampling starts one texel before the source, and the eighth sample is at 214464, about
      // 3.27 texels, beyond the end of either shape.
      span(pixels.data(), 8, column.data(), dims.first, dims.second, -65536, -65536, 40000, 40000);
      for (int k = 0; k < 8; ++k) {
        // The texels are opaque with reds from 10 to 30, so results must stay in that range; 9
        // leaves one unit for rounding down.
        EXPECT_GE(pixels[3 * k], 9);
        EXPECT_LE(pixels[3 * k], 30);
      }
    }
}

TEST(RenderSpan, ShadeDoublesAndClamps) {
  struct shade_case {
    // The wanted value is shade x pixel / 128, cut down and limited to 255: 255 x 100 / 128 gives
    // 199.
    uint8_t shade, pixel, want;
  } cases[] = {{128, 77, 77}, {128, 255, 255}, {255, 100, 199}, {255, 255, 255}, {0, 200, 0}, {64, 200, 100}};
  for (const shade_case &c : cases) {
    std::vector<uint8_t> grid(2 * 2 * 3, c.shade);
    uint8_t pixels[6] = {c.pixel, c.pixel, c.pixel, c.pixel, c.pixel, c.pixel};
    // The second pixel lies half a cell along, between two equal nodes, so interpolating must not
    // change the result.
    render_span_shade(pixels, 2, grid.data(), 2, 0, 0, 1 << 15);
    EXPECT_EQ(pixels[0], c.want) << int{c.shade} << " x " << int{c.pixel};
    EXPECT_EQ(pixels[5], c.want) << int{c.shade} << " x " << int{c.pixel};
    uint8_t vector[3] = {c.pixel, c.pixel, c.pixel};
    render_span_shade_mmx(vector, 1, grid.data(), 2, 0, 0, 0);
    // The vector form rounds differently: shade 255 on pixel 100 gives 200 there, against 199 in
    // the plain form.
    EXPECT_LE(std::abs(vector[1] - c.want), 2) << int{c.shade} << " x " << int{c.pixel};
  }
}

TEST(RenderSpan, NoMmxSelectsThePlainForms) {
  // A half-transparent texel, where the two blends differ.
  std::mt19937 rng(7);
  int differing = 0;
  for (int round = 0; round < 200; ++round) {
    span_case c = random_case(rng, true);
    std::vector<uint8_t> plain = c.pixels, vector = c.pixels, chosen = c.pixels;
    render_span_bilinear(plain.data(), c.count, c.texels.data(), c.w, c.h, c.s, c.t, c.ds, c.dt);
    render_span_bilinear_mmx(vector.data(), c.count, c.texels.data(), c.w, c.h, c.s, c.t, c.ds, c.dt);
    mmx_available = 0;
    render_span_bilinear_any(chosen.data(), c.count, c.texels.data(), c.w, c.h, c.s, c.t, c.ds, c.dt);
    EXPECT_EQ(chosen, plain);
    // The previous call blended into chosen, so it must be refilled before the other choice is
    // tried.
    chosen = c.pixels;
    mmx_available = 1;
    render_span_bilinear_any(chosen.data(), c.count, c.texels.data(), c.w, c.h, c.s, c.t, c.ds, c.dt);
    EXPECT_EQ(chosen, vector);
    differing += plain != vector;
  }
  // If the two forms agreed on every span, the checks above could not tell which one was chosen.
  EXPECT_GT(differing, 0);
  // The loop leaves the global flag forced to 1, so detection runs again to set it from the
  // processor.
  render_detect_mmx();
  EXPECT_EQ(mmx_available, 1) << "every 64-bit x86 has MMX and SSE2";
}
