// The view's pixel-to-world mapping and the panel's rectangles at 480
// lines, both plain arithmetic.
#include <gtest/gtest.h>

#include "editor/editor_panel.h"
#include "editor_fixture.h"

using namespace editor_fixture;

// The expected value is the centre plus the pixel's offset from the middle times 128 / 2^zoom /
// height feet. At 640 x 480, pixel (0, 0) lies 240 lines above the middle, so z is 64 - 240 * 128
// / 480 = 0.
TEST(EditorView, ScreenToWorldIsExact) {
  session s;
  const struct {
    double zoom;
    float cx, cz;
    int32_t w, h, px, py;
    float x, z;
  } cases[] = {
      // Zoom 0: the 480 lines span the 128 ft field.
      {0, 64, 64, 640, 480, 320, 240, 64, 64},
      {0, 64, 64, 640, 480, 0, 0, 64 - 320 * 128.0f / 480, 0},
      {0, 64, 64, 640, 480, 560, 480, 64 + 240 * 128.0f / 480, 128},
      // Odd sizes halve with truncation; both axes divide by the height.
      {0, 10, 20, 641, 481, 320, 240, 10, 20},
      {0, 10, 20, 641, 481, 321, 241, 10 + 128.0f / 481, 20 + 128.0f / 481},
      // Each zoom step doubles the magnification; -3 shows eight fields.
      {1, 64, 64, 640, 480, 560, 240, 64 + 240 * 64.0f / 480, 64},
      {-3, 0, 0, 640, 480, 320, 480, 0, 240 * 1024.0f / 480},
  };
  for (auto &c : cases) {
    // Zoom and centre reach the mapping through the editor's globals; only the window size and
    // pixel are passed in.
    editor_panel.zoom.value = c.zoom;
    editor_state.view_centre[0] = c.cx;
    editor_state.view_centre[1] = c.cz;
    float x, z;
    editor_view_screen_to_world(c.w, c.h, c.px, c.py, &x, &z);
    // EXPECT_FLOAT_EQ allows four units in the last place, so a differing order of float
    // operations still passes.
    EXPECT_FLOAT_EQ(x, c.x) << c.zoom << " " << c.px;
    EXPECT_FLOAT_EQ(z, c.z) << c.zoom << " " << c.py;
  }
}

TEST(EditorView, TheOverlayUnitIsAHundredthOfTheViewButAtLeastOne) {
  session s;
  world_terrain.field_size = 4096;
  editor_panel.zoom.value = 0;
  // The zoom 0 view spans the whole field, so the unit is 4096 / 100; zoom -3 spans eight fields
  // and gives eight times that.
  EXPECT_FLOAT_EQ(editor_view_overlay_unit(), 40.96f);
  editor_panel.zoom.value = -3;
  EXPECT_FLOAT_EQ(editor_view_overlay_unit(), 327.68f);
  editor_panel.zoom.value = 8;
  // Zoom 8 shows 4096 / 256 = 16 ft, whose hundredth is 0.16, so the lower bound of 1 applies.
  EXPECT_FLOAT_EQ(editor_view_overlay_unit(), 1);
  // The terrain is shared, and the mapping cases count on a 128 ft field at zoom 0.
  world_terrain.field_size = 128;
}

TEST(EditorView, PanelRectanglesAt480Lines) {
  session s;
  editor_panel_layout(480);
  // 7.5 pixels a unit; row n (from 0) spans y 1.5 n + 0.5 .. 1.5 n + 1.5 units.
  auto row = [](int n) {
    const float y = -1.5f * (n + 1);
    // Unit y runs downwards as negative numbers, hence the factor -7.5. The casts drop fractions:
    // row 0 runs from 3.75 to 11.25, giving pixels 3 to 11.
    return widget_rect{3, (int32_t)((y + 1) * -7.5f), 153, (int32_t)(y * -7.5f)};
  };
  auto same = [](const widget_rect &a, const widget_rect &b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
  };
  const widget_rect raise = *editor_panel.hit_list[EDITOR_RAISE];
  // Literal numbers for row 0 check the layout independently of the row helper, which the loop
  // below relies on.
  EXPECT_EQ(raise.x0, 3);
  EXPECT_EQ(raise.y0, 3);
  EXPECT_EQ(raise.x1, 153);
  EXPECT_EQ(raise.y1, 11);
  // Up to the radius, a widget's hit number is also its row number, so the enum order must match
  // the order on screen.
  for (int32_t hit = 0; hit <= EDITOR_HIT_RADIUS; ++hit)
    EXPECT_TRUE(same(*editor_panel.hit_list[hit], row(hit))) << "hit " << hit;
  // Radius is row 21 (y 240..247); its bar starts past the split.
  EXPECT_EQ(editor_panel.radius.rect.y0, 240);
  EXPECT_EQ(editor_panel.radius.bar_x0, 79);
  EXPECT_EQ(editor_panel.radius.bar_x1, 153);
  // The dummy covers the panel's 20 units.
  const widget_rect dummy = *editor_panel.hit_list[EDITOR_HIT_DUMMY];
  // Unlike the rows, the dummy has no half-unit margin: it starts at 0 and also covers the gaps
  // between rows.
  EXPECT_TRUE(same(dummy, widget_rect{0, 0, 150, 480}));
  // Tool widgets of other tools are hidden.
  for (int32_t hit = EDITOR_HIT_BILLBOARD_SPACING; hit <= EDITOR_HIT_LEVEL; ++hit)
    EXPECT_EQ(editor_panel.hit_list[hit]->x0, -1) << hit;
  // Gradient Edit: after the two labels (rows 22, 23) its widgets, with an
  // empty row before Set From Terrain.
  editor_state.current_tool = EDITOR_GRADIENT_EDIT;
  // Rectangles are stored by the layout, so a change of tool shows only after another call.
  editor_panel_layout(480);
  EXPECT_TRUE(same(editor_panel.segment_type.rect, row(24)));
  EXPECT_TRUE(same(editor_panel.granularity.rect, row(25)));
  EXPECT_TRUE(same(editor_panel.set_from_terrain.rect, row(27)));
  EXPECT_TRUE(same(editor_panel.flatten.rect, row(28)));
  EXPECT_EQ(editor_panel.new_gradient.rect.x0, -1);
  // Decals.
  editor_state.current_tool = EDITOR_DECALS;
  editor_panel_layout(480);
  EXPECT_TRUE(same(editor_panel.decal_spacing.rect, row(24)));
  EXPECT_TRUE(same(editor_panel.level.rect, row(27)));
  // Laying out for the new tool must also hide the widgets the previous tool had placed.
  EXPECT_EQ(editor_panel.segment_type.rect.x0, -1);
}

TEST(EditorView, PanelLabelsShowTheBrushAndTheCursorPoint) {
  session s;
  // The layout fills the row record, so it has to run before the labels are read.
  editor_panel_layout(480);
  const editor_panel_rows_record &rows = editor_panel_rows;
  std::vector<std::string> labels;
  for (int32_t i = 0; i < rows.count; ++i)
    if (rows.rows[i].kind == EDITOR_ROW_LABEL) labels.push_back(rows.rows[i].text);
  // ASSERT stops the test here, since indexing a shorter vector below would be undefined.
  ASSERT_EQ(labels.size(), 4u);
  EXPECT_EQ(labels[0], "Actual Radius: 8.53 (4.27)");
  EXPECT_EQ(labels[1], "Actual Strength: 8.000");
  EXPECT_EQ(labels[2], "64.00 0.00 64.00");
  EXPECT_EQ(labels[3], "OK");
}

TEST(EditorView, TimingGateSwitchPointLabelAndButtons) {
  session s;
  // An entry is a gate number, with 100000 added where that pass is not a switch point. Gate 1
  // occurs as 1 and as 100001, hence Mixed; gate 0 occurs only plain, hence Yes.
  int32_t sequence[4] = {0, 1, 100001, 2};
  track.gate_sequence = sequence;
  track.first_lap_count = 2;
  // The two lap counts together must equal the four entries of the array.
  track.normal_lap_count = 2;
  editor_state.current_tool = EDITOR_TIMING_GATE;
  editor_panel_layout(480);
  const struct {
    int32_t gate;
    const char *label;
  } cases[] = {{0, "Switch Point: Yes"}, {1, "Switch Point: Mixed"}, {3, "Gate not referenced"}, {-1, "Gate not referenced"}};
  for (auto &c : cases) {
    editor_state.selected_gate = c.gate;
    EXPECT_STREQ(editor_panel_switch_label(), c.label);
  }
  editor_state.selected_gate = 1;
  // The click acts on the hovered widget's number, so no mouse position is needed.
  editor_state.hovered_widget = EDITOR_HIT_CLEAR_SWITCH;
  editor_panel_click(' ');
  EXPECT_STREQ(editor_panel_switch_label(), "Switch Point: No");
  editor_state.hovered_widget = EDITOR_HIT_SET_SWITCH;
  editor_panel_click(' ');
  EXPECT_STREQ(editor_panel_switch_label(), "Switch Point: Yes");
  // Setting the switch point takes the 100000 off again, leaving the bare gate number.
  EXPECT_EQ(sequence[2], 1);
  // The track points at this test's local array, so the pointer and counts are cleared before the
  // array goes out of scope.
  track.gate_sequence = nullptr;
  track.first_lap_count = track.normal_lap_count = 0;
}
