// Reading a 64 MiB file through the stream, plain and gzip, against fread
// and zlib's gzread in the same run, and RIPEMD-160 throughput. After the
// runs the stream's times are printed as ratios to the C library's and
// zlib's own readers.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include <zlib.h>

#include "core/ripemd160.h"
#include "core/scramble.h"
#include "core/vfs.h"

namespace {

// Both files hold this many bytes once unpacked, and the reading benchmarks report their
// throughput against it.
const size_t file_bytes = 64u << 20;
// Filled in by make_files and valid until remove_files; main runs the benchmarks between the two.
std::string folder, plain_path, gzip_path;

// Text-like data that compresses about as well as the game's text files.
void make_files() {
  char pattern[] = "/tmp/kvbench.XXXXXX";
  folder = mkdtemp(pattern);
  plain_path = folder + "/plain.bin";
  gzip_path = folder + "/packed.bin.gz";
  std::string data;
  data.reserve(file_bytes);
  // The fixed seed and 32-bit wraparound make the same data on every run, so compression costs
  // stay comparable.
  uint32_t seed = 7;
  while (data.size() < file_bytes) {
    seed = seed * 1103515245u + 12345u;
    data += "vertex " + std::to_string(seed % 100000) + " " + std::to_string((seed >> 8) % 977) + " 0.5\n";
  }
  // The last line added usually overshoots, so the text is cut to the exact size, perhaps in the
  // middle of a line.
  data.resize(file_bytes);
  FILE *f = fopen(plain_path.c_str(), "wb");
  fwrite(data.data(), 1, data.size(), f);
  fclose(f);
  gzFile gz = gzopen(gzip_path.c_str(), "wb6");
  gzwrite(gz, data.data(), static_cast<unsigned>(data.size()));
  gzclose(gz);
}

// rmdir succeeds only on an empty folder, so a benchmark that adds a file of its own has to delete
// it first.
void remove_files() {
  remove(plain_path.c_str());
  remove(gzip_path.c_str());
  rmdir(folder.c_str());
}

// The stream and its reference share this buffer size, so their ratio compares the readers and not
// the request sizes. A full pass is 1024 blocks.
const size_t block = 65536;

// Reference for BM_vfs_read_plain. Opening and closing are inside the timed loop in both, so the
// ratio covers them as well.
void BM_fread(benchmark::State &state) {
  std::vector<char> buffer(block);
  for (auto _ : state) {
    FILE *f = fopen(plain_path.c_str(), "rb");
    size_t total = 0, n;
    while ((n = fread(buffer.data(), 1, block, f)) > 0) total += n;
    fclose(f);
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file_bytes));
}

void BM_vfs_read_plain(benchmark::State &state) {
  std::vector<char> buffer(block);
  for (auto _ : state) {
    vfs_stream *s = vfs_open(plain_path.c_str(), "rb");
    size_t total = 0, n;
    while ((n = vfs_read(s, buffer.data(), block)) > 0) total += n;
    vfs_close(s);
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file_bytes));
}

// Throughput counts unpacked bytes, not the smaller size on disk. gzread returns 0 at the end and
// -1 on an error, so n is signed and either value ends the loop.
void BM_gzread(benchmark::State &state) {
  std::vector<char> buffer(block);
  for (auto _ : state) {
    gzFile gz = gzopen(gzip_path.c_str(), "rb");
    size_t total = 0;
    int n;
    while ((n = gzread(gz, buffer.data(), block)) > 0) total += static_cast<size_t>(n);
    gzclose(gz);
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file_bytes));
}

void BM_vfs_read_gzip(benchmark::State &state) {
  std::vector<char> buffer(block);
  // Dropping three characters turns packed.bin.gz into packed.bin, a name under which make_files
  // writes nothing.
  std::string name = gzip_path.substr(0, gzip_path.size() - 3);  // found as the ".gz" variant
  for (auto _ : state) {
    vfs_stream *s = vfs_open(name.c_str(), "rb");
    size_t total = 0, n;
    while ((n = vfs_read(s, buffer.data(), block)) > 0) total += n;
    vfs_close(s);
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file_bytes));
}

// One call per byte, 67108864 in a pass, so the cost of the call itself dominates rather than
// block copying.
void BM_getc_plain(benchmark::State &state) {
  for (auto _ : state) {
    FILE *f = fopen(plain_path.c_str(), "rb");
    size_t total = 0;
    while (getc(f) != EOF) ++total;
    fclose(f);
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file_bytes));
}

// The end shows as a negative value, so a zero byte still counts as data.
void BM_vfs_getc_plain(benchmark::State &state) {
  for (auto _ : state) {
    vfs_stream *s = vfs_open(plain_path.c_str(), "rb");
    size_t total = 0;
    while (vfs_getc(s) >= 0) ++total;
    vfs_close(s);
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file_bytes));
}

void BM_ripemd160(benchmark::State &state) {
  std::vector<unsigned char> data(1u << 20);
  // i * 31 alone would repeat every 256 bytes; the shifted term adds one every 512, so byte 0 is 0
  // and byte 512 is 1.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 31 + (i >> 9));
  for (auto _ : state) {
    uint8_t digest[20];
    ripemd160_digest(data.data(), data.size(), digest);
    benchmark::DoNotOptimize(digest[0]);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

// Opening a small scrambled file: the header computation dominates.
void BM_vfs_open_scrambled(benchmark::State &state) {
  std::string path = folder + "/small.txt";
  size_t size = 0;
  // The length 21 counts the newline but not the terminating zero. The returned buffer belongs to
  // this function, which frees it once the file is written.
  uint8_t *bytes = scram_encode(scram_key_current(), "small scrambled file\n", 21, &size);
  FILE *f = fopen((path + ".scram").c_str(), "wb");
  fwrite(bytes, 1, size, f);
  fclose(f);
  free(bytes);
  for (auto _ : state) {
    // The file on disk ends in .scram, but it is opened by its plain name. Reading a single byte
    // keeps the work after the open small.
    vfs_stream *s = vfs_open(path.c_str(), "rb");
    benchmark::DoNotOptimize(vfs_getc(s));
    vfs_close(s);
  }
  remove((path + ".scram").c_str());
}

// The two sides of each ratio printed by main run for the same minimum time.
BENCHMARK(BM_fread)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_vfs_read_plain)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_gzread)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_vfs_read_gzip)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_getc_plain)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_vfs_getc_plain)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ripemd160)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_vfs_open_scrambled)->Unit(benchmark::kMicrosecond);

// Keeps each benchmark's time per iteration for the ratios: the real
// repetitions are pooled (total time over total iterations); the summary rows
// that --benchmark_repetitions adds (mean, median, stddev, cv) are not runs and
// are left out, as are runs that stopped with an error.
class ratio_reporter : public benchmark::ConsoleReporter {
 public:
  struct pooled {
    double seconds = 0;
    double iterations = 0;
  };
  std::map<std::string, pooled> runs_by_name;
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations <= 0) continue;
      // function_name leaves out suffixes such as the minimum time, so main can look a benchmark
      // up by its bare name.
      pooled &p = runs_by_name[run.run_name.function_name];
      // The accumulated time is the total in seconds, whatever display unit was chosen. Pooling
      // weights by iterations: 10 in 1 s and 30 in 2 s give 3 / 40 = 0.075 s, not the mean of the
      // two averages.
      p.seconds += run.real_accumulated_time;
      p.iterations += static_cast<double>(run.iterations);
    }
    // The base class still receives every run, so the rows skipped above are printed as usual.
    ConsoleReporter::ReportRuns(runs);
  }
  // Seconds per iteration, or a negative value when the benchmark did not run.
  double seconds(const std::string &name) const {
    auto it = runs_by_name.find(name);
    return it == runs_by_name.end() || it->second.iterations <= 0 ? -1 : it->second.seconds / it->second.iterations;
  }
};

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  // The files are made whatever filter is given, and they have to exist before the first benchmark
  // opens them.
  make_files();
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  remove_files();
  auto ratio = [&](const char *ours, const char *theirs) {
    double a = reporter.seconds(ours), b = reporter.seconds(theirs);
    // A pair is left out when either side has no result, for example under a filter. The test on b
    // also prevents a division by zero. 30 ms against 40 ms prints 0.75.
    if (a >= 0 && b > 0) printf("%-20s / %-14s = %.2f\n", ours, theirs, a / b);
  };
  printf("\nTime ratios (stream / reference; below 1 is faster):\n");
  ratio("BM_vfs_read_plain", "BM_fread");
  ratio("BM_vfs_read_gzip", "BM_gzread");
  ratio("BM_vfs_getc_plain", "BM_getc_plain");
  benchmark::Shutdown();
  return 0;
}
