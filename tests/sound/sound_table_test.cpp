// Sound-table files: the grid of keys and cells, remap lists, the sample
// files, and every way a file can be broken (the table is refused with its
// messages and the list keeps nothing of it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sound/sample_cache.h"
#include "sound/sound_table.h"
#include "sound_fixture.h"

using namespace sound_fixture;

// A cell is a remap list ended by -1, a cycle count and a sample path. Only -1 ends the list;
// other negative numbers, such as -3 and -7 here, are entries of it.
TEST(SoundTable, ReadsKeysCellsRemapsAndSamples) {
  data_file("a.raw", raw_samples({0.5f, -0.5f, 0.25f, -0.25f}) + "x");  // odd byte ignored
  data_file("b.raw", raw_samples({0.125f, 0.125f, 0.125f}));
  data_file("grid.table",
            "SOUNDTABLE 2 2\n3000 9000\n0 1\n"
            "-1 1 @a.raw\n"
            "1 0 5 -3 -1 4 @a.raw\n"  // remaps taken modulo the 4 cycles, never negative
            "-1 2.9 @b.raw\n"         // cycle count truncated
            "-7 -1 1 @b.raw\n");
  const sound_table *t = sound_table_get("@grid.table");
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, "@grid.table");
  EXPECT_EQ(t->rows, 2);
  EXPECT_EQ(t->columns, 2);
  // Cells are stored row by row, so cell 1 is row 3000, column 1 and cell 2 is row 9000, column 0.
  const float rows[4] = {3000, 3000, 9000, 9000}, cols[4] = {0, 1, 0, 1};
  // The 9 bytes of a.raw give 4 samples and the 6 bytes of b.raw give 3.
  const int32_t cycles[4] = {1, 4, 2, 1}, counts[4] = {4, 4, 3, 3};
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t->cells[i].row_key, rows[i]);
    EXPECT_EQ(t->cells[i].column_key, cols[i]);
    EXPECT_EQ(t->cells[i].cycle_count, cycles[i]);
    EXPECT_EQ(t->cells[i].sample_count, counts[i]);
  }
  // Exact equality holds because raw_samples rounds -16383.5 away from zero to -16384, which is
  // -0.5 of 32768.
  EXPECT_EQ(t->cells[0].samples[1], -0.5f);
  // Cells naming the same path share one buffer, so four cells leave two cache entries.
  EXPECT_EQ(t->cells[0].samples, t->cells[1].samples);
  EXPECT_EQ(sample_cache_count(), 2);
  EXPECT_EQ(t->cells[0].remap, nullptr);
  ASSERT_EQ(t->cells[1].remap_length, 4);
  // With 4 cycles, 5 becomes 1 and -3 becomes -3 + 4 = 1.
  const int32_t remap[4] = {1, 0, 1, 1};
  for (int i = 0; i < 4; i++) EXPECT_EQ(t->cells[1].remap[i], remap[i]) << i;
  ASSERT_EQ(t->cells[3].remap_length, 1);
  EXPECT_EQ(t->cells[3].remap[0], 0);
  EXPECT_EQ(sound_table_get("@grid.table"), t);  // read once
  EXPECT_EQ(sound_table_count(), 1);
  sound_reset();
}

TEST(SoundTable, BrokenFilesAreRefusedWithTheirMessages) {
  data_file("ok.raw", raw_samples({0.5f, -0.5f}));
  data_file("empty.raw", "");
  data_file("one_byte.raw", "z");
  struct broken_case {
    // A null message means that only the table's own error line is checked. The pair in a message
    // is the cell's row, then its column, both from 0.
    const char *what, *text, *message;  // message besides "Error reading '@t.table'"
  };
  // 65536 times 65536 is 2^32, which wraps to 0 in 32 bits, so a limit tested on a 32-bit product
  // would let that header through. The cycle cases rely on ok.raw holding 2 samples: 3 cycles are
  // too many.
  const broken_case cases[] = {
      {"no header", "TABLE 1 1 0 0 -1 1 @ok.raw", nullptr},
      {"no rows", "SOUNDTABLE 0 1 0 -1 1 @ok.raw", nullptr},
      {"negative columns", "SOUNDTABLE 1 -2 0 -1 1 @ok.raw", nullptr},
      {"more cells than a table holds", "SOUNDTABLE 100 100 0 0", nullptr},
      {"rows times columns past 32 bits", "SOUNDTABLE 65536 65536 0 0", nullptr},
      {"a key that is not a number", "SOUNDTABLE 1 1 fast 0 -1 1 @ok.raw", nullptr},
      {"a key that is not finite", "SOUNDTABLE 1 1 inf 0 -1 1 @ok.raw", nullptr},
      {"a bad remap entry", "SOUNDTABLE 1 2 0 0 1 -1 1 @ok.raw 1 two -1 1 @ok.raw", "(0, 1) Bad remap entry"},
      {"remap list never ends", "SOUNDTABLE 1 1 0 0 1 2 3", "(0, 0) Bad remap entry"},
      {"missing sample file", "SOUNDTABLE 2 1 0 1 0 -1 1 @ok.raw -1 1 @nope.raw",
       "(1, 0) Error reading '@nope.raw'"},
      {"empty sample file", "SOUNDTABLE 1 1 0 0 -1 1 @empty.raw", "(0, 0) Error reading '@empty.raw'"},
      {"a single byte is no sample", "SOUNDTABLE 1 1 0 0 -1 1 @one_byte.raw", "(0, 0) Error reading '@one_byte.raw'"},
      {"no cycles", "SOUNDTABLE 1 1 0 0 -1 0 @ok.raw", "(0, 0) Error reading '@ok.raw'"},
      {"more cycles than samples", "SOUNDTABLE 1 1 0 0 -1 3 @ok.raw", "(0, 0) Error reading '@ok.raw'"},
      {"cycle count not finite", "SOUNDTABLE 1 1 0 0 -1 nan @ok.raw", "(0, 0) Error reading"},
      {"cut short before a path", "SOUNDTABLE 1 1 0 0 -1 1", "(0, 0) Error reading ''"},
      {"cut short before a cell", "SOUNDTABLE 1 2 0 0 1 -1 1 @ok.raw", "(0, 1) Bad remap entry"},
      {"unsafe sample path", "SOUNDTABLE 1 1 0 0 -1 1 @../ok.raw", "(0, 0) Error reading '@../ok.raw'"},
  };
  for (const broken_case &c : cases) {
    SCOPED_TRACE(c.what);
    data_file("t.table", c.text);
    // Taken anew for each case, so the counts below leave out the messages of earlier cases, which
    // name the same table.
    message_mark mark;
    EXPECT_EQ(sound_table_get("@t.table"), nullptr);
    EXPECT_EQ(mark.count("Error reading '@t.table'"), 1);
    if (c.message) {
      EXPECT_EQ(mark.count(c.message), 1);
    }
    EXPECT_EQ(sound_table_count(), 0);
  }
  message_mark mark;
  EXPECT_EQ(sound_table_get("@absent.table"), nullptr);
  EXPECT_EQ(mark.count("Error reading '@absent.table'"), 1);
  sound_reset();
}

TEST(SoundTable, LongSampleFilesAreCutSoCursorsStayInside32Bits) {
  // Two bytes make a sample, so the extra 400 bytes put the file 200 samples over the limit.
  std::string bytes((size_t)SOUND_SAMPLE_MOST * 2 + 400, '\x10');
  data_file("long.raw", bytes);
  message_mark mark;
  int32_t count = 0;
  const float *s = sample_cache_get("@long.raw", &count);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(count, SOUND_SAMPLE_MOST);
  EXPECT_EQ(mark.count("cut to"), 1);
  // The largest start of a cycle plus the fastest step fits 32 bits.
  EXPECT_LT((uint64_t)SOUND_SAMPLE_MOST * 1024 + 0x7FFFFFFFull, 1ull << 32);
  sound_reset();
}

TEST(SoundTable, RemapPicksTheRecordedCycleToPlay) {
  // Two recorded cycles, +0.5 then -0.5; the remap -3 plays cycle 1 (the
  // negative one) whichever cycle count comes next.
  std::vector<float> two(512, 0.5f);
  // 1024 samples over 2 cycles put the sign change exactly on the cycle boundary at 512.
  two.insert(two.end(), 512, -0.5f);
  data_file("two.raw", raw_samples(two));
  data_file("neg.table", "SOUNDTABLE 1 1 0 0 -3 -1 2 @two.raw\n");
  data_file("neg.braap", "soundtable @neg.table\n");
  // Must come before engine_sound_create, since a voice made with audio off has no sound for
  // play() to read.
  recording_audio audio;
  bare_rider bike("450f");
  bike.set_rpm(6000);
  engine_voice *v = sound_state_voice(0);
  // The voice reaches neg.braap through the texture name, with .png replaced; no such picture is
  // needed.
  engine_sound_create(v, bike.r, "@neg.png");
  ASSERT_EQ(v->params.table->cells[0].remap[0], 1);
  std::vector<float> out = play(v, bike.r, 22050);
  int positive = 0, negative = 0;
  // Writing starts at ring offset 11025, so what plays before that is the ring's initial content.
  // Of the 22050 samples returned, 11025 remain, and over 10000 of them must be negative.
  for (size_t i = 11025; i < out.size(); i++) {
    positive += out[i] > 0.25f;
    negative += out[i] < -0.25f;
  }
  EXPECT_EQ(positive, 0);
  EXPECT_GT(negative, 10000);
}
