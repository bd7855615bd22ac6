// Software compositing of a terrain texture (texture method 1): ground
// cells copied nearest-texel from their type's image, decals rasterised over
// them, the baked lighting multiplied in, then uploaded with its mip levels.
#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "core/growable_array.h"
#include "render/ground_composite.h"
#include "render/render_span.h"
#include "world/terrain.h"
#include "world/terrain_shading.h"
#include "world/world_math.h"

namespace {

// Pixels of the mip level below a w x h one.
size_t level_pixels(int32_t w, int32_t h) { return static_cast<size_t>(w) * static_cast<size_t>(h); }

// floor(v) bounded to [low, high] (NaN gives low).
int32_t bounded_floor(double v, int32_t low, int32_t high) {
  v = std::floor(v);
  // The bounds are tested on the double, before the cast, so an infinite or huge v never reaches
  // the integer conversion.
  if (v > high) return high;
  return v >= low ? static_cast<int32_t>(v) : low;
}

// Fills the pixel rectangle from (x0, y0) to (x1, y1) with the middle 7/8 of a ground type's
// image, the same 1/16 to 15/16 that ground_composite_colour maps on the GPU. A type without an
// image leaves the pixels black from the caller's memset.
void composite_cell(terrain_state *terrain, uint8_t *buffer, int32_t side, int32_t type, double x0, double y0,
                    double x1, double y1) {
  if (type < 0 || type >= GROUND_TYPE_MAX) return;
  const uint8_t *texels = terrain->ground_images[type];
  int32_t w = terrain->ground_image_widths[type], h = terrain->ground_image_heights[type];
  if (!texels || w < 1 || h < 1) return;
  // Texels per pixel. A 256-texel image on a cell 32 pixels wide gives 224 / 32 = 7, which the
  // loop halves to 3.5, 1.75 and 0.875, ending at the 32-texel level. The RGBA levels lie one
  // behind the other, so a step down skips w * h * 4 bytes.
  double su = w * 0.875 / (x1 - x0), tu = h * 0.875 / (y1 - y0);
  if (w > 1 && h > 1)
    while (su > 1 && tu > 1 && (w >> 1) > 1 && (h >> 1) > 1) {
      texels += level_pixels(w, h) * 4;
      w >>= 1;
      h >>= 1;
      su *= 0.5;
      tu *= 0.5;
    }
  // A pixel belongs to the cell when its centre lies in (y0, y1]: an edge at 2.5 gives row 2 to
  // the cell above and starts the next at row 3. Cells sharing a fractional edge thus neither
  // overlap nor leave a gap.
  const int32_t first_row = bounded_floor(y0 - 0.5, -1, side) + 1, last_row = bounded_floor(y1 - 0.5, -1, side - 1);
  const int32_t first = bounded_floor(x0 - 0.5, -1, side) + 1, last = bounded_floor(x1 - 0.5, -1, side - 1);
  if (first > last) return;
  const int32_t ds = static_cast<int32_t>(su * 65536.0);
  const int32_t s0 = static_cast<int32_t>((0.0625 * w + (first + 0.5 - x0) * su) * 65536.0);
  for (int32_t row = first_row; row <= last_row; ++row) {
    const int32_t t = world_clamp(static_cast<int32_t>(0.0625 * h + (row + 0.5 - y0) * tu), 0, h - 1);
    const uint8_t *source_row = texels + level_pixels(w, t) * 4;
    uint8_t *p = buffer + (static_cast<size_t>(row) * side + first) * 3;
    // Summed in 64 bits, so that the steps cannot overflow; the clamp then keeps the texel inside
    // the image.
    int64_t s = s0;
    for (int32_t column = first; column <= last; ++column, p += 3, s += ds) {
      const uint8_t *texel = source_row + static_cast<size_t>(world_clamp(static_cast<int32_t>(s >> 16), 0, w - 1)) * 4;
      p[0] = texel[0];
      p[1] = texel[1];
      p[2] = texel[2];
    }
  }
}

// Turns the decal into a rotated rectangle in pixels, k pixels to a world unit, picks a mip level
// by its scale and leaves the filling and clipping to ground_raster_quad.
void composite_decal(uint8_t *buffer, int32_t side, const terrain_decal &d, double wx0, double wz0, double k) {
  const uint8_t *texels = d.image;
  int32_t w = d.image_width, h = d.image_height;
  if (!texels || w < 1 || h < 1 || !(d.size > 0) || !(d.aspect > 0)) return;
  const double cx = (d.x - wx0) * k, cy = (d.z - wz0) * k;
  // Half the decal's extent along its texture's s axis (a) and t axis (b). Size 4, aspect 2 and k
  // 8 without rotation give ax = 32 and by = 16, a rectangle of 64 x 32 pixels.
  const double ax = d.aspect * d.size * k / 2 * d.cosine, ay = -d.aspect * d.size * k / 2 * d.sine;
  const double bx = d.size * k / 2 * d.sine, by = d.size * k / 2 * d.cosine;
  const ground_point c[4] = {{static_cast<float>(cx - ax - bx), static_cast<float>(cy - ay - by)},
                             {static_cast<float>(cx + ax - bx), static_cast<float>(cy + ay - by)},
                             {static_cast<float>(cx + ax + bx), static_cast<float>(cy + ay + by)},
                             {static_cast<float>(cx - ax + bx), static_cast<float>(cy - ay + by)}};
  const double along = d.aspect * d.size * k, across = d.size * k;
  // The inverse mapping: how far the texel position moves for one pixel in x (sxx, sxy) and one in
  // y (syx, syy).
  double sxx = w * d.cosine / along, sxy = h * d.sine / across;
  double syx = -w * d.sine / along, syy = h * d.cosine / across;
  // Goes down a level while a pixel step covers two texels or more. A step of 5 becomes 2.5, then
  // 1.25, and stops there.
  if (w > 1 && h > 1)
    while ((sxx * sxx + sxy * sxy >= 4 || syx * syx + syy * syy >= 4) && (w >> 1) > 1 && (h >> 1) > 1) {
      texels += level_pixels(w, h) * 4;
      w >>= 1;
      h >>= 1;
      sxx *= 0.5;
      sxy *= 0.5;
      syx *= 0.5;
      syy *= 0.5;
    }
  int top = 0;
  for (int i = 1; i < 4; ++i)
    if (c[i].y < c[top].y) top = i;
  // The corners go round the rectangle, so the one opposite the smallest y has the largest; the
  // mask wraps the neighbours' indices.
  const ground_point t = c[top], p = c[(top + 1) & 3], q = c[(top + 3) & 3], bottom = c[(top + 2) & 3];
  // With y growing downwards, q lies anticlockwise of p seen from the top
  // vertex when the cross product is positive: q is then the left one.
  const double cross = (static_cast<double>(p.x) - t.x) * (q.y - t.y) - (static_cast<double>(p.y) - t.y) * (q.x - t.x);
  const ground_point left = cross > 0 ? q : p, right = cross > 0 ? p : q;
  // c[0] is the corner at texel (0, 0), hence the origin of the mapping.
  ground_raster_quad(buffer, side, texels, w, h, t, left, bottom, right, c[0],
                     {static_cast<float>(sxx), static_cast<float>(sxy)},
                     {static_cast<float>(syx), static_cast<float>(syy)});
}

}  // namespace

// The order matters: decals cover the ground cells, the lighting multiplies both, and the mip
// levels are averaged last so that they inherit all of it.
int ground_composite_soft_buffer(terrain_state *terrain, int32_t x, int32_t z, int32_t size, int mipmaps) {
  const int32_t side = terrain->texture_size, n = terrain->grid_exponent;
  if (side < 1 || size < 1 || n < 1 || n > TERRAIN_MAX_EXPONENT || !terrain->tile_map) return 0;
  const int32_t nodes = 1 << n;
  if (x < 0 || z < 0 || x > nodes - size || z > nodes - size) return 0;
  // Sizes are summed before anything is written: side 4 with mipmaps needs 48 + 12 + 3 = 63 bytes.
  // A chain that does not fit is refused with the buffer untouched.
  size_t bytes = level_pixels(side, side) * 3;
  for (int32_t s = side; mipmaps && s > 1; s >>= 1) bytes += level_pixels(s >> 1, s >> 1) * 3;
  if (bytes > sizeof terrain->composite_buffer) return 0;
  uint8_t *buffer = terrain->composite_buffer;
  memset(buffer, 0, level_pixels(side, side) * 3);

  const double cell = static_cast<double>(side) / size;
  for (int32_t i = 0; i < size; ++i)
    for (int32_t j = 0; j < size; ++j)
      composite_cell(terrain, buffer, side, terrain->tile_map[static_cast<size_t>(z + i) * nodes + x + j], j * cell,
                     i * cell, (j + 1) * cell, (i + 1) * cell);
  terrain->decals_drawn += size * size;

  if (terrain->decals.data) {
    const double g = terrain->cell_spacing;
    // A level-N node spans two grid intervals, so node x starts at world 2 * x * g.
    const double wx0 = 2.0 * x * g, wz0 = 2.0 * z * g, wx1 = 2.0 * (x + size) * g, wz1 = 2.0 * (z + size) * g;
    const growable_array *found = decal_grid_query(terrain, static_cast<float>(wx0), static_cast<float>(wz0),
                                                   static_cast<float>(wx1), static_cast<float>(wz1));
    terrain->decals_drawn += found->count;
    const double k = side / (wx1 - wx0);
    const int32_t *index = growable_array_items<int32_t>(found);
    for (int32_t m = 0; m < found->count; ++m) {
      const terrain_decal *d = static_cast<const terrain_decal *>(growable_array_at(&terrain->decals, index[m]));
      if (d) composite_decal(buffer, side, *d, wx0, wz0, k);
    }
  }

  if (terrain->shading && terrain->grid_size >= 2) {
    // Grid points per pixel in 16.16: one node over 256 pixels gives 131072 / 256 = 512, or 1/128
    // of a grid interval.
    const int32_t step = static_cast<int32_t>((static_cast<int64_t>(2 * size) << 16) / side);
    for (int32_t r = 0; r < side; ++r)
      render_span_shade_any(buffer + level_pixels(side, r) * 3, side, terrain->shading, terrain->grid_size,
                            (2 * x) << 16, ((2 * z) << 16) + r * step, step);
  }

  if (mipmaps) {
    uint8_t *from = buffer;
    for (int32_t s = side; s > 1; s >>= 1) {
      const int32_t half = s >> 1;
      uint8_t *to = from + level_pixels(s, s) * 3;
      for (int32_t r = 0; r < half; ++r)
        for (int32_t c = 0; c < half; ++c)
          for (int ch = 0; ch < 3; ++ch) {
            // a is the upper left pixel of a 2 x 2 block and a[3] the same channel one pixel to
            // the right; b is the row below. The average is rounded down.
            const uint8_t *a = from + (level_pixels(s, 2 * r) + 2 * c) * 3 + ch;
            const uint8_t *b = a + static_cast<size_t>(s) * 3;
            to[(level_pixels(half, r) + c) * 3 + ch] = static_cast<uint8_t>((a[0] + a[3] + b[0] + b[3]) >> 2);
          }
      from = to;
    }
  }
  return 1;
}

void ground_composite_soft(terrain_state *terrain, uint32_t texture, int32_t x, int32_t z, int32_t size) {
  const int mipmaps = terrain_ground_mipmaps && terrain->texture_size > 1;
  if (!texture || !ground_composite_soft_buffer(terrain, x, z, size, mipmaps)) return;
  glBindTexture(GL_TEXTURE_2D, texture);
  // RGB rows are packed: a level 2 pixels wide has rows of 6 bytes, which the default alignment of
  // 4 would read as 8. The default is put back afterwards.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const uint8_t *level = terrain->composite_buffer;
  int32_t s = terrain->texture_size;
  for (int32_t l = 0; s >= 1; ++l, s >>= 1) {
    glTexSubImage2D(GL_TEXTURE_2D, l, 0, 0, s, s, GL_RGB, GL_UNSIGNED_BYTE, level);
    if (!mipmaps) break;
    level += level_pixels(s, s) * 3;
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_2D, 0);
}
