// The Decals tool on the small test terrain: picking and the selection it
// keeps or empties, stamping with each "Orientation" and "Level", the group
// that follows the selected decal, scaling, multi-select and deletes, and
// the decal grid: after every operation of a long random run it must list
// exactly what a rebuild from the list would.
#include <gtest/gtest.h>

#include <random>

#include "editor_fixture.h"
#include "editor/editor_tools.h"
#include "world/terrain_shading.h"

using namespace editor_fixture;

namespace {

constexpr float kPi = 3.14159265358979f;

enum { ORIENT_COPY, ORIENT_RANDOM, ORIENT_FLOW, ORIENT_FLOW2, ORIENT_UPHILL };
enum { LEVEL_TOP, LEVEL_UNDER, LEVEL_OVER, LEVEL_BOTTOM };

struct decals {
  session s;
  decals() {
    growable_array_create(&world_terrain.decals, sizeof(terrain_decal), 16);
    editor_state.current_tool = EDITOR_DECALS;
    editor_panel.orientation.current = ORIENT_COPY;
    editor_panel.level.current = LEVEL_TOP;
  }
  ~decals() { terrain_decals_free(&world_terrain); }
};

// A decal of a kind (its colour texture id), size 4, square.
void add(float x, float z, float angle = 0, int32_t kind = 1) {
  terrain_decal d = {};
  d.texture = kind;
  d.x = x;
  d.z = z;
  d.angle = angle;
  d.sine = std::sin(angle);
  d.cosine = std::cos(angle);
  d.size = 4;
  d.aspect = 1;
  growable_array_append(&world_terrain.decals, &d);
  decal_grid_rebuild(&world_terrain);
}

terrain_decal &decal(int32_t i) { return growable_array_items<terrain_decal>(&world_terrain.decals)[i]; }
int32_t count() { return world_terrain.decals.count; }

std::vector<int32_t> selection() {
  const int32_t *s = growable_array_items<int32_t>(&editor_state.decal_selection);
  return std::vector<int32_t>(s, s + editor_state.decal_selection.count);
}
void select(std::initializer_list<int32_t> list) {
  editor_state.decal_selection.count = 0;
  for (int32_t i : list) growable_array_append(&editor_state.decal_selection, &i);
}

std::vector<std::vector<int32_t>> grid_lists() {
  std::vector<std::vector<int32_t>> out;
  for (auto &row : world_terrain.decal_grid)
    for (auto &cell : row) {
      const int32_t *items = growable_array_items<int32_t>(&cell);
      out.emplace_back(items, items + cell.count);
    }
  return out;
}

// The grid as kept by the tool, against one rebuilt from the list.
::testing::AssertionResult grid_matches_rebuild() {
  const auto kept = grid_lists();
  decal_grid_rebuild(&world_terrain);
  if (kept == grid_lists()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the decal grid differs from a rebuild";
}

}  // namespace

// Points on multiples of 4 ft from the view centre (64, 64) are whole pixels.

TEST(EditorToolDecal, PressOnTheSelectedKeepsTheGroupAnotherEmptiesIt) {
  decals d;
  add(40, 40);
  add(60, 40);
  add(80, 40);
  editor_state.selected_decal = 0;
  select({1, 2});
  press_at(40, 40);
  release();
  EXPECT_EQ(editor_state.drag_mode, EDITOR_DRAG_CENTRE);
  EXPECT_EQ(selection(), (std::vector<int32_t>{1, 2}));
  press_at(60, 36);  // decal 1's arrow tip
  release();
  EXPECT_EQ(editor_state.drag_mode, EDITOR_DRAG_TIP);
  EXPECT_EQ(editor_state.selected_decal, 1);
  EXPECT_TRUE(selection().empty());
  EXPECT_EQ(count(), 3);
}

TEST(EditorToolDecal, PressOnEmptyGroundStampsACopyThatBecomesSelected) {
  decals d;
  add(40, 40, 0.5f, 7);
  editor_state.selected_decal = 0;
  press_at(72, 48);
  release();
  ASSERT_EQ(count(), 2);
  EXPECT_EQ(editor_state.drag_mode, EDITOR_DRAG_NONE);
  EXPECT_EQ(editor_state.selected_decal, 1);
  EXPECT_FLOAT_EQ(decal(1).x, 72);
  EXPECT_FLOAT_EQ(decal(1).z, 48);
  EXPECT_FLOAT_EQ(decal(1).angle, 0.5f);  // "Copy"
  EXPECT_EQ(decal(1).texture, 7);
  EXPECT_FLOAT_EQ(decal(1).size, 4);
  EXPECT_TRUE(grid_matches_rebuild());
}

TEST(EditorToolDecal, InsertIndexFollowsLevel) {
  decals d;
  const int32_t kinds[] = {1, 2, 2, 2, 1};
  for (int32_t i = 0; i < 5; ++i) add(20.0f + 16 * i, 40, 0, kinds[i]);
  struct row {
    int32_t level, k, expected;
  } rows[] = {
      {LEVEL_TOP, 1, 5},   {LEVEL_BOTTOM, 3, 0}, {LEVEL_OVER, 1, 4},  // after the run of three
      {LEVEL_OVER, 3, 4},  {LEVEL_OVER, 4, 5},   {LEVEL_UNDER, 3, 1}, {LEVEL_UNDER, 1, 1},
      {LEVEL_UNDER, 0, 0},  // the run reaches the start
  };
  for (const row &r : rows) {
    editor_panel.level.current = r.level;
    EXPECT_EQ(editor_decal_insert_index(r.k), r.expected) << r.level << " " << r.k;
  }
  // A stamp goes where the index says, and the selected decal follows it.
  editor_panel.level.current = LEVEL_OVER;
  editor_state.selected_decal = 1;
  select({4});
  point_at(64, 96);
  editor_decal_stamp(0);
  EXPECT_EQ(count(), 7);
  EXPECT_EQ(decal(4).texture, 2);
  EXPECT_FLOAT_EQ(decal(4).z, 96);
  EXPECT_TRUE(grid_matches_rebuild());
}

TEST(EditorToolDecal, StampOrientationsAndAheadSteps) {
  // S at (64, 64), angle 0 (its arrow points to -z), size 4, Spacing 0.75:
  // the step D is 3; the pointer lies straight below at (64, 76).
  struct row {
    int32_t orientation, ahead;
    float x, z, angle;
  } rows[] = {
      {ORIENT_COPY, 0, 64, 76, 0},       {ORIENT_COPY, 1, 64, 67, 0},
      {ORIENT_FLOW, 0, 64, 76, kPi},     {ORIENT_FLOW, 1, 64, 67, kPi},
      // Flow2 links front to back: B = (64, 62.5), the front half-point.
      {ORIENT_FLOW2, 1, 64, 64, kPi},    {ORIENT_FLOW2, 0, 64, 74.5f, kPi},
  };
  for (const row &r : rows) {
    decals d;
    add(64, 64);
    editor_state.selected_decal = 0;
    editor_panel.orientation.current = r.orientation;
    point_at(64, 76);
    editor_decal_stamp(r.ahead);
    ASSERT_EQ(count(), 2);
    EXPECT_NEAR(decal(1).x, r.x, 1e-4) << r.orientation << " " << r.ahead;
    EXPECT_NEAR(decal(1).z, r.z, 1e-4) << r.orientation << " " << r.ahead;
    EXPECT_NEAR(decal(1).angle, r.angle, 1e-5) << r.orientation << " " << r.ahead;
    EXPECT_FLOAT_EQ(decal(1).sine, std::sin(decal(1).angle));
    EXPECT_FLOAT_EQ(decal(1).cosine, std::cos(decal(1).angle));
  }
}

TEST(EditorToolDecal, UphillPointsUpTheSlopeAndRandomOnTheFlat) {
  decals d;
  for (int32_t j = 0; j < kSide; ++j)
    for (int32_t i = 0; i < kSide; ++i) height(i, j) = i < 40 ? 0.0f : 0.5f * kCell * (i - 40);
  add(20, 64);
  editor_state.selected_decal = 0;
  editor_panel.orientation.current = ORIENT_UPHILL;
  point_at(100, 64);  // on the slope rising toward +x
  editor_decal_stamp(0);
  EXPECT_NEAR(decal(1).angle, -kPi / 2, 1e-4);  // the arrow (-sin, -cos) is +x
  point_at(40, 40);  // flat ground: a random angle
  editor_decal_stamp(0);
  EXPECT_GE(decal(2).angle, -kPi);
  EXPECT_LE(decal(2).angle, kPi);
}

TEST(EditorToolDecal, AheadStampWithThePointerOnTheDecalDoesNothing) {
  decals d;
  add(64, 64);
  editor_state.selected_decal = 0;
  point_at(64, 64);
  EXPECT_EQ(type('d'), 1);
  EXPECT_EQ(count(), 1);
}

TEST(EditorToolDecal, StampCarriesTheGroupWithItsLayout) {
  decals d;
  add(64, 64, 0);
  add(68, 64, 0.5f, 3);
  editor_state.selected_decal = 0;
  select({1});
  editor_panel.orientation.current = ORIENT_FLOW;  // N turned by pi
  point_at(64, 80);
  editor_decal_stamp(0);
  ASSERT_EQ(count(), 4);
  EXPECT_EQ(editor_state.selected_decal, 2);
  ASSERT_EQ(selection(), (std::vector<int32_t>{3}));
  EXPECT_FLOAT_EQ(decal(1).x, 68);  // the original stays
  EXPECT_NEAR(decal(3).x, 60, 1e-4);
  EXPECT_NEAR(decal(3).z, 80, 1e-4);
  // 0.5 + pi is past pi: brought back by a whole turn.
  EXPECT_NEAR(decal(3).angle, 0.5f + kPi - 2 * kPi, 1e-5);
  EXPECT_EQ(decal(3).texture, 3);
  EXPECT_TRUE(grid_matches_rebuild());
}

TEST(EditorToolDecal, BracesScaleTheGroupAboutTheSelected) {
  decals d;
  add(64, 64);
  add(64 + 16, 64 - 8);
  editor_state.selected_decal = 0;
  select({1});
  point_at(100, 100);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(type('{'), 1);
  const float f = std::pow(15.0f / 16.0f, 16);  // about 0.356
  EXPECT_NEAR(decal(1).x - 64, 16 * f, 1e-3);
  EXPECT_NEAR(decal(1).z - 64, -8 * f, 1e-3);
  for (int k = 0; k < 16; ++k) type('}');
  EXPECT_NEAR(decal(1).x, 80, 1e-3);
  EXPECT_FLOAT_EQ(decal(0).x, 64);
  EXPECT_TRUE(grid_matches_rebuild());
}

TEST(EditorToolDecal, DragMovesAndTurnsButNotByLessThanAThousandth) {
  decals d;
  add(40, 40);
  add(44, 40);
  editor_state.selected_decal = 0;
  select({1});
  press_at(40, 40);
  drag_to(52, 48);
  EXPECT_FLOAT_EQ(decal(0).x, 52);
  EXPECT_FLOAT_EQ(decal(1).x, 56);  // the group moves along
  EXPECT_FLOAT_EQ(decal(1).z, 48);
  release();
  EXPECT_TRUE(grid_matches_rebuild());

  const terrain_decal before = decal(0);
  editor_state.drag_mode = EDITOR_DRAG_CENTRE;
  editor_decal_drag(52.0005f, 47.9995f);
  EXPECT_EQ(decal(0).x, before.x);
  EXPECT_EQ(decal(0).z, before.z);
  editor_state.drag_mode = EDITOR_DRAG_TIP;
  // The arrow already points at (52, 40): a turn of under a thousandth.
  editor_decal_drag(52.0002f, 40);
  EXPECT_EQ(decal(0).angle, before.angle);
  editor_decal_drag(60, 48);  // to +x: angle -pi/2
  EXPECT_NEAR(decal(0).angle, -kPi / 2, 1e-5);
  // The group turned about the selected one: what lay to its right now
  // lies behind it, as its arrow turned from up the screen to the right.
  EXPECT_NEAR(decal(1).x, 52, 1e-4);
  EXPECT_NEAR(decal(1).z, 52, 1e-4);
  EXPECT_TRUE(grid_matches_rebuild());
}

TEST(EditorToolDecal, DragLaysATrailAboutOneStepApart) {
  decals d;
  add(20, 64);
  editor_state.selected_decal = 0;
  press_at(20, 80);
  for (float x = 20; x <= 50; x += 0.25f) drag_to(x, 80);
  release();
  // Steps of D = 3 over 30 ft (plus the press's stamp and the original).
  EXPECT_GE(count(), 10);
  EXPECT_LE(count(), 12);
  for (int32_t i = 2; i < count(); ++i) EXPECT_GT(decal(i).x - decal(i - 1).x, 3.0f) << i;
  EXPECT_TRUE(grid_matches_rebuild());
}

TEST(EditorToolDecal, MultiSelectTogglesAndAdds) {
  decals d;
  add(64, 64);
  add(80, 64);
  add(84, 64);
  add(100, 100);
  editor_state.selected_decal = 0;
  point_at(80, 64);
  type('m');
  EXPECT_EQ(selection(), (std::vector<int32_t>{1}));
  type('m');
  EXPECT_TRUE(selection().empty());
  point_at(64, 64);
  type('m');  // the selected decal never joins
  EXPECT_TRUE(selection().empty());
  editor_panel.radius.value = 60;  // 8 ft at this zoom
  point_at(80, 64);
  type('M');
  EXPECT_EQ(selection(), (std::vector<int32_t>{1, 2}));
  type('M');  // adds only
  EXPECT_EQ(selection(), (std::vector<int32_t>{1, 2}));
}

TEST(EditorToolDecal, DeleteTheSelectedSelectsTheLastAlikeOne) {
  decals d;
  add(40, 40, 0, 1);
  add(64, 64, 0, 2);
  add(72, 40, 0, 2);
  add(88, 40, 0, 1);
  editor_state.selected_decal = 1;
  select({3});
  point_at(64, 64);
  EXPECT_EQ(type('x'), 1);
  ASSERT_EQ(count(), 3);
  EXPECT_EQ(editor_state.selected_decal, 1);  // the kind-2 decal, now at 1
  EXPECT_FLOAT_EQ(decal(1).x, 72);
  EXPECT_TRUE(selection().empty());
  EXPECT_TRUE(grid_matches_rebuild());
}

TEST(EditorToolDecal, DeleteKeepsIndexesInStepAndHonoursHideDifferent) {
  decals d;
  add(40, 40, 0, 1);
  add(60, 60, 0, 2);
  add(64, 64, 0, 1);
  add(68, 64, 0, 1);
  add(90, 90, 0, 1);
  editor_state.selected_decal = 4;
  select({0, 3});
  editor_panel.hide_different.current = 1;
  editor_panel.radius.value = 45;  // 6 ft
  point_at(64, 64);
  EXPECT_EQ(type('X'), 1);
  // Decals 2 and 3 went; decal 1 is within reach but of another kind.
  ASSERT_EQ(count(), 3);
  EXPECT_EQ(decal(1).texture, 2);
  EXPECT_EQ(editor_state.selected_decal, 2);
  EXPECT_EQ(selection(), (std::vector<int32_t>{0}));
  EXPECT_TRUE(grid_matches_rebuild());
}

TEST(EditorToolDecal, NoDecalListMeansNothingToDo) {
  session s;
  editor_state.current_tool = EDITOR_DECALS;
  press_at(40, 40);
  drag_to(60, 60);
  release();
  for (uint32_t key : {'d', 'x', 'X', 'm', 'M', '{', '}'}) EXPECT_EQ(type(key), 1);
  EXPECT_EQ(world_terrain.decals.data, nullptr);
  EXPECT_EQ(world_terrain.decals.count, 0);
}

// A long run of random operations through the editor's own input, with the
// grid compared with a rebuild after every one and the selection kept
// valid: it names decals in the list, once each, never the selected one.
TEST(EditorToolDecal, GridMatchesARebuildAfterEveryRandomOperation) {
  decals d;
  std::mt19937 random(27);
  auto uniform = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(random); };
  for (int32_t i = 0; i < 12; ++i) add(uniform(8, 120), uniform(8, 120), uniform(-3, 3), 1 + i % 3);
  editor_state.selected_decal = 0;
  editor_panel.zoom.value = 0;  // the whole field in view
  auto pointer_somewhere = [&] {
    // Often on a decal's centre or tip, so that picks and deletes happen.
    const int32_t n = count();
    const int pick = static_cast<int>(random() % 4);
    if (n > 0 && pick < 2) {
      const terrain_decal &t = decal(static_cast<int32_t>(random() % n));
      const float m = editor_view_overlay_unit();
      if (pick == 0)
        point_at(t.x, t.z);
      else
        point_at(t.x - 4 * m * t.sine, t.z - 4 * m * t.cosine);
    } else {
      point_at(uniform(-10, 138), uniform(-10, 138));
    }
  };
  const uint32_t keys[] = {'d', 'x', 127, 'X', 'm', 'M', '{', '}'};
  for (int32_t step = 0; step < 600; ++step) {
    editor_panel.orientation.current = static_cast<int32_t>(random() % 5);
    editor_panel.level.current = static_cast<int32_t>(random() % 4);
    editor_panel.hide_different.current = random() % 4 == 0;
    editor_panel.radius.value = uniform(1, 64);
    pointer_somewhere();
    const int32_t what = static_cast<int32_t>(random() % 10);
    if (what < 4) {
      editor_key(VELK_CODE_MOUSE_LEFT, 1);
      for (int32_t u = static_cast<int32_t>(random() % 6); u > 0; --u) {
        pointer_somewhere();
        editor_tool_update();
        ASSERT_TRUE(grid_matches_rebuild()) << "drag at step " << step;
      }
      editor_key(VELK_CODE_MOUSE_LEFT, 0);
    } else {
      type(keys[random() % (sizeof keys / sizeof keys[0])]);
    }
    ASSERT_TRUE(grid_matches_rebuild()) << "step " << step;
    // Keep the list small enough to stay quick: wide deletes at decals.
    editor_panel.hide_different.current = 0;
    editor_panel.radius.value = 64;
    while (count() > 100) {
      const terrain_decal &t = decal(static_cast<int32_t>(random() % count()));
      point_at(t.x, t.z);
      type('X');
      ASSERT_TRUE(grid_matches_rebuild()) << "clearing at step " << step;
    }
    if (count() == 0) {
      for (int32_t i = 0; i < 6; ++i) add(uniform(8, 120), uniform(8, 120), uniform(-3, 3), 1 + i % 3);
      editor_state.selected_decal = 0;
    }
    const std::vector<int32_t> s = selection();
    for (size_t k = 0; k < s.size(); ++k) {
      ASSERT_GE(s[k], 0) << step;
      ASSERT_LT(s[k], count()) << step;
      ASSERT_NE(s[k], editor_state.selected_decal) << step;
      for (size_t q = 0; q < k; ++q) ASSERT_NE(s[k], s[q]) << step;
    }
    ASSERT_TRUE(editor_state.selected_decal == -1 ||
                (editor_state.selected_decal >= 0 && editor_state.selected_decal < count()))
        << step;
  }
}
