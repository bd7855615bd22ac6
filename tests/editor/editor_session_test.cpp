// Edit, save and ride in one run, as with "--editor": a small generated
// track loads with the editor open, the tools shape it through their keys
// and pointer strokes, "s" saves it, the saved files hold what was edited,
// and the track loads again from them and a rider races a lap over it.
// KV_LONG_TEST: a lap in the sanitizer build.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "editor_session_fixture.h"

using namespace editor_fixture;

namespace {

const char *const kTrack = "edtrack";

std::string user_path(const std::string &name) { return editor_session_fixture::user_path(kTrack, name); }

// The flat field with a billboard.
void write_track() {
  editor_session_fixture::flat_field(kTrack).write();
  editor_session_fixture::write_gates_and_lighting(kTrack);
  kv_test_write_file(user_path("billboards"), "[ 100 0.5 40 ] 10 0.75 tree.png\n");
}

void stroke_at(float x, float z, int32_t updates = 1) {
  point_at(x, z);
  stroke(updates);
}

}  // namespace

TEST(EditorSession, EditSaveAndRideInOneRun) {
  ASSERT_FALSE(kv_test_data_dir().empty());
  write_track();
  editor_session_fixture::edit_scope scope(kTrack, true);
  race_lineup lineup = rabbithill_fixture::lineup_of({1});
  race_reset(&lineup, 0, 0, 0, 1, 0);
  ASSERT_TRUE(track_is_loaded());
  ASSERT_EQ(editor_state.open, 1);
  ASSERT_EQ(editor_state.terrain, &world_terrain);
  EXPECT_FLOAT_EQ(editor_state.view_centre[0], 160);

  // Raise a gentle hill on the way to the second gate (Strength 1: 2 ft,
  // 21 ft across at Zoom 1), smooth it, smudge its flank, snap a cell off
  // the line, then lay a linear and a radial gradient.
  editor_panel.strength.value = 1;
  stroke_at(190, 163);
  type('1');
  stroke_at(190, 163);
  editor_state.current_tool = EDITOR_SMUDGE;
  press_at(200, 150);
  drag_to(204, 150);
  release();
  type('2');
  stroke_at(250, 60);
  type('7');
  editor_new_gradient();  // from the view centre (160, 160) to (210, 160)
  type('8');
  editor_panel.granularity.value = 0.0625;
  editor_panel.zoom.value = 3;  // pick handles 0.5 ft across
  press_at(210, 160);  // the last profile point, (50, 0)
  ASSERT_EQ(editor_state.selected_point, 1);
  drag_to(210, 159);  // one foot up the graph
  release();
  editor_panel.zoom.value = 1;
  editor_panel.strength.value = 0;
  type('4');
  stroke_at(175, 120);
  type('6');
  stroke_at(120, 200);
  EXPECT_GE(editor_state.undo_levels, 5);

  const std::vector<float> edited(world_terrain.heights, world_terrain.heights + 129 * 129);
  float low = edited[0], high = edited[0];
  for (float h : edited) low = std::fmin(low, h), high = std::fmax(high, h);
  EXPECT_GT(high, 1.5f);
  type('s');
  EXPECT_STREQ(editor_state.status_text, "Saved!");

  // The saved files: the gradient exactly, the height header with the
  // edited range, no temporary file left.
  EXPECT_EQ(kv_test_read_file(user_path("edinfo")),
            "add_gradient 160.000000 160.000000 210.000000 160.000000\n"
            "add_point 0 0.000000 0.000000\n"
            "add_point 0 50.000000 1.000000\n");
  char header[128];
  snprintf(header, sizeof header, "6 2.500000 %f %f\n", low, high);
  EXPECT_EQ(kv_test_read_file(user_path("terrain.hf")), header);
  for (const char *name : {"terrain.hf.new", "terrain.png.new", "edinfo.new", "timing_gates.new", "billboards.new"})
    EXPECT_FALSE(kv_test_file_exists(user_path(name))) << name;

  // Load again from what was saved: the heights come back to within one
  // step of the 16-bit samples, and the editor reads its gradient back.
  race_state.force_reload = 1;
  race_reset(&lineup, 0, 0, 0, 1, 0);
  ASSERT_TRUE(track_is_loaded());
  ASSERT_EQ(editor_state.open, 1);
  EXPECT_EQ(editor_state.gradients.count, 1);
  EXPECT_EQ(editor_state.undo_levels, 1);
  const float step = (high - low) / 65535;
  for (size_t k = 0; k < edited.size(); ++k) ASSERT_NEAR(world_terrain.heights[k], edited[k], step) << k;
  EXPECT_EQ(track.checkpoint_count, 2);
  EXPECT_EQ(track.slots.count, 2);

  // And a rider races the lap over the edited ground.
  rider *human = race_slots[0];
  ASSERT_TRUE(human);
  rabbithill_fixture::controller_setup(human);
  const int32_t drop = race_state.drop_tick;
  float highest = -1e9f;
  while (race_state.tick < drop + 128 * 120 && !race_state.results_final) {
    rabbithill_fixture::follow_gates(human);
    race_tick();
    const dReal *p = dBodyGetPosition(human->bodies[body_frame]);
    if (std::fabs(p[0] - 190) < 3 && std::fabs(p[2] - 163) < 10) highest = std::fmax(highest, (float)p[1]);
  }
  EXPECT_EQ(race_state.results_final, 1) << "gates passed " << human->gates_passed;
  // On the flat the frame rides 1.74 ft up; over the hill it went up with it.
  EXPECT_GT(highest, 2.5f);
}
