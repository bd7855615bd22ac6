/*
 * Compares the generator with known outputs and checks that mt_seed restarts its shared state.
 */
#include <gtest/gtest.h>

#include "core/mt19937.h"

TEST(Mt19937, ReproducesTheReferenceSequence) {
  mt_seed(5489u);
  const uint32_t first[] = {3499211612u, 581869302u, 3890346734u, 3586334585u, 545404204u};
  for (uint32_t v : first) EXPECT_EQ(mt_next(), v);
  uint32_t x = 0;
  // Five outputs are already taken, so 9995 more reach the 10000th.
  for (int i = 5; i < 10000; ++i) x = mt_next();
  EXPECT_EQ(x, 4123659995u);  // the 10000th output for seed 5489
}

TEST(Mt19937, ReseedingRestartsTheSequence) {
  mt_seed(1234u);
  // 700 draws go past the generator's 624 state words, so a refill is covered.
  uint32_t a[700];
  for (auto &v : a) v = mt_next();
  mt_seed(1234u);
  for (uint32_t v : a) ASSERT_EQ(mt_next(), v);
  mt_seed(4321u);
  EXPECT_NE(mt_next(), a[0]);
}
