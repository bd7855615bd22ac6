// The generated default track's ground.
#include <gtest/gtest.h>

#include <cmath>

#include "rabbithill.h"
#include "world/terrain.h"
#include "world_fixtures.h"

namespace {

// Loads the generated rabbithill terrain into the global world_terrain and checks its ground
// types, its riding line and its berms. The circuit's layout is computed from the loaded field
// size, so the load has to come first. Layout samples then give the points at which tiles and
// heights are looked up. The tests share the one terrain, and each frees it at its end.
std::string rabbithill_folder() { return kv_test_data_dir() + "/rabbithill"; }

}  // namespace

TEST(Rabbithill, LoadsWithNoWarning) {
  ASSERT_FALSE(kv_test_data_dir().empty());
  terrain_state &t = world_terrain;
  message_mark mark;
  ASSERT_EQ(terrain_load(&t, rabbithill_folder().c_str(), 1), 1);
  for (const std::string &line : mark.since()) {
    // The first letter is left out so that both "Warning" and "warning" match.
    EXPECT_EQ(line.find("arning"), std::string::npos) << line;
    EXPECT_EQ(line.find("rror"), std::string::npos) << line;
    EXPECT_EQ(line.find("Can't"), std::string::npos) << line;
  }
  EXPECT_GE(t.grid_exponent, 7);
  EXPECT_GE(t.ground_type_count, 3);
  // Plausible ground: friction near 1, some rolling resistance, roost in use.
  for (int32_t k = 0; k < t.ground_type_count; ++k) {
    EXPECT_GT(t.friction_curves[k].values[0], 0.5f) << k;
    EXPECT_LT(t.friction_curves[k].values[0], 1.5f) << k;
    EXPECT_GT(t.friction_curves[k].speeds[1], t.friction_curves[k].speeds[0]) << k;
    EXPECT_GT(t.roll_resist_curves[k].values[0][0], 0.0f) << k;
    EXPECT_EQ(t.roost_sets[k][0].mode, ROOST_MODE_ROOST) << k;
    EXPECT_GT(t.erode_params[k][ERODE_DEPTH], 0.0f) << k;
  }
  // Every ground type is used somewhere.
  size_t tiles = (size_t)1 << (2 * t.grid_exponent);
  // One counter for each ground type. The map is a square with 2^grid_exponent tiles a side, so an
  // exponent of 7 gives 128 * 128 = 16384 tiles.
  std::vector<int> used(t.ground_type_count, 0);
  for (size_t k = 0; k < tiles; ++k) used[t.tile_map[k]]++;
  for (int32_t k = 0; k < t.ground_type_count; ++k) EXPECT_GT(used[k], 0) << k;
  terrain_free(&t);
}

TEST(Rabbithill, TheCircuitIsRideable) {
  terrain_state &t = world_terrain;
  ASSERT_EQ(terrain_load(&t, rabbithill_folder().c_str(), 1), 1);
  track_layout layout = track_layout_rabbithill(t.field_size);
  const std::vector<track_sample> &s = layout.samples;
  ASSERT_GT(s.size(), 1000u);
  // A closed loop inside the field.
  const track_sample &first = s.front(), &last = s.back();
  // Compares the points one direction step ahead of each end, so a difference in heading adds to
  // the gap as well as a difference in position.
  EXPECT_LT(std::hypot(first.x + first.dx - last.x - last.dx, first.z + first.dz - last.z - last.dz), 3.0f);
  bool jumps[2] = {}, rhythm = false, berms = false;
  int32_t tiles_side = 1 << t.grid_exponent;
  float highest_lip = 0;
  for (size_t k = 0; k < s.size(); ++k) {
    EXPECT_GT(s[k].x, 100.0f);
    EXPECT_LT(s[k].x, t.field_size - 100.0f);
    track_feature_kind kind = layout.pieces[s[k].piece].feature;
    jumps[0] = jumps[0] || kind == FEATURE_TABLETOP;
    jumps[1] = jumps[1] || kind == FEATURE_DOUBLE;
    rhythm = rhythm || kind == FEATURE_RHYTHM;
    berms = berms || kind == FEATURE_BERM;
    // The centre line is on dirt (or the start's hardpack).
    int32_t tx = (int32_t)(s[k].x / t.tile_size), tz = (int32_t)(s[k].z / t.tile_size);
    // Stops the test before a column past the map's edge is used in the index below, where tiles
    // are stored row by row along z.
    ASSERT_LT(tx, tiles_side);
    uint8_t ground = t.tile_map[tz * tiles_side + tx];
    EXPECT_TRUE(ground == GROUND_DIRT || ground == GROUND_HARDPACK) << k;
    // No cliffs along the riding line away from the jump faces.
    if (k > 0 && kind != FEATURE_TABLETOP && kind != FEATURE_DOUBLE) {
      // Jump faces are left out because they are meant to be steep. Elsewhere the height may
      // change by less than 0.6 from one sample to the next.
      float rise = terrain_height_at(&t, s[k].x, s[k].z) - terrain_height_at(&t, s[k - 1].x, s[k - 1].z);
      EXPECT_LT(std::fabs(rise), 0.6f) << k;
    }
    if (kind == FEATURE_TABLETOP || kind == FEATURE_DOUBLE) {
      // Measures the lip against the ground 60 units to the right of travel, so that a natural
      // slope under the jump is not taken for its height. With direction (1, 0) the second point
      // is (x, z - 60).
      float above = terrain_height_at(&t, s[k].x, s[k].z) - terrain_height_at(&t, s[k].x + 60 * s[k].dz, s[k].z - 60 * s[k].dx);
      highest_lip = std::fmax(highest_lip, above);
    }
  }
  EXPECT_TRUE(jumps[0] && jumps[1] && rhythm && berms);
  // The maximum covers all tabletops and doubles together, so one high lip is enough.
  EXPECT_GT(highest_lip, 4.0f);
  // The start straight is straight and long.
  EXPECT_EQ(layout.pieces[0].feature, FEATURE_START);
  EXPECT_GE(layout.pieces[0].length, 400.0f);
  terrain_free(&t);
}

TEST(Rabbithill, BermsBankTowardTheOutside) {
  terrain_state &t = world_terrain;
  ASSERT_EQ(terrain_load(&t, rabbithill_folder().c_str(), 1), 1);
  track_layout layout = track_layout_rabbithill(t.field_size);
  int checked = 0;
  for (const track_sample &s : layout.samples) {
    const track_piece &piece = layout.pieces[s.piece];
    // Keeps only samples within 0.5 of the middle of a berm piece, away from its two ends.
    if (piece.feature != FEATURE_BERM || std::fabs(s.local - piece.length / 2) > 0.5f) continue;
    // The outside is away from the turn's centre.
    float side = s.curvature > 0 ? 1.0f : -1.0f;  // +1: to the right of travel (left turns)
    // With direction (1, 0) and positive curvature the outer point is (x, z - 14) and the inner
    // one (x, z + 14). The outer must be more than 1.5 higher across those 28 units.
    float ox = s.x + side * 14 * s.dz, oz = s.z - side * 14 * s.dx;
    float ix = s.x - side * 14 * s.dz, iz = s.z + side * 14 * s.dx;
    EXPECT_GT(terrain_height_at(&t, ox, oz) - terrain_height_at(&t, ix, iz), 1.5f) << s.distance;
    ++checked;
  }
  // Without this the test would pass even if no sample got through the filter above.
  EXPECT_GE(checked, 6);
  terrain_free(&t);
}
