// Writes the default engine sounds into the data folder: the five class
// engine files ("default50.braap" .. "default450f.braap") and one sound
// table of four-stroke engine cycles with its sample files, all synthesised
// here, deterministically (integer noise, fixed formulas), so every build
// writes the same bytes.
//
// The four-strokes (250f, 450f) play the table: each recorded cycle is one
// firing, a deep pressure pulse that dies away over the cycle with a little
// valve-train and exhaust noise, heavier and brighter at full load and at
// high engine speed; several differing cycles played in a shuffled order
// keep it from sounding like a loop. The two-strokes (50, 125, 250) play
// the built-in two-stroke wave through a short, strongly resonant pipe with
// a little cycle-to-cycle wander: the ringing rasp of an expansion chamber.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tool_image.h"

namespace {

// A small integer noise source: the same sequence everywhere.
struct noise {
  uint32_t state;
  explicit noise(uint32_t seed) : state(seed * 2654435761u + 12345u) {}
  // -1..1
  double next() {
    state = state * 1664525u + 1013904223u;
    return (double)(int32_t)(state >> 8 & 0xFFFF) / 32768.0 - 1.0;
  }
};

const double kPi = 3.14159265358979323846;
const int kCycleSamples = 2048;  // one recorded firing
const int kCycles = 4;           // recorded firings per cell

const float kRowRpm[] = {2000, 6000, 11000};
const float kColumnLoad[] = {0, 1};

// One firing of a four-stroke at the row's speed and the column's load.
// x runs 0..1 over the cycle (two crankshaft revolutions).
void four_stroke_cycle(int row, int column, int cycle, std::vector<double> &out) {
  const double speed = (double)row / 2.0;  // 0 low .. 1 high
  const double load = (double)column;
  noise n((uint32_t)(row * 97 + column * 31 + cycle * 7 + 1));
  // Each firing a little different in strength and in its ring.
  const double strength = 1.0 + 0.08 * n.next();
  const double ring = 5.0 + 0.4 * n.next();  // exhaust ring, in cycles of the firing
  const double decay = 5.5 - 2.0 * load - 1.0 * speed;
  double smooth = 0;
  for (int i = 0; i < kCycleSamples; i++) {
    const double x = (double)i / kCycleSamples;
    // The thump: a deep pressure swing, strongest just after the exhaust opens.
    double pulse = std::exp(-decay * x) * std::sin(2 * kPi * x) * (0.55 + 0.35 * load);
    pulse += 0.25 * std::exp(-decay * 1.5 * x) * std::sin(4 * kPi * x + 0.6);
    // The exhaust's ring over the first part of the cycle.
    pulse += (0.12 + 0.18 * load) * std::exp(-9.0 * x) * std::sin(2 * kPi * ring * x);
    // Valve train and combustion noise, smoothed, heavier when working hard.
    smooth += 0.25 * (n.next() - smooth);
    pulse += (0.03 + 0.05 * load + 0.04 * speed) * smooth * std::exp(-3.0 * x);
    out.push_back(pulse * strength);
  }
}

std::string samples_file(const std::vector<double> &values) {
  std::string bytes;
  bytes.reserve(values.size() * 2);
  for (double v : values) {
    long s = std::lround(v * 32767.0);
    if (s > 32767) s = 32767;
    if (s < -32768) s = -32768;
    const uint16_t u = (uint16_t)(int16_t)s;
    bytes.push_back((char)(u & 0xFF));
    bytes.push_back((char)(u >> 8));
  }
  return bytes;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: soundgen DATA_FOLDER\n");
    return 1;
  }
  const std::string folder = std::string(argv[1]) + "/";
  bool ok = true;

  // The four-stroke table: 3 engine speeds by 2 loads, 4 firings per cell.
  std::string table = "SOUNDTABLE 3 2\n2000 6000 11000\n0 1\n";
  // Cells play their firings in a shuffled order; each cell its own.
  static const char *const remaps[] = {"0 2 1 3 2 0 3 1", "1 3 0 2 0 1 3 2"};
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 2; c++) {
      std::vector<double> cell;
      for (int k = 0; k < kCycles; k++) four_stroke_cycle(r, c, k, cell);
      double peak = 0;
      for (double v : cell) peak = std::fabs(v) > peak ? std::fabs(v) : peak;
      const double level = (0.45 + 0.25 * c) / (peak > 0 ? peak : 1);
      for (double &v : cell) v *= level;
      char name[64];
      std::snprintf(name, sizeof name, "engines/four_stroke_%d_%d.raw", (int)kRowRpm[r], (int)kColumnLoad[c]);
      ok = tool_write_replacing(folder + name, samples_file(cell)) && ok;
      table += std::string(remaps[(r + c) % 2]) + " -1 " + std::to_string(kCycles) + " @" + name + "\n";
    }
  }
  ok = tool_write_replacing(folder + "engines/four_stroke.table", table) && ok;

  struct engine_file {
    const char *name, *text;
  };
  const engine_file files[] = {
      {"default50.braap",
       "# 50: a small two-stroke, high and thin, a short bright pipe\n"
       "pipe 1.1 0.2 -0.72 0 15\nminrpm 2600\nlowtorque -1\nhightorque 1.5\n"
       "bias 0 60 -40 20\nscale 1 1.01 0.99\n"},
      {"default125.braap",
       "# 125: a two-stroke that rings through its expansion chamber\n"
       "pipe 1.6 0.25 -0.8 0 15\nminrpm 2000\nlowtorque -3\nhightorque 6\n"
       "bias 0 50 -30 10 -60\nscale 1 1.015 0.99 1\n"},
      {"default250.braap",
       "# 250: a big two-stroke, a longer pipe, a deeper ring\n"
       "pipe 2.3 0.35 -0.8 0 15\nminrpm 1500\nlowtorque -4\nhightorque 10\n"
       "bias 0 40 -50 30\nscale 1 1.01 0.985\n"},
      {"default250f.braap",
       "# 250f: a revvy four-stroke thump\n"
       "soundtable @engines/four_stroke.table\n"
       "pipe 3.6 0.8 -0.6 0 15\nminrpm 1700\nlowtorque -2\nhightorque 6\n"
       "bias 0 25 -15\nscale 1 1.005\n"},
      {"default450f.braap",
       "# 450f: a deep, heavy four-stroke thump\n"
       "soundtable @engines/four_stroke.table\n"
       "pipe 4.8 1.0 -0.65 0 15\nminrpm 1300\nlowtorque -3\nhightorque 9\n"
       "bias 0 30 -20 10\nscale 1 1.01 0.995\n"},
  };
  for (const engine_file &f : files) ok = tool_write_replacing(folder + f.name, f.text) && ok;
  if (!ok) {
    std::fprintf(stderr, "soundgen: can't write the engine sounds into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
