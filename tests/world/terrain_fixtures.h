// Small terrain folders for the terrain and ground-type tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "world/image.h"
#include "world_fixtures.h"

// Says where write() puts the samples: after the header inside terrain.hf, in terrain.png, or in
// no file, which leaves the header alone.
enum class heights_in { body, png, nowhere };

struct terrain_folder {
  std::string path;  // real path of the folder
  int exponent = 7;
  float spacing = 2.5f;
  float min_height = -10.0f, max_height = 40.0f;
  std::vector<uint16_t> samples;  // grid x grid, or empty for a pattern
  heights_in where = heights_in::body;
  std::string tileinfo = "addtile\n";  // empty: no tileinfo file
  bool tilemap = true;
  bool shading = true;

  // Points on a side are one more than the cells: exponent 7 gives 2 * 128 + 1 = 257.
  int grid() const { return 2 * (1 << exponent) + 1; }
  // The cast keeps the low 16 bits, so large indexes wrap; pattern(1, 1) is 251 + 977 + 13 = 1241.
  static uint16_t pattern(int i, int j) { return (uint16_t)((i * 251 + j * 977 + i * j * 13) & 0xFFFF); }

  std::vector<uint16_t> all_samples() const {
    if (!samples.empty()) return samples;
    std::vector<uint16_t> out((size_t)grid() * grid());
    for (int j = 0; j < grid(); ++j)
      for (int i = 0; i < grid(); ++i) out[(size_t)j * grid() + i] = pattern(i, j);
    return out;
  }

  void write() const {
    char header[128];
    snprintf(header, sizeof header, "%d %f %f %f\n", exponent, spacing, min_height, max_height);
    std::vector<uint16_t> s = all_samples();
    std::string hf = header;
    if (where == heights_in::body) {
      // The header's newline becomes a space so that ":" and the raw samples follow on the same
      // line.
      hf.back() = ' ';
      hf += ":";
      for (uint16_t v : s) hf += le16(v);
    }
    kv_test_write_file(path + "/terrain.hf", hf);
    if (where == heights_in::png) {
      std::string bytes;
      for (uint16_t v : s) bytes += le16(v);
      // Finds the side of the square image from the sample count: 66049 samples give 257. The
      // count must be a perfect square.
      int side = 1;
      while (side * side < (int)s.size()) ++side;
      image_write_png_grey16((path + "/terrain.png").c_str(), (const uint8_t *)bytes.data(), side, side);
    }
    if (!tileinfo.empty()) kv_test_write_file(path + "/tileinfo", tileinfo);
    // One zero byte for each ground tile, 2^exponent on a side: 128 x 128 = 16384 bytes for
    // exponent 7.
    if (tilemap) kv_test_write_file(path + "/tilemap", std::string((size_t)1 << (2 * exponent), '\0'));
    if (shading) {
      char p6[64];
      snprintf(p6, sizeof p6, "P6\n%d %d\n255\n", grid(), grid());
      kv_test_write_file(path + "/shading.ppm", p6 + std::string((size_t)grid() * grid() * 3, '\x80'));
    }
  }
};
