// PNG through libpng, reading and writing on the game's streams. Colour
// reads expand palette, grey and transparency to 8-bit RGB or RGBA; the
// 16-bit grey read is what terrain heights come from.
#include <png.h>

#include <cstdlib>
#include <cstring>

#include "core/message_log.h"
#include "core/vfs.h"
#include "core/xmalloc.h"
#include "world/image.h"

namespace {

// Everything a read needs across libpng's long jump lives here, so nothing
// that changes after setjmp is a local of the jumping function.
struct png_job {
  vfs_stream *stream;
  png_structp png;
  png_infop info;
  png_infop end_info;
  uint8_t *pixels;
  png_bytep *rows;
  int write_failed;
};

void png_stream_read(png_structp png, png_bytep data, size_t length) {
  vfs_stream *stream = (vfs_stream *)png_get_io_ptr(png);
  if ((size_t)vfs_read(stream, data, length) != length) png_error(png, "truncated");
}

void png_stream_write(png_structp png, png_bytep data, size_t length) {
  vfs_stream *stream = (vfs_stream *)png_get_io_ptr(png);
  if ((size_t)vfs_write(stream, data, length) != length) png_error(png, "write failed");
}

void png_stream_flush(png_structp png) {
  vfs_stream *stream = (vfs_stream *)png_get_io_ptr(png);
  if (vfs_flush(stream) != 0) png_error(png, "flush failed");
}

void png_quiet_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_quiet_warning(png_structp, png_const_charp) {}

void job_release(png_job *job) {
  if (job->png) png_destroy_read_struct(&job->png, job->info ? &job->info : nullptr, job->end_info ? &job->end_info : nullptr);
  job->png = nullptr;
  free(job->rows);
  job->rows = nullptr;
  if (job->stream) vfs_close(job->stream);
  job->stream = nullptr;
}

// Opens the path, checks the signature and reads the header. 0 on failure
// (everything released).
int job_open(png_job *job, const char *path) {
  memset(job, 0, sizeof *job);
  job->stream = vfs_open(path, "rb");
  if (!job->stream) return 0;
  uint8_t signature[8];
  if ((size_t)vfs_read(job->stream, signature, 8) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
    job_release(job);
    return 0;
  }
  job->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_quiet_error, png_quiet_warning);
  if (!job->png) {
    job_release(job);
    return 0;
  }
  job->info = png_create_info_struct(job->png);
  job->end_info = png_create_info_struct(job->png);
  if (!job->info || !job->end_info) {
    job_release(job);
    return 0;
  }
  png_set_read_fn(job->png, job->stream, png_stream_read);
  png_set_sig_bytes(job->png, 8);
  return 1;
}

// Reads the header; a size outside the readers' limits is an error (a long
// jump to the caller's setjmp, like every libpng error).
void job_read_header(png_job *job, png_uint_32 *width, png_uint_32 *height, int *depth, int *colour) {
  png_read_info(job->png, job->info);
  *width = png_get_image_width(job->png, job->info);
  *height = png_get_image_height(job->png, job->info);
  *depth = png_get_bit_depth(job->png, job->info);
  *colour = png_get_color_type(job->png, job->info);
  if (*width > IMAGE_MAX_SIDE || *height > IMAGE_MAX_SIDE || !image_size_valid((int32_t)*width, (int32_t)*height))
    png_error(job->png, "size");
}

// Points one row per line into job->pixels (allocated by the caller, lines
// `stride` bytes apart) and reads the image and its end.
void job_read_rows(png_job *job, png_uint_32 height, size_t stride) {
  job->rows = (png_bytep *)xmalloc_array(height, sizeof(png_bytep));
  for (png_uint_32 y = 0; y < height; ++y) job->rows[y] = job->pixels + (size_t)y * stride;
  png_read_image(job->png, job->rows);
  png_read_end(job->png, job->end_info);
}

// What a reader does once the header is read: its transforms, then the
// pixels into job->pixels (job_read_rows).
typedef void (*png_decode)(png_job *job, png_uint_32 width, png_uint_32 height, int depth, int colour, void *context);

// One read: opens the path, reads the header and runs `decode` under the
// readers' one setjmp, so every libpng error lands here. Everything is
// released either way; the pixels (the caller's to free) or null. `decode`
// keeps no locals that need destructors, as it may be jumped out of.
uint8_t *job_run(const char *path, png_decode decode, void *context, png_uint_32 *width, png_uint_32 *height) {
  png_job job_storage;
  png_job *const job = &job_storage;
  if (!job_open(job, path)) return nullptr;
  if (setjmp(png_jmpbuf(job->png))) {
    free(job->pixels);
    job_release(job);
    return nullptr;
  }
  int depth, colour;
  job_read_header(job, width, height, &depth, &colour);
  decode(job, *width, *height, depth, colour, context);
  uint8_t *result = job->pixels;
  job->pixels = nullptr;
  job_release(job);
  return result;
}

// Appends the texts of a chunk list to a heap string.
void append_texts(png_structp png, png_infop info, char **text, size_t *length) {
  png_textp chunks = nullptr;
  int count = 0;
  png_get_text(png, info, &chunks, &count);
  for (int k = 0; k < count; ++k) {
    const char *piece = chunks[k].text ? chunks[k].text : "";
    size_t n = strlen(piece);
    *text = (char *)xrealloc(*text, *length + n + 1);
    memcpy(*text + *length, piece, n + 1);
    *length += n;
  }
}

// Appends the whole companion file, when it opens.
void append_file(const char *path, char **text, size_t *length) {
  size_t path_length = strlen(path);
  char *name = (char *)xmalloc(path_length + 6);
  memcpy(name, path, path_length);
  memcpy(name + path_length, ".info", 6);
  vfs_stream *stream = vfs_open(name, "rb");
  free(name);
  if (!stream) return;
  if (!*text) {
    *text = (char *)xmalloc(1);
    (*text)[0] = 0;
  }
  for (;;) {
    char block[4096];
    size_t got = (size_t)vfs_read(stream, block, sizeof block);
    if (got == 0) break;
    *text = (char *)xrealloc(*text, *length + got + 1);
    memcpy(*text + *length, block, got);
    *length += got;
    (*text)[*length] = 0;
  }
  vfs_close(stream);
}

// Where each level of a custom mip sheet lies: level 0 is the top W x H;
// each next level sits below the last one when it starts inside the sheet,
// else to its right. 0 when a level would fall outside the sheet.
int custom_mip_fill(const uint8_t *sheet, int32_t sheet_w, int32_t sheet_h, int32_t channels, int32_t base_h,
                    uint8_t *chain) {
  int32_t w = sheet_w, h = base_h, r = 0, c = 0;
  uint8_t *out = chain;
  for (;;) {
    if (r < 0 || c < 0 || (int64_t)r + h > sheet_h || (int64_t)c + w > sheet_w) return 0;
    for (int32_t y = 0; y < h; ++y) {
      memcpy(out, sheet + ((size_t)(r + y) * sheet_w + c) * channels, (size_t)w * channels);
      out += (size_t)w * channels;
    }
    if ((int64_t)w * h <= 1) return 1;
    int32_t next_w = w > 1 ? w / 2 : 1, next_h = h > 1 ? h / 2 : 1;
    if (r + h < sheet_h)
      r += h;
    else
      c += w;
    w = next_w;
    h = next_h;
  }
}

// The colour read's decode: 8-bit RGB, or RGBA when the image has alpha or
// a transparent colour, with room for the mip chain after level 0; the texts
// of the chunks before and after the image.
struct colour_read {
  int32_t channels;
  char *text;
  size_t text_length;
};

void colour_decode(png_job *job, png_uint_32 w, png_uint_32 h, int depth, int colour, void *context) {
  colour_read *read = (colour_read *)context;
  int has_trns = png_get_valid(job->png, job->info, PNG_INFO_tRNS) != 0;
  int32_t n = ((colour & PNG_COLOR_MASK_ALPHA) || has_trns) ? 4 : 3;
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(job->png);
  if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(job->png);
  if (has_trns) png_set_tRNS_to_alpha(job->png);
  if (depth == 16) png_set_strip_16(job->png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(job->png);
  png_set_interlace_handling(job->png);
  png_read_update_info(job->png, job->info);
  if (png_get_rowbytes(job->png, job->info) != (size_t)w * n) png_error(job->png, "layout");
  job->pixels = (uint8_t *)xmalloc_array((size_t)image_chain_pixels((int32_t)w, (int32_t)h), (size_t)n);
  job_read_rows(job, h, (size_t)w * n);
  read->channels = n;
  append_texts(job->png, job->info, &read->text, &read->text_length);
  append_texts(job->png, job->end_info, &read->text, &read->text_length);
}

// The 16-bit grey read's decode: one channel, colour folded to grey, 8-bit
// samples fill the first half of each row (widened to 16 bits after).
void grey16_decode(png_job *job, png_uint_32 w, png_uint_32 h, int depth, int colour, void *context) {
  int *wide = (int *)context;
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(job->png);
  if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(job->png);
  if (depth == 16) png_set_swap(job->png);
  if (colour & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(job->png);
  if (colour & PNG_COLOR_MASK_COLOR) png_set_rgb_to_gray_fixed(job->png, 1, -1, -1);
  png_set_interlace_handling(job->png);
  png_read_update_info(job->png, job->info);
  *wide = png_get_bit_depth(job->png, job->info) == 16;
  if (png_get_channels(job->png, job->info) != 1 ||
      png_get_rowbytes(job->png, job->info) != (size_t)w * (*wide ? 2 : 1))
    png_error(job->png, "layout");
  job->pixels = (uint8_t *)xmalloc_array((size_t)w * h, 2);
  job_read_rows(job, h, (size_t)w * 2);
}

}  // namespace

int image_read_png(const char *path, uint8_t **pixels, int32_t *width, int32_t *height, int32_t *channels,
                   char **info_text) {
  *pixels = nullptr;
  *width = *height = 0;
  *channels = 0;
  if (info_text) *info_text = nullptr;
  colour_read read = {0, nullptr, 0};
  png_uint_32 w, h;
  uint8_t *result = job_run(path, colour_decode, &read, &w, &h);
  if (!result) {
    free(read.text);
    return 0;
  }
  const int32_t n = read.channels;
  char *text = read.text;
  size_t text_length = read.text_length;
  append_file(path, &text, &text_length);

  int32_t iw = (int32_t)w, ih = (int32_t)h;
  int32_t flags = (text && strstr(text, "[mip_max_alpha]")) ? IMAGE_MIP_MAX_ALPHA : 0;
  if (text && strstr(text, "[mip_custom]")) {
    int placed = 0;
    if ((2 * (int64_t)ih) % 3 == 0) {
      int32_t base_h = (int32_t)(2 * (int64_t)ih / 3);
      uint8_t *chain = (uint8_t *)xmalloc_array((size_t)image_chain_pixels(iw, base_h), (size_t)n);
      placed = custom_mip_fill(result, iw, ih, n, base_h, chain);
      if (placed) {
        free(result);
        result = chain;
        ih = base_h;
      } else {
        free(chain);
      }
    }
    if (!placed) {
      msg_printf("Warning: Invalid height for custom MIP map in '%.950s'", path);
      image_build_mips(result, iw, ih, n, flags);
    }
  } else {
    image_build_mips(result, iw, ih, n, flags);
  }
  *pixels = result;
  *width = iw;
  *height = ih;
  *channels = n;
  if (info_text)
    *info_text = text;
  else
    free(text);
  return 1;
}

int image_read_png_grey16(const char *path, uint8_t **samples, int32_t *width, int32_t *height) {
  *samples = nullptr;
  *width = *height = 0;
  int wide = 0;
  png_uint_32 w, h;
  uint8_t *result = job_run(path, grey16_decode, &wide, &w, &h);
  if (!result) return 0;
  const size_t stride = (size_t)w * 2;
  if (!wide) {
    // 8-bit samples widen to 16 bits in place, v -> v * 257, each row from
    // its end so nothing is overwritten before it is read.
    for (png_uint_32 y = 0; y < h; ++y) {
      uint8_t *row = result + (size_t)y * stride;
      for (png_uint_32 x = w; x-- > 0;) {
        uint8_t v = row[x];
        row[2 * x] = v;
        row[2 * x + 1] = v;
      }
    }
  }
  *samples = result;
  *width = (int32_t)w;
  *height = (int32_t)h;
  return 1;
}

int image_load_rgba(const char *path, uint8_t **pixels, int32_t *width, int32_t *height) {
  int32_t channels;
  if (image_read_png(path, pixels, width, height, &channels, nullptr)) {
    if (channels == 4) return 1;
    size_t count = (size_t)*width * (size_t)*height;
    uint8_t *rgba = (uint8_t *)xmalloc_array(count, 4);
    for (size_t k = 0; k < count; ++k) {
      memcpy(rgba + 4 * k, *pixels + 3 * k, 3);
      rgba[4 * k + 3] = 255;
    }
    free(*pixels);
    *pixels = rgba;
    return 1;
  }
  vfs_stream *stream = vfs_open(path, "rb");
  if (!stream) return 0;
  char magic[16];
  int ok = 0;
  if (vfs_scanf(stream, "%15s", magic) == 1 && (strcmp(magic, "J6") == 0 || strcmp(magic, "J7") == 0))
    ok = image_read_j6j7(magic, stream, pixels, width, height, 4);
  vfs_close(stream);
  return ok;
}

namespace {

struct png_write_job {
  vfs_stream *stream;
  png_structp png;
  png_infop info;
  png_bytep *rows;
};

// The memory layouts the writers take.
enum png_layout { PNG_RGB_BOTTOM_UP, PNG_RGBA_TOP_DOWN, PNG_GREY16_TOP_DOWN };

int write_png(const char *path, const uint8_t *data, int32_t width, int32_t height, png_layout layout) {
  const int grey16 = layout == PNG_GREY16_TOP_DOWN;
  const size_t pixel_bytes = layout == PNG_RGB_BOTTOM_UP ? 3 : layout == PNG_RGBA_TOP_DOWN ? 4 : 2;
  if (!image_size_valid(width, height) || !data) return 0;
  png_write_job job_storage;
  png_write_job *const job = &job_storage;
  memset(job, 0, sizeof *job);
  job->stream = vfs_open(path, "wb");
  if (!job->stream) return 0;
  job->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_quiet_error, png_quiet_warning);
  if (job->png) job->info = png_create_info_struct(job->png);
  if (!job->png || !job->info) {
    png_destroy_write_struct(&job->png, nullptr);
    vfs_close(job->stream);
    return 0;
  }
  job->rows = (png_bytep *)xmalloc_array((size_t)height, sizeof(png_bytep));
  if (setjmp(png_jmpbuf(job->png))) {
    png_destroy_write_struct(&job->png, &job->info);
    free(job->rows);
    vfs_close(job->stream);
    return 0;
  }
  png_set_write_fn(job->png, job->stream, png_stream_write, png_stream_flush);
  const int colour_type = layout == PNG_RGB_BOTTOM_UP   ? PNG_COLOR_TYPE_RGB
                          : layout == PNG_RGBA_TOP_DOWN ? PNG_COLOR_TYPE_RGB_ALPHA
                                                        : PNG_COLOR_TYPE_GRAY;
  png_set_IHDR(job->png, job->info, (png_uint_32)width, (png_uint_32)height, grey16 ? 16 : 8, colour_type,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  size_t stride = (size_t)width * pixel_bytes;
  for (int32_t i = 0; i < height; ++i) {
    // RGB memory images are bottom-up (as read back from the frame buffer).
    int32_t memory_row = layout == PNG_RGB_BOTTOM_UP ? height - 1 - i : i;
    job->rows[i] = (png_bytep)(data + (size_t)memory_row * stride);
  }
  png_set_rows(job->png, job->info, job->rows);
  png_write_png(job->png, job->info, grey16 ? PNG_TRANSFORM_SWAP_ENDIAN : PNG_TRANSFORM_IDENTITY, nullptr);
  png_stream_flush(job->png);
  png_destroy_write_struct(&job->png, &job->info);
  free(job->rows);
  // The close is the last chance for the file to report a failed write.
  return vfs_close(job->stream);
}

}  // namespace

int image_write_png_rgb(const char *path, const uint8_t *pixels, int32_t width, int32_t height) {
  return write_png(path, pixels, width, height, PNG_RGB_BOTTOM_UP);
}

int image_write_png_rgba(const char *path, const uint8_t *pixels, int32_t width, int32_t height) {
  return write_png(path, pixels, width, height, PNG_RGBA_TOP_DOWN);
}

int image_write_png_grey16(const char *path, const uint8_t *samples, int32_t width, int32_t height) {
  return write_png(path, samples, width, height, PNG_GREY16_TOP_DOWN);
}
