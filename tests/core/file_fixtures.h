// Fixture makers shared by the file-layer tests: gzip members made by zlib,
// archives in the ".saf" layout, paths of the two base folders.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "support/kv_test.h"

struct gzip_header_fields {
  int text = 0;
  int header_crc = 0;
  std::string extra;
  std::string name;
  std::string comment;
};

// One gzip member of the bytes, written by zlib with the header fields asked for.
inline std::string gzip_member(const std::string &data, const gzip_header_fields &fields = gzip_header_fields()) {
  z_stream z;
  memset(&z, 0, sizeof z);
  deflateInit2(&z, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  gz_header header;
  memset(&header, 0, sizeof header);
  std::vector<Bytef> extra(fields.extra.begin(), fields.extra.end());
  std::string name = fields.name, comment = fields.comment;
  header.text = fields.text;
  header.hcrc = fields.header_crc;
  header.os = 3;
  if (!fields.extra.empty()) {
    header.extra = extra.data();
    header.extra_len = static_cast<uInt>(extra.size());
  }
  if (!name.empty()) header.name = reinterpret_cast<Bytef *>(&name[0]);
  if (!comment.empty()) header.comment = reinterpret_cast<Bytef *>(&comment[0]);
  deflateSetHeader(&z, &header);
  std::string out(deflateBound(&z, data.size()) + 1024, '\0');
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef *>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

struct archive_file {
  std::string name;
  std::string bytes;
};

// The ".saf" bytes of the members.
inline std::string saf_archive(const std::vector<archive_file> &members) {
  std::string header, data;
  for (const archive_file &m : members) {
    header += std::to_string(m.bytes.size()) + " " + m.name + "\n";
    data += m.bytes;
  }
  return header + "-\n" + data;
}

inline std::string user_folder() { return kv_test_home() + "/Kestrova/"; }
inline std::string data_folder() { return kv_test_home() + "/"; }

// Pseudo-random bytes (deterministic).
inline std::string noise_bytes(size_t n, uint32_t seed = 1) {
  std::string out(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    out[i] = static_cast<char>(seed >> 16);
  }
  return out;
}

// One gzip member of the text followed by that many zero bytes, deflated a
// mebibyte at a time so that gigabytes cost little memory (zeros deflate
// about a thousand to one).
inline std::string gzip_of_zeros(const std::string &text, uint64_t zero_count) {
  std::string file;
  z_stream z;
  memset(&z, 0, sizeof z);
  deflateInit2(&z, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
  std::string zeros(1 << 20, '\0'), out(1 << 16, '\0');
  std::string first = text;
  uint64_t left = zero_count;
  for (bool done = false; !done;) {
    std::string *piece = &zeros;
    size_t n = zeros.size();
    if (!first.empty()) {
      piece = &first;
      n = first.size();
    } else if (left < n) {
      n = static_cast<size_t>(left);
    }
    if (piece == &zeros) left -= n;
    done = piece == &zeros && left == 0;
    z.next_in = reinterpret_cast<Bytef *>(&(*piece)[0]);
    z.avail_in = static_cast<uInt>(n);
    do {
      z.next_out = reinterpret_cast<Bytef *>(&out[0]);
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, done ? Z_FINISH : Z_NO_FLUSH);
      file.append(out, 0, out.size() - z.avail_out);
    } while (z.avail_out == 0);
    if (piece == &first) first.clear();
  }
  deflateEnd(&z);
  return file;
}
