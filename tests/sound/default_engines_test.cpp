// The generated default engine sounds: every class's file and the shared
// four-stroke table read cleanly, the generator writes the same bytes every
// time, and the classes sound like their engines (a four-stroke's weight
// low down, a two-stroke's ring above its firing rate).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "sound/sound_table.h"
#include "sound_fixture.h"

using namespace sound_fixture;

namespace {

struct generated_data {
  generated_data() {
    EXPECT_FALSE(kv_test_data_dir().empty());
    setenv("KV_HOME", kv_test_data_dir().c_str(), 1);
  }
};

// Share of the signal's energy below the cut-off (a two-pole low-pass).
double low_share(const std::vector<float> &x, size_t from, double cutoff_hz) {
  const double a = 1.0 - std::exp(-2.0 * M_PI * cutoff_hz / 44100.0);
  double y1 = 0, y2 = 0, low = 0, all = 0, mean = 0;
  for (size_t i = from; i < x.size(); i++) mean += x[i];
  mean /= (double)(x.size() - from);
  for (size_t i = from; i < x.size(); i++) {
    double v = x[i] - mean;
    y1 += a * (v - y1);
    y2 += a * (y1 - y2);
    low += y2 * y2;
    all += v * v;
  }
  return all > 0 ? low / all : 0;
}

}  // namespace

TEST(DefaultEngines, EveryClassReadsItsFileWithoutAWarning) {
  generated_data data;
  struct class_case {
    const char *bike_class;
    bool four_stroke;
  };
  const class_case cases[] = {{"50", false}, {"125", false}, {"250", false}, {"250f", true}, {"450f", true}};
  const sound_table *shared = nullptr;
  for (const class_case &c : cases) {
    SCOPED_TRACE(c.bike_class);
    message_mark mark;
    bare_rider bike(c.bike_class);
    engine_voice *v = sound_state_voice(0);
    engine_sound_create(v, bike.r, nullptr);
    EXPECT_EQ(mark.total(), 0) << (mark.total() ? message_log.lines[mark.next] : "");
    const engine_params &p = v->params;
    // Tuned by its file: not the built-in minimum speed, a pipe that sounds.
    EXPECT_NE(p.minimum_rpm, 1000.0f);
    EXPECT_GT(p.bias_count, 1);
    for (float g : p.tap_gains) EXPECT_LT(g, 0.0f);
    if (c.four_stroke) {
      EXPECT_STREQ(p.table->name, "@engines/four_stroke.table");
      EXPECT_EQ(p.table->rows, 3);
      EXPECT_EQ(p.table->columns, 2);
      for (int i = 0; i < 6; i++) {
        EXPECT_EQ(p.table->cells[i].cycle_count, 4);
        EXPECT_EQ(p.table->cells[i].remap_length, 8);
      }
      if (shared) {
        EXPECT_EQ(p.table, shared);
      }
      shared = p.table;
    } else {
      EXPECT_STREQ(p.table->name, "default_two_stroke");
    }
  }
  EXPECT_EQ(sound_table_count(), 1);
  sound_reset();
}

#ifdef KV_SOUNDGEN
TEST(DefaultEngines, GeneratorWritesTheSameBytesEveryTime) {
  const char *names[] = {"default50.braap", "default125.braap", "default250f.braap", "default250.braap",
                         "default450f.braap", "engines/four_stroke.table", "engines/four_stroke_2000_0.raw",
                         "engines/four_stroke_11000_1.raw"};
  std::string out = kv_test_home() + "/gen";
  ASSERT_EQ(std::system(("mkdir -p '" + out + "/engines' && '" KV_SOUNDGEN "' '" + out + "'").c_str()), 0);
  for (const char *n : names) {
    SCOPED_TRACE(n);
    bool ok = false;
    std::string made = kv_test_read_file(out + "/" + n, &ok);
    ASSERT_TRUE(ok);
    EXPECT_FALSE(made.empty());
    EXPECT_EQ(made, kv_test_read_file(kv_test_data_dir() + "/" + n));
  }
  // A folder it cannot write into: exit status 1, nothing half-written.
  EXPECT_NE(std::system(("'" KV_SOUNDGEN "' '" + out + "/missing/deeper' 2>/dev/null").c_str()), 0);
  EXPECT_NE(std::system("'" KV_SOUNDGEN "' 2>/dev/null"), 0);
}
#endif

TEST(DefaultEngines, FourStrokesThumpAndTwoStrokesRing) {
  generated_data data;
  recording_audio audio;
  double low[2] = {0, 0}, ring[2] = {0, 0};
  const char *classes[2] = {"450f", "125"};
  for (int k = 0; k < 2; k++) {
    bare_rider bike(classes[k]);
    bike.set_rpm(6000);
    engine_voice *v = sound_state_voice(0);
    engine_sound_create(v, bike.r, nullptr);
    std::vector<float> out = play(v, bike.r, 44100 * 2);
    // Shares of the energy below 250 Hz, and below 2.5 times the firing rate.
    const double f = 6000 * v->params.cycles_per_revolution / 60;
    low[k] = low_share(out, 22050, 250);
    ring[k] = 1 - low_share(out, 22050, 2.5 * f);
  }
  // Measured: 0.85 and 0.31 below 250 Hz; 0.36 and 0.69 above 2.5 firings.
  EXPECT_GT(low[0], 0.7);
  EXPECT_LT(low[1], 0.45);
  EXPECT_LT(ring[0], 0.5);
  EXPECT_GT(ring[1], 0.55);
}
