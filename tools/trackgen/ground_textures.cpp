/*
 * Computes each texel from hashes of its coordinates, so the same type and size give the same
 * pixels on every run. Broad fractal noise and a fine per-texel hash vary a base colour chosen by
 * ground type, with extra marks such as pebbles or cracks, and the result is clamped to bytes. The
 * fractal's octaves double a whole-number period, which lets the wrapped lattice meet itself at
 * the edges.
 */
#include "ground_textures.h"

#include <cmath>

#include "track_ground.h"

namespace {

// The unsigned products wrap by definition, and the seed gives each use of the hash its own
// pattern.
uint32_t hash2(int32_t x, int32_t y, uint32_t seed) {
  uint32_t h = (uint32_t)x * 0x27d4eb2du ^ (uint32_t)y * 0x165667b1u ^ seed * 0x9e3779b9u;
  h ^= h >> 15;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return h;
}

// A float holds 24 bits exactly, so the result spans 0 to 1 with both ends included.
float unit(uint32_t h) { return (float)(h & 0xFFFFFF) / 16777215.0f; }

// Value noise on a lattice that wraps every `period` cells, so the texture
// tiles without seams.
float wrap_noise(float x, float y, int32_t period, uint32_t seed) {
  float fx = std::floor(x), fy = std::floor(y);
  float u = x - fx, v = y - fy;
  // Easing the fraction makes the slope zero at lattice points, which hides creases between cells.
  u = u * u * (3 - 2 * u);
  v = v * v * (3 - 2 * v);
  // The remainder of a negative number is negative in C++, hence the second step: with period 4,
  // -1 becomes 3.
  int32_t i = ((int32_t)fx % period + period) % period, j = ((int32_t)fy % period + period) % period;
  int32_t i1 = (i + 1) % period, j1 = (j + 1) % period;
  float a = unit(hash2(i, j, seed)), b = unit(hash2(i1, j, seed));
  float c = unit(hash2(i, j1, seed)), d = unit(hash2(i1, j1, seed));
  return (a + (b - a) * u) * (1 - v) + (c + (d - c) * u) * v;
}

// Octaves of noise in 0..1 at texel (x, y) of a size x size texture.
float fractal(int32_t x, int32_t y, int32_t size, int32_t first_period, int32_t octaves, uint32_t seed) {
  float total = 0, weight = 0, amplitude = 1;
  int32_t period = first_period;
  for (int32_t o = 0; o < octaves; ++o) {
    // The whole texture spans exactly `period` cells: at size 256, periods 4 to 64 give cells of
    // 64 down to 4 texels.
    float scale = (float)period / (float)size;
    total += amplitude * wrap_noise((float)x * scale, (float)y * scale, period, seed + (uint32_t)o);
    weight += amplitude;
    amplitude *= 0.5f;
    period *= 2;
  }
  // Dividing by the summed amplitudes (1.9375 for five octaves) keeps the result in 0..1.
  return total / weight;
}

uint8_t byte(float v) { return (uint8_t)(v < 0 ? 0 : (v > 255 ? 255 : v + 0.5f)); }

}  // namespace

std::vector<uint8_t> ground_texture_make(int32_t type, int32_t size) {
  std::vector<uint8_t> rgb((size_t)size * size * 3);
  for (int32_t y = 0; y < size; ++y)
    for (int32_t x = 0; x < size; ++x) {
      float r, g, b;
      float broad = fractal(x, y, size, 4, 5, 100 + (uint32_t)type) - 0.5f;
      float fine = unit(hash2(x, y, 200 + (uint32_t)type)) - 0.5f;
      switch (type) {
        case GROUND_GRASS: {
          // Blades: short vertical streaks of lighter and darker green.
          float blade = unit(hash2(x, y / 3, 301)) - 0.5f;
          r = 62 + 40 * broad + 14 * blade;
          g = 112 + 55 * broad + 30 * blade + 8 * fine;
          b = 40 + 20 * broad + 8 * blade;
          break;
        }
        case GROUND_DIRT: {
          r = 124 + 46 * broad + 16 * fine;
          g = 90 + 36 * broad + 12 * fine;
          b = 62 + 26 * broad + 10 * fine;
          // Pebbles.
          uint32_t h = hash2(x / 3, y / 3, 401);
          // About one 3 x 3 block in 64 becomes a pebble; bit 8, apart from the six bits tested
          // here, picks light or dark.
          if ((h & 63) == 0) {
            float shade = (h >> 8 & 1) ? 1.25f : 0.7f;
            r *= shade;
            g *= shade;
            b *= shade;
          }
          break;
        }
        case GROUND_SAND: {
          // Wind ripples repeat a whole number of times across the texture.
          float ripple = std::sin(6.2831853f * (8.0f * (float)y / (float)size + 0.15f * std::sin(6.2831853f * (float)x / (float)size)));
          r = 200 + 22 * broad + 8 * ripple + 10 * fine;
          g = 178 + 20 * broad + 7 * ripple + 9 * fine;
          b = 128 + 16 * broad + 5 * ripple + 8 * fine;
          break;
        }
        default: {  // hardpack
          // A thin band around the middle value of a second noise, 0.48 to 0.52, traces winding
          // lines that are darkened by a quarter.
          float crack = fractal(x, y, size, 16, 2, 501);
          float dark = std::fabs(crack - 0.5f) < 0.02f ? 0.75f : 1.0f;
          r = (142 + 28 * broad + 10 * fine) * dark;
          g = (122 + 24 * broad + 9 * fine) * dark;
          b = (100 + 20 * broad + 8 * fine) * dark;
          break;
        }
      }
      uint8_t *p = &rgb[((size_t)y * size + x) * 3];
      p[0] = byte(r);
      p[1] = byte(g);
      p[2] = byte(b);
    }
  return rgb;
}
