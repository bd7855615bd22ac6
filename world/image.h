// Image file formats: PPM (P3, P6), PGM (P2, P5), the game's predictive J6
// (RGB) and J7 (RGBA), and PNG. Colour readers give RGB or RGBA rows top to
// bottom with the mip chain behind level 0 (level k + 1 is max(1, w/2) x
// max(1, h/2), down to 1 x 1); grey readers give one plane and no chain.
// Pixel buffers come from xmalloc and belong to the caller.
#pragma once
#include <cstddef>
#include <cstdint>

struct vfs_stream;

// Pixels, size and channel count of an image passed between modules.
struct image {
  uint8_t *pixels;
  int32_t width;
  int32_t height;
  int32_t channels;
};

// Mip flag: build the chain with the maximum-alpha filter.
enum { IMAGE_MIP_MAX_ALPHA = 1 };

// Largest width or height any reader accepts, and the largest pixel count,
// so that every buffer size stays far inside 32-bit signed arithmetic.
enum { IMAGE_MAX_SIDE = 32768, IMAGE_MAX_PIXELS = 64 * 1024 * 1024 };

// Readers. Magic already read (the first word) where the name says so.
int image_read_ppm(const char *magic, vfs_stream *stream, uint8_t **pixels, int32_t *width, int32_t *height);
int image_read_pgm(vfs_stream *stream, uint8_t **pixels, int32_t *width, int32_t *height);
int image_read_j6j7(const char *magic, vfs_stream *stream, uint8_t **pixels, int32_t *width, int32_t *height,
                    int32_t channels);
int image_read_any(vfs_stream *stream, uint8_t **pixels, int32_t *width, int32_t *height);
// PNG by virtual path; *info_text (heap, may be null) holds the text chunks
// and the companion ".info" file; info_text may be null to drop it.
int image_read_png(const char *path, uint8_t **pixels, int32_t *width, int32_t *height, int32_t *channels,
                   char **info_text);
// 16-bit grey samples, little-endian, two bytes per pixel.
int image_read_png_grey16(const char *path, uint8_t **samples, int32_t *width, int32_t *height);
// Always 4 channels (PNG with its chain, or J6/J7 with its chain; an RGB PNG
// gets alpha 255 and no chain).
int image_load_rgba(const char *path, uint8_t **pixels, int32_t *width, int32_t *height);

// Writers: RGB rows bottom to top in memory; RGBA rows top to bottom; grey
// samples little-endian, rows top to bottom.
int image_write_png_rgb(const char *path, const uint8_t *pixels, int32_t width, int32_t height);
int image_write_png_rgba(const char *path, const uint8_t *pixels, int32_t width, int32_t height);
int image_write_png_grey16(const char *path, const uint8_t *samples, int32_t width, int32_t height);

// Mip chains.
void image_mip_reduce(uint8_t *level, int32_t width, int32_t height, int32_t channels, int32_t flags);
// The line case: n RGBA pixels, the halved line written right behind them.
void image_mip_pairs(uint8_t *line, int32_t length, int32_t flags);
void image_build_mips(uint8_t *pixels, int32_t width, int32_t height, int32_t channels, int32_t flags);
void image_build_mips_rgb(uint8_t *pixels, int32_t width, int32_t height);
void image_build_mips_rgba(uint8_t *pixels, int32_t width, int32_t height);
// Pixels in level 0 and all levels behind it, or -1 when the size is outside
// the readers' limits.
int64_t image_chain_pixels(int32_t width, int32_t height);
// 1 when a width and height from a file are within the readers' limits.
int image_size_valid(int32_t width, int32_t height);
// Byte offset of mip level k within a chain.
size_t image_level_offset(int32_t width, int32_t height, int32_t channels, int32_t level);

// J6/J7 body decoding over memory (the predictive filter): residuals of
// file_channels bytes per pixel into a width x height image of channels
// bytes per pixel (3 or 4; a 3-channel J6 into 4 channels gets alpha 255).
void image_j6j7_decode(const uint8_t *residuals, int32_t file_channels, uint8_t *out, int32_t channels,
                       int32_t width, int32_t height);
