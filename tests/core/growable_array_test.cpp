/*
 * Exercises the growable array from creation through growth to release, and the allocation
 * helper's exit when memory cannot be had. The array copies elements in by address and hands out
 * pointers into its block, which ends either with growable_array_free or with the caller after a
 * detach.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "core/growable_array.h"
#include "core/xmalloc.h"

TEST(GrowableArray, AppendsGrowFromZeroCapacity) {
  growable_array a;
  growable_array_create(&a, sizeof(int), 0);
  for (int i = 0; i < 100; ++i) growable_array_append(&a, &i);
  ASSERT_EQ(a.count, 100);
  EXPECT_GE(a.capacity, 100);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(*static_cast<int *>(growable_array_at(&a, i)), i);
  // The limit is count, not capacity: with 100 elements, -1 and 100 both give null.
  EXPECT_EQ(growable_array_at(&a, -1), nullptr);
  EXPECT_EQ(growable_array_at(&a, 100), nullptr);
  growable_array_free(&a);
}

TEST(GrowableArray, DoublesWhenFull) {
  growable_array a;
  growable_array_create(&a, 8, 16);
  char e[8] = {};
  for (int i = 0; i < 17; ++i) growable_array_append(&a, e);
  EXPECT_EQ(a.capacity, 32);
  growable_array_free(&a);
}

TEST(GrowableArray, DetachHandsOverAndEmpties) {
  growable_array a;
  growable_array_create(&a, sizeof(double), 16);
  for (int i = 0; i < 3; ++i) {
    double d = i * 0.5;
    growable_array_append(&a, &d);
  }
  int32_t n = 0;
  // The block now belongs to the caller, who releases it with free; the array is left empty.
  double *block = static_cast<double *>(growable_array_detach(&a, &n));
  ASSERT_EQ(n, 3);
  EXPECT_EQ(block[2], 1.0);
  EXPECT_EQ(a.data, nullptr);
  EXPECT_EQ(a.count, 0);
  EXPECT_EQ(growable_array_at(&a, 0), nullptr);
  free(block);
}

TEST(Xmalloc, OverflowingCountIsTheFatalOutOfMemoryExit) {
  // The product is about twice SIZE_MAX, so it must be caught before it wraps.
  EXPECT_EXIT(xmalloc_array(SIZE_MAX / 4, 8), testing::ExitedWithCode(1), "Error: Out of virtual memory");
}

TEST(Xmalloc, ExhaustedMemoryIsTheFatalExit) {
  // This style starts the test program afresh for the child, so the sanitizer reads the option set
  // below at startup.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  // Under the address sanitizer a failed allocation must return null, not abort.
  setenv("ASAN_OPTIONS", "allocator_may_return_null=1", 1);
  EXPECT_EXIT(xmalloc(SIZE_MAX - 4096), testing::ExitedWithCode(1), "Out of virtual memory");
}
