// Number plates: a rider's number painted onto a transparent square in the
// colours of the bike texture, with a transparent rim at every mip level.
#include <cstdlib>
#include <cstring>

#include "core/xmalloc.h"
#include "render/text_paint.h"
#include "render/texture.h"
#include "render/texture_number_plate.h"
#include "world/image.h"

uint32_t texture_create_number_plate(const char *text, int32_t width, int32_t height, const uint8_t background[3],
                                     const uint8_t foreground[3]) {
  // Checked first, because the buffer size and the level loops below rely on a usable width and
  // height.
  if (!image_size_valid(width, height)) return 0;
  static const uint8_t white[3] = {255, 255, 255}, black[3] = {0, 0, 0};
  const uint8_t *bg = background ? background : white, *fg = foreground ? foreground : black;
  // Room for the whole mip chain, four bytes a pixel, since image_build_mips writes the smaller
  // levels behind level 0.
  const size_t chain = static_cast<size_t>(image_chain_pixels(width, height));
  uint8_t *pixels = static_cast<uint8_t *>(xmalloc_array(chain, 4));
  const size_t level0 = static_cast<size_t>(width) * height;
  for (size_t k = 0; k < level0; ++k) {
    pixels[4 * k] = pixels[4 * k + 1] = pixels[4 * k + 2] = 255;
    pixels[4 * k + 3] = 0;
  }
  text_paint_image(pixels, width, height, 1, 1, 1, 1, text ? text : "");
  // White becomes the background colour, black the foreground.
  for (size_t k = 0; k < level0; ++k)
    for (int c = 0; c < 3; ++c) {
      const int v = pixels[4 * k + c];
      // A linear blend: v = 255 gives bg and v = 0 gives fg. With fg 0, bg 200 and v 128 the
      // result is 200 * 128 / 255 = 100. Alpha is not touched.
      pixels[4 * k + c] = static_cast<uint8_t>(fg[c] + (bg[c] - fg[c]) * v / 255);
    }
  // Built after the recolouring, so the smaller levels average the final colours.
  image_build_mips(pixels, width, height, 4, 0);
  uint8_t *level = pixels;
  // The rim is cleared on each level separately, because averaging would mix a rim made on level 0
  // with the pixels inside it. A level at most 2 wide or high becomes wholly transparent.
  for (int32_t w = width, h = height;;) {
    auto clear = [&](int32_t x, int32_t y) {
      uint8_t *p = level + (static_cast<size_t>(y) * w + x) * 4;
      p[0] = p[1] = p[2] = 255;
      p[3] = 0;
    };
    for (int32_t x = 0; x < w; ++x) {
      clear(x, 0);
      clear(x, h - 1);
    }
    for (int32_t y = 0; y < h; ++y) {
      clear(0, y);
      clear(w - 1, y);
    }
    if (w == 1 && h == 1) break;
    level += static_cast<size_t>(w) * h * 4;
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  const uint32_t id = texture_upload(pixels, width, height, 4, 0);
  free(pixels);
  return id;
}
