// J6 (RGB) and J7 (RGBA): a Netpbm-like text header and a body of residuals
// against a planar predictor (left + above - above-left, clamped).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/vfs.h"
#include "core/xmalloc.h"
#include "world/image.h"
#include "world/image_netpbm.h"

// Rebuilds pixels by predicting each channel from neighbours already decoded and adding the stored
// residual. image_read_j6j7 checks the header, reads the whole body, has image_j6j7_decode fill
// level 0 and then builds the mips behind it. Decoding must run left to right and top to bottom,
// as predictions read finished output.
static inline int predict(int left, int above, int above_left) {
  int p = left + above - above_left;
  return p < 0 ? 0 : (p > 255 ? 255 : p);
}

void image_j6j7_decode(const uint8_t *residuals, int32_t file_channels, uint8_t *out, int32_t channels,
                       int32_t width, int32_t height) {
  size_t stride = (size_t)width * channels;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t *row = out + (size_t)y * stride;
    const uint8_t *above = y > 0 ? row - stride : nullptr;
    for (int32_t x = 0; x < width; ++x) {
      // Input and output step by their own channel counts, so J7 read into 3 channels skips its
      // alpha bytes.
      const uint8_t *r = residuals + ((size_t)y * width + x) * file_channels;
      uint8_t *o = row + (size_t)x * channels;
      for (int32_t c = 0; c < channels; ++c) {
        if (c >= file_channels) {
          o[c] = 255;  // J6 read as RGBA: opaque
          continue;
        }
        int prediction;
        if (x == 0 && y == 0)
          prediction = 0;
        else if (y == 0)
          prediction = o[c - channels];
        else if (x == 0)
          prediction = above[c];
        else
          prediction = predict(o[c - channels], above[(size_t)x * channels + c], above[(size_t)(x - 1) * channels + c]);
        // The sum wraps modulo 256, which lets a residual byte lower a value: 100 + 255 is stored
        // as 99.
        o[c] = (uint8_t)(prediction + r[c]);
      }
    }
  }
}

int image_read_j6j7(const char *magic, vfs_stream *stream, uint8_t **pixels, int32_t *width, int32_t *height,
                    int32_t channels) {
  *pixels = nullptr;
  *width = *height = 0;
  int32_t file_channels;
  if (strcmp(magic, "J6") == 0)
    file_channels = 3;
  else if (strcmp(magic, "J7") == 0)
    file_channels = 4;
  else
    return 0;
  if (channels != 3 && channels != 4) return 0;
  int32_t w = netpbm_header_number(stream);
  int32_t h = netpbm_header_number(stream);
  // Checked before any size is computed, so the products below stay small.
  if (!image_size_valid(w, h)) return 0;
  vfs_getc(stream);  // the one separator byte after the height
  size_t body = (size_t)w * h * file_channels;
  uint8_t *residuals = (uint8_t *)xmalloc(body);
  size_t got = vfs_read(stream, residuals, body);
  if (got != body) {  // a short body would decode to made-up pixels
    free(residuals);
    return 0;
  }
  // Sized for all levels: 4 x 4 needs 16 + 4 + 1 = 21 pixels.
  uint8_t *chain = (uint8_t *)xmalloc_array((size_t)image_chain_pixels(w, h), (size_t)channels);
  image_j6j7_decode(residuals, file_channels, chain, channels, w, h);
  free(residuals);
  image_build_mips(chain, w, h, channels, 0);
  *pixels = chain;
  *width = w;
  *height = h;
  return 1;
}
