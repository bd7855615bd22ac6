// The object, decal and tile tools on a loaded track, as with "--editor":
// a small generated track loads with the editor open, a billboard, a gate,
// a statue, a decal and a row of tiles are edited through the pointer and
// keys, "s" saves, the files hold the edits, and a reload reads them back.
#include <gtest/gtest.h>

#include <cstdlib>

#include "editor_fixture.h"
#include "editor_session_fixture.h"
#include "editor/editor_tools.h"
#include "world/terrain_shading.h"

using namespace editor_fixture;

namespace {

const char *const kTrack = "edtools";

std::string user_path(const std::string &name) { return editor_session_fixture::user_path(kTrack, name); }

// The flat field (a 64 x 64 tile map of 5 ft tiles) with dirt, grass and
// the dirt/grass transitions, a billboard, a statue and a decal.
void write_track() {
  terrain_folder t = editor_session_fixture::flat_field(kTrack);
  t.tileinfo = "texture dirt.png\naddtile\ntexture grass.png\naddtile\n";
  for (int mask = 1; mask <= 14; ++mask) {
    char line[64];
    snprintf(line, sizeof line, "texture dirt-grass-%d%d%d%d.png\naddtile\n", (mask >> 3) & 1, (mask >> 2) & 1,
             (mask >> 1) & 1, mask & 1);
    t.tileinfo += line;
  }
  t.write();
  editor_session_fixture::write_gates_and_lighting(kTrack);
  kv_test_write_file(user_path("billboards"), "[ 100 0.5 40 ] 10 0.75 #ff8000#tree.png\n");
  kv_test_write_file(user_path("statues"), "[ 200 0 100 ] 0.5 post.jm wood.png null\n");
  kv_test_write_file(user_path("decals"), "[ 150 150 ] 0 8 1 mark.png\n");
}

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(EditorToolSession, ToolEditsAreSavedAndLoadBack) {
  ASSERT_FALSE(kv_test_data_dir().empty());
  write_track();
  editor_session_fixture::edit_scope scope(kTrack);
  race_lineup lineup = rabbithill_fixture::lineup_of({1});
  race_reset(&lineup, 0, 0, 0, 1, 0);
  ASSERT_TRUE(track_is_loaded());
  ASSERT_EQ(editor_state.open, 1);
  const int32_t first_billboard = track.first_file_billboard, first_statue = track.first_file_statue;
  ASSERT_EQ(track.billboards.count, first_billboard + 1);
  ASSERT_EQ(track.statues.count, first_statue + 1);
  ASSERT_EQ(world_terrain.decals.count, 1);
  ASSERT_EQ(world_terrain.ground_type_count, 16);

  // A billboard copy 20 ft along, with the colour of the one it copies.
  editor_state.current_tool = EDITOR_BILLBOARDS;
  press_at(100, 40);
  release();
  ASSERT_EQ(editor_state.selected_billboard, first_billboard);
  press_at(120, 40);
  release();
  // The second gate moved to (248, 172).
  editor_state.current_tool = EDITOR_TIMING_GATE;
  press_at(240, 163);
  drag_to(248, 172);
  release();
  // The statue copied to (220, 100).
  editor_state.current_tool = EDITOR_STATUES;
  press_at(200, 100);
  release();
  ASSERT_EQ(editor_state.selected_statue, first_statue);
  point_at(220, 100);
  type('d');
  // A decal stamped one step (6 ft) ahead toward the pointer.
  editor_state.current_tool = EDITOR_DECALS;
  editor_panel.orientation.current = 0;  // Copy
  press_at(150, 150);
  release();
  point_at(180, 150);
  type('d');
  ASSERT_EQ(world_terrain.decals.count, 2);
  EXPECT_FLOAT_EQ(growable_array_items<terrain_decal>(&world_terrain.decals)[1].x, 156);
  // A row of grass tiles along z = 202.5 (tile row 40) from tile 20 to 30.
  editor_state.current_tool = EDITOR_TILEMAP;
  editor_panel.tile.value = 1;
  editor_panel.radius.value = 3;  // 1 ft
  point_at(102.5f, 202.5f);
  type('l');
  press_at(152.5f, 202.5f);
  drag_to(152.5f, 202.5f);
  release();
  for (int32_t tx = 20; tx <= 30; ++tx) ASSERT_EQ(world_terrain.tile_map[40 * 64 + tx], 1) << tx;
  EXPECT_EQ(world_terrain.tile_map[39 * 64 + 25], 1 + 3);  // dirt-grass-0011 above the row
  EXPECT_EQ(world_terrain.edited, 1);

  type('s');
  ASSERT_STREQ(editor_state.status_text, "Saved!");
  EXPECT_EQ(kv_test_read_file(user_path("billboards")),
            "[100.000000 0.500000 40.000000] 10.000000 0.750000 #ff8000#tree.png\n"
            "[120.000000 0.500000 40.000000] 10.000000 0.750000 #ff8000#tree.png\n");
  EXPECT_TRUE(has(kv_test_read_file(user_path("timing_gates")), "[248.000000 0.000000 172.000000]"));
  EXPECT_EQ(kv_test_read_file(user_path("statues")),
            "[200.000000 0.000000 100.000000] 0.500000 post.jm wood.png null\n"
            "[220.000000 0.000000 100.000000] 0.500000 post.jm wood.png null\n");
  EXPECT_EQ(kv_test_read_file(user_path("decals")),
            "[150.000000 150.000000] 0.000000 8.000000 1.000000 mark.png\n"
            "[156.000000 150.000000] 0.000000 8.000000 1.000000 mark.png\n");

  // Loaded again from the saved files.
  race_state.force_reload = 1;
  race_reset(&lineup, 0, 0, 0, 1, 0);
  ASSERT_TRUE(track_is_loaded());
  ASSERT_EQ(track.billboards.count, first_billboard + 2);
  const track_billboard &copy = growable_array_items<track_billboard>(&track.billboards)[first_billboard + 1];
  EXPECT_FLOAT_EQ(copy.x, 120);
  EXPECT_EQ(copy.g, 0x80);
  EXPECT_FLOAT_EQ(track.checkpoints[1].centre[0], 248);
  EXPECT_FLOAT_EQ(track.checkpoints[1].centre[2], 172);
  EXPECT_EQ(track.statues.count, first_statue + 2);
  EXPECT_EQ(world_terrain.decals.count, 2);
  for (int32_t tx = 20; tx <= 30; ++tx) EXPECT_EQ(world_terrain.tile_map[40 * 64 + tx], 1) << tx;
  EXPECT_EQ(world_terrain.tile_map[39 * 64 + 25], 4);
}
