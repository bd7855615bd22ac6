/*
 * Writes a short text header and then one residual byte per sample, in row order, each predicted
 * from neighbours that come earlier in that order, so a decoder already has them when it needs
 * them.
 */
#include "j6j7_encode.h"

#include <cstddef>
#include <cstdio>

static int predict(int left, int above, int above_left) {
  int p = left + above - above_left;
  return p < 0 ? 0 : (p > 255 ? 255 : p);
}

std::string j6j7_encode(const uint8_t *pixels, int32_t width, int32_t height, int32_t channels) {
  char header[96];
  snprintf(header, sizeof header, "%s\n# kestrova trackgen\n%d %d\n", channels == 4 ? "J7" : "J6", width, height);
  std::string out = header;
  size_t stride = (size_t)width * channels;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      for (int32_t c = 0; c < channels; ++c) {
        const uint8_t *p = pixels + (size_t)y * stride + (size_t)x * channels + c;
        int prediction;
        if (x == 0 && y == 0)
          prediction = 0;
        else if (y == 0)
          prediction = p[-channels];
        else if (x == 0)
          prediction = p[-(ptrdiff_t)stride];
        else
          prediction = predict(p[-channels], p[-(ptrdiff_t)stride], p[-(ptrdiff_t)stride - channels]);
        // The difference wraps modulo 256: a sample of 5 predicted as 250 is stored as 11, and 250
        // + 11 wraps back to 5.
        out.push_back((char)(uint8_t)(*p - prediction));
      }
  return out;
}
