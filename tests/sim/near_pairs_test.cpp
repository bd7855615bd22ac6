// The near-pair search must give exactly the list that testing every pair
// in a double loop gives, in the same order: the pairs' order decides the
// order of their contact joints, so any difference changes the race.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "sim/collision_passes.h"

namespace {

std::vector<rider_pair> every_pair(const std::vector<rider_reach> &r, double margin) {
  std::vector<rider_pair> out;
  for (int32_t i = 0; i < (int32_t)r.size(); i++)
    for (int32_t j = i + 1; j < (int32_t)r.size(); j++)
      if (rider_reaches_meet(r[(size_t)i], r[(size_t)j], margin)) out.push_back(rider_pair{i, j});
  return out;
}

rider_reach at(double x, double y, double z, double radius) { return rider_reach{{x, y, z}, radius}; }

// A bunch of riders in a box of the given sides, radii 2 to 5.
std::vector<rider_reach> cloud(int n, double sx, double sz, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<rider_reach> r;
  for (int k = 0; k < n; k++) r.push_back(at(100 + sx * u(rng), 20 + 3 * u(rng), -50 + sz * u(rng), 2 + 3 * u(rng)));
  return r;
}

// The crowd case below goes through the sweep in rider_near_pairs too.
static_assert(NEAR_PAIRS_SWEEP_FROM <= 300, "a crowd of 300 is past the loop");

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

struct field {
  const char *name;
  double margin;
  std::function<std::vector<rider_reach>()> make;
};

}  // namespace

TEST(NearPairs, SweepGivesTheDoubleLoopsPairsInItsOrder) {
  const double r4 = 4.0;
  const field fields[] = {
      {"none", 1.0, [] { return std::vector<rider_reach>{}; }},
      {"one", 1.0, [] { return std::vector<rider_reach>{at(0, 0, 0, 3)}; }},
      {"bunched start, 160", 1.0, [] { return cloud(160, 80, 30, 1); }},
      {"spread, 160", 1.0, [] { return cloud(160, 3000, 2000, 2); }},
      {"wide along z, 40", 1.0, [] { return cloud(40, 10, 400, 3); }},
      // Past NEAR_PAIRS_SWEEP_FROM, where rider_near_pairs sweeps too.
      {"a crowd of 300", 1.0, [] { return cloud(300, 200, 60, 7); }},
      {"all on one spot", 1.0,
       [] {
         std::vector<rider_reach> r;
         for (int k = 0; k < 12; k++) r.push_back(at(5, 5, 5, 1 + k % 3));
         return r;
       }},
      // Gaps of exactly the reach meet; one step of rounding more does not.
      {"gaps on the boundary", 1.0,
       [r4] {
         std::vector<rider_reach> r;
         for (int k = 0; k < 10; k++) {
           const double x = 9.0 * k;  // 9 = 4 + 4 + 1
           r.push_back(at(k % 2 ? std::nextafter(x, Inf) : x, 0, 0, r4));
         }
         return r;
       }},
      {"zero radii, no margin, tiny gaps", 0.0,
       [] {
         return std::vector<rider_reach>{at(0, 0, 0, 0), at(0, 0, 0, 0), at(1e-160, 0, 0, 0), at(1e-90, 0, 0, 0),
                                         at(2e-90, 0, 0, 0)};
       }},
      // Values the sweep cannot place meet what they meet in the double loop.
      {"not finite, negative and huge", 1.0,
       [] {
         std::vector<rider_reach> r = cloud(30, 60, 60, 4);
         r[3].centre[0] = NaN;
         r[7].radius = Inf;
         r[8].radius = NaN;
         r[11].centre[2] = -Inf;
         r[12].radius = -30;  // meets what lies within 29 of it
         r[15] = at(1e200, 0, 0, 1e200);
         r[16] = at(-1e200, 0, 0, 3);
         r[20].centre[1] = Inf;
         r[21].centre[1] = NaN;
         return r;
       }},
      {"negative margin", -2.0, [] { return cloud(50, 30, 30, 5); }},
      {"margin not a number", NaN, [] { return cloud(20, 30, 30, 6); }},
  };
  bool some_kept = false, some_dropped = false;
  for (const field &f : fields) {
    SCOPED_TRACE(f.name);
    const std::vector<rider_reach> r = f.make();
    const std::vector<rider_pair> want = every_pair(r, f.margin);
    for (auto search : {rider_near_pairs_sweep, rider_near_pairs}) {
      SCOPED_TRACE(search == rider_near_pairs ? "rider_near_pairs" : "rider_near_pairs_sweep");
      std::vector<rider_pair> got{{-1, -1}};  // the search starts the list afresh
      search(r.data(), (int32_t)r.size(), f.margin, &got);
      ASSERT_EQ(got.size(), want.size());
      for (size_t k = 0; k < want.size(); k++) {
        EXPECT_EQ(got[k].a, want[k].a) << "pair " << k;
        EXPECT_EQ(got[k].b, want[k].b) << "pair " << k;
      }
    }
    const size_t all = r.size() * (r.size() > 0 ? r.size() - 1 : 0) / 2;
    some_kept = some_kept || !want.empty();
    some_dropped = some_dropped || want.size() < all;
  }
  EXPECT_TRUE(some_kept);
  EXPECT_TRUE(some_dropped);
}
