/*
 * Checks heap_sort against a small model that makes the same swaps. Heap sort is not stable, so
 * the tests compare tags as well as keys: the exact place of equal elements is part of what is
 * held fixed.
 */
#include <algorithm>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "core/heap_sort.h"
#include "core/mt19937.h"

namespace {

// The comparison ignores tag, which holds the input position and so tells equal keys apart.
struct item {
  int32_t key;
  int32_t tag;
};

// Compares instead of subtracting, because the difference of two int32_t values can overflow.
int32_t by_key(const void *a, const void *b) {
  int32_t ka = static_cast<const item *>(a)->key, kb = static_cast<const item *>(b)->key;
  return ka > kb ? 1 : (ka < kb ? -1 : 0);
}

// An independent model of the sort, written from its definition, used to
// pin down where ties end up.
void model_sift(std::vector<item> &v, size_t a, size_t m) {
  // The children of a are 2a + 1 and 2a + 2. On a tie the left child is taken, and an equal child
  // does not rise; both choices decide where ties land.
  size_t c = 2 * a + 1;
  while (c < m) {
    if (c + 1 < m && v[c + 1].key > v[c].key) ++c;
    if (!(v[c].key > v[a].key)) return;
    std::swap(v[c], v[a]);
    a = c;
    c = 2 * a + 1;
  }
}

void model_sort(std::vector<item> &v) {
  size_t n = v.size();
  // For an empty vector n - 1 would wrap round to a huge index.
  if (n < 2) return;
  for (size_t s = n / 2; s-- > 0;) model_sift(v, s, n);
  for (size_t e = n - 1; e >= 1; --e) {
    std::swap(v[0], v[e]);
    model_sift(v, 0, e);
  }
}

}  // namespace

TEST(HeapSort, EmptyAndSingleAreUnchanged) {
  item one = {5, 1};
  heap_sort(nullptr, 0, sizeof(item), by_key);
  heap_sort(&one, 1, sizeof(item), by_key);
  EXPECT_EQ(one.key, 5);
  EXPECT_EQ(one.tag, 1);
}

TEST(HeapSort, TiesLandWhereTheSwapOrderPutsThem) {
  // Three equal keys come out in the order the fixed swaps give, not the
  // input order.
  std::vector<item> v = {{1, 0}, {1, 1}, {1, 2}};
  // Building the heap moves nothing. Swapping ends 0 and 2 gives tags 2, 1, 0, and swapping 0 and
  // 1 gives 1, 2, 0.
  heap_sort(v.data(), 3, sizeof(item), by_key);
  EXPECT_EQ(v[0].tag, 1);
  EXPECT_EQ(v[1].tag, 2);
  EXPECT_EQ(v[2].tag, 0);
}

TEST(HeapSort, MatchesTheModelOnRandomInputsWithTies) {
  mt_seed(99u);
  for (int n = 0; n < 60; ++n) {
    std::vector<item> v(static_cast<size_t>(n));
    // Seven possible keys force ties from n = 8 on.
    for (int i = 0; i < n; ++i) v[size_t(i)] = {int32_t(mt_next() % 7), i};
    std::vector<item> expected = v;
    model_sort(expected);
    heap_sort(v.data(), n, sizeof(item), by_key);
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(v[size_t(i)].key, expected[size_t(i)].key);
      ASSERT_EQ(v[size_t(i)].tag, expected[size_t(i)].tag) << "n=" << n << " i=" << i;
      if (i) {
        ASSERT_LE(v[size_t(i - 1)].key, v[size_t(i)].key);
      }
    }
  }
}
