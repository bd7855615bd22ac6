// Engine files: the built-in tuning of each class, the lines of a ".braap"
// file, the search from the bike texture's name to the class default, and
// the fallback when a file does not parse.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "sound/sound_table.h"
#include "sound_fixture.h"

using namespace sound_fixture;

namespace {

// The voice a bike of the class with that texture gets (audio off).
engine_params tuning(const char *bike_class, const char *texture) {
  bare_rider bike(bike_class);
  // Voice 0 is reused by every call. The parameters are returned as a copy, but their table is
  // still a pointer to the shared table, so look at it before the next sound_reset.
  engine_voice *v = sound_state_voice(0);
  engine_sound_create(v, bike.r, texture);
  return v->params;
}

// A tap delay is stored as an offset from the start of the ring, so a tap 386 samples back is held
// as ENGINE_RING - 386.
int32_t samples_back(const engine_params &p, int tap) { return ENGINE_RING - p.tap_delays[tap]; }

}  // namespace

TEST(BraapFile, EachClassHasItsBuiltInTuning) {
  struct class_case {
    const char *bike_class;
    const char *table;
    float cycles, low, high;
    // A length in feet becomes samples by 2 * 44100 / 1140.63, about 77.33 per foot, cut to a
    // whole number. 5 ft gives 386.6, so 386, and 5 - 0.918 ft gives 315.6, so 315. For the short
    // pipe, 1.75 ft gives 135 and 1.45 ft gives 112.
    int32_t first_tap, last_tap;  // samples back
    float tap_gain;
  };
  // Pipes: 5 ft spread 0.918 for four-strokes, 1.75 ft spread 0.3 otherwise;
  // the first tap hears the whole length, the last the length less the spread.
  const class_case cases[] = {
      {"450f", "default_four_stroke", 0.5f, -2.5f, 2.5f, 386, 315, -0.85f / 16},
      {"250f", "default_four_stroke", 0.5f, -2.5f, 2.5f, 386, 315, -0.85f / 16},
      {"250", "default_two_stroke", 1, -3.5f, 3.5f, 135, 112, -0.75f / 16},
      {"125", "default_two_stroke", 1, -3.5f, 3.5f, 135, 112, -0.75f / 16},
      {"50", "default_two_stroke", 1, -3.5f, 1.5f, 135, 112, -0.75f / 16},
      {"500", "default_two_stroke", 1, -3.5f, 3.5f, 135, 112, -0.75f / 16},
      {"", "default_two_stroke", 1, -3.5f, 3.5f, 135, 112, -0.75f / 16},
  };
  for (const class_case &c : cases) {
    SCOPED_TRACE(c.bike_class);
    engine_params p = tuning(c.bike_class, nullptr);
    EXPECT_STREQ(p.table->name, c.table);
    EXPECT_EQ(p.table->rows, 1);
    EXPECT_EQ(p.table->columns, 2);
    EXPECT_EQ(p.cycles_per_revolution, c.cycles);
    EXPECT_EQ(p.low_torque, c.low);
    EXPECT_EQ(p.high_torque, c.high);
    EXPECT_EQ(p.minimum_rpm, 1000.0f);
    EXPECT_EQ(samples_back(p, 0), c.first_tap);
    EXPECT_EQ(samples_back(p, 15), c.last_tap);
    for (int i = 0; i < ENGINE_TAPS; i++) EXPECT_FLOAT_EQ(p.tap_gains[i], c.tap_gain);
    // Later taps lie nearer in time. Equal neighbours are allowed, since cutting to whole samples
    // can make two taps meet.
    for (int i = 1; i < ENGINE_TAPS; i++) EXPECT_LE(samples_back(p, i), samples_back(p, i - 1));
    // The neutral lists still hold one entry, because a cycle picks its entry by the counter
    // modulo the count, and a count of 0 would divide by zero.
    EXPECT_EQ(p.bias_count, 1);
    EXPECT_EQ(p.bias[0], 0.0f);
    EXPECT_EQ(p.scale_count, 1);
    EXPECT_EQ(p.scale[0], 1.0f);
  }
}

TEST(BraapFile, BuiltInWaveformsAtFullAndQuarterAmplitude) {
  // The argument chooses the engine kind: 1 for the four-stroke waveform, 0 for the two-stroke.
  const sound_table *four = sound_table_builtin(1), *two = sound_table_builtin(0);
  for (const sound_table *t : {four, two}) {
    ASSERT_EQ(t->cells[0].sample_count, 1024);
    EXPECT_EQ(t->cells[0].column_key, 0.0f);
    EXPECT_EQ(t->cells[1].column_key, 1.0f);
    for (int i = 0; i < 1024; i++) EXPECT_FLOAT_EQ(t->cells[0].samples[i], 0.25f * t->cells[1].samples[i]);
  }
  const float pi = 3.14159265358979323846f;
  // 255 and 256 lie on either side of the break at x = 0.25 (255 / 1023 = 0.2493, 256 / 1023 =
  // 0.2502), so both branches are checked right at the edge.
  for (int i : {0, 100, 255, 256, 700, 1023}) {
    float x = (float)i / 1023.0f;
    float w4 = (std::fabs(std::sin(3 * pi * x + 0.5246f)) - 0.5f) * 0.5f;
    float w2 = 0;
    // The burst fades by 1 - 4x and reaches zero at x = 0.25, so the waveform has no jump there.
    // After it the two-stroke is silent, while the four-stroke keeps its rectified sine.
    if (x < 0.25f) {
      w4 += std::sin(16 * pi * x) * (1 - 4 * x);
      w2 = std::sin(8 * pi * x) * (1 - 4 * x);
    }
    EXPECT_NEAR(four->cells[1].samples[i], w4, 1e-6f) << i;
    EXPECT_NEAR(two->cells[1].samples[i], w2, 1e-6f) << i;
  }
}

TEST(BraapFile, LinesSetTheTuning) {
  // Both files must exist before the cases run, because a soundtable line opens the table and the
  // table in turn names the samples.
  data_file("t.raw", raw_samples({0.5f, -0.5f}));
  data_file("t.table", "SOUNDTABLE 1 1 0 0 -1 1 @t.raw\n");
  struct line_case {
    const char *what, *file, *bike_class;
    void (*check)(const engine_params &);
  };
  const line_case cases[] = {
      {"no pipe line: every tap silent", "minrpm 1500\n", "450f",
       [](const engine_params &p) {
         // Once a file is read, the built-in pipe no longer applies: without a pipe line the gains
         // stay at zero.
         EXPECT_EQ(p.minimum_rpm, 1500.0f);
         for (float g : p.tap_gains) EXPECT_EQ(g, 0.0f);
       }},
      {"pipe with a length only keeps the four-stroke defaults", "pipe 3\n", "125",
       [](const engine_params &p) {
         // 3 ft is 231.98 samples, cut to 231, and 3 - 0.918 ft is 160.98, cut to 160. The spread
         // and gain left out come from the four-stroke pipe even though the class here is a
         // two-stroke.
         EXPECT_EQ(samples_back(p, 0), (int32_t)(2 * 44100 * 3.0f / 1140.63f));
         EXPECT_EQ(samples_back(p, 15), (int32_t)(2 * 44100 / 1140.63f * (3.0f - 0.9182072f)));
         for (float g : p.tap_gains) EXPECT_FLOAT_EQ(g, -0.85f / 16);
       }},
      {"one tap", "pipe 2 3 0.5 4 4\n", "450f",
       [](const engine_params &p) {
         // The numbers are length, spread, total gain, first tap and last tap. A single tap takes
         // the whole gain and hears the full 2 ft (154.65, cut to 154); the spread, here longer
         // than the pipe, plays no part.
         for (int i = 0; i < ENGINE_TAPS; i++) EXPECT_EQ(p.tap_gains[i], i == 4 ? 0.5f : 0.0f);
         EXPECT_EQ(samples_back(p, 4), 154);
       }},
      {"taps clamped to the sixteen", "pipe 2 1 0.8 12 40\n", "450f",
       [](const engine_params &p) {
         // Taps 12 to 40 become 12 to 15, and the gain is divided after the clamp: 0.8 over four
         // taps is 0.2 each. The last tap sits at 2 - 1 = 1 ft.
         for (int i = 0; i < ENGINE_TAPS; i++) EXPECT_FLOAT_EQ(p.tap_gains[i], i >= 12 ? 0.2f : 0.0f);
         EXPECT_EQ(samples_back(p, 15), (int32_t)(2 * 44100 / 1140.63f * 1.0f));
       }},
      {"torques and comments", "lowtorque -1 # lowtorque 9\nhightorque 4\n# minrpm 9\n minrpm 7\nnonsense 3\n", "250",
       [](const engine_params &p) {
         // Text after "#" is dropped, so the second lowtorque has no effect, and the unknown key
         // is skipped without failing the file.
         EXPECT_EQ(p.low_torque, -1.0f);
         EXPECT_EQ(p.high_torque, 4.0f);
         EXPECT_EQ(p.minimum_rpm, 1000.0f);  // an indented key is no key
       }},
      {"bias and scale lists", "  bias 100 -50\nscale\t1 1.05 0.95 x 7 # more\n", "450f",
       [](const engine_params &p) {
         // Unlike the other keys, bias is found behind leading blanks. A list ends at the first
         // word that is not a number, so the 7 after "x" is not taken.
         ASSERT_EQ(p.bias_count, 2);
         EXPECT_EQ(p.bias[1], -50.0f);
         ASSERT_EQ(p.scale_count, 3);
         EXPECT_EQ(p.scale[1], 1.05f);
         EXPECT_EQ(p.scale[2], 0.95f);
       }},
      {"empty lists become 0 and 1", "bias\nscale fast\n", "450f",
       [](const engine_params &p) {
         // A list without numbers is no parse error; it falls back to its one neutral entry.
         EXPECT_EQ(p.bias_count, 1);
         EXPECT_EQ(p.bias[0], 0.0f);
         EXPECT_EQ(p.scale_count, 1);
         EXPECT_EQ(p.scale[0], 1.0f);
       }},
      {"sound table name trimmed", "soundtable   @t.table  \r\n", "450f",
       [](const engine_params &p) {
         // The blanks and the carriage return around the name are cut, while the "@" stays part of
         // it.
         EXPECT_STREQ(p.table->name, "@t.table");
         EXPECT_EQ(p.table->cells[0].sample_count, 2);
       }},
      {"a table that cannot be read keeps the one before", "soundtable @t.table\nsoundtable @missing.table\n", "450f",
       [](const engine_params &p) { EXPECT_STREQ(p.table->name, "@t.table"); }},
      {"an indented pipe is no pipe", " pipe 3\n", "450f",
       [](const engine_params &p) {
         for (float g : p.tap_gains) EXPECT_EQ(g, 0.0f);
       }},
  };
  for (const line_case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case overwrites the same file, which works because the engine file is read again at
    // every create.
    data_file("bikes/x.braap", c.file);
    c.check(tuning(c.bike_class, "@bikes/x.png"));
  }
  std::string many = "bias";
  for (int i = 0; i < 120; i++) many += " " + std::to_string(i);
  data_file("bikes/x.braap", many + "\n");
  engine_params p = tuning("450f", "@bikes/x.png");
  // The list stops at 100 entries and drops the other 20 without rejecting the file.
  EXPECT_EQ(p.bias_count, 100);
  EXPECT_EQ(p.bias[99], 99.0f);
  // Drops the tables loaded here; a later test in this process counts the loaded tables and would
  // see them.
  sound_reset();
}

TEST(BraapFile, CycleNUsesBiasAndScaleEntriesNModTheirCounts) {
  // Two bias and three scale entries pair up differently for six cycles, so the eight checked
  // below cover every pairing and the wrap back to the first.
  data_file("bs.braap", "bias 100 -50\nscale 1 1.05 0.95\n");
  recording_audio audio;
  bare_rider bike("125");
  bike.set_rpm(3000);
  engine_voice *v = sound_state_voice(0);
  engine_sound_create(v, bike.r, "@bs.png");
  fake_sound *s = as_fake(v->sound);
  for (int i = 0; i < 4; i++) engine_sound_update(bike.r, v, 1.0f);  // 4410 ahead, at 3000 rpm from here
  // One sample per update, watching each cycle start.
  const float bias[2] = {100, -50}, scale[3] = {1, 1.05f, 0.95f};
  uint32_t seen = v->cycle_counter;
  int cycles_checked = 0;
  for (int i = 0; i < 20000 && cycles_checked < 8; i++) {
    // Moving the play position by one sample leaves one sample to make per update, so no cycle
    // start can be missed between two looks at the counter.
    s->position = (s->position + 1) % ENGINE_RING;
    engine_sound_update(bike.r, v, 1.0f);
    if (v->cycle_counter == seen) continue;
    uint32_t n = seen;  // the counter before the start
    // For n = 1 this is 1.05 * (-50 + 3000) / 60 = 51.625 cycles a second; the factor 1.0 is the
    // two-stroke's cycles per revolution. A cycle lasts under 900 samples, so eight fit well
    // within the 20000 updates.
    float expected = scale[n % 3] * (bias[n % 2] + 3000) * 1.0f / 60;
    EXPECT_FLOAT_EQ(v->cycle_frequency, expected) << n;
    seen = v->cycle_counter;
    cycles_checked++;
  }
  // Catches the loop running out of updates before enough cycles were seen.
  EXPECT_EQ(cycles_checked, 8);
}

TEST(BraapFile, SearchGoesFromTheTextureNameToTheClassDefault) {
  struct search_case {
    const char *texture;
    std::vector<std::string> files;  // each gets "minrpm <index + 2>"
    const char *bike_class;
    float minrpm;  // 1000: the built-in tuning
  };
  const search_case cases[] = {
      {"@bikes/kx450f-red.png", {"bikes/kx450f-red.braap", "bikes/kx450f.braap", "default450f.braap"}, "450f", 2},
      {"@bikes/kx450f-red.png", {"bikes/kx450f.braap", "default450f.braap"}, "450f", 2},
      {"@bikes/kx450f-red.png", {"kx450f.braap", "default450f.braap"}, "450f", 3},  // not outside its folder
      {"@bikes/a-b-c.tex.png", {"bikes/a-b.braap", "bikes/a.braap"}, "450f", 2},
      {"@bikes/a-b-c.png", {"bikes/a.braap"}, "450f", 2},
      {"@bi-kes/red.png", {"bi.braap", "default125.braap"}, "125", 3},  // a "-" of the folder is not cut
      {"@bikes/plain", {"bikes/plain.braap", "default125.braap"}, "125", 3},  // no "." : the default
      {nullptr, {"default250f.braap"}, "250f", 2},
      {"@bikes/none.png", {"default250.braap"}, "250", 2},
      {"@bikes/none.png", {"default50.braap"}, "50", 2},
      {"@bikes/none.png", {"default500.braap"}, "500", 1000},  // a class with no default file
      {"@bikes/none.png", {"default450F.braap"}, "450F", 1000},  // classes compared whole
  };
  for (const search_case &c : cases) {
    SCOPED_TRACE(c.texture ? c.texture : "(no texture)");
    SCOPED_TRACE(c.bike_class);
    // The value tells which file won: minrpm 2 means the first in the list, 3 the second. Where
    // both are present, the list is in the order of the search.
    for (size_t i = 0; i < c.files.size(); i++)
      data_file(c.files[i], "minrpm " + std::to_string(i + 2) + "\n");
    engine_params p = tuning(c.bike_class, c.texture);
    EXPECT_EQ(p.minimum_rpm, c.minrpm);
    // Files left behind would be found by later cases. The a-b.braap of one row, for example,
    // would win in the next with the same value 2 and hide that the search goes on to a.braap.
    for (const std::string &f : c.files) std::remove((kv_test_home() + "/" + f).c_str());
  }
}

TEST(BraapFile, BikeTextureNamesFromOutsideKeepToSafeNames) {
  data_file("default450f.braap", "minrpm 1234\n");
  // A parent folder, an absolute path, a blank and a backslash: each is refused with one message,
  // and the class default is used as if no texture had been named.
  for (const char *texture : {"@../evil.png", "/tmp/evil.png", "@bikes/a b.png", "@bikes/..\\evil.png"}) {
    SCOPED_TRACE(texture);
    message_mark mark;
    EXPECT_EQ(tuning("450f", texture).minimum_rpm, 1234.0f);
    EXPECT_EQ(mark.count("unsafe bike texture name"), 1);
  }
}

TEST(BraapFile, FileThatDoesNotParseFallsBackToTheClassDefaultWithOneWarning) {
  // The gain of -0.5 over taps 0 to 3 gives -0.125 each and leaves tap 4 silent, which tells this
  // file's pipe from the built-in one, where all sixteen taps sound.
  data_file("default450f.braap", "minrpm 1234\npipe 4 1 -0.5 0 3\n");
  struct bad_case {
    const char *what;
    std::string text;
  };
  // Some cases put a valid minrpm before the bad part, to show that values already read are thrown
  // away with the file. In the long line it is the comment that passes the limit, so comments
  // count towards the length.
  const bad_case cases[] = {
      {"a number that is not one", "minrpm 3000\nhightorque strong\n"},
      {"not finite", "lowtorque nan\n"},
      {"infinite pipe", "pipe inf\n"},
      {"pipe without a length", "pipe\n"},
      {"a list with a number that is not finite", "bias 1 2 inf\n"},
      {"a line longer than 1023 characters", "minrpm 2000 #" + std::string(1100, 'x') + "\n"},
      {"an unsafe table name", "soundtable @../../t.table\n"},
  };
  for (const bad_case &c : cases) {
    SCOPED_TRACE(c.what);
    data_file("bikes/kx450f.braap", c.text);
    message_mark mark;
    engine_params p = tuning("450f", "@bikes/kx450f.png");
    EXPECT_EQ(p.minimum_rpm, 1234.0f);
    EXPECT_EQ(p.tap_gains[0], -0.125f);
    EXPECT_EQ(p.tap_gains[4], 0.0f);
    EXPECT_EQ(mark.count("Warning: can't parse engine file '@bikes/kx450f.braap', using the class default"), 1);
    // The total also rules out a second message of another kind, such as one about the refused
    // table name.
    EXPECT_EQ(mark.total(), 1);
  }
  // A default that does not parse leaves the built-in tuning.
  data_file("default450f.braap", "minrpm 1234\nminrpm ?\n");
  // The bike's file still holds the last bad case, so both it and the default fail, with one
  // warning each. The default's valid minrpm 1234 is discarded too.
  message_mark mark;
  engine_params p = tuning("450f", "@bikes/kx450f.png");
  EXPECT_EQ(p.minimum_rpm, 1000.0f);
  EXPECT_FLOAT_EQ(p.tap_gains[4], -0.85f / 16);
  EXPECT_EQ(mark.count("Warning: can't parse engine file"), 2);
  data_file("bikes/kx450f.braap", "minrpm 1500\n");
  // A fresh mark is needed because the first one has already counted two warnings.
  message_mark mark2;
  p = tuning("450f", "@bikes/kx450f.png");
  EXPECT_EQ(p.minimum_rpm, 1500.0f);
  // The class default is still broken, so silence shows that it is not read once the bike's own
  // file parses.
  EXPECT_EQ(mark2.total(), 0);
}

TEST(BraapFile, BikesNamingOneTableShareItAndTablesShareSamples) {
  data_file("s.raw", raw_samples({0.25f, 0.5f, 0.75f, -0.25f}));
  data_file("one.table", "SOUNDTABLE 1 2 0 0 1 -1 1 @s.raw -1 2 @s.raw\n");
  data_file("two.table", "SOUNDTABLE 1 1 0 0 -1 1 @s.raw\n");
  data_file("bikes/a.braap", "soundtable @one.table\n");
  data_file("bikes/b.braap", "soundtable @one.table\n");
  data_file("bikes/c.braap", "soundtable @two.table\n");
  const sound_table *a = tuning("450f", "@bikes/a.png").table;
  const sound_table *b = tuning("125", "@bikes/b.png").table;
  const sound_table *c = tuning("125", "@bikes/c.png").table;
  // These compare addresses, not contents: the second bike must get the table already loaded, even
  // though its class differs.
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  // The built-in tables are not counted, and the count relies on earlier tests having reset the
  // sound state.
  EXPECT_EQ(sound_table_count(), 2);
  EXPECT_EQ(a->cells[0].samples, a->cells[1].samples);
  EXPECT_EQ(a->cells[0].samples, c->cells[0].samples);
  // From here on a, b and c must not be followed, as the reset releases the loaded tables.
  sound_reset();
  EXPECT_EQ(sound_table_count(), 0);
}

TEST(BraapFile, ScrambledFilesNeverLeaveTheTuningOutOfRange) {
  // Files stitched from the keys, numbers of every kind, comments and stray
  // bytes, naming scrambled tables too: whatever they say, the tuning stays
  // usable (AddressSanitizer watches the reads).
  data_file("ok.raw", raw_samples({0.5f, -0.5f, 0.25f, -0.25f}));
  const char *const words[] = {"pipe", "minrpm", "lowtorque", "hightorque", "bias", "scale", "soundtable",
                               "@t.table", "SOUNDTABLE", "-1", "0", "2", "-7", "1e9", "-1e30", "nan", "inf", "3.5",
                               "@ok.raw", "#", "\n", "\n", " ", "\t", "\r", "x", "\x01", "\xff", "65536"};
  // A fixed seed makes every run build the same files, so a failure can be repeated. The shift
  // drops the low bits, which repeat after short periods in this kind of generator.
  uint32_t seed = 12345;
  auto next = [&seed]() { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  for (int file = 0; file < 150; file++) {
    std::string braap, table;
    // 29 is the number of entries in words and must change with it. About one word in three is
    // joined to the next without a blank, which also makes broken keys and numbers.
    for (uint32_t n = next() % 60; n > 0; n--) braap += std::string(words[next() % 29]) + (next() % 3 ? " " : "");
    // Every second file starts with a good soundtable line, and two tables in three get a valid
    // header below, so the scrambled text reaches past the first checks of both parsers.
    if (file % 2) braap = "soundtable @t.table\n" + braap;
    for (uint32_t n = next() % 40; n > 0; n--) table += std::string(words[next() % 29]) + " ";
    data_file("t.table", (file % 3 ? "SOUNDTABLE 1 2 0 0 1 " : "") + table);
    data_file("bikes/r.braap", braap);
    sound_reset();  // the table is read afresh
    engine_params p = tuning(file % 2 ? "450f" : "125", "@bikes/r.png");
    SCOPED_TRACE(braap);
    ASSERT_NE(p.table, nullptr);
    EXPECT_GE(p.table->rows * p.table->columns, 1);
    EXPECT_TRUE(std::isfinite(p.minimum_rpm) && std::isfinite(p.low_torque) && std::isfinite(p.high_torque));
    EXPECT_GE(p.bias_count, 1);
    EXPECT_LE(p.bias_count, ENGINE_LIST);
    EXPECT_GE(p.scale_count, 1);
    EXPECT_LE(p.scale_count, ENGINE_LIST);
    for (int i = 0; i < ENGINE_TAPS; i++) {
      // The range in the ring is 1 to ENGINE_RING, that is 0 to ENGINE_RING - 1 samples back,
      // however long a pipe the file asks for.
      EXPECT_GE(p.tap_delays[i], 1);
      EXPECT_LE(p.tap_delays[i], ENGINE_RING);
      EXPECT_TRUE(std::isfinite(p.tap_gains[i]));
    }
  }
  sound_reset();
}
