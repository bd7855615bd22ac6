/*
 * Checks small core helpers in isolation: shared string copies, suffix replacement, a side-of-line
 * test in the xz plane and the memory limits derived from physical memory.
 */
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "core/geometry.h"
#include "core/intern.h"
#include "core/names.h"
#include "core/working_set.h"

TEST(InternString, EqualTextsShareOneCopy) {
  std::string a = "rabbithill", b = "rabbit";
  // b is put together at run time, so its bytes sit in another buffer than a's; equal pointers can
  // then only come from comparing the text.
  b += "hill";
  const char *pa = intern_string(a.c_str());
  EXPECT_NE(pa, a.c_str());
  EXPECT_EQ(intern_string(b.c_str()), pa);
  EXPECT_NE(intern_string("RabbitHill"), pa);
  // Many names stay distinct and findable.
  const char *first = intern_string("name0");
  for (int i = 1; i < 5000; ++i) intern_string(("name" + std::to_string(i)).c_str());
  EXPECT_EQ(intern_string("name0"), first);
  EXPECT_STREQ(intern_string("name4999"), "name4999");
}

TEST(ReplaceSuffix, Cases) {
  struct {
    const char *text, *suffix, *repl, *expected;
  } cases[] = {
      {"abc", "abc", "x", "x"},
      {"bc", "abc", "x", nullptr},
      {"bike.png", ".png", "_norm.png", "bike_norm.png"},
      {"bike.PNG", ".png", "_norm.png", nullptr},
      {"a", "", "b", "ab"},
  };
  for (auto c : cases) {
    // The result is a heap string the caller frees, or null when the text does not end in the
    // suffix; free accepts null, so both branches share one call.
    char *r = replace_suffix(c.text, c.suffix, c.repl);
    if (!c.expected) {
      EXPECT_EQ(r, nullptr) << c.text;
    } else {
      ASSERT_NE(r, nullptr) << c.text;
      EXPECT_STREQ(r, c.expected);
    }
    free(r);
  }
}

TEST(LineSeparatesPointsXz, Cases) {
  const float p0[3] = {0, 0, 0}, p1[3] = {0, 5, 10};  // the line x = 0
  // left gives +10 and right gives -20, so they are separated. A point on the line gives 0 and
  // counts with the positive side: on/right is 1, left/on is 0.
  const float on[3] = {0, 1, 4}, on2[3] = {0, -3, -2}, left[3] = {-1, 0, 0}, right[3] = {2, 9, 3};
  // side(q) = -10 * q.x: positive x is the negative side.
  EXPECT_EQ(line_separates_points_xz(p0, p1, on, right), 1);
  EXPECT_EQ(line_separates_points_xz(p0, p1, on, on2), 0);
  EXPECT_EQ(line_separates_points_xz(p0, p1, left, right), 1);
  EXPECT_EQ(line_separates_points_xz(p0, p1, left, on), 0);
  EXPECT_EQ(line_separates_points_xz(p0, p1, right, right), 0);
}

TEST(WorkingSet, RangeByPhysicalMemory) {
  const uint64_t MiB = 1024 * 1024;
  uint64_t lo = 0, hi = 0;
  EXPECT_EQ(mem_working_set_range(63 * MiB, &lo, &hi), 0);
  // The smallest accepted amount here; both limits meet at 32 MiB.
  ASSERT_EQ(mem_working_set_range(64 * MiB, &lo, &hi), 1);
  EXPECT_EQ(lo, 32 * MiB);
  EXPECT_EQ(hi, 32 * MiB);
  ASSERT_EQ(mem_working_set_range(4096 * MiB, &lo, &hi), 1);
  EXPECT_EQ(lo, 1024 * MiB);
  EXPECT_EQ(hi, 2016 * MiB);
  mem_set_working_set();  // only logs here
}
