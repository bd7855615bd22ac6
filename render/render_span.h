// Pixel spans of the software terrain compositing: one row of RGB pixels
// blended from an RGBA source sampled at 16.16 fixed-point texel positions,
// or multiplied by the terrain's shade grid. Each span has a plain form and a
// vector form (SSE2 intrinsics, named *_mmx after the routines they stand
// for) that processes a pixel's four channels in 16-bit lanes; the two may
// differ by one unit per channel (the vector form widens bytes to 16 bits as
// 257 x byte and multiplies keeping the high halves).
#pragma once
#include <cstdint>

// 1 when the vector spans are used: set by render_detect_mmx, cleared by
// "--nommx".
extern int32_t mmx_available;
// Sets mmx_available from the processor's feature bits (CPUID leaf 1: MMX
// and SSE2, which every 64-bit x86 has).
void render_detect_mmx();

// Nearest texel (clamp(s >> 16), clamp(t >> 16)); alpha 255 copies, alpha 0
// leaves the pixel, else (texel * alpha + pixel * (255 - alpha)) / 255.
void render_span_nearest(uint8_t *pixels, int32_t count, const uint8_t *texels, int32_t width, int32_t height,
                         int32_t s, int32_t t, int32_t ds, int32_t dt);
void render_span_nearest_mmx(uint8_t *pixels, int32_t count, const uint8_t *texels, int32_t width, int32_t height,
                             int32_t s, int32_t t, int32_t ds, int32_t dt);
// Bilinear over the four texels around (s, t) less half a texel; the
// averaged alpha decides as in the nearest span. A source one texel wide or
// high repeats its edge instead of reading past it.
void render_span_bilinear(uint8_t *pixels, int32_t count, const uint8_t *texels, int32_t width, int32_t height,
                          int32_t s, int32_t t, int32_t ds, int32_t dt);
void render_span_bilinear_mmx(uint8_t *pixels, int32_t count, const uint8_t *texels, int32_t width, int32_t height,
                              int32_t s, int32_t t, int32_t ds, int32_t dt);
// Multiplies each pixel by the shade grid (3 bytes a point, rows of
// row_length points, row_length rows) sampled bilinearly at (s, t) in grid
// units (t constant along the row), doubled: a shade of 128 leaves the pixel.
// Positions are kept inside the grid.
void render_span_shade(uint8_t *pixels, int32_t count, const uint8_t *grid, int32_t row_length, int32_t s, int32_t t,
                       int32_t ds);
void render_span_shade_mmx(uint8_t *pixels, int32_t count, const uint8_t *grid, int32_t row_length, int32_t s,
                           int32_t t, int32_t ds);

// The plain or the vector form by mmx_available.
void render_span_nearest_any(uint8_t *pixels, int32_t count, const uint8_t *texels, int32_t width, int32_t height,
                             int32_t s, int32_t t, int32_t ds, int32_t dt);
void render_span_bilinear_any(uint8_t *pixels, int32_t count, const uint8_t *texels, int32_t width, int32_t height,
                              int32_t s, int32_t t, int32_t ds, int32_t dt);
void render_span_shade_any(uint8_t *pixels, int32_t count, const uint8_t *grid, int32_t row_length, int32_t s,
                           int32_t t, int32_t ds);
