// Makes a fuzz target's seed folder from the generated data:
//   fuzz_seed_maker OUT_FOLDER MODE FILE...
// MODE "plain" copies each file, "gz" writes it as a gzip member, "scram"
// scrambles it under the current key, "byte:N" puts the byte N before it
// (the targets that pick a file by their first byte). Each seed is named
// after its file; a missing file is an error, so the seeds never thin out
// unnoticed.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <zlib.h>

#include "core/scramble.h"

namespace {

bool read_file(const char *path, std::string *out) {
  FILE *f = fopen(path, "rb");
  if (!f) return false;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out->append(buffer, n);
  fclose(f);
  return true;
}

std::string gzip(const std::string &data) {
  z_stream z;
  memset(&z, 0, sizeof z);
  deflateInit2(&z, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef *>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: fuzz_seed_maker OUT_FOLDER plain|gz|scram|byte:N FILE...\n");
    return 2;
  }
  mkdir(argv[1], 0755);
  const std::string mode = argv[2];
  for (int i = 3; i < argc; ++i) {
    std::string data;
    if (!read_file(argv[i], &data)) {
      fprintf(stderr, "fuzz_seed_maker: cannot read %s\n", argv[i]);
      return 1;
    }
    if (mode == "gz") {
      data = gzip(data);
    } else if (mode == "scram") {
      size_t size = 0;
      uint8_t *bytes = scram_encode(scram_key_current(), data.data(), data.size(), &size);
      if (!bytes) return 1;
      data.assign(reinterpret_cast<char *>(bytes), size);
      free(bytes);
    } else if (mode.compare(0, 5, "byte:") == 0) {
      data.insert(data.begin(), static_cast<char>(atoi(mode.c_str() + 5)));
    } else if (mode != "plain") {
      fprintf(stderr, "fuzz_seed_maker: unknown mode %s\n", mode.c_str());
      return 2;
    }
    const char *base = strrchr(argv[i], '/');
    std::string tag = mode;
    if (size_t colon = tag.find(':'); colon != std::string::npos) tag.erase(colon, 1);
    std::string out = std::string(argv[1]) + "/" + (base ? base + 1 : argv[i]) + "." + tag;
    FILE *f = fopen(out.c_str(), "wb");
    if (!f || fwrite(data.data(), 1, data.size(), f) != data.size() || fclose(f) != 0) {
      fprintf(stderr, "fuzz_seed_maker: cannot write %s\n", out.c_str());
      return 1;
    }
  }
  return 0;
}
