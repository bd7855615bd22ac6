// Fixtures of the world tests: messages shown since a mark, PNG files of
// any colour type written with libpng directly, and small terrain folders.
#pragma once
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/message_log.h"
#include "support/kv_test.h"

// The messages shown after the mark was taken.
struct message_mark {
  // Creating the mark records the log's current position, so take it just before the call under
  // test.
  int32_t next = message_log.next;
  std::vector<std::string> since() const {
    std::vector<std::string> out;
    for (int32_t k = next; k != message_log.next; k = (k + 1) % MESSAGE_LOG_LINES) out.push_back(message_log.lines[k]);
    return out;
  }
  bool saw(const std::string &text) const {
    for (const std::string &line : since())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
};

// The writer passes these values on unchecked, so rows must match the size, bit depth and colour
// type: a 5 pixel wide 8-bit RGB image needs 15 bytes a row.
struct png_fixture {
  int width = 0, height = 0;
  int bit_depth = 8;
  int colour_type = PNG_COLOR_TYPE_RGB;
  bool interlaced = false;
  std::vector<uint8_t> rows;            // packed PNG rows, top first
  std::vector<png_color> palette;       // palette images
  std::vector<uint8_t> trns_alpha;      // palette transparency
  bool trns_grey = false;               // grey or RGB transparency colour
  png_color_16 trns_colour = {};
  std::vector<std::pair<std::string, std::string>> texts_before, texts_after;
};

inline bool png_fixture_write(const std::string &path, const png_fixture &f) {
  FILE *file = fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here, so one place releases the structures and the file
  // for every later call.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, f.width, f.height, f.bit_depth, f.colour_type, f.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!f.palette.empty()) png_set_PLTE(png, info, f.palette.data(), (int)f.palette.size());
  if (!f.trns_alpha.empty()) png_set_tRNS(png, info, f.trns_alpha.data(), (int)f.trns_alpha.size(), nullptr);
  if (f.trns_grey) png_set_tRNS(png, info, nullptr, 0, &f.trns_colour);
  // The entries only point into the fixture's strings, which outlive the calls that use them.
  auto texts = [](const std::vector<std::pair<std::string, std::string>> &list) {
    std::vector<png_text> out;
    for (const auto &kv : list) {
      png_text t = {};
      t.compression = PNG_TEXT_COMPRESSION_NONE;
      t.key = const_cast<char *>(kv.first.c_str());
      t.text = const_cast<char *>(kv.second.c_str());
      out.push_back(t);
    }
    return out;
  };
  std::vector<png_text> before = texts(f.texts_before), after = texts(f.texts_after);
  // Texts set before png_write_info go ahead of the image data; those set after the rows are
  // written by png_write_end.
  if (!before.empty()) png_set_text(png, info, before.data(), (int)before.size());
  png_write_info(png, info);
  // Adam7 takes seven passes, and libpng wants the full set of rows in each.
  int passes = f.interlaced ? png_set_interlace_handling(png) : 1;
  // Derived from the data, so height must not be zero: 60 bytes over 4 rows gives 15.
  size_t stride = f.rows.size() / (size_t)f.height;
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < f.height; ++y) png_write_row(png, const_cast<uint8_t *>(&f.rows[(size_t)y * stride]));
  if (!after.empty()) png_set_text(png, info, after.data(), (int)after.size());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  fclose(file);
  return true;
}

inline std::string test_path(const std::string &name) { return kv_test_home() + "/" + name; }

// Low byte first whatever the host's order: 0x1234 gives 0x34, 0x12.
inline std::string le16(uint16_t v) {
  std::string s;
  s.push_back((char)(v & 0xFF));
  s.push_back((char)(v >> 8));
  return s;
}
