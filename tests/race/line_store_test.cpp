// The racing-line store: its "ct03" files read and written, the tolerant
// reader's fallbacks, statistics brought into range, the expected time,
// the line given up when a section is full and the pruning at load.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "race_fixture.h"
#include "support/kv_test.h"

using namespace race_fixture;

namespace {

// Builds the path where the store looks below the test home, so a test can plant a file ahead of
// lines_load or read what lines_write left.
std::string user_file(const std::string &name) { return kv_test_home() + "/Kestrova/handtrack/" + name; }

// Two first-lap sections (gates 0, 1) and one normal-lap section.
void small_track() { hand_track({{0, 0, 1, 0, 5}, {50, 0, 1, 0, 5}}, {0, 1}, {1}); }

// Fills one slot from explicit samples and statistics. The slot is cleared first, so it must
// already be in a valid state; the local arrays below are zeroed for that reason. The "next" time
// and total are set to half the "after" ones, so 700 gives 350, and the two fields can be told
// apart in a file. Each call takes a fresh serial.
void fill(lines_slot *s, std::vector<lines_sample> samples, int32_t time_after, int32_t tests = 0,
          int32_t failures = 0, int32_t total_after = 0) {
  lines_clear_slot(s);
  s->samples = static_cast<lines_sample *>(xmalloc_array(samples.size(), sizeof(lines_sample)));
  for (size_t i = 0; i < samples.size(); i++) s->samples[i] = samples[i];
  s->count = (int32_t)samples.size();
  s->time_next = time_after / 2;
  s->time_after = time_after;
  s->tests = tests;
  s->failures = failures;
  s->total_after = total_after;
  s->total_next = total_after / 2;
  s->serial = ++line_serial_counter;
}

// Gives a test an empty store over small_track. The race member is built before the constructor
// body runs and torn down after the destructor body, so learning is already off again when the
// race goes away.
struct store_scope {
  race_scope race;
  store_scope() {
    small_track();
    learn_flag = 0;
    lines_file_index = -1;
  }
  ~store_scope() { learn_flag = 0; }
};

}  // namespace

TEST(LineStore, WritesAndReadsBack) {
  store_scope scope;
  ASSERT_EQ(lines_section_count(), 3);
  EXPECT_EQ(lines_section_index(0), 0);
  EXPECT_EQ(lines_section_index(1), 1);
  // Index 5 lies past the two first-lap sections and falls on the single normal-lap section, which
  // is stored third.
  EXPECT_EQ(lines_section_index(5), 2);
  fill(&lines_section(0)[3], {{1, 2, 3, 4.5f, -0.25f}, {5, 6, 7, -8, 0.125f}}, 700, 3, 1, 2100);
  fill(&lines_section(2)[44], {{10, 0, 10, 20, 0}}, 300);
  learn_flag = 1;
  lines_write("lines_amateur");
  bool ok = false;
  std::string text = kv_test_read_file(user_file("lines_amateur"), &ok);
  ASSERT_TRUE(ok);
  // After the header come the sections in order, each a count of used slots and then those slots.
  // A slot line holds the sample count, time_next, time_after, tests, the two best times,
  // total_next, total_after and failures. Both best times are still 1000000 here, the value a
  // cleared slot has. Section 1 is the lone "0".
  EXPECT_EQ(text,
            "ct03 3\n1\n2 350 700 3 1000000 1000000 1050 2100 1\n"
            "[1.000000 2.000000 3.000000] 4.500000 -0.250000\n[5.000000 6.000000 7.000000] -8.000000 0.125000\n"
            "0\n1\n1 150 300 0 1000000 1000000 0 0 0\n[10.000000 0.000000 10.000000] 20.000000 0.000000\n");
  lines_section(0)[3].last_picked = 77;
  lines_unload();  // with no file index nothing more is written; slots emptied
  EXPECT_EQ(lines_section(0)[3].count, 0);
  EXPECT_EQ(lines_section(0)[3].time_after, 1000000);
  EXPECT_EQ(lines_section(0)[3].last_picked, 77);  // clearing keeps it
  lines_load(1);
  EXPECT_EQ(lines_file_index, 1);
  const lines_slot &a = lines_section(0)[0];  // positions are not kept
  ASSERT_EQ(a.count, 2);
  EXPECT_EQ(a.tests, 3);
  EXPECT_EQ(a.total_after, 2100);
  EXPECT_FLOAT_EQ(a.samples[1].speed, -8);
  // The file holds no serial, so loading has to hand out a new one.
  EXPECT_GT(a.serial, 0);
  // This line was saved from slot 44; loading fills each section from slot 0 upward.
  EXPECT_EQ(lines_section(2)[0].count, 1);
  EXPECT_EQ(lines_section(1)[0].count, 0);
  lines_reset_picks();
  // Slot 3 is empty after the load, yet its pick mark is reset too.
  EXPECT_EQ(lines_section(0)[3].last_picked, -1000000);
  // Saving again gives the same file.
  lines_write("lines_amateur");
  // The lines now sit in other slots, but the text is equal because empty slots are not written
  // and the order of the used ones is kept.
  EXPECT_EQ(kv_test_read_file(user_file("lines_amateur")), text);
}

TEST(LineStore, WithoutLearningTheFileNeverChanges) {
  store_scope scope;
  kv_test_write_file(user_file("lines_novice"), "ct03 3\n0\n0\n0\n");
  lines_load(0);
  // Were this line saved, the second "0" of the file would become a "1" followed by a slot.
  fill(&lines_section(1)[0], {{1, 1, 1, 1, 1}}, 100);
  lines_unload();
  EXPECT_EQ(kv_test_read_file(user_file("lines_novice")), "ct03 3\n0\n0\n0\n");
}

TEST(LineStore, ReaderFallbacksTable) {
  const std::string sample = "[ 1 2 3 ] 4 5\n";
  auto slot = [&](const std::string &stats, int n) {
    std::string s = stats + "\n";
    for (int i = 0; i < n; i++) s += sample;
    return s;
  };
  // Each of the fifty slots carries its own number as time_next, which later shows which of them
  // were kept.
  std::string fifty;
  for (int i = 0; i < 50; i++) fifty += slot("1 " + std::to_string(i) + " 10 0 0 0 0 0 0", 1);
  // Each case names a file text, the section to look at and how many of its slots must hold
  // samples after loading. Several cases look at section 1 to see whether the reader is still in
  // step: surplus slots are read past and a negative slot count is taken as none, but a slot count
  // that is no number leaves the later sections empty.
  struct {
    const char *name;
    std::string text;
    int32_t section, expected_used;
  } cases[] = {
      {"header count differs", "ct03 4\n1\n" + slot("1 1 1 0 0 0 0 0 0", 1), 0, 0},
      {"not a lines file", "ct02 3\n1\n" + slot("1 1 1 0 0 0 0 0 0", 1), 0, 0},
      {"fifty slots keep 45", "ct03 3\n50\n" + fifty + "1\n" + slot("1 1 1 0 0 0 0 0 0", 1), 0, 45},
      {"after fifty the next section reads", "ct03 3\n50\n" + fifty + "1\n" + slot("1 1 1 0 0 0 0 0 0", 1), 1, 1},
      {"bad sample empties that slot", "ct03 3\n2\n2 1 1 0 0 0 0 0 0\n[ 1 2 3 ] 4 5\n[ 1 x\n" + slot("1 1 1 0 0 0 0 0 0", 1), 0, 0},
      {"short slot header", "ct03 3\n2\n1 2 3\n" + slot("1 1 1 0 0 0 0 0 0", 1), 0, 0},
      {"unparsable slot count ends reading", "ct03 3\n1\n" + slot("1 1 1 0 0 0 0 0 0", 1) + "x\n1\n" +
                                                 slot("1 1 1 0 0 0 0 0 0", 1), 1, 0},
      {"negative slot count reads none", "ct03 3\n-4\n1\n" + slot("1 1 1 0 0 0 0 0 0", 1), 1, 1},
      {"huge sample count", "ct03 3\n1\n2000000000 1 1 0 0 0 0 0 0\n" + sample + "0\n1\n" + slot("1 1 1 0 0 0 0 0 0", 1), 0, 0},
      {"negative sample count", "ct03 3\n1\n-3 1 1 0 0 0 0 0 0\n0\n0\n", 0, 0},
      {"non-finite sample", "ct03 3\n1\n1 1 1 0 0 0 0 0 0\n[ nan 0 0 ] 1 1\n0\n0\n", 0, 0},
  };
  for (auto &c : cases) {
    // A new scope for each case keeps lines loaded by one case from being counted in the next.
    store_scope scope;
    kv_test_write_file(user_file("lines_expert"), c.text);
    lines_load(2);
    int32_t used = 0;
    for (int i = 0; i < LINES_SLOTS; i++) used += lines_section(c.section)[i].count > 0;
    EXPECT_EQ(used, c.expected_used) << c.name;
    // The first 45 slots are kept, numbers 0 to 44, and the last five are dropped.
    if (std::string(c.name) == "fifty slots keep 45") {
      EXPECT_EQ(lines_section(0)[0].time_next, 0);
      EXPECT_EQ(lines_section(0)[44].time_next, 44);
    }
    // The good first sample is not kept on its own: the slot ends without an array. Slot 1 stays
    // empty as well, though its own text is well formed.
    if (std::string(c.name) == "bad sample empties that slot") {
      EXPECT_EQ(lines_section(0)[0].samples, nullptr);
      EXPECT_EQ(lines_section(0)[1].count, 0);
    }
  }
}

TEST(LineStore, StatisticsBroughtIntoRange) {
  // The stats string gives tests, total_next, total_after and failures. Too large values are
  // halved together, which keeps their ratios: five halvings take 200000 tests to 6250, 1000000000
  // to 31250000 and 1000 failures to 31, rounding down each time. In the second row the failures
  // alone force one halving. Negative values become 0.
  struct {
    std::string stats;
    int32_t tests, total_next, total_after, failures, best_next;
  } cases[] = {
      {"200000 1000000000 2000000000 1000", 6250, 31250000, 62500000, 31, 5},
      {"10 0 0 70000", 5, 0, 0, 35000, 5},
      {"-5 -100 -200 -7", 0, 0, 0, 0, 5},
      {"3 2147483647 2147483647 0", 0, 0, 0, 0, 5},  // checked below
  };
  for (auto &c : cases) {
    store_scope scope;
    // The two best times, 5 and 6, are spliced in after the tests, where the file format has them.
    // best_next must come back as 5, untouched by the halving.
    kv_test_write_file(user_file("lines_novice"), "ct03 3\n1\n1 100 200 " + c.stats.substr(0, c.stats.find(' ')) +
                                                      " 5 6 " + c.stats.substr(c.stats.find(' ') + 1) +
                                                      "\n[ 0 0 0 ] 1 1\n0\n0\n");
    lines_load(0);
    const lines_slot &s = lines_section(0)[0];
    ASSERT_EQ(s.count, 1) << c.stats;
    if (c.stats[0] == '3') {
      // Halved down to one test (the averages kept), then the totals capped.
      EXPECT_EQ(s.tests, 1);
      EXPECT_EQ(s.total_after, LINES_STAT_MAX);
      EXPECT_EQ(s.total_next, LINES_STAT_MAX);
      continue;
    }
    EXPECT_EQ(s.tests, c.tests) << c.stats;
    EXPECT_EQ(s.total_next, c.total_next) << c.stats;
    EXPECT_EQ(s.total_after, c.total_after) << c.stats;
    EXPECT_EQ(s.failures, c.failures) << c.stats;
    EXPECT_EQ(s.best_next, c.best_next) << c.stats;
    // A negative failure count never makes the estimate divide by zero.
    EXPECT_GE(lines_time_estimate(&s), 0);
  }
}

TEST(LineStore, ExpectedTimes) {
  lines_slot s{};
  lines_clear_slot(&s);
  // With no tests the estimate is time_after plus a quarter, here 1000000 * 1.25.
  EXPECT_EQ(lines_time_estimate(&s), 1250000);
  s.time_after = 1000;
  s.failures = 1;
  // Failures add 640 times their share of all tries; one failure and no test is a share of 1.
  EXPECT_EQ(lines_time_estimate(&s), 1250 + 640);
  s.tests = 3;
  s.total_after = 3000;
  // Once there are tests, the average total_after / tests replaces time_after: 3000 / 3 = 1000,
  // plus 640 for one failure in four tries, which is 160.
  EXPECT_EQ(lines_time_estimate(&s), 1000 + 640 / 4);
  s.tests = 1;
  s.failures = -1;  // only a file could say so; taken as 0
  // Used as it stands, -1 would make tests + failures zero, the divisor of the share.
  EXPECT_EQ(lines_time_estimate(&s), 3000);
}

TEST(LineStore, LineToGiveUp) {
  store_scope scope;
  lines_slot *slots = lines_section(0);
  // 45 lines starting 10 ft apart (all unique), proven; slot 7 is slowest.
  for (int i = 0; i < LINES_SLOTS; i++)
    fill(&slots[i], {{10.0f * i, 0, 0, 1, 0}}, 0, 2, 1, 2 * (1000 + (i == 7 ? 300 : i)));
  // Slot 7 averages 1300 against at most 1044 for the others, and all have the same failure share.
  EXPECT_EQ(lines_pick_to_evict(slots), 7);
  // Slot 31 starts near slot 30: both keep their whole estimate and go first.
  slots[31].samples[0].x = slots[30].samples[0].x + 1.5f;
  // Slot 31 averages 1031 and slot 30 averages 1030, so 31 goes first of the pair. Slot 7 is
  // slower than both, but its start is unique and its estimate is reduced for that.
  EXPECT_EQ(lines_pick_to_evict(slots), 31);
  // Exactly 22 proven lines are protected, however slow: the choice is
  // among the rest.
  for (int i = 0; i < LINES_SLOTS; i++) slots[i].failures = i < 22 ? 1 : 5;
  // Slot 0 is now by far the slowest with an average of 5000, so only the protection can keep it
  // from being chosen.
  slots[0].total_after = 2 * 5000;
  EXPECT_EQ(lines_pick_to_evict(slots), 31);
  slots[22].failures = 0;  // 23 proven: everybody competes
  EXPECT_EQ(lines_pick_to_evict(slots), 0);
  // Ties go to the lowest index; no non-empty slot: -1.
  lines_slot two[LINES_SLOTS];
  // The array starts with indeterminate contents, so each slot is zeroed before lines_clear_slot
  // looks at it.
  for (auto &s : two) {
    s = {};
    lines_clear_slot(&s);
  }
  EXPECT_EQ(lines_pick_to_evict(two), -1);
  fill(&two[4], {{0, 0, 0, 1, 0}}, 100);
  fill(&two[9], {{50, 0, 0, 1, 0}}, 100);
  // Both lines are untested with the same time and start 50 ft apart, so their estimates are
  // equal.
  EXPECT_EQ(lines_pick_to_evict(two), 4);
  for (auto &s : two) lines_clear_slot(&s);
}

TEST(LineStore, PruningThinsCrowdedFirstLapSections) {
  store_scope scope;
  // 44 parallel lines along x, one of them (slot 5) cuts across 3 others;
  // slot 40 is the slowest of the rest.
  for (int p : {0, 2}) {
    // The same lines go into a first-lap and a normal-lap section, so the second shows what the
    // first looked like before pruning.
    lines_slot *slots = lines_section(p);
    for (int i = 0; i < 44; i++) fill(&slots[i], {{0, 0, 5.0f * i, 1, 0}, {100, 0, 5.0f * i, 1, 0}}, 1000 + (i == 40) * 500);
    // This line runs from z = 1 to z = 19 at x = 50 and so crosses the lines at z = 5, 10 and 15,
    // which are slots 1 to 3. Its time equals that of the ordinary lines, so only its crossings
    // can single it out.
    fill(&slots[5], {{50, 0, 1, 1, 0}, {50, 0, 19, 1, 0}}, 1000);
  }
  lines_prune();
  lines_slot *first = lines_section(0);
  // Counted in section 2, because slot 5 of section 0 is already empty by now.
  EXPECT_EQ(lines_crossings(lines_section(2), 5), 3);
  EXPECT_EQ(first[5].count, 0);
  EXPECT_EQ(first[40].count, 0);
  int32_t used = 0, used_normal = 0;
  for (int i = 0; i < LINES_SLOTS; i++) {
    used += first[i].count > 0;
    used_normal += lines_section(2)[i].count > 0;
  }
  EXPECT_EQ(used, 42);
  EXPECT_EQ(used_normal, 44);  // normal-lap sections are not pruned
}

// The grid crossing count gives what the pairwise test gives, on crowded
// tangles, parallel lines, shared and touching points, lines along one
// another, one-point segments and lines that span the whole field.
TEST(LineStore, CrossingCountsMatchThePairwiseTest) {
  lines_slot slots[LINES_SLOTS];
  for (auto &s : slots) {
    s = {};
    lines_clear_slot(&s);
  }
  uint32_t seed = 12345;
  // A small generator with a fixed seed, so every run sees the same layouts. The top 24 bits fit a
  // float exactly, which keeps the result at least 0 and below 1.
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / 16777216.0f;
  };
  struct layout {
    const char *name;
    // Called once per sample, line by line with k rising. The random layouts draw from the shared
    // seed, so changing the order of the layouts or calls changes their points.
    std::function<lines_sample(int line, int k)> at;
    int samples;
  } layouts[] = {
      {"tangle", [&](int, int) { return lines_sample{next() * 100, 0, next() * 100, 1, 0}; }, 40},
      {"parallel", [](int line, int k) { return lines_sample{k * 3.0f, 0, line * 2.0f, 1, 0}; }, 200},
      {"same path", [](int, int k) { return lines_sample{k * 3.0f, 0, float(k % 2), 1, 0}; }, 100},
      {"touching", [](int line, int k) { return lines_sample{float(k), 0, float((k + line) % 3), 1, 0}; }, 60},
      {"repeated points", [&](int line, int k) { return lines_sample{float(k / 4 + line), 0, next() * 4, 1, 0}; }, 80},
      {"grid of integers", [&](int, int) { return lines_sample{float(int(next() * 6)), 0, float(int(next() * 6)), 1, 0}; }, 30},
      {"far and near", [&](int line, int k) {
         // Every fifth line swings between about -1000000 and 1000000 in x while the others stay
         // near the origin, so long and tiny segments meet in one count.
         float far = line % 5 == 0 ? 1e6f : 1;
         return lines_sample{(k % 2 ? far : -far) + next(), 0, line * 1.5f + next(), 1, 0};
       }, 20},
      {"large offsets", [&](int line, int k) { return lines_sample{40000 + k * 5.0f, 0, -30000 + line * 0.5f + next() * 0.2f, 1, 0}; }, 120},
  };
  for (const layout &l : layouts) {
    for (int i = 0; i < LINES_SLOTS; i++) {
      std::vector<lines_sample> samples;
      int n = i == 3 ? 1 : i == 4 ? 0 : l.samples;  // a one-sample and an empty slot
      for (int k = 0; k < n; k++) samples.push_back(l.at(i, k));
      if (n) fill(&slots[i], samples, 1000);
      else lines_clear_slot(&slots[i]);
    }
    int32_t counts[LINES_SLOTS];
    lines_crossing_counts(slots, counts);
    int32_t total = 0;
    for (int i = 0; i < LINES_SLOTS; i++) {
      // lines_crossings is the plain pairwise count and serves as the reference for the counts
      // made in one go.
      EXPECT_EQ(counts[i], lines_crossings(slots, i)) << l.name << " slot " << i;
      total += counts[i];
    }
    // Without a crossing in the tangle, two methods that both return 0 would agree and prove
    // nothing.
    if (strcmp(l.name, "tangle") == 0) {
      EXPECT_GT(total, 0);
    }
    if (strcmp(l.name, "parallel") == 0) {
      EXPECT_EQ(total, 0);
    }
  }
  // These slots belong to the test and not to the store, so no scope empties them.
  for (auto &s : slots) lines_clear_slot(&s);
}
