// "kvdata image NAME" writes the full-size level of an image as the game's
// readers decode it (PNG, PPM, PGM, J6/J7) to standard output as a PAM
// file; "--grey16" reads it through the terrain's 16-bit grey reader
// instead. A track maker sees exactly what the game sees.
#include "kvdata_image.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/vfs.h"
#include "world/image.h"

namespace {

int image_usage() {
  fprintf(stderr, "usage: kvdata image [--grey16] NAME\n");
  return 2;
}

int write_pam(int32_t width, int32_t height, int32_t depth, int maxval, const char *tupltype, const uint8_t *bytes,
              size_t count) {
  printf("P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL %d\nTUPLTYPE %s\nENDHDR\n", width, height, depth, maxval, tupltype);
  size_t written = fwrite(bytes, 1, count, stdout);
  return (written == count && fflush(stdout) == 0) ? 0 : 1;
}

// PNG first (palette, grey and transparency expanded; a custom mip sheet
// gives its base level), else by the first word: P3/P6 or J6/J7 in colour,
// P2/P5 (the shadow maps) in grey, one channel.
int read_colour(const char *name, uint8_t **pixels, int32_t *width, int32_t *height, int32_t *channels) {
  if (image_read_png(name, pixels, width, height, channels, nullptr)) return 1;
  vfs_stream *stream = vfs_open(name, "rb");
  if (!stream) return 0;
  char magic[16];
  int ok = 0;
  if (vfs_scanf(stream, "%15s", magic) == 1) {
    if (strcmp(magic, "P3") == 0 || strcmp(magic, "P6") == 0) {
      *channels = 3;
      ok = image_read_ppm(magic, stream, pixels, width, height);
    } else if (strcmp(magic, "J6") == 0 || strcmp(magic, "J7") == 0) {
      *channels = magic[1] == '7' ? 4 : 3;
      ok = image_read_j6j7(magic, stream, pixels, width, height, *channels);
    } else if (strcmp(magic, "P2") == 0 || strcmp(magic, "P5") == 0) {
      // The grey reader reads its magic itself.
      vfs_close(stream);
      stream = vfs_open(name, "rb");
      *channels = 1;
      ok = stream && image_read_pgm(stream, pixels, width, height);
    }
  }
  if (stream) vfs_close(stream);
  return ok;
}

}  // namespace

int kvdata_image_command(int argc, char **argv) {
  bool grey16 = false;
  const char *name = nullptr;
  if (argc == 3) {
    name = argv[2];
  } else if (argc == 4 && strcmp(argv[2], "--grey16") == 0) {
    grey16 = true;
    name = argv[3];
  } else {
    return image_usage();
  }
  uint8_t *pixels = nullptr;
  int32_t width = 0, height = 0, channels = 0;
  if (grey16) {
    if (!image_read_png_grey16(name, &pixels, &width, &height)) {
      fprintf(stderr, "kvdata: can't read '%.900s' as a 16-bit grey PNG\n", name);
      return 1;
    }
    size_t count = (size_t)width * height;
    for (size_t k = 0; k < count; ++k) {  // PAM samples are big-endian
      uint8_t low = pixels[2 * k];
      pixels[2 * k] = pixels[2 * k + 1];
      pixels[2 * k + 1] = low;
    }
    int status = write_pam(width, height, 1, 65535, "GRAYSCALE", pixels, count * 2);
    free(pixels);
    return status;
  }
  if (!read_colour(name, &pixels, &width, &height, &channels)) {
    fprintf(stderr, "kvdata: can't read '%.900s' as an image\n", name);
    return 1;
  }
  int status = write_pam(width, height, channels, 255,
                         channels == 4 ? "RGB_ALPHA" : channels == 1 ? "GRAYSCALE" : "RGB", pixels,
                         (size_t)width * height * channels);
  free(pixels);
  return status;
}
