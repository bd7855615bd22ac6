// The undo ring: snapshots at the moments the tools take them, eight entries
// of which seven steps can be undone, restored to the bit, heights and
// lighting alike.
#include <gtest/gtest.h>

#include "editor_fixture.h"

using namespace editor_fixture;

TEST(EditorUndo, OpeningRecordsTheLoadedTerrainAndNothingCanBeUndoneYet) {
  session s;
  EXPECT_EQ(editor_state.undo_levels, 1);
  EXPECT_EQ(editor_state.ring_write_index, 1);
  EXPECT_STREQ(editor_state.status_text, "OK");
  const auto before = heights();
  const int32_t generation = world_terrain.edit_generation;
  type(8);
  EXPECT_STREQ(editor_state.status_text, "No more undo levels!");
  EXPECT_EQ(heights(), before);
  EXPECT_EQ(world_terrain.edit_generation, generation);
}

TEST(EditorUndo, OneStrokeUndoneRestoresTheLoadedHeightsAndShading) {
  session s;
  const auto h0 = heights();
  const auto s0 = shading();
  point_at(64, 64);
  stroke();
  EXPECT_EQ(editor_state.undo_levels, 2);
  EXPECT_NE(heights(), h0);
  EXPECT_NE(shading(), s0);
  const int32_t generation = world_terrain.edit_generation;
  type(8);
  EXPECT_STREQ(editor_state.status_text, "Undo!");
  EXPECT_EQ(editor_state.undo_levels, 1);
  EXPECT_EQ(heights(), h0);
  EXPECT_EQ(shading(), s0);
  EXPECT_EQ(world_terrain.edit_generation, generation + 1);
  // The reference heights follow, so the next stroke starts from the loaded ground.
  EXPECT_EQ(std::vector<float>(editor_state.reference_heights, editor_state.reference_heights + kSide * kSide), h0);
  type(8);
  EXPECT_STREQ(editor_state.status_text, "No more undo levels!");
}

TEST(EditorUndo, NineSnapshotsKeepEightLevelsAndSevenUndosReachTheOldest) {
  for (bool pixel_light : {false, true}) {
    SCOPED_TRACE(pixel_light ? "with per-pixel lighting" : "shading only");
    session s(pixel_light);
    std::vector<std::vector<float>> h{heights()};
    std::vector<std::vector<uint8_t>> sh{shading()};
    std::vector<std::vector<uint8_t>> light;
    auto light_now = [] {
      return world_terrain.pixel_light
                 ? std::vector<uint8_t>(world_terrain.pixel_light, world_terrain.pixel_light + kSide * kSide * 3)
                 : std::vector<uint8_t>();
    };
    light.push_back(light_now());
    // Eight strokes at different places, each an undo level.
    for (int k = 0; k < 8; ++k) {
      point_at(20.0f + 11 * k, 30.0f + 7 * k);
      stroke();
      h.push_back(heights());
      sh.push_back(shading());
      light.push_back(light_now());
    }
    EXPECT_EQ(editor_state.undo_levels, 8);
    // Seven undos walk back to the state after the first stroke, exactly.
    for (int k = 7; k >= 1; --k) {
      type(8);
      EXPECT_STREQ(editor_state.status_text, "Undo!");
      EXPECT_EQ(heights(), h[k]) << "undo to level " << k;
      EXPECT_EQ(shading(), sh[k]);
      EXPECT_EQ(light_now(), light[k]);
    }
    // The loaded state was overwritten by the ninth snapshot.
    type(8);
    EXPECT_STREQ(editor_state.status_text, "No more undo levels!");
    EXPECT_EQ(heights(), h[1]);
  }
}

TEST(EditorUndo, AGradientStrokeIsRecordedByTheUndosOwnSnapshot) {
  session s;
  const auto h0 = heights();
  type('4');  // Gradient Linear Add
  type('7');  // Placement, to make a gradient with a rise
  editor_new_gradient();
  editor_gradient *g = editor_gradient_selected();
  ASSERT_NE(g, nullptr);
  growable_array_items<editor_profile_point>(&g->points)[1].height = 6;
  type('4');
  point_at(64, 64);
  stroke();
  EXPECT_EQ(editor_state.undo_levels, 1);  // the gradient tools take no snapshot
  EXPECT_NE(heights(), h0);
  type(8);
  EXPECT_STREQ(editor_state.status_text, "Undo!");
  EXPECT_EQ(heights(), h0);
}

TEST(EditorUndo, ASnapshotWithoutChangesRecordsNothingButSaysOK) {
  session s;
  editor_state.status_text = "Saved!";
  type('u');
  EXPECT_STREQ(editor_state.status_text, "OK");
  EXPECT_EQ(editor_state.undo_levels, 1);
}

TEST(EditorUndo, TheRingAtTheLargestCommonGridCostsAbout340MB) {
  // S = 2049 with per-pixel lighting: 8 x 10 bytes and 4 bytes of reference
  // per point (what the README states).
  EXPECT_EQ(editor_state_undo_bytes(2049, 1), int64_t(2049) * 2049 * 84);
  EXPECT_NEAR(editor_state_undo_bytes(2049, 1) / 1e6, 352.7, 0.1);
  EXPECT_EQ(editor_state_undo_bytes(2049, 0), int64_t(2049) * 2049 * 60);
}
