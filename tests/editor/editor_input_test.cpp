// The editor's keys and pointer: what is consumed, the panel taking presses
// and keys under the pointer, zoom and strength limits, tool choice with its
// snapshot, panning, and the save command's report.
#include <gtest/gtest.h>

#include "editor_fixture.h"
#include "app/controls.h"
#include "app/menu_keys.h"
#include "world/track_load.h"

using namespace editor_fixture;

namespace {

// The pointer over the middle of a panel widget's rectangle.
void point_at_widget(int32_t hit) {
  const widget_rect *r = editor_panel.hit_list[hit];
  widget_pointer = {(r->x0 + r->x1) / 2, (r->y0 + r->y1) / 2};
}

}  // namespace

TEST(EditorInput, TabIsLeftToTheMainLoopAndSetsNoStatus) {
  session s;
  editor_state.status_text = "before";
  EXPECT_EQ(editor_key(9, 1), 0);
  EXPECT_STREQ(editor_state.status_text, "before");
}

TEST(EditorInput, TypedCharactersShowWhatWasPressed) {
  session s;
  EXPECT_EQ(type('q'), 0);  // not a command
  EXPECT_STREQ(editor_state.status_text, "Pressed 0x71 ('q')");
  type(3);
  EXPECT_STREQ(editor_state.status_text, "Pressed 0x03");
  // Backspace formats first, then the undo has its say.
  type(8);
  EXPECT_STREQ(editor_state.status_text, "No more undo levels!");
}

TEST(EditorInput, ZoomAndStrengthKeysStayInTheirRanges) {
  session s;
  for (int k = 0; k < 20; ++k) type('=');
  EXPECT_EQ(editor_panel.zoom.value, 8);  // held at the panel's maximum
  editor_panel.zoom.value = -2.75;
  type('-');
  EXPECT_EQ(editor_panel.zoom.value, -3);
  type('-');
  EXPECT_EQ(editor_panel.zoom.value, -3);
  editor_panel.strength.value = 4.9;
  type(']');
  EXPECT_EQ(editor_panel.strength.value, 5);
  editor_panel.strength.value = -5;
  type('[');
  EXPECT_EQ(editor_panel.strength.value, -5);
}

TEST(EditorInput, DigitsChooseToolsAndSnapshotOnlyOnAChange) {
  session s;
  const int32_t tools[9] = {2, 4, 5, 6, 7, 8, 9, 10, 11};
  for (int d = 0; d < 9; ++d) {
    type('1' + d);
    EXPECT_EQ(editor_state.current_tool, tools[d]);
    EXPECT_STREQ(editor_state.status_text, "OK");
  }
  type('1');
  type('1');  // Smooth again: no snapshot, the status stays "Pressed"
  EXPECT_STREQ(editor_state.status_text, "Pressed 0x31 ('1')");
}

TEST(EditorInput, ArrowsMoveTheViewByAQuarterOfWhatItShows) {
  session s;
  editor_panel.zoom.value = 0;  // the view shows the 128 ft field
  EXPECT_EQ(editor_key(editor_state.keys.left, 1), 1);
  EXPECT_FLOAT_EQ(editor_state.view_centre[0], 32);
  EXPECT_EQ(editor_key(editor_state.keys.left, 0), 0);  // a release is not consumed
  editor_key(editor_state.keys.down, 1);
  EXPECT_FLOAT_EQ(editor_state.view_centre[1], 96);
}

TEST(EditorInput, TheRightButtonPansTheMapWithThePointer) {
  session s;
  widget_pointer = {400, 300};
  EXPECT_EQ(editor_key(VELK_CODE_MOUSE_RIGHT, 1), 1);
  widget_pointer = {430, 280};
  editor_tool_update();
  const float k = 128.0f / (2 * 480);
  EXPECT_FLOAT_EQ(editor_state.view_centre[0], 64 - 30 * k);
  EXPECT_FLOAT_EQ(editor_state.view_centre[1], 64 + 20 * k);
  editor_key(VELK_CODE_MOUSE_RIGHT, 0);
  widget_pointer = {0, 0};
  editor_tool_update();
  EXPECT_FLOAT_EQ(editor_state.view_centre[0], 64 - 30 * k);
}

TEST(EditorInput, ThePanelTakesPressesAndKeysUnderThePointer) {
  session s;
  editor_panel_layout(480);
  // A left click on a tool button: not consumed, so the main loop sees it too.
  point_at_widget(EDITOR_SNAP);
  EXPECT_EQ(editor_key(VELK_CODE_MOUSE_LEFT, 1), 0);
  EXPECT_EQ(editor_state.drag_capture, EDITOR_SNAP + EDITOR_PANEL_CAPTURE);
  EXPECT_EQ(editor_state.current_tool, EDITOR_SNAP);
  EXPECT_EQ(editor_key(VELK_CODE_MOUSE_LEFT, 0), 1);
  EXPECT_EQ(editor_state.drag_capture, 0);
  // Over the panel "s" goes to the widget, not to the save command.
  point_at_widget(EDITOR_HIT_ZOOM);
  EXPECT_EQ(type('s'), 1);
  EXPECT_STRNE(editor_state.status_text, "Saved!");
  EXPECT_FALSE(kv_test_file_exists(kv_test_home() + "/Kestrova/edtest/edinfo"));
  // Over the panel but no widget: the dummy catches the click.
  widget_pointer = {10, 470};
  editor_key(VELK_CODE_MOUSE_LEFT, 1);
  EXPECT_EQ(editor_state.hovered_widget, EDITOR_HIT_DUMMY);
  editor_key(VELK_CODE_MOUSE_LEFT, 0);
  // On the map a click is the tool's.
  widget_pointer = {400, 240};
  EXPECT_EQ(editor_key(VELK_CODE_MOUSE_LEFT, 1), 1);
  EXPECT_EQ(editor_state.drag_capture, 1);
  editor_key(VELK_CODE_MOUSE_LEFT, 0);
}

TEST(EditorInput, DraggingOnANumberWidgetFollowsThePointerWhileOverIt) {
  session s;
  editor_panel_layout(480);
  const widget_number &radius = editor_panel.radius;
  point_at_widget(EDITOR_HIT_RADIUS);
  widget_pointer.x = radius.bar_x0;
  editor_key(VELK_CODE_MOUSE_LEFT, 1);
  EXPECT_EQ(radius.value, 1);
  // The last column inside the rectangle: 73 of the bar's 74 columns.
  widget_pointer.x = radius.bar_x1 - 1;
  editor_tool_update();
  EXPECT_EQ(radius.value, 126);
  // Off the widget the drag stops until the pointer comes back.
  widget_pointer.y = radius.rect.y1 + 20;
  widget_pointer.x = (radius.bar_x0 + radius.bar_x1) / 2;
  editor_tool_update();
  EXPECT_EQ(radius.value, 126);
  editor_key(VELK_CODE_MOUSE_LEFT, 0);
}

TEST(EditorInput, ClickingTheCurrentToolTakesNoSnapshotAndKeepsTheStatus) {
  session s;
  editor_panel_layout(480);
  world_terrain.heights[100] = 3;
  editor_state.dirty = 1;
  editor_state.status_text = "before";
  point_at_widget(EDITOR_RAISE);
  editor_key(VELK_CODE_MOUSE_LEFT, 1);
  editor_key(VELK_CODE_MOUSE_LEFT, 0);
  EXPECT_STREQ(editor_state.status_text, "before");
  EXPECT_EQ(editor_state.undo_levels, 1);
  point_at_widget(EDITOR_LOWER);
  editor_key(VELK_CODE_MOUSE_LEFT, 1);
  EXPECT_EQ(editor_state.undo_levels, 2);
  EXPECT_STREQ(editor_state.status_text, "OK");
}

TEST(EditorInput, SaveReportsAFailedWriteInsteadOfSaved) {
  session s;
  track_objects_create();
  // The track's user folder is a file: nothing can be written into it.
  kv_test_write_file(kv_test_home() + "/Kestrova/edtest", "in the way");
  messages m;
  type('s');
  EXPECT_STREQ(editor_state.status_text, "Save failed!");
  EXPECT_NE(m.all().find("Can't open 'edinfo'"), std::string::npos) << m.all();
  track_objects_free();
}

TEST(EditorInput, TheTileMaximumStaysAboveItsMinimum) {
  const struct {
    int32_t types;
    int32_t plain;
    double max;
  } cases[] = {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}, {4, 4, 3}, {4, 2, 1}, {5, 3, 2}};
  for (auto &c : cases) {
    session s;
    world_terrain.ground_type_count = c.types;
    for (int32_t t = 0; t < c.types; ++t)
      world_terrain.transition_codes[t] = t < c.plain ? (t << 16) | (t << 8) : (t << 16) | ((t + 1) << 8);
    editor_close();
    editor_open(nullptr, &world_terrain);
    EXPECT_EQ(editor_panel.tile.max, c.max) << c.types << " types, " << c.plain << " plain";
    EXPECT_GT(editor_panel.tile.max, editor_panel.tile.min);
  }
}

TEST(EditorInput, TheMenusKeysAreTheEditorsOnceResolved) {
  menu_key_codes codes = {};
  codes.left = 0x1000 + 0x1E;  // "A" stands in for the left arrow
  codes.cursor_left = VELK_CODE_MOUSE_LEFT;
  menu_keys_set(codes);
  session s;
  editor_panel.zoom.value = 0;
  EXPECT_EQ(editor_key(codes.left, 1), 1);
  EXPECT_FLOAT_EQ(editor_state.view_centre[0], 32);
  menu_keys_set(menu_key_codes{});
}

TEST(EditorInput, TheInstallerHandsTheControlsItsKeysStepsAndFrames) {
  controls_reset();
  editor_install();
  EXPECT_EQ(controls_hooks.editor_key, &editor_key);
  EXPECT_EQ(controls_hooks.editor_tool_update, &editor_tool_update);
  EXPECT_EQ(controls_hooks.editor_draw, &editor_draw);
  controls_reset();
}
