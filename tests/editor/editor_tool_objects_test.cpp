// The Timing Gate, Billboards and Statues tools on the small test terrain:
// handle picking (and the billboards' cycling pick), moving, aiming,
// copying, stringing out, spacing out and deleting, the locked terrain's
// refusals, and the guards for empty lists, stale selections and a gate
// dragged to no direction.
#include <gtest/gtest.h>

#include <functional>

#include "editor_fixture.h"
#include "editor/editor_tools.h"
#include "world/world_services.h"

using namespace editor_fixture;

namespace {

// Drives the editor through simulated presses, drags and key strokes, then checks what they did to
// the global track, editor_state and world_terrain. A test starts with an objects guard, which
// opens a session and empties the lists, then fills them, sets the current tool and sends input.
// The order matters: the tools act on the lists, tool and selection as they stand when the input
// arrives. Picking tests read the selection and drag mode, while editing tests also check that
// world_terrain.edited rises only when a physical object really changed.
constexpr float kPi = 3.14159265358979f;

// The track's object lists, empty, for one test; freed after it.
struct objects {
  // As a member, the session is built before the constructor body and destroyed after the
  // destructor body, so the lists are created and freed while the session still exists.
  session s;
  objects() {
    track_objects_create();
    // With both limits at 0, every billboard and statue counts as the track file's own and may be
    // edited. Tests that need a protected entry add it first and then raise the limit to 1.
    track.first_file_billboard = track.first_file_statue = 0;
  }
  ~objects() { track_objects_free(); }
};

// Overwrites track.checkpoints without freeing what was there, so a test calls it once, after the
// guard is built.
void gates(std::initializer_list<track_checkpoint> list) {
  track.checkpoint_count = static_cast<int32_t>(list.size());
  track.checkpoints = static_cast<track_checkpoint *>(xcalloc(list.size(), sizeof(track_checkpoint)));
  int32_t i = 0;
  for (const track_checkpoint &c : list) track.checkpoints[i++] = c;
}

// The direction is stored as given, not scaled to unit length or to the radius, so tests can feed
// the tool a direction such as (0, -2) with a radius of 8.
track_checkpoint gate(float x, float z, float dx, float dz, float radius) {
  track_checkpoint c = {};
  c.centre[0] = x;
  c.centre[1] = 5;  // a height the moves must drop
  c.centre[2] = z;
  c.direction[0] = dx;
  c.direction[2] = dz;
  c.radius = radius;
  return c;
}

// Indexes count from the start of the whole list, so they include the protected entries before
// first_file_billboard.
track_billboard &billboard(int32_t i) { return growable_array_items<track_billboard>(&track.billboards)[i]; }
track_statue &statue(int32_t i) { return growable_array_items<track_statue>(&track.statues)[i]; }

// The fixed 0.5 is the height offset above the ground, and the last argument leaves the statue
// without a shape name.
int32_t add_statue(float x, float z, float angle, const char *texture = "wood.png") {
  return track_statue_add(x, 0.5f, z, angle, "post.jm", texture, nullptr);
}

void use_tool(int32_t tool) { editor_state.current_tool = tool; }

}  // namespace

// World points on multiples of 4 ft from the view centre (64, 64) fall on
// whole pixels, so the pointer gives them exactly.

TEST(EditorToolObjects, GatePressPicksCentreEndOrHalfDisc) {
  // Gate 1 shows that the direction is normalised: its end lies at z = 80 - 8 = 72, where using
  // (0, -2) unscaled would put it at 64. The press at 72.2 also shows that a handle has some
  // tolerance. The half disc is the side the direction points to: (44, 42) is 4.47 ft from gate 0
  // and ahead of it, while (36, 40) is nearer but behind.
  objects o;
  gates({gate(40, 40, 1, 0, 10), gate(80, 80, 0, -2, 8)});
  struct row {
    float x, z;
    int32_t gate, mode;
  } rows[] = {
      {40, 40, 0, EDITOR_DRAG_CENTRE},  {50, 40, 0, EDITOR_DRAG_TIP},  // end = centre + radius x unit direction
      {80, 72.2f, 1, EDITOR_DRAG_TIP},  {44, 42, 0, EDITOR_DRAG_NONE},  // inside gate 0's half disc
      {36, 40, -1, EDITOR_DRAG_NONE},  // behind gate 0: the other half
      {10, 10, -1, EDITOR_DRAG_NONE},
  };
  use_tool(EDITOR_TIMING_GATE);
  for (const row &r : rows) {
    // An index neither gate has, so a hit must write its own index and a miss must write -1 rather
    // than leave the old selection.
    editor_state.selected_gate = 7;
    press_at(r.x, r.z);
    release();
    EXPECT_EQ(editor_state.selected_gate, r.gate) << r.x << " " << r.z;
    // Read after the release, so this also relies on the release leaving drag_mode as the press
    // set it.
    EXPECT_EQ(editor_state.drag_mode, r.mode) << r.x << " " << r.z;
  }
}

TEST(EditorToolObjects, GateDragMovesAndAimsAndRefusesNoDirection) {
  objects o;
  gates({gate(40, 40, 1, 0, 10)});
  use_tool(EDITOR_TIMING_GATE);
  press_at(40, 40);
  drag_to(60, 32);
  release();
  const track_checkpoint &c = track.checkpoints[0];
  EXPECT_FLOAT_EQ(c.centre[0], 60);
  EXPECT_FLOAT_EQ(c.centre[1], 0);  // a moved gate stands at y = 0
  EXPECT_FLOAT_EQ(c.centre[2], 32);
  EXPECT_EQ(world_terrain.edited, 1);

  // The radius is still 10 and the direction still +x, so the end is now at (60 + 10, 32).
  press_at(70, 32);  // the end point moved with the centre
  ASSERT_EQ(editor_state.drag_mode, EDITOR_DRAG_TIP);
  drag_to(60, 52);
  // The aim is the pointer minus the centre, (60 - 60, 52 - 32) = (0, 20). It is stored at full
  // length, and the radius takes that same length.
  EXPECT_FLOAT_EQ(c.direction[0], 0);
  EXPECT_FLOAT_EQ(c.direction[2], 20);
  EXPECT_FLOAT_EQ(c.radius, 20);
  // Onto the centre: no direction would be left, so the aim stays.
  drag_to(60, 32);
  release();
  EXPECT_STREQ(editor_state.status_text, "Gate needs a direction!");
  EXPECT_FLOAT_EQ(c.direction[2], 20);
  EXPECT_FLOAT_EQ(c.radius, 20);
}

// The press is 4 ft from the centre, well inside the 10 ft radius, yet it selects nothing: with a
// zero direction there is neither an end point nor a side that counts as ahead.
TEST(EditorToolObjects, GateWithoutDirectionHasNoEndHandle) {
  objects o;
  gates({gate(40, 40, 0, 0, 10)});
  use_tool(EDITOR_TIMING_GATE);
  press_at(40, 44);
  release();
  EXPECT_EQ(editor_state.selected_gate, -1);
  EXPECT_EQ(editor_state.drag_mode, EDITOR_DRAG_NONE);
}

TEST(EditorToolObjects, BillboardPressSelectsThenPlacesACopyThenSelectsTheCopy) {
  objects o;
  track_billboard_add(0, 0, 0, 1, 1, nullptr);  // a runtime one, before the file's
  track.first_file_billboard = 1;
  // The "#ff8000#" prefix is the tint, split off when the billboard is added: the copy below has
  // the plain name board.png and the colour 255, 128, 0.
  track_billboard_add(32, 1.5f, 32, 4, 0.5f, "#ff8000#board.png");
  track_billboard_add(60, 0, 60, 2, 1, "other.png");
  use_tool(EDITOR_BILLBOARDS);

  press_at(32, 32);
  release();
  EXPECT_EQ(editor_state.selected_billboard, 1);
  EXPECT_EQ(editor_state.last_placed_billboard, -1);
  // Selecting a billboard also loads its height offset into the panel's slider.
  EXPECT_EQ(editor_panel.height.value, 1.5);

  // Nothing stands at (88, 88), so with a billboard selected the press places a copy of it at the
  // end of the list, index 3.
  press_at(88, 88);
  release();
  ASSERT_EQ(track.billboards.count, 4);
  const track_billboard &copy = billboard(3);
  EXPECT_FLOAT_EQ(copy.x, 88);
  EXPECT_FLOAT_EQ(copy.z, 88);
  EXPECT_FLOAT_EQ(copy.height_offset, 1.5f);
  EXPECT_FLOAT_EQ(copy.height, 4);
  EXPECT_FLOAT_EQ(copy.aspect, 0.5f);
  EXPECT_STREQ(copy.texture_name, "board.png");
  EXPECT_EQ(copy.r, 255);
  EXPECT_EQ(copy.g, 128);
  EXPECT_EQ(copy.b, 0);
  EXPECT_EQ(editor_state.selected_billboard, 1);  // the selection stays
  EXPECT_EQ(editor_state.last_placed_billboard, 3);

  // The same spot now holds the copy, so this press selects it instead of stacking another one
  // there.
  press_at(88, 88);
  release();
  EXPECT_EQ(editor_state.selected_billboard, 3);
  EXPECT_EQ(track.billboards.count, 4);
}

// The search starts just after the selected billboard and wraps round, so repeated presses reach
// each one of a stack; starting from 0 the picks run 1, 2, 0, 1.
TEST(EditorToolObjects, BillboardPickCyclesThroughBillboardsOnOneSpot) {
  objects o;
  for (int k = 0; k < 3; ++k) track_billboard_add(32, 0, 32, 2, 1, "board.png");
  use_tool(EDITOR_BILLBOARDS);
  editor_state.selected_billboard = 0;
  std::vector<int32_t> picked;
  for (int k = 0; k < 4; ++k) {
    press_at(32, 32);
    release();
    picked.push_back(editor_state.selected_billboard);
  }
  EXPECT_EQ(picked, (std::vector<int32_t>{1, 2, 0, 1}));

  // A lone billboard is still tested once by the cycle.
  track.billboards.count = 1;
  editor_state.selected_billboard = 0;
  press_at(32, 32);
  release();
  EXPECT_EQ(editor_state.selected_billboard, 0);
  // A failed pick would have placed a copy here and raised the count to 2.
  EXPECT_EQ(track.billboards.count, 1);
}

TEST(EditorToolObjects, BillboardToolOnAnEmptyListDoesNothing) {
  objects o;
  use_tool(EDITOR_BILLBOARDS);
  // Index 0 is already past the end of an empty list, so the press and the drag must check the
  // selection before copying from it.
  editor_state.selected_billboard = 0;
  press_at(32, 32);
  drag_to(48, 32);
  release();
  point_at(32, 32);
  // The key counts as handled even when there is nothing to delete.
  EXPECT_EQ(type('x'), 1);
  EXPECT_EQ(track.billboards.count, 0);
  EXPECT_EQ(editor_state.selected_billboard, 0);
  EXPECT_EQ(editor_state.last_placed_billboard, -1);
}

TEST(EditorToolObjects, BillboardDragStringsCopiesOneWidthApart) {
  objects o;
  // The width is height times aspect, 4 x 0.5 = 2 ft, and with the spacing at 1 the copies stand
  // one width apart.
  track_billboard_add(8, 0, 8, 4, 0.5f, "board.png");  // 2 ft wide
  editor_state.selected_billboard = 0;
  editor_panel.billboard_spacing.value = 1;
  use_tool(EDITOR_BILLBOARDS);
  press_at(20, 80);  // empty ground: the first copy
  ASSERT_EQ(track.billboards.count, 2);
  for (float x = 20; x <= 40; x += 0.25f) drag_to(x, 80);
  // And back along the string: every spot is taken.
  const int32_t laid = track.billboards.count;
  for (float x = 40; x >= 20; x -= 0.25f) drag_to(x, 80);
  release();
  EXPECT_EQ(track.billboards.count, laid);
  // The count includes the source. Exact 2 ft gaps over the 20 ft drag give the first copy and ten
  // more, 12 in all; the pointer moves in small steps, so a copy may land late, and gaps of 2.25
  // ft would leave 10.
  EXPECT_GE(laid, 10);
  EXPECT_LE(laid, 12);
  // Starts at 2 because billboard 0 is the source at (8, 8), away from the string, and billboard 1
  // is its first copy.
  for (int32_t i = 2; i < laid; ++i) EXPECT_GE(billboard(i).x - billboard(i - 1).x, 2.0f - 1e-4f) << i;
  EXPECT_EQ(editor_state.selected_billboard, 0);
  EXPECT_EQ(editor_state.last_placed_billboard, laid - 1);
}

// An aspect of 0 makes the width, and so the gap between copies, 0. Without a guard each drag
// update could count as far enough and lay another copy on the same spot.
TEST(EditorToolObjects, BillboardWithoutWidthLaysNoString) {
  objects o;
  track_billboard_add(8, 0, 8, 4, 0, "board.png");
  editor_state.selected_billboard = 0;
  use_tool(EDITOR_BILLBOARDS);
  press_at(20, 80);
  for (int k = 0; k < 10; ++k) drag_to(20, 80);
  release();
  EXPECT_EQ(track.billboards.count, 2);  // the press's copy only
}

TEST(EditorToolObjects, BillboardDeleteSparesTheGamesOwnAndKeepsIndexes) {
  objects o;
  track_billboard_add(32, 0, 32, 1, 1, nullptr);
  track.first_file_billboard = 1;
  track_billboard_add(48, 0, 48, 1, 1, "a.png");
  track_billboard_add(60, 0, 60, 1, 1, "b.png");
  editor_state.selected_billboard = 2;
  editor_state.last_placed_billboard = 2;
  use_tool(EDITOR_BILLBOARDS);
  point_at(32, 32);
  // The key is taken, but the billboard under the pointer lies before first_file_billboard and
  // stays.
  EXPECT_EQ(type('x'), 1);
  EXPECT_EQ(track.billboards.count, 3);
  point_at(48, 48);
  EXPECT_EQ(type(127), 1);
  ASSERT_EQ(track.billboards.count, 2);
  EXPECT_STREQ(billboard(1).texture_name, "b.png");
  // Deleting shifts b.png from index 2 to 1 but does not adjust the stored indexes, so 2 now lies
  // past the end. Code that uses them has to check the range first.
  EXPECT_EQ(editor_state.selected_billboard, 2);
  EXPECT_EQ(editor_state.last_placed_billboard, 2);
}

// The arrow tip is 4 ft from the centre at (x - 4 sin angle, z - 4 cos angle), so angle 0 points
// up the screen toward smaller z and pi / 2 points toward smaller x.
TEST(EditorToolObjects, StatueClickPicksPositionThenArrowTip) {
  objects o;
  add_statue(40, 40, 0);            // tip (40, 36)
  add_statue(80, 80, kPi / 2);      // tip (76, 80)
  add_statue(40.2f, 36.1f, 0);      // its centre lies on statue 0's tip
  struct row {
    float x, z;
    int32_t statue, mode;
  } rows[] = {
      {40, 40, 0, EDITOR_DRAG_CENTRE}, {76, 80, 1, EDITOR_DRAG_TIP},
      {40, 36, 2, EDITOR_DRAG_CENTRE},  // centres before tips
      {60, 60, -1, EDITOR_DRAG_NONE},
  };
  use_tool(EDITOR_STATUES);
  for (const row &r : rows) {
    press_at(r.x, r.z);
    release();
    EXPECT_EQ(editor_state.selected_statue, r.statue) << r.x << " " << r.z;
    EXPECT_EQ(editor_state.drag_mode, r.mode) << r.x << " " << r.z;
  }
}

TEST(EditorToolObjects, StatueDragMovesAndReseats) {
  objects o;
  // Raised ground makes the reseating visible: y must become 3 + 0.5, which a move of x and z
  // alone would not give.
  for (int32_t i = 0; i < kSide * kSide; ++i) world_terrain.heights[i] = 3;
  add_statue(40, 40, 0);
  use_tool(EDITOR_STATUES);
  press_at(40, 40);
  drag_to(60, 48);
  release();
  EXPECT_FLOAT_EQ(statue(0).x, 60);
  EXPECT_FLOAT_EQ(statue(0).z, 48);
  EXPECT_FLOAT_EQ(statue(0).y, 3.5f);  // ground + offset
  EXPECT_EQ(world_terrain.edited, 1);
}

// The angle's range also tells the kind of statue, so a turn must not carry it into another range.
// Pointing at (40, 60) means pi. For -7, -pi would point the same way but lies above -2 pi, so the
// result is the next equal angle below it, -3 pi. The 3.3 is just above pi and is left alone.
TEST(EditorToolObjects, StatueTurnKeepsEachAngleRange) {
  objects o;
  struct row {
    float angle, expected;
  } rows[] = {
      {0.0f, kPi},           // arrow turned to point down the screen
      {-7.0f, -3 * kPi},     // untilted statues stay below -2 pi
      {3.3f, 3.3f},          // facing statues keep their angle
  };
  for (const row &r : rows) {
    track.statues.count = 0;
    add_statue(40, 40, r.angle);
    editor_state.selected_statue = 0;
    // Selection and mode are set by hand and the drag is called directly, so no press has to find
    // the arrow tip, which lies elsewhere for each angle.
    editor_state.drag_mode = EDITOR_DRAG_TIP;
    editor_tool_statue_drag(40, 60);
    EXPECT_FLOAT_EQ(statue(0).angle, r.expected) << r.angle;
  }
}

TEST(EditorToolObjects, StatueDeleteFreesTheShapeAndSparesTheGamesOwn) {
  objects o;
  // Static, so that the lambda below can use both variables without capturing them.
  static int32_t freed = 0;
  static int shape_token;
  // Adds 1 only when the freed shape is the token, so other calls do not disturb the count.
  world_services.shape_instance_free = [](void *shape) { freed += shape == &shape_token; };
  add_statue(32, 32, 0);  // a starting-gate statue, before the file's
  track.first_file_statue = 1;
  add_statue(48, 48, 0);
  add_statue(60, 60, 0, "other.png");
  statue(1).shape = &shape_token;
  editor_state.selected_statue = 2;
  use_tool(EDITOR_STATUES);
  point_at(32, 32);
  EXPECT_EQ(type('x'), 1);
  EXPECT_EQ(track.statues.count, 3);
  EXPECT_EQ(world_terrain.edited, 0);
  point_at(48, 48);
  EXPECT_EQ(type(127), 1);
  ASSERT_EQ(track.statues.count, 2);
  EXPECT_EQ(freed, 1);
  EXPECT_STREQ(statue(1).texture_name, "other.png");
  // As with billboards, the stored selection is not shifted when an earlier entry goes.
  EXPECT_EQ(editor_state.selected_statue, 2);
  EXPECT_EQ(world_terrain.edited, 1);
}

TEST(EditorToolObjects, StatueCopyAppendsAtThePointer) {
  objects o;
  add_statue(40, 40, 1.25f);
  use_tool(EDITOR_STATUES);
  editor_state.selected_statue = 0;
  point_at(60, 20);
  EXPECT_EQ(type('d'), 1);
  ASSERT_EQ(track.statues.count, 2);
  EXPECT_FLOAT_EQ(statue(1).x, 60);
  EXPECT_FLOAT_EQ(statue(1).z, 20);
  EXPECT_FLOAT_EQ(statue(1).angle, 1.25f);
  EXPECT_FLOAT_EQ(statue(1).height_offset, 0.5f);
  EXPECT_STREQ(statue(1).model_name, "post.jm");
  EXPECT_STREQ(statue(1).texture_name, "wood.png");
  EXPECT_EQ(statue(1).shape_name, nullptr);
  // The selection stays on the source, so pressing the key again would copy the same statue.
  EXPECT_EQ(editor_state.selected_statue, 0);
  EXPECT_EQ(world_terrain.edited, 1);
}

TEST(EditorToolObjects, StatueCopyOfASelectionOutsideTheListDoesNothing) {
  objects o;
  use_tool(EDITOR_STATUES);
  point_at(60, 20);
  for (int32_t selected : {0, 3, -1}) {  // 0 is where an opening on a track without statues starts
    editor_state.selected_statue = selected;
    EXPECT_EQ(type('d'), 1);
    EXPECT_EQ(track.statues.count, 0);
  }
  add_statue(40, 40, 0);
  // With one statue in the list, 1 is the first index past the end, the nearest miss for the range
  // check.
  editor_state.selected_statue = 1;
  type('d');
  EXPECT_EQ(track.statues.count, 1);
  EXPECT_EQ(world_terrain.edited, 0);
}

// Statues 0 and 3 stay as the ends, and those between are spread evenly on the line joining them:
// 40 + 60 x 1/3 = 60 and 40 + 60 x 2/3 = 80. Where they stood before does not matter, and they
// keep their own angles and height offsets.
TEST(EditorToolObjects, InterpolateSpacesTheStatuesAfterTheSelectedOne) {
  objects o;
  add_statue(40, 40, 0.5f);
  add_statue(10, 10, 1.0f);
  add_statue(90, 20, 2.0f);
  add_statue(100, 100, 0.25f);
  statue(2).height_offset = 2;
  use_tool(EDITOR_STATUES);
  editor_state.selected_statue = 0;
  EXPECT_EQ(type('i'), 1);
  EXPECT_FLOAT_EQ(statue(1).x, 60);
  EXPECT_FLOAT_EQ(statue(1).z, 60);
  EXPECT_FLOAT_EQ(statue(2).x, 80);
  EXPECT_FLOAT_EQ(statue(2).z, 80);
  EXPECT_FLOAT_EQ(statue(2).y, 2);  // reseated on the ground with its own offset
  EXPECT_FLOAT_EQ(statue(1).angle, 1.0f);
  EXPECT_FLOAT_EQ(statue(3).x, 100);
  EXPECT_EQ(world_terrain.edited, 1);
}

TEST(EditorToolObjects, InterpolateRefusesMismatchesAndShortRuns) {
  objects o;
  add_statue(40, 40, 0);
  // The differing texture alone makes the run a mismatch; the model is the same for all three.
  add_statue(10, 10, 0, "other.png");
  add_statue(100, 100, 0);
  use_tool(EDITOR_STATUES);
  editor_state.selected_statue = 0;
  type('i');
  EXPECT_STREQ(editor_state.status_text, "Bad match for interpolate!");
  EXPECT_FLOAT_EQ(statue(1).x, 10);

  // The second to last or no statue: nothing, and no message.
  for (int32_t selected : {1, -1, 5}) {
    editor_state.selected_statue = selected;
    type('i');
    // The general key message has replaced the earlier refusal and nothing overwrote it, so
    // interpolate gave up before reaching its match check.
    EXPECT_STREQ(editor_state.status_text, "Pressed 0x69 ('i')") << selected;
    EXPECT_FLOAT_EQ(statue(1).x, 10);
  }
  // With another tool 'i' is taken but does nothing.
  use_tool(EDITOR_BILLBOARDS);
  editor_state.selected_statue = 0;
  // Removes the mismatch, so only the current tool can hold the statue back; an interpolation
  // would move it to x = 70, halfway between 40 and 100.
  statue(1).texture_name = statue(0).texture_name;
  EXPECT_EQ(type('i'), 1);
  EXPECT_FLOAT_EQ(statue(1).x, 10);
}

// Every gate and statue edit leaves the terrain's objects alone while the
// terrain is locked for an online race; billboards are not physical and
// stay editable.
TEST(EditorToolObjects, LockedTerrainRefusesGateAndStatueEdits) {
  objects o;
  gates({gate(40, 40, 1, 0, 10)});
  add_statue(40, 40, 0);
  add_statue(60, 60, 0);
  add_statue(80, 80, 0);
  track_billboard_add(20, 0, 20, 2, 1, "board.png");
  world_terrain.editing_locked = 1;
  // The operations run in turn on the same lists without a reset, so each one relies on those
  // before it having changed nothing. The presses aim at real handles, such as the gate's end at
  // (50, 40) and the first statue's arrow tip at (40, 36).
  struct op {
    const char *name;
    int32_t tool;
    std::function<void()> run;
  } ops[] = {
      {"gate move", EDITOR_TIMING_GATE, [] { press_at(40, 40); drag_to(52, 52); release(); }},
      {"gate aim", EDITOR_TIMING_GATE, [] { press_at(50, 40); drag_to(52, 60); release(); }},
      {"statue move", EDITOR_STATUES, [] { press_at(40, 40); drag_to(52, 52); release(); }},
      {"statue turn", EDITOR_STATUES, [] { press_at(40, 36); drag_to(52, 52); release(); }},
      {"statue delete", EDITOR_STATUES, [] { point_at(60, 60); type('x'); }},
      {"statue copy", EDITOR_STATUES, [] { editor_state.selected_statue = 0; point_at(20, 100); type('d'); }},
      {"interpolate", EDITOR_STATUES, [] { editor_state.selected_statue = 0; type('i'); }},
  };
  const track_checkpoint before_gate = track.checkpoints[0];
  std::vector<track_statue> before(&statue(0), &statue(0) + 3);
  for (const op &k : ops) {
    use_tool(k.tool);
    k.run();
    // Comparing the bytes covers the centre, direction and radius at once.
    EXPECT_EQ(memcmp(&track.checkpoints[0], &before_gate, sizeof before_gate), 0) << k.name;
    // Stops the test on a changed count, since the loop below reads exactly three statues.
    ASSERT_EQ(track.statues.count, 3) << k.name;
    for (int32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(statue(i).x, before[i].x) << k.name;
      EXPECT_EQ(statue(i).z, before[i].z) << k.name;
      EXPECT_EQ(statue(i).angle, before[i].angle) << k.name;
    }
    // Needed besides the positions: the statues already stand evenly at 40, 60 and 80, so an
    // interpolation that got through would leave them in place.
    EXPECT_EQ(world_terrain.edited, 0) << k.name;
  }
  use_tool(EDITOR_BILLBOARDS);
  // The counterpart to the refusals: with the lock still on, a press on empty ground places a
  // copy, taking the count from 1 to 2.
  editor_state.selected_billboard = 0;
  press_at(100, 100);
  release();
  EXPECT_EQ(track.billboards.count, 2);
}
