// Chaining racing lines: the circumcentre (collinear points give a far
// centre), which line may follow which, the four cost modes, and the
// dynamic-programming chain checked against a search of every sequence.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/mt19937.h"
#include "core/shell_values.h"
#include "core/xmalloc.h"
#include "race/lines_analyze.h"

namespace {

void fill(lines_slot *s, const std::vector<lines_sample> &samples, int32_t tests = 0, int32_t total_next = 0,
          int32_t failures = 0) {
  lines_clear_slot(s);
  if (!samples.empty()) {
    s->samples = static_cast<lines_sample *>(xmalloc_array(samples.size(), sizeof(lines_sample)));
    for (size_t i = 0; i < samples.size(); i++) s->samples[i] = samples[i];
  }
  s->count = (int32_t)samples.size();
  s->tests = tests;
  s->total_next = total_next;
  s->failures = failures;
  s->serial = ++line_serial_counter;
}

struct tables_scope {
  tables_scope(int32_t first, int32_t normal) { lines_tables_make(first, normal); }
  ~tables_scope() { lines_tables_free(); }
};

lines_slot slot_of(std::initializer_list<lines_sample> list) {
  std::vector<lines_sample> samples(list);
  lines_slot s{};
  lines_clear_slot(&s);
  fill(&s, samples);
  return s;
}

}  // namespace

TEST(LinesAnalyze, Circumcentre) {
  // Right angle at B: the centre is the middle of AC; y is A's.
  lines_point c = autopilot_circumcentre({0, 7, 0}, {2, 1, 0}, {2, 3, 2});
  EXPECT_FLOAT_EQ(c.x, 1);
  EXPECT_FLOAT_EQ(c.z, 1);
  EXPECT_FLOAT_EQ(c.y, 7);
  // Three points of a circle of radius 50 about (10, -20).
  const float r = 50;
  lines_point d = autopilot_circumcentre({10 + r, 0, -20}, {10, 0, -20 + r}, {10 - r * 0.6f, 0, -20 - r * 0.8f});
  EXPECT_NEAR(d.x, 10, 1e-3);
  EXPECT_NEAR(d.z, -20, 1e-3);
  // Collinear: 1000000 times AB's normal from AB's midpoint.
  lines_point e = autopilot_circumcentre({0, 0, 0}, {1, 0, 0}, {2, 0, 0});
  EXPECT_FLOAT_EQ(e.x, 0.5f);
  EXPECT_FLOAT_EQ(e.z, -1000000.0f);
}

TEST(LinesAnalyze, CompatibilityRule) {
  // Line i ends on a circle of radius 50 about the origin at 40 ft/s.
  auto on_circle = [](float radius, float angle, float speed) {
    return lines_sample{radius * std::cos(angle), 0, radius * std::sin(angle), speed, 0};
  };
  lines_slot cur = slot_of({on_circle(50, 0.0f, 40), on_circle(50, 0.1f, 40), on_circle(50, 0.2f, 40)});
  struct row {
    lines_sample j0, j1;
    int expected;
    const char *what;
  };
  const row rows[] = {
      {on_circle(50, 0.3f, 30), on_circle(50, 0.4f, 30), 1, "on the curve"},
      {on_circle(52.4f, 0.3f, 30), on_circle(52.4f, 0.4f, 30), 1, "2.4 ft outside"},
      {on_circle(47.6f, 0.3f, 30), on_circle(47.6f, 0.4f, 30), 1, "2.4 ft inside"},
      {on_circle(52.6f, 0.3f, 30), on_circle(52.6f, 0.4f, 30), 0, "2.6 ft outside"},
      {on_circle(50, 0.3f, 25), on_circle(50, 0.4f, 25), 1, "15 ft/s slower"},
      {on_circle(50, 0.3f, 24.9f), on_circle(50, 0.4f, 24.9f), 0, "more than 15 ft/s slower"},
      {on_circle(50, 0.3f, -25), on_circle(50, 0.4f, 25), 1, "airborne speed counts by its size"},
      {on_circle(50, 0.3f, 30), on_circle(51.9f, 0.4f, 30), 1, "drifts 1.9 ft"},
      {on_circle(50, 0.3f, 30), on_circle(52.1f, 0.4f, 30), 0, "drifts away 2.1 ft"},
  };
  for (const row &t : rows) {
    lines_slot next = slot_of({t.j0, t.j1});
    EXPECT_EQ(lines_compatible(&cur, &next), t.expected) << t.what;
    lines_clear_slot(&next);
  }
  // Too short on either side.
  lines_slot two = slot_of({on_circle(50, 0.1f, 40), on_circle(50, 0.2f, 40)});
  lines_slot one = slot_of({on_circle(50, 0.3f, 30)});
  lines_slot good = slot_of({on_circle(50, 0.3f, 30), on_circle(50, 0.4f, 30)});
  EXPECT_EQ(lines_compatible(&two, &good), 0);
  EXPECT_EQ(lines_compatible(&cur, &one), 0);
  // A straight: the next line may start on its continuation, 2.5 ft aside.
  lines_slot straight = slot_of({{0, 0, 0, 30, 0}, {0, 0, -10, 30, 0}, {0, 0, -20, 30, 0}});
  lines_slot aside = slot_of({{2.4f, 0, -30, 30, 0}, {2.4f, 0, -40, 30, 0}});
  lines_slot far_aside = slot_of({{2.6f, 0, -30, 30, 0}, {2.6f, 0, -40, 30, 0}});
  EXPECT_EQ(lines_compatible(&straight, &aside), 1);
  EXPECT_EQ(lines_compatible(&straight, &far_aside), 0);
  for (lines_slot *s : {&cur, &two, &one, &good, &straight, &aside, &far_aside}) lines_clear_slot(s);
}

TEST(LinesAnalyze, CostModes) {
  struct row {
    int32_t tests, total_next, failures, mode, expected;
  };
  const row rows[] = {
      {4, 4000, 0, 0, 1000000},   // fewer than 5 tests: untested in modes 0 and 1
      {4, 4000, 0, 1, 1000000},
      {4, 4000, 0, 2, 1000},      // mode 2 takes one test
      {0, 0, 0, 2, 1000000},
      {10, 10000, 10, 0, 1320},   // average 1000 + half of 640
      {10, 10000, 10, 1, 1365},   // the share times 8/7
      {10, 10000, 10, 2, 1640},   // the share times 4, clamped to 1
      {10, 10000, 0, 0, 1000},
      {1, 0, 5, 3, 100000},       // exploring: a line that mostly fails
      {1, 0, 4, 3, 9000},         // bit length of 17 is 5
      {0, 0, 0, 3, 0},            // untried
      {1, 0, 0, 3, 5000},         // one try
      {2, 0, 0, 3, 6000},         // each doubling adds 1000
      {1, 0, 5, 7, 100000},       // any other mode explores
      {1, 0, 5, -1, 100000},
  };
  for (const row &t : rows) {
    lines_slot s{};
    lines_clear_slot(&s);
    s.count = 3;
    s.tests = t.tests;
    s.total_next = t.total_next;
    s.failures = t.failures;
    EXPECT_EQ(lines_cost(&s, t.mode), t.expected) << t.tests << " " << t.total_next << " " << t.failures << " mode "
                                                  << t.mode;
  }
}

namespace {

// A section's lines run along z from z0 to z0 - 28 at a lateral offset,
// swerving onto it after the first sample, so whether one follows another depends on
// the offsets; speeds and statistics are random.
void random_store(int32_t sections, uint32_t seed) {
  mt_seed(seed);
  auto rnd = [](int32_t n) { return (int32_t)((mt_next() >> 8) % (uint32_t)n); };
  const float offsets[] = {0.0f, 1.0f, 2.0f, 6.0f};
  for (int32_t p = 0; p < sections; p++) {
    int32_t lines = 3 + rnd(3);  // 3..5 lines at random slots (two may share one)
    for (int32_t n = 0; n < lines; n++) {
      int32_t slot = rnd(LINES_SLOTS);
      const float swerves[] = {0.0f, 0.0f, 1.0f, -1.0f, 0.0f, 4.0f};
      float b = offsets[rnd(4)], a = b + swerves[rnd(6)];
      float z0 = -30.0f * (float)p;
      float v = 20.0f + (float)rnd(3) * 10.0f;
      fill(&lines_section(p)[slot],
           {{a, 0, z0, v, 0}, {b, 0, z0 - 10, v, 0}, {b, 0, z0 - 20, v, 0}, {b, 0, z0 - 28, v, 0}}, rnd(8),
           rnd(8) * 1000 + rnd(1000), rnd(3));
    }
  }
}

// The cheapest cost from slot k of section 0 through sections 0..n-1 that
// slot m of section n can follow, by trying every sequence.
int64_t brute_force(int32_t n, int32_t k, int32_t m, int32_t mode) {
  std::vector<int32_t> seq(n);
  int64_t best = LINES_IMPOSSIBLE;
  std::vector<int32_t> used;
  for (int32_t i = 0; i < LINES_SLOTS; i++) used.push_back(i);
  // Odometer over the slots of sections 1..n-1 that hold lines.
  std::vector<std::vector<int32_t>> choices(n);
  choices[0] = {k};
  for (int32_t p = 1; p < n; p++)
    for (int32_t i = 0; i < LINES_SLOTS; i++)
      if (lines_section(p)[i].count > 0) choices[p].push_back(i);
  for (int32_t p = 1; p < n; p++)
    if (choices[p].empty()) return best;
  std::vector<size_t> at(n, 0);
  while (true) {
    int64_t sum = 0;
    bool ok = true;
    for (int32_t p = 0; p < n && ok; p++) {
      const lines_slot *s = &lines_section(p)[choices[p][at[p]]];
      const lines_slot *next = p + 1 < n ? &lines_section(p + 1)[choices[p + 1][at[p + 1]]] : &lines_section(n)[m];
      ok = lines_compatible(s, next);
      sum += lines_cost(s, mode);
    }
    if (ok && sum < best) best = sum;
    int32_t p = n - 1;
    while (p >= 1 && ++at[p] == choices[p].size()) at[p--] = 0;
    if (p < 1) break;
  }
  return best;
}

}  // namespace

TEST(LinesAnalyze, ChainEqualsSearchOfEverySequence) {
  const int32_t n = 4;
  for (uint32_t seed = 1; seed <= 12; seed++) {
    tables_scope scope(n + 1, 0);
    random_store(n + 1, seed);
    for (int32_t mode : {0, 2, 3}) {
      lines_back_table back[n - 1];
      int32_t cost[LINES_SLOTS][LINES_SLOTS];
      lines_link_sections(back, cost, 0, n, mode);
      int32_t compatible_chains = 0;
      for (int32_t k = 0; k < LINES_SLOTS; k++) {
        if (lines_section(0)[k].count == 0) {
          for (int32_t m = 0; m < LINES_SLOTS; m++) EXPECT_EQ(cost[k][m], LINES_IMPOSSIBLE);
          continue;
        }
        for (int32_t m = 0; m < LINES_SLOTS; m++) {
          int64_t expected = brute_force(n, k, m, mode);
          ASSERT_EQ((int64_t)cost[k][m], expected) << "seed " << seed << " mode " << mode << " k " << k << " m " << m;
          if (expected >= LINES_IMPOSSIBLE) continue;
          compatible_chains++;
          // The back pointers walk a chain of that cost.
          int64_t sum = 0;
          int32_t next = m;
          for (int32_t p = n - 1; p >= 1; p--) {
            int32_t h = back[p - 1][k][next];
            ASSERT_LT(h, LINES_SLOTS);
            EXPECT_TRUE(lines_compatible(&lines_section(p)[h], &lines_section(p + 1)[next]) || p + 1 == n);
            sum += lines_cost(&lines_section(p)[h], mode);
            next = h;
          }
          EXPECT_TRUE(lines_compatible(&lines_section(0)[k], &lines_section(1)[next]));
          sum += lines_cost(&lines_section(0)[k], mode);
          EXPECT_EQ(sum, expected);
        }
      }
      if (mode == 0) RecordProperty("chains", compatible_chains);
    }
  }
}

TEST(LinesAnalyze, ChainsAreFoundInSomeRandomStores) {
  // The comparison above means something only when chains exist.
  int32_t found = 0;
  for (uint32_t seed = 1; seed <= 12; seed++) {
    tables_scope scope(5, 0);
    random_store(5, seed);
    lines_back_table back[3];
    int32_t cost[LINES_SLOTS][LINES_SLOTS];
    lines_link_sections(back, cost, 0, 4, 3);
    for (int32_t k = 0; k < LINES_SLOTS; k++)
      for (int32_t m = 0; m < LINES_SLOTS; m++) found += cost[k][m] < LINES_IMPOSSIBLE;
  }
  EXPECT_GT(found, 20);
}

TEST(LinesAnalyze, NoLinesGiveAnEmptyBestTable) {
  tables_scope scope(3, 2);
  debug_level = 1;
  lines_analyze();
  debug_level = 0;
  for (int32_t mode = 0; mode < LINES_COST_MODES; mode++)
    for (int32_t p = 0; p < 5; p++) EXPECT_EQ(*lines_best_entry(mode, p), 0);
}

TEST(LinesAnalyze, BestTableNamesTestedLinesOfTheCheapestLap) {
  // One first-lap section and a normal lap of two sections round a circle
  // of radius 100: each line is a quarter of it, four samples 45 degrees
  // apart, and the next section's lines start where the quarter goes on.
  tables_scope scope(1, 2);
  auto quarter = [](int32_t q) {
    std::vector<lines_sample> v;
    for (int32_t k = 0; k < 4; k++) {
      float a = (float)(q * 4 + k) * 3.14159265f / 4.0f;
      v.push_back({100 * std::cos(a), 0, 100 * std::sin(a), 30, 0});
    }
    return v;
  };
  fill(&lines_section(0)[0], quarter(1), 10, 10000);  // leads into section 1 like section 2 does
  fill(&lines_section(1)[3], quarter(0), 10, 20000);
  fill(&lines_section(1)[7], quarter(0), 10, 10000);
  fill(&lines_section(2)[2], quarter(1), 4, 8000);   // cheapest in mode 2, but too few tests for its entry
  fill(&lines_section(2)[5], quarter(1), 10, 30000);
  lines_analyze();
  // Mode 0: slot 7 then slot 5 (slot 2 counts as untested).
  EXPECT_EQ(*lines_best_entry(0, 0), lines_section(0)[0].serial);
  EXPECT_EQ(*lines_best_entry(0, 1), lines_section(1)[7].serial);
  EXPECT_EQ(*lines_best_entry(0, 2), lines_section(2)[5].serial);
  // Mode 2: slot 2 is on the cheapest lap, yet its entry stays 0.
  EXPECT_EQ(*lines_best_entry(2, 1), lines_section(1)[7].serial);
  EXPECT_EQ(*lines_best_entry(2, 2), 0);
}
