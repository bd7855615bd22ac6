// The height brushes on the 128 ft test field (2 ft cells; at Zoom 1 over
// 480 lines a pixel is 2/15 ft, so the default Radius of 64 is 8.53 ft).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "editor_fixture.h"

using namespace editor_fixture;

namespace {

// Gives the height a raise should add at this distance: the full amount inside rf, then a
// smoothstep fall to 0 at r. With r = 8.53, rf = 4.27 and amount 8, a distance of 6 gives u =
// 0.406 and about 5.11.
float expected_raise(float distance, float r, float rf, float amount) {
  // This test comes first so that r == rf never reaches the division below: any distance under r
  // is then also under rf. A NaN distance gives 0 as well.
  if (!(distance < r)) return 0;
  if (distance < rf) return amount;
  const float u = (distance - rf) / (r - rf);
  return amount * (1 - 3 * u * u + 2 * u * u * u);
}

}  // namespace

TEST(EditorBrush, RaiseHasAFullCoreAndASmoothstepRimAndHoldingStillAddsNothing) {
  session s;
  point_at(64, 64);
  editor_key(VELK_CODE_MOUSE_LEFT, 1);
  // Updates 1, 33, 65 and 97 apply the brush. The expected height is still one amount of 8,
  // because each application starts from the heights at the press and not from the previous
  // result.
  for (int u = 0; u < 128; ++u) editor_tool_update();  // four applications
  const float r = 64 * 128.0f / (2 * 480), rf = r / 2;
  for (int32_t j = 0; j < kSide; ++j)
    for (int32_t i = 0; i < kSide; ++i) {
      const float d = std::hypot(i * kCell - 64, j * kCell - 64);
      ASSERT_NEAR(height(i, j), expected_raise(d, r, rf, 8), 1e-4f) << i << "," << j;
    }
  EXPECT_STREQ(editor_state.status_text, "Update needed!");
  editor_key(VELK_CODE_MOUSE_LEFT, 0);
  EXPECT_STREQ(editor_state.status_text, "OK");
  EXPECT_EQ(world_terrain.edited, 1);
  EXPECT_FLOAT_EQ(world_terrain.max_height, 8);
  // A second stroke starts from the snapshot its press took: 16 in the core.
  stroke();
  EXPECT_FLOAT_EQ(height(32, 32), 16);
}

TEST(EditorBrush, ApplicationsRunOnTheFirstUpdateAndEvery32nd) {
  session s;
  editor_panel.strength.value = 0;  // 1 ft a stroke
  point_at(64, 64);
  editor_key(VELK_CODE_MOUSE_LEFT, 1);
  editor_tool_update();
  // Read after the first update, so that application is already counted. The next 31 updates must
  // leave the number alone and the one after them must raise it by one.
  const int32_t generation = world_terrain.edit_generation;
  for (int u = 1; u < 32; ++u) editor_tool_update();
  EXPECT_EQ(world_terrain.edit_generation, generation);
  editor_tool_update();
  EXPECT_EQ(world_terrain.edit_generation, generation + 1);
}

TEST(EditorBrush, ALockedPointMakesTheFirstApplicationACapsule) {
  session s;
  point_at(30, 64);
  type('l');
  EXPECT_NEAR(editor_state.locked_point[0], 30, 0.1f);
  point_at(90, 64);
  stroke();
  // Nodes 16 to 44 lie at x = 32 to 88 ft on the line between the locked point and the pointer.
  // Their distance to that segment is 0, so each gets the full 8; two separate discs would leave
  // the middle flat.
  for (int32_t i = 16; i <= 44; ++i) EXPECT_FLOAT_EQ(height(i, 32), 8) << i;
  // A negative x is how the state says that no point is locked.
  EXPECT_LT(editor_state.locked_point[0], 0);  // the release cleared it
  // "l" toggles: a second press clears the point again.
  type('l');
  type('l');
  EXPECT_LT(editor_state.locked_point[0], 0);
  // Snap has no locked point.
  type('2');
  type('l');
  EXPECT_LT(editor_state.locked_point[0], 0);
}

TEST(EditorBrush, SubModesKeepTheirSideOfTheReference) {
  session s;
  editor_panel_click(0);  // nothing hovered: no effect
  editor_state.current_tool = EDITOR_LOWER;
  editor_panel.submode.current = EDITOR_SUBMODE_RAISE_ONLY;
  const auto before = heights();
  point_at(64, 64);
  stroke();
  EXPECT_EQ(heights(), before);
  editor_panel.submode.current = EDITOR_SUBMODE_ASSIGN;
  stroke();
  // The same Lower stroke now digs, which shows that the sub-mode alone held the heights still
  // above.
  EXPECT_FLOAT_EQ(height(32, 32), -8);
}

TEST(EditorBrush, SmoothAtTheLowestStrengthAveragesThreePointsOfTheRow) {
  session s;
  height(32, 32) = 9;
  shaped();
  type('1');  // Smooth
  editor_panel.strength.value = -5;
  editor_panel.focus.value = 1;
  point_at(64, 64);
  stroke();
  // Each result is the mean of a node and its two row neighbours, (0 + 9 + 0) / 3 = 3. The means
  // must read the heights from before the pass: working in place from the left, node 31 would
  // become 3 first and this one (3 + 9 + 0) / 3 = 4.
  EXPECT_FLOAT_EQ(height(32, 32), 3);
  EXPECT_FLOAT_EQ(height(31, 32), 3);
  EXPECT_FLOAT_EQ(height(33, 32), 3);
  EXPECT_FLOAT_EQ(height(32, 31), 0);
  EXPECT_FLOAT_EQ(height(32, 33), 0);
}

TEST(EditorBrush, SmoothWithAWideDiscMatchesTheDirectMean) {
  session s;
  for (int32_t j = 0; j < kSide; ++j)
    for (int32_t i = 0; i < kSide; ++i) height(i, j) = (float)((i * 7 + j * 13) % 11);
  shaped();
  const auto reference = heights();
  editor_state.current_tool = EDITOR_SMOOTH;
  editor_panel.strength.value = 2.5;  // R = 5
  // Focus 1 removes the rim, so the plain mean is expected right across the disc.
  editor_panel.focus.value = 1;
  editor_panel.zoom.value = 0;  // r = 17 ft: reaches the field's edge from (8, 8)
  point_at(8, 8);
  stroke();
  const int R = 5;
  // The farthest of these nodes is under 13 ft from (8, 8), well within the 17 ft radius.
  for (int32_t z : {0, 2, 4, 7}) {
    for (int32_t x : {0, 3, 4, 9}) {
      double sum = 0;
      int n = 0;
      // Rows -4 to 4 have half-widths 3, 4, 4, 4, 5, 4, 4, 4, 3, which makes 79 samples. The
      // single points at j = -5 and 5 are left out.
      for (int j = -(R - 1); j <= R - 1; ++j) {
        const int hw = (int)std::sqrt((double)R * R - j * j);
        for (int i = -hw; i <= hw; ++i) {
          // Samples past the edge repeat the edge node and still count, so n stays 79 at the
          // border too.
          const int xi = std::clamp(x + i, 0, kSide - 1), zj = std::clamp(z + j, 0, kSide - 1);
          sum += reference[zj * kSide + xi];
          ++n;
        }
      }
      EXPECT_NEAR(height(x, z), sum / n, 1e-4) << x << "," << z;
    }
  }
}

TEST(EditorBrush, SnapFlattensACoarseCellOntoItsTrianglePair) {
  session s;
  for (int32_t j = 0; j < kSide; ++j)
    for (int32_t i = 0; i < kSide; ++i) height(i, j) = (float)((i * 5 + j * 3) % 7);
  shaped();
  const auto reference = heights();
  type('2');  // Snap; Strength 3 = 8 ft = four 2 ft cells
  point_at(70, 50);  // cell from grid (32, 24) to (36, 28)
  stroke();
  auto ref = [&](int i, int j) { return reference[j * kSide + i]; };
  // Cell (8, 6) of level 3: both indexes even, so its diagonal runs from
  // (32, 24) to (36, 28).
  for (int j = 0; j <= 4; ++j)
    for (int i = 0; i <= 4; ++i) {
      const float u = i / 4.0f, v = j / 4.0f;
      const float h00 = ref(32, 24), h10 = ref(36, 24), h01 = ref(32, 28), h11 = ref(36, 28);
      // The diagonal splits the cell into two planes that share h00 and h11. Here the corners are
      // h00 = 1, h10 = 0, h01 = 6 and h11 = 5, so i = 3, j = 1 takes the first branch: 1 - 0.75 +
      // 1.25 = 1.5, where the reference held 5.
      const float want = v <= u ? h00 + u * (h10 - h00) + v * (h11 - h10) : h00 + v * (h01 - h00) + u * (h11 - h01);
      EXPECT_NEAR(height(32 + i, 24 + j), want, 1e-5f) << i << "," << j;
    }
  // The cell's border nodes belong to it, but the nodes one step beyond must keep their heights.
  EXPECT_FLOAT_EQ(height(31, 24), ref(31, 24));
  EXPECT_FLOAT_EQ(height(37, 29), ref(37, 29));
}

TEST(EditorBrush, GradientPaintWithoutAGradientPullsTowardZero) {
  session s;
  for (int32_t k = 0; k < kSide * kSide; ++k) world_terrain.heights[k] = 5;
  shaped();
  type('3');
  editor_panel.focus.value = 1;
  point_at(64, 64);
  stroke();
  EXPECT_FLOAT_EQ(height(32, 32), 0);
  EXPECT_FLOAT_EQ(height(0, 0), 5);
  // With Strength -2 a gradient moves a quarter of the way per application.
  for (int32_t k = 0; k < kSide * kSide; ++k) world_terrain.heights[k] = 8;
  shaped();
  editor_panel.strength.value = -2;
  editor_key(VELK_CODE_MOUSE_LEFT, 1);
  editor_tool_update();
  EXPECT_FLOAT_EQ(height(32, 32), 6);
  for (int u = 0; u < 32; ++u) editor_tool_update();
  // The second application again takes a quarter of the 8 ft the stroke began with, not of the 6
  // left, which would give 4.5. Unlike Raise, holding the button here adds up.
  EXPECT_FLOAT_EQ(height(32, 32), 4);
  editor_key(VELK_CODE_MOUSE_LEFT, 0);
}

TEST(EditorBrush, SmudgeDoesNothingUntilThePointerHasMovedAFoot) {
  session s;
  editor_state.current_tool = EDITOR_SMUDGE;
  point_at(64, 64);
  editor_key(VELK_CODE_MOUSE_LEFT, 1);
  // Set after the press, so only the update could replace it.
  editor_state.status_text = "before";
  editor_tool_update();
  EXPECT_STREQ(editor_state.status_text, "before");
  editor_key(VELK_CODE_MOUSE_LEFT, 0);
}

TEST(EditorBrush, SmudgeDragsTheGroundBehindThePointerAlong) {
  session s;
  for (int32_t j = 0; j < kSide; ++j)
    for (int32_t i = 0; i < kSide; ++i) height(i, j) = i < 28 ? 6.0f : 0.0f;
  shaped();
  editor_state.current_tool = EDITOR_SMUDGE;
  editor_panel.focus.value = 1;
  point_at(54, 64);
  editor_key(VELK_CODE_MOUSE_LEFT, 1);
  point_at(64, 64);  // moved right: the anchor trails to the left
  editor_tool_update();
  editor_key(VELK_CODE_MOUSE_LEFT, 0);
  // Node 30 is at 60 ft. The ridge ended at node 27, 54 ft, so this height started at 0.
  EXPECT_GT(height(30, 32), 0.5f);  // the ridge came along
  // Node 40 is at 80 ft, 16 ft from the pointer and outside the 8.53 ft brush.
  EXPECT_FLOAT_EQ(height(40, 32), 0);
}

TEST(EditorBrush, ALockedTerrainKeepsItsHeightsButTheRestRuns) {
  session s;
  world_terrain.editing_locked = 1;
  const auto before = heights();
  const int32_t generation = world_terrain.edit_generation;
  point_at(64, 64);
  editor_key(VELK_CODE_MOUSE_LEFT, 1);
  editor_tool_update();
  EXPECT_EQ(heights(), before);
  EXPECT_STREQ(editor_state.status_text, "Update needed!");
  // The application still counts as an edit pass although no height changed; only the edited flag
  // stays clear.
  EXPECT_EQ(world_terrain.edit_generation, generation + 1);
  EXPECT_EQ(world_terrain.edited, 0);
  editor_key(VELK_CODE_MOUSE_LEFT, 0);
}

TEST(EditorBrush, WhatARaiseTouchesIsReshadedAndNothingElse) {
  session s;
  const auto before = shading();
  point_at(64, 64);
  stroke();
  const auto after = shading();
  // The slopes of the bump face the sun differently; far away nothing moved.
  EXPECT_NE(after[(32 * kSide + 28) * 3], before[(32 * kSide + 28) * 3]);
  EXPECT_EQ(after[(2 * kSide + 2) * 3], before[(2 * kSide + 2) * 3]);
  // The reshade equals a full recomputation.
  ground_reshade(&world_terrain, &track.lighting, 0, 0, kSide - 1, kSide - 1);
  // Compares the stroke's partial reshade with one over the whole field. A reshaded box too small
  // to cover every node whose slope changed would leave old values at its rim and fail here.
  EXPECT_EQ(shading(), after);
}

TEST(EditorBrush, PointersOffTheFieldGiveClampedBoxes) {
  session s;
  editor_state.view_centre[0] = -5000;
  // 1e30 is far beyond int32_t, so the box has to be clamped before it is turned into node
  // indexes.
  editor_state.view_centre[1] = 1e30f;
  point_at(-5000, 1e30f);
  stroke();
  editor_brush_snap(-1e30f, 1e30f);
  // NaN fails every ordered comparison, so it can slip through a clamp that the huge values do
  // not.
  editor_brush_apply(NAN, 0);
  for (float h : heights()) EXPECT_TRUE(std::isfinite(h));
}
