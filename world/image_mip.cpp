// Mip chains: box filter for RGB, alpha-weighted filter for RGBA.
#include "world/image.h"

// Builds the chain of ever smaller copies of an image inside one buffer, each level lying right
// behind the one it was made from. image_build_mips walks down the levels and image_mip_reduce
// writes each next one, so the buffer must already hold image_chain_pixels times the channel count
// in bytes. The halving rule, half rounded down but at least 1, is repeated in the size, offset
// and build loops, and these must change together.
int image_size_valid(int32_t width, int32_t height) {
  if (width < 1 || height < 1 || width > IMAGE_MAX_SIDE || height > IMAGE_MAX_SIDE) return 0;
  return (int64_t)width * height <= IMAGE_MAX_PIXELS;
}

// Returns -1 for a refused size, so check the size before casting the result to an unsigned count.
// A 5 x 3 image gives 15 + 2 + 1 = 18 pixels, from levels 5 x 3, 2 x 1 and 1 x 1.
int64_t image_chain_pixels(int32_t width, int32_t height) {
  if (!image_size_valid(width, height)) return -1;
  int64_t total = 0;
  int64_t w = width, h = height;
  for (;;) {
    total += w * h;
    if (w * h <= 1) break;
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  return total;
}

// The offset is in bytes. For 4 x 2 RGB, level 2 starts at 24 + 6 = 30; a level past the last also
// gives 30, because the walk stops at 1 x 1.
size_t image_level_offset(int32_t width, int32_t height, int32_t channels, int32_t level) {
  size_t offset = 0;
  size_t w = (size_t)width, h = (size_t)height;
  for (int32_t k = 0; k < level && w * h > 1; ++k) {
    offset += w * h * (size_t)channels;
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  return offset;
}

// One output pixel from two RGBA pixels.
static void mip_pair(const uint8_t *p0, const uint8_t *p1, int32_t flags, uint8_t *out) {
  uint32_t a0 = p0[3], a1 = p1[3];
  uint32_t t = a0 + a1;
  if (flags & IMAGE_MIP_MAX_ALPHA)
    out[3] = (uint8_t)(a0 > a1 ? a0 : a1);
  else
    out[3] = (uint8_t)(t / 2);
  for (int c = 0; c < 3; ++c) {
    // A total of 0 would divide by zero, and 510 is two opaque pixels, where the weighted and
    // plain averages agree.
    if (t != 0 && t != 510)
      out[c] = (uint8_t)((p0[c] * a0 + p1[c] * a1) / t);
    else
      out[c] = (uint8_t)((p0[c] + p1[c]) / 2);
  }
}

void image_mip_pairs(uint8_t *line, int32_t length, int32_t flags) {
  uint8_t *out = line + (size_t)length * 4;
  for (int32_t i = 0; i < length / 2; ++i) mip_pair(line + (size_t)8 * i, line + (size_t)8 * i + 4, flags, out + (size_t)4 * i);
}

void image_mip_reduce(uint8_t *level, int32_t width, int32_t height, int32_t channels, int32_t flags) {
  size_t stride = (size_t)width * (size_t)channels;
  uint8_t *out = level + stride * (size_t)height;
  // With a single row or column there is no second line to average, so pixels are paired along the
  // longer side. Rows are contiguous, so a column reads like a row.
  if (channels == 4 && (width == 1 || height == 1)) {
    image_mip_pairs(level, width == 1 ? height : width, flags);
    return;
  }
  if (width == 1 || height == 1) {
    int32_t n = width == 1 ? height : width;
    for (int32_t i = 0; i < n / 2; ++i)
      for (int32_t c = 0; c < channels; ++c)
        out[(size_t)i * channels + c] =
            (uint8_t)((level[(size_t)2 * i * channels + c] + level[(size_t)(2 * i + 1) * channels + c]) / 2);
    return;
  }
  int32_t out_w = width / 2, out_h = height / 2;
  // Odd sizes drop their last row or column: 5 x 3 becomes 2 x 1.
  for (int32_t y = 0; y < out_h; ++y) {
    const uint8_t *row0 = level + stride * (size_t)(2 * y);
    const uint8_t *row1 = row0 + stride;
    uint8_t *dst = out + (size_t)y * out_w * channels;
    for (int32_t x = 0; x < out_w; ++x) {
      const uint8_t *p0 = row0 + (size_t)2 * x * channels, *p1 = p0 + channels;
      const uint8_t *p2 = row1 + (size_t)2 * x * channels, *p3 = p2 + channels;
      uint8_t *o = dst + (size_t)x * channels;
      if (channels == 4) {
        uint32_t a0 = p0[3], a1 = p1[3], a2 = p2[3], a3 = p3[3];
        uint32_t t = a0 + a1 + a2 + a3;
        if (flags & IMAGE_MIP_MAX_ALPHA) {
          uint32_t m = a0 > a1 ? a0 : a1;
          m = m > a2 ? m : a2;
          o[3] = (uint8_t)(m > a3 ? m : a3);
        } else {
          o[3] = (uint8_t)(t / 4);
        }
        for (int c = 0; c < 3; ++c) {
          if (t != 0 && t != 1020)
            o[c] = (uint8_t)((p0[c] * a0 + p1[c] * a1 + p2[c] * a2 + p3[c] * a3) / t);
          else
            o[c] = (uint8_t)((p0[c] + p1[c] + p2[c] + p3[c]) / 4);
        }
      } else {
        for (int32_t c = 0; c < channels; ++c) o[c] = (uint8_t)((p0[c] + p1[c] + p2[c] + p3[c]) / 4);
      }
    }
  }
}

void image_build_mips(uint8_t *pixels, int32_t width, int32_t height, int32_t channels, int32_t flags) {
  uint8_t *level = pixels;
  int32_t w = width, h = height;
  while ((int64_t)w * h > 1) {
    image_mip_reduce(level, w, h, channels, flags);
    level += (size_t)w * h * channels;
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
}

void image_build_mips_rgb(uint8_t *pixels, int32_t width, int32_t height) {
  image_build_mips(pixels, width, height, 3, 0);
}

void image_build_mips_rgba(uint8_t *pixels, int32_t width, int32_t height) {
  image_build_mips(pixels, width, height, 4, 0);
}
