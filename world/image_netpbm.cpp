// PPM (P3 text, P6 binary) and PGM (P2 text, P5 binary) readers.
#include "world/image_netpbm.h"

#include <cstdlib>
#include <cstring>

#include "core/vfs.h"
#include "core/xmalloc.h"
#include "world/image.h"

static void skip_comments(vfs_stream *stream) {
  char mark[2];
  while (vfs_scanf(stream, " %1[#]%*[^\n]", mark) == 1) {
  }
}

int32_t netpbm_header_number(vfs_stream *stream) {
  skip_comments(stream);
  int value;
  if (vfs_scanf(stream, "%d", &value) != 1) return -1;
  return value;
}

// Width, height and maximum; 0 for a header this reader refuses: negative
// or missing numbers, sizes past the readers' limits, and maxima outside
// 1..255 (samples are single bytes, and a maximum of 0 cannot scale).
static int read_header(vfs_stream *stream, int32_t *width, int32_t *height, int32_t *maximum) {
  *width = netpbm_header_number(stream);
  *height = netpbm_header_number(stream);
  *maximum = netpbm_header_number(stream);
  if (!image_size_valid(*width, *height)) return 0;
  return *maximum >= 1 && *maximum <= 255;
}

// One byte of a binary body per sample, scaled to 0..255.
static int read_binary_samples(vfs_stream *stream, uint8_t *out, size_t count, int32_t maximum) {
  vfs_getc(stream);  // the one whitespace byte after the maximum
  if ((size_t)vfs_read(stream, out, count) != count) return 0;
  if (maximum != 255)
    for (size_t k = 0; k < count; ++k) {
      unsigned scaled = (unsigned)out[k] * 255u / (unsigned)maximum;
      out[k] = (uint8_t)scaled;
    }
  return 1;
}

// Decimal samples of a text body, scaled to 0..255 (low 8 bits kept).
static int read_text_samples(vfs_stream *stream, uint8_t *out, size_t count, int32_t maximum) {
  for (size_t k = 0; k < count; ++k) {
    skip_comments(stream);
    int value;
    if (vfs_scanf(stream, "%d", &value) != 1) return 0;
    out[k] = (uint8_t)(((int64_t)value * 255 / maximum) & 0xFF);
  }
  return 1;
}

int image_read_ppm(const char *magic, vfs_stream *stream, uint8_t **pixels, int32_t *width, int32_t *height) {
  *pixels = nullptr;
  *width = *height = 0;
  int binary;
  if (strcmp(magic, "P6") == 0)
    binary = 1;
  else if (strcmp(magic, "P3") == 0)
    binary = 0;
  else
    return 0;
  int32_t w, h, maximum;
  if (!read_header(stream, &w, &h, &maximum)) return 0;
  uint8_t *chain = (uint8_t *)xmalloc_array((size_t)image_chain_pixels(w, h), 3);
  size_t count = (size_t)w * h * 3;
  int ok = binary ? read_binary_samples(stream, chain, count, maximum) : read_text_samples(stream, chain, count, maximum);
  if (!ok) {
    free(chain);
    return 0;
  }
  image_build_mips(chain, w, h, 3, 0);
  *pixels = chain;
  *width = w;
  *height = h;
  return 1;
}

int image_read_pgm(vfs_stream *stream, uint8_t **pixels, int32_t *width, int32_t *height) {
  *pixels = nullptr;
  *width = *height = 0;
  char magic[16];
  if (vfs_scanf(stream, "%15s", magic) != 1) return 0;
  int binary;
  if (strcmp(magic, "P5") == 0)
    binary = 1;
  else if (strcmp(magic, "P2") == 0)
    binary = 0;
  else
    return 0;
  int32_t w, h, maximum;
  if (!read_header(stream, &w, &h, &maximum)) return 0;
  size_t count = (size_t)w * h;
  uint8_t *plane = (uint8_t *)xmalloc(count);
  int ok = binary ? read_binary_samples(stream, plane, count, maximum) : read_text_samples(stream, plane, count, maximum);
  if (!ok) {
    free(plane);
    return 0;
  }
  *pixels = plane;
  *width = w;
  *height = h;
  return 1;
}

int image_read_any(vfs_stream *stream, uint8_t **pixels, int32_t *width, int32_t *height) {
  *pixels = nullptr;
  *width = *height = 0;
  char magic[16];
  if (vfs_scanf(stream, "%15s", magic) != 1) return 0;
  if (strcmp(magic, "P3") == 0 || strcmp(magic, "P6") == 0) return image_read_ppm(magic, stream, pixels, width, height);
  if (strcmp(magic, "J6") == 0 || strcmp(magic, "J7") == 0)
    return image_read_j6j7(magic, stream, pixels, width, height, 3);
  return 0;
}
