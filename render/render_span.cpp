// Plain and SSE2 pixel spans. Positions are advanced in 64 bits and clamped
// per pixel, so no row length or step can index outside the source.
#include "render/render_span.h"

#include <emmintrin.h>

#include <cpuid.h>
#include <cstring>

// Chooses between the two versions of each span for the _any functions at the end. It starts at
// zero, so the plain versions run until render_detect_mmx has found the needed instructions. Both
// versions take the same arguments: 16.16 fixed-point source positions, three-byte pixels changed
// in place, and a source of four-byte texels or a three-byte shade grid.
int32_t mmx_available;

// The flag needs more than its name says: bit 23 of EDX is MMX and bit 26 is SSE2, and the 128-bit
// integer operations below need SSE2. If CPUID leaf 1 is not supported the flag stays 0.
void render_detect_mmx() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  mmx_available = 0;
  if (__get_cpuid(1, &a, &b, &c, &d)) mmx_available = (d >> 23 & 1) && (d >> 26 & 1);
}

namespace {

// The lower bound is tested last, so it wins when the range is empty: with low 0 and high -1 the
// result is 0.
inline int64_t clamp64(int64_t v, int64_t low, int64_t high) {
  if (v > high) v = high;
  return v < low ? low : v;
}

// Alpha 0 leaves the pixel alone and 255 copies the texel. Otherwise the division truncates: texel
// 200 at alpha 128 over pixel 100 gives (25600 + 12700) / 255 = 150.
inline void blend_plain(uint8_t *pixel, const uint32_t texel[4]) {
  const uint32_t alpha = texel[3];
  if (alpha == 0) return;
  if (alpha == 255) {
    for (int c = 0; c < 3; ++c) pixel[c] = static_cast<uint8_t>(texel[c]);
    return;
  }
  for (int c = 0; c < 3; ++c) pixel[c] = static_cast<uint8_t>((texel[c] * alpha + pixel[c] * (255 - alpha)) / 255);
}

// Byte lanes of four bytes widened to 16-bit lanes holding 257 x byte.
inline __m128i widen(uint32_t bytes) {
  // Byte 200 becomes 200 + 200 x 256 = 51400, and 255 becomes 65535, so a full byte fills the
  // whole 16-bit range that the high multiplies work on.
  const __m128i v = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(bytes)), _mm_setzero_si128());
  return _mm_or_si128(v, _mm_slli_epi16(v, 8));
}

// memcpy allows any alignment. On little-endian x86 the fourth byte, alpha, lands in the top eight
// bits, where the nearest span reads it.
inline uint32_t load4(const uint8_t *p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}

// Reads exactly three bytes, so the last pixel or grid entry does not cause a read past its end.
// The fourth lane is left zero.
inline uint32_t load3(const uint8_t *p) { return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16; }

inline void store3(uint8_t *p, __m128i lanes) {
  // The pack saturates, so a lane holding 302 is stored as 255. Only three bytes are written,
  // which keeps the next pixel intact.
  const uint32_t v = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(lanes, lanes)));
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
}

// The 16-bit blend: ((257 texel)(257 alpha) >> 16 + (257 pixel)(257 (255 -
// alpha)) >> 16) >> 8, the sum saturating. texel holds 257 x byte lanes.
inline void blend_lanes(uint8_t *pixel, __m128i texel, uint32_t alpha) {
  if (alpha == 0) return;
  if (alpha == 255) {
    store3(pixel, _mm_srli_epi16(texel, 8));
    return;
  }
  // 257 x 255 is 65535, so the product fits 16 bits; the cast to short keeps the bits and the
  // unsigned multiply reads them back. Texel 200 at alpha 128 over pixel 100 gives 25800 + 12799 =
  // 38599, and >> 8 makes 150, as in blend_plain.
  const __m128i a = _mm_set1_epi16(static_cast<short>(257 * alpha));
  const __m128i inverse = _mm_set1_epi16(static_cast<short>(257 * (255 - alpha)));
  const __m128i sum = _mm_adds_epu16(_mm_mulhi_epu16(texel, a), _mm_mulhi_epu16(widen(load3(pixel)), inverse));
  store3(pixel, _mm_srli_epi16(sum, 8));
}

// The four 16-bit weights of the vector bilinear sampling from 16-bit fractions.
inline void weights16(uint32_t fx, uint32_t fy, uint32_t w[4]) {
  // The fractions must not exceed 0xFFFF, or the products would pass 32 bits. Each weight is
  // truncated, so the four total at most 65534: with both fractions zero the first weight is 65534
  // and the others are 0.
  w[0] = ((0xFFFF - fx) * (0xFFFF - fy)) >> 16;
  w[1] = (fx * (0xFFFF - fy)) >> 16;
  w[2] = ((0xFFFF - fx) * fy) >> 16;
  w[3] = (fx * fy) >> 16;
}

// Saturating sum of (257 byte) x weight >> 16 over four samples.
inline __m128i weighted_lanes(const uint32_t samples[4], const uint32_t w[4]) {
  __m128i sum = _mm_setzero_si128();
  for (int k = 0; k < 4; ++k)
    sum = _mm_adds_epu16(sum, _mm_mulhi_epu16(widen(samples[k]), _mm_set1_epi16(static_cast<short>(w[k]))));
  return sum;
}

}  // namespace

void render_span_nearest(uint8_t *pixels, int32_t count, const uint8_t *texels, int32_t width, int32_t height,
                         int32_t s, int32_t t, int32_t ds, int32_t dt) {
  // An empty source has to be refused here, because the clamp would turn its range into index 0
  // and read a texel that does not exist.
  if (width < 1 || height < 1) return;
  for (int32_t k = 0; k < count; ++k, pixels += 3) {
    // Each position is computed from k, not accumulated. With s at 1.5 (0x18000) and ds at 0.5
    // (0x8000), pixel 3 samples texel 3.
    const int64_t x = clamp64((s + static_cast<int64_t>(ds) * k) >> 16, 0, width - 1);
    const int64_t y = clamp64((t + static_cast<int64_t>(dt) * k) >> 16, 0, height - 1);
    const uint8_t *p = texels + (y * width + x) * 4;
    const uint32_t texel[4] = {p[0], p[1], p[2], p[3]};
    blend_plain(pixels, texel);
  }
}

void render_span_nearest_mmx(uint8_t *pixels, int32_t count, const uint8_t *texels, int32_t width, int32_t height,
                             int32_t s, int32_t t, int32_t ds, int32_t dt) {
  if (width < 1 || height < 1) return;
  for (int32_t k = 0; k < count; ++k, pixels += 3) {
    const int64_t x = clamp64((s + static_cast<int64_t>(ds) * k) >> 16, 0, width - 1);
    const int64_t y = clamp64((t + static_cast<int64_t>(dt) * k) >> 16, 0, height - 1);
    const uint32_t texel = load4(texels + (y * width + x) * 4);
    blend_lanes(pixels, widen(texel), texel >> 24);
  }
}

void render_span_bilinear(uint8_t *pixels, int32_t count, const uint8_t *texels, int32_t width, int32_t height,
                          int32_t s, int32_t t, int32_t ds, int32_t dt) {
  if (width < 1 || height < 1) return;
  for (int32_t k = 0; k < count; ++k, pixels += 3) {
    // 24.8, half a texel back; the lower bound wins for a source one texel wide.
    const int64_t sx = clamp64((s + static_cast<int64_t>(ds) * k - 0x8000) >> 8, 0, (width - 1) * 256LL - 1);
    // Stepping back half a texel puts texel centres on whole numbers: 1.75 becomes 1.25, or 320,
    // which is texel 1 with fraction 64, so a quarter of texel 2 is mixed in. The upper bound
    // keeps the first texel at most at size - 2.
    const int64_t sy = clamp64((t + static_cast<int64_t>(dt) * k - 0x8000) >> 8, 0, (height - 1) * 256LL - 1);
    const int64_t x0 = sx >> 8, y0 = sy >> 8;
    // The test matters for a source one texel wide or high, where the neighbour would lie outside
    // and the same texel is used twice.
    const int64_t x1 = x0 + 1 < width ? x0 + 1 : x0, y1 = y0 + 1 < height ? y0 + 1 : y0;
    const uint32_t fx = static_cast<uint32_t>(sx & 255), fy = static_cast<uint32_t>(sy & 255);
    // The weights total 256 x 256 = 65536, so the >> 16 below restores the byte scale, and the
    // largest sum, 255 x 65536, still fits 32 bits.
    const uint32_t w[4] = {(256 - fx) * (256 - fy), fx * (256 - fy), (256 - fx) * fy, fx * fy};
    const uint8_t *q[4] = {texels + (y0 * width + x0) * 4, texels + (y0 * width + x1) * 4,
                           texels + (y1 * width + x0) * 4, texels + (y1 * width + x1) * 4};
    uint32_t texel[4];
    for (int c = 0; c < 4; ++c) texel[c] = (q[0][c] * w[0] + q[1][c] * w[1] + q[2][c] * w[2] + q[3][c] * w[3]) >> 16;
    blend_plain(pixels, texel);
  }
}

void render_span_bilinear_mmx(uint8_t *pixels, int32_t count, const uint8_t *texels, int32_t width, int32_t height,
                              int32_t s, int32_t t, int32_t ds, int32_t dt) {
  if (width < 1 || height < 1) return;
  for (int32_t k = 0; k < count; ++k, pixels += 3) {
    // The full 16-bit fraction is kept here, where the plain version keeps eight bits.
    const int64_t sx = clamp64(s + static_cast<int64_t>(ds) * k - 0x8000, 0, (width - 1) * 65536LL - 1);
    const int64_t sy = clamp64(t + static_cast<int64_t>(dt) * k - 0x8000, 0, (height - 1) * 65536LL - 1);
    const int64_t x0 = sx >> 16, y0 = sy >> 16;
    const int64_t x1 = x0 + 1 < width ? x0 + 1 : x0, y1 = y0 + 1 < height ? y0 + 1 : y0;
    uint32_t w[4];
    weights16(static_cast<uint32_t>(sx & 0xFFFF), static_cast<uint32_t>(sy & 0xFFFF), w);
    const uint32_t samples[4] = {load4(texels + (y0 * width + x0) * 4), load4(texels + (y0 * width + x1) * 4),
                                 load4(texels + (y1 * width + x0) * 4), load4(texels + (y1 * width + x1) * 4)};
    const __m128i average = _mm_srli_epi16(weighted_lanes(samples, w), 8);
    // Lane 3 is the averaged alpha. The average is back at byte scale by now, so it is widened to
    // 257 x byte again for blend_lanes.
    const uint32_t alpha = static_cast<uint32_t>(_mm_extract_epi16(average, 3));
    blend_lanes(pixels, _mm_or_si128(average, _mm_slli_epi16(average, 8)), alpha);
  }
}

void render_span_shade(uint8_t *pixels, int32_t count, const uint8_t *grid, int32_t row_length, int32_t s, int32_t t,
                       int32_t ds) {
  // Interpolation needs two entries each way; a smaller grid leaves the pixels unshaded.
  if (row_length < 2) return;
  const int64_t limit = (row_length - 1) * 256LL - 1;
  // The same limit bounds both axes, so the grid must have at least row_length rows. There is no
  // step for t: one row position serves the whole span. Unlike the texel spans there is no half
  // step back, so grid entries sit on whole positions.
  const int64_t sy = clamp64(t >> 8, 0, limit), y0 = sy >> 8;
  const uint64_t fy = static_cast<uint64_t>(sy & 255);
  for (int32_t k = 0; k < count; ++k, pixels += 3) {
    const int64_t sx = clamp64((s + static_cast<int64_t>(ds) * k) >> 8, 0, limit), x0 = sx >> 8;
    const uint64_t fx = static_cast<uint64_t>(sx & 255);
    const uint64_t w[4] = {(256 - fx) * (256 - fy), fx * (256 - fy), (256 - fx) * fy, fx * fy};
    const uint8_t *q = grid + (y0 * row_length + x0) * 3, *r = q + static_cast<int64_t>(row_length) * 3;
    for (int c = 0; c < 3; ++c) {
      // Up to 255 x 255 x 65536: past 32 bits signed.
      const uint64_t shade = q[c] * w[0] + q[c + 3] * w[1] + r[c] * w[2] + r[c + 3] * w[3];
      // The weights account for 16 of the 23 bits and the other 7 make shade 128 neutral: pixel
      // 100 stays 100, while pixel 200 under shade 192 reaches 300 and is cut to 255.
      const uint64_t v = (pixels[c] * shade) >> 23;
      pixels[c] = static_cast<uint8_t>(v > 255 ? 255 : v);
    }
  }
}

void render_span_shade_mmx(uint8_t *pixels, int32_t count, const uint8_t *grid, int32_t row_length, int32_t s,
                           int32_t t, int32_t ds) {
  if (row_length < 2) return;
  const int64_t limit = (row_length - 1) * 65536LL - 1;
  const int64_t sy = clamp64(t, 0, limit), y0 = sy >> 16;
  for (int32_t k = 0; k < count; ++k, pixels += 3) {
    const int64_t sx = clamp64(s + static_cast<int64_t>(ds) * k, 0, limit), x0 = sx >> 16;
    uint32_t w[4];
    weights16(static_cast<uint32_t>(sx & 0xFFFF), static_cast<uint32_t>(sy & 0xFFFF), w);
    const uint8_t *q = grid + (y0 * row_length + x0) * 3, *r = q + static_cast<int64_t>(row_length) * 3;
    const uint32_t samples[4] = {load3(q), load3(q + 3), load3(r), load3(r + 3)};
    const __m128i shade = weighted_lanes(samples, w);
    // The high multiply drops 16 bits and the shift 7 more, so 128 is neutral here too. A lane can
    // reach 511 at most, and store3 saturates it to 255.
    const __m128i lit = _mm_srli_epi16(_mm_mulhi_epu16(widen(load3(pixels)), shade), 7);
    store3(pixels, lit);
  }
}

void render_span_nearest_any(uint8_t *pixels, int32_t count, const uint8_t *texels, int32_t width, int32_t height,
                             int32_t s, int32_t t, int32_t ds, int32_t dt) {
  (mmx_available ? render_span_nearest_mmx : render_span_nearest)(pixels, count, texels, width, height, s, t, ds, dt);
}

void render_span_bilinear_any(uint8_t *pixels, int32_t count, const uint8_t *texels, int32_t width, int32_t height,
                              int32_t s, int32_t t, int32_t ds, int32_t dt) {
  (mmx_available ? render_span_bilinear_mmx : render_span_bilinear)(pixels, count, texels, width, height, s, t, ds,
                                                                    dt);
}

void render_span_shade_any(uint8_t *pixels, int32_t count, const uint8_t *grid, int32_t row_length, int32_t s,
                           int32_t t, int32_t ds) {
  (mmx_available ? render_span_shade_mmx : render_span_shade)(pixels, count, grid, row_length, s, t, ds);
}
