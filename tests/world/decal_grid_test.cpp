// The decal grid against a brute-force list under random inserts, removals
// and renumbering, and its rectangle queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/growable_array.h"
#include "ground_lod_fixture.h"
#include "world/terrain.h"
#include "world/terrain_shading.h"

using ground_fixture::lcg;

namespace {

// The side of the square field in both tests. Split into 8 cells a side it gives cells of 128
// units, a width floats hold exactly, so the border comparisons below have no rounding of their
// own.
const float field = 1024.0f;

// Cells a span [low, high] touches by direct comparison with the cell
// borders; beyond the field the border cells.
void cells_of(float low, float high, int32_t *first, int32_t *last) {
  // first and last start as an empty range, 7 down to 0, that the loop widens. A span from 126 to
  // 130 touches cell 0 because 126 < 128, and cell 1 because 130 >= 128.
  const float w = field / 8;
  *first = 7;
  *last = 0;
  for (int32_t c = 0; c < 8; ++c) {
    // The outer cells reach out to 1e30, so a span wholly off the field still lands in a border
    // cell and the range never stays empty.
    const float lo = c == 0 ? -1e30f : c * w, hi = c == 7 ? 1e30f : (c + 1) * w;
    // A span ending exactly on a border counts in the cell above it; one starting there does not
    // count in the cell below.
    if (high >= lo && low < hi) {
      *first = std::min(*first, c);
      *last = std::max(*last, c);
    }
  }
}

// Indices come out in ascending order. The test compares whole lists, so the grid must keep each
// cell sorted too.
std::vector<int32_t> brute_cell(const std::vector<terrain_decal> &decals, int32_t ci, int32_t cj) {
  std::vector<int32_t> out;
  for (int32_t k = 0; k < static_cast<int32_t>(decals.size()); ++k) {
    float hx, hz;
    decal_half_extents(&decals[k], &hx, &hz);
    int32_t x0, x1, z0, z1;
    cells_of(decals[k].x - hx, decals[k].x + hx, &x0, &x1);
    cells_of(decals[k].z - hz, decals[k].z + hz, &z0, &z1);
    if (ci >= x0 && ci <= x1 && cj >= z0 && cj <= z1) out.push_back(k);
  }
  return out;
}

std::vector<int32_t> list_of(const growable_array *a) {
  const int32_t *items = growable_array_items<int32_t>(a);
  return std::vector<int32_t>(items, items + a->count);
}

// Centres fall up to 100 units off the field, so border cells also receive decals from outside.
terrain_decal random_decal(lcg &r) {
  terrain_decal d = {};
  d.x = r.uniform(-100.0f, field + 100.0f);
  d.z = r.uniform(-100.0f, field + 100.0f);
  d.angle = r.uniform(0.0f, 6.3f);
  d.size = r.uniform(1.0f, 300.0f);
  d.aspect = r.uniform(0.2f, 3.0f);
  d.sine = sinf(d.angle);
  d.cosine = cosf(d.angle);
  return d;
}

TEST(DecalGrid, MatchesBruteForceUnderInsertsRemovalsAndShifts) {
  std::unique_ptr<terrain_state> owner(new terrain_state());
  terrain_state *t = owner.get();
  terrain_reset(t);
  t->field_size = field;
  t->cell_spacing = 1.0f;
  growable_array_create(&t->decals, sizeof(terrain_decal), 4);
  std::vector<terrain_decal> model;
  lcg r(77);
  // Refills only the decal array from the model. The grid is left alone, so it stays right only
  // through the shift, insert and remove calls.
  auto sync = [&]() {
    t->decals.count = 0;
    for (const auto &d : model) growable_array_append(&t->decals, &d);
  };
  for (int step = 0; step < 600; ++step) {
    const uint32_t op = r.next() % 3;
    // Below three decals the step always inserts, so the other branches never take a remainder by
    // zero.
    if (op == 0 || model.size() < 3) {
      // Insert as index k in the middle: renumber the later ones, then add.
      const int32_t k = static_cast<int32_t>(r.next() % (model.size() + 1));
      // With five decals and k = 2, entries 2, 3 and 4 become 3, 4 and 5, which leaves 2 free for
      // the new decal.
      decal_grid_shift(t, k, +1);
      model.insert(model.begin() + k, random_decal(r));
      sync();
      decal_grid_insert(t, k);
    } else if (op == 1) {
      const int32_t k = static_cast<int32_t>(r.next() % model.size());
      // Removal runs while the array still holds the old decal at k; the later indices drop by one
      // only once k is gone from the grid.
      decal_grid_remove(t, k);
      model.erase(model.begin() + k);
      sync();
      decal_grid_shift(t, k, -1);
    } else {
      // Move one: out of the grid, changed, back in.
      const int32_t k = static_cast<int32_t>(r.next() % model.size());
      decal_grid_remove(t, k);
      model[k] = random_decal(r);
      sync();
      decal_grid_insert(t, k);
    }
    if (step % 50 != 49) continue;
    for (int32_t j = 0; j < 8; ++j)
      for (int32_t i = 0; i < 8; ++i)
        ASSERT_EQ(list_of(&t->decal_grid[j][i]), brute_cell(model, i, j)) << "step " << step << " cell " << i << "," << j;
    for (int q = 0; q < 20; ++q) {
      float x0 = r.uniform(-200.0f, field + 200.0f), x1 = x0 + r.uniform(0.0f, 600.0f);
      float z0 = r.uniform(-200.0f, field + 200.0f), z1 = z0 + r.uniform(0.0f, 600.0f);
      int32_t cx0, cx1, cz0, cz1;
      cells_of(x0, x1, &cx0, &cx1);
      cells_of(z0, z1, &cz0, &cz1);
      // A query answers by cell, not by exact overlap: the union of the touched cells' lists,
      // ascending, each index once.
      std::vector<int32_t> expected;
      for (int32_t j = cz0; j <= cz1; ++j)
        for (int32_t i = cx0; i <= cx1; ++i) {
          std::vector<int32_t> c = brute_cell(model, i, j);
          expected.insert(expected.end(), c.begin(), c.end());
        }
      std::sort(expected.begin(), expected.end());
      expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
      ASSERT_EQ(list_of(decal_grid_query(t, x0, z0, x1, z1)), expected) << x0 << "," << z0 << " " << x1 << "," << z1;
    }
  }
  terrain_decals_free(t);
}

TEST(DecalGrid, StraddlingDecalIsListedInBothCellsAndQueriedOnce) {
  std::unique_ptr<terrain_state> owner(new terrain_state());
  terrain_state *t = owner.get();
  terrain_reset(t);
  t->field_size = field;
  t->cell_spacing = 1.0f;
  growable_array_create(&t->decals, sizeof(terrain_decal), 4);
  terrain_decal d = {};
  d.x = 128.0f;  // on the line between cells 0 and 1
  d.z = 10.0f;
  d.size = 4.0f;
  d.aspect = 1.0f;
  d.cosine = 1.0f;
  growable_array_append(&t->decals, &d);
  decal_grid_insert(t, 0);
  // The first grid index is the z row, the second the x column.
  EXPECT_EQ(list_of(&t->decal_grid[0][0]), std::vector<int32_t>{0});
  EXPECT_EQ(list_of(&t->decal_grid[0][1]), std::vector<int32_t>{0});
  // The rectangle spans cells 0 to 2 each way, so it meets index 0 in two cells and must report it
  // once.
  EXPECT_EQ(list_of(decal_grid_query(t, 0.0f, 0.0f, 300.0f, 300.0f)), std::vector<int32_t>{0});
  // Far outside: the nearest border cell.
  EXPECT_EQ(list_of(decal_grid_query(t, -5000.0f, -5000.0f, -4000.0f, -4000.0f)), std::vector<int32_t>{0});
  terrain_decals_free(t);
}

}  // namespace
