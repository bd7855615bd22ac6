// Gradients: profile evaluation (Line and Curve segments), the linear and
// radial heights, a fresh gradient, the Placement and Edit tools, and the
// two gradients without a direction that must not give NaN.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "editor_fixture.h"

using namespace editor_fixture;

namespace {

editor_gradient *make(float x0, float z0, float x1, float z1, std::vector<std::array<float, 3>> points) {
  editor_new_gradient();
  editor_gradient *g = editor_gradient_selected();
  g->x0 = x0, g->z0 = z0, g->x1 = x1, g->z1 = z1;
  editor_gradient_clear(g);
  for (auto &p : points) editor_gradient_append(g, p[0], p[1], (uint8_t)p[2]);
  return g;
}
std::vector<std::array<float, 2>> profile(const editor_gradient *g) {
  std::vector<std::array<float, 2>> out;
  const editor_profile_point *p = growable_array_items<editor_profile_point>(&g->points);
  for (int32_t i = 0; i < g->points.count; ++i) out.push_back({p[i].distance, p[i].height});
  return out;
}

}  // namespace

TEST(EditorGradient, AFreshGradientIsFiftyUnitsAlongXAndFlat) {
  session s;
  editor_new_gradient();
  const editor_gradient *g = editor_gradient_selected();
  ASSERT_NE(g, nullptr);
  EXPECT_FLOAT_EQ(g->x0, 64);
  EXPECT_FLOAT_EQ(g->z0, 64);
  EXPECT_FLOAT_EQ(g->x1, 114);
  EXPECT_FLOAT_EQ(g->z1, 64);
  EXPECT_EQ(profile(g), (std::vector<std::array<float, 2>>{{0, 0}, {50, 0}}));
  for (float x : {-10.f, 64.f, 90.f, 200.f}) {
    EXPECT_EQ(editor_linear_gradient_height(x, 3), 0.0f);
    EXPECT_EQ(editor_radial_gradient_height(x, 100), 0.0f);
  }
}

TEST(EditorGradient, ProfileHeightsAlongLinesAndAcrossTheMap) {
  session s;
  make(0, 0, 10, 0, {{0, 0, 0}, {10, 5, 0}});
  const struct {
    float x, z, h;
  } cases[] = {{-3, 0, 0}, {5, 0, 2.5f}, {5, 100, 2.5f}, {10, -40, 5}, {30, 7, 5}};
  for (auto &c : cases) EXPECT_FLOAT_EQ(editor_linear_gradient_height(c.x, c.z), c.h) << c.x << "," << c.z;
}

TEST(EditorGradient, CurveSlopesMeetSmoothly) {
  session s;
  make(0, 0, 20, 0, {{0, 0, 1}, {10, 10, 1}, {20, 0, 1}});
  EXPECT_FLOAT_EQ(editor_gradient_slope(0), 1);
  EXPECT_FLOAT_EQ(editor_gradient_slope(1), 0);
  EXPECT_FLOAT_EQ(editor_gradient_slope(2), -1);
  // A smooth hump topping out at 10 in the middle.
  EXPECT_FLOAT_EQ(editor_gradient_profile_height(10), 10);
  for (float d = 0; d <= 20; d += 0.5f) EXPECT_LE(editor_gradient_profile_height(d), 10.0f + 1e-4f) << d;
  EXPECT_GT(editor_gradient_profile_height(5), 5.0f);  // above the straight line
  // With segment 1 a Line, the middle point takes the line's slope.
  growable_array_items<uint8_t>(&editor_gradient_selected()->kinds)[1] = 0;
  EXPECT_FLOAT_EQ(editor_gradient_slope(1), -1);
  EXPECT_FLOAT_EQ(editor_gradient_profile_height(15), 5);
}

TEST(EditorGradient, RadialHeightIsTheDistanceToTheRayBehindTheFirstEnd) {
  session s;
  make(0, 0, 10, 0, {{0, 0, 0}, {100, 100, 0}});
  EXPECT_FLOAT_EQ(editor_radial_gradient_height(-5, 3), 3);  // behind: across distance
  EXPECT_FLOAT_EQ(editor_radial_gradient_height(3, 4), 5);   // ahead: distance to the end
}

TEST(EditorGradient, NoSelectionOrAnEmptyProfileGivesZero) {
  session s;
  EXPECT_EQ(editor_linear_gradient_height(5, 5), 0.0f);
  EXPECT_EQ(editor_gradient_profile_height(5), 0.0f);
  editor_gradient_flatten();  // nothing selected: nothing happens
  make(0, 0, 10, 0, {});
  EXPECT_EQ(editor_radial_gradient_height(5, 5), 0.0f);
}

TEST(EditorGradient, AGradientWithCoincidingEndsGivesFiniteHeightsAndSlopes) {
  session s;
  editor_gradient *g = make(30, 30, 30, 30, {});
  editor_gradient_flatten();
  EXPECT_EQ(profile(g), (std::vector<std::array<float, 2>>{{0, 0}, {0, 0}}));
  EXPECT_EQ(editor_gradient_slope(0), 0.0f);
  EXPECT_EQ(editor_gradient_slope(1), 0.0f);
  EXPECT_TRUE(std::isfinite(editor_gradient_hermite(0, 0.5f)));
  EXPECT_TRUE(std::isfinite(editor_linear_gradient_height(40, 40)));
  EXPECT_TRUE(std::isfinite(editor_radial_gradient_height(20, 40)));
  // Copying it offsets nothing rather than dividing by zero.
  editor_panel_copy_gradient();
  const editor_gradient *copy = editor_gradient_selected();
  EXPECT_FLOAT_EQ(copy->x0, 30);
  EXPECT_FLOAT_EQ(copy->z1, 30);
}

TEST(EditorGradient, PlacementTurnsAnEditedGradientAndKeepsItsLength) {
  session s;
  editor_gradient *g = make(20, 20, 70, 20, {{0, 0, 0}, {15, 2, 0}, {30, 0, 0}});
  editor_state.drag_mode = 2;
  editor_gradient_placement_drag(20, 100);
  EXPECT_FLOAT_EQ(g->x1, 20);
  EXPECT_FLOAT_EQ(g->z1, 50);
  // The pointer on the first end has no direction: no turn, no NaN.
  editor_gradient_placement_drag(20, 20);
  EXPECT_FLOAT_EQ(g->x1, 20);
  EXPECT_FLOAT_EQ(g->z1, 50);
  // Dragging the first end moves the whole gradient.
  editor_state.drag_mode = 1;
  editor_gradient_placement_drag(25, 20);
  EXPECT_FLOAT_EQ(g->x0, 25);
  EXPECT_FLOAT_EQ(g->x1, 25);
  EXPECT_FLOAT_EQ(g->z1, 50);
}

TEST(EditorGradient, PlacingAnUntouchedGradientsEndAndReleasingReflattensIt) {
  session s;
  type('7');
  editor_new_gradient();
  const editor_gradient *g = editor_gradient_selected();
  point_at(114, 64);  // the second end
  editor_key(VELK_CODE_MOUSE_LEFT, 1);
  EXPECT_EQ(editor_state.drag_mode, 2);
  point_at(64, 144);
  editor_tool_update();
  editor_key(VELK_CODE_MOUSE_LEFT, 0);
  EXPECT_NEAR(g->x1, 64, 0.2f);
  EXPECT_NEAR(g->z1, 144, 0.2f);
  ASSERT_EQ(g->points.count, 2);
  EXPECT_NEAR(profile(g)[1][0], 80, 0.2f);
}

TEST(EditorGradient, EditToolPicksInsertsMovesAndDeletesPoints) {
  session s;
  editor_panel.zoom.value = 3;  // overlay unit 1, pick radius 0.5
  editor_gradient *g = make(10, 60, 50, 60, {{0, 0, 0}, {20, 4, 1}, {40, 0, 0}});
  // Exactly at a point's distance but away from it: the strict test inserts nothing.
  editor_gradient_point_pick(30, 50);
  EXPECT_EQ(g->points.count, 3);
  EXPECT_EQ(editor_state.drag_mode, 0);
  // Between points 1 and 2: a point is inserted with the kind it splits.
  editor_gradient_point_pick(40, 57);
  ASSERT_EQ(g->points.count, 4);
  EXPECT_EQ(editor_state.selected_point, 2);
  EXPECT_EQ(growable_array_items<uint8_t>(&g->kinds)[2], 1);
  EXPECT_EQ(profile(g)[2], (std::array<float, 2>{30, 3}));
  // Dragging with Granularity 0.25 lands on its multiples.
  editor_panel.granularity.value = 0.25;
  editor_gradient_edit_drag(10 + 31.1f, 60 - 2.9f);
  EXPECT_EQ(profile(g)[2], (std::array<float, 2>{31, 3}));
  // Past its left neighbour it is deleted.
  editor_gradient_edit_drag(10 + 15, 60);
  EXPECT_EQ(g->points.count, 3);
  EXPECT_EQ(editor_state.selected_point, -1);
  // The last point changes only its height.
  editor_gradient_point_pick(50, 60);
  EXPECT_EQ(editor_state.selected_point, 2);
  editor_gradient_edit_drag(70, 55);
  EXPECT_EQ(profile(g)[2], (std::array<float, 2>{40, 5}));
}

TEST(EditorGradient, SetFromTerrainFollowsTheGroundAndDropsFlatPoints) {
  session s;
  // A ramp from x = 40 to x = 60 rising 10, flat elsewhere.
  for (int32_t j = 0; j < kSide; ++j)
    for (int32_t i = 0; i < kSide; ++i) height(i, j) = i <= 20 ? 0.0f : i >= 30 ? 10.0f : (i - 20) * 1.0f;
  shaped();  // the reference heights take the ramp
  editor_gradient *g = make(20, 60, 80, 60, {});
  editor_panel_set_from_terrain();
  // Straight runs collapse to their ends; the ramp's two knees stay.
  EXPECT_EQ(profile(g), (std::vector<std::array<float, 2>>{{0, 0}, {20, 0}, {40, 10}, {60, 10}}));
  const uint8_t *k = growable_array_items<uint8_t>(&g->kinds);
  EXPECT_EQ(k[0], 0);
  EXPECT_EQ(k[1], 0);
  EXPECT_EQ(k[2], 0);
  // Shorter than a cell: two points joined by a Curve.
  g = make(10, 10, 11, 10, {});
  editor_panel_set_from_terrain();
  EXPECT_EQ(profile(g), (std::vector<std::array<float, 2>>{{0, 0}, {1, 0}}));
  EXPECT_EQ(growable_array_items<uint8_t>(&g->kinds)[0], 1);
  // Ends dragged far off the field still give a bounded profile.
  g = make(0, 0, 1e7f, 0, {});
  editor_panel_set_from_terrain();
  EXPECT_LE(g->points.count, 4 * kSide + 1);
}
