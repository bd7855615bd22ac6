// The track-object grid: cell indexes, which cells an object lands in, the
// merged candidate lists, and object orientation on the terrain.
#include "sim/object_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/growable_array.h"
#include "sim/shape.h"
#include "world/terrain.h"
#include "world/track.h"

namespace {

// A bounding radius is enough here: the grid places an object by its position and that radius, so
// the shape has no spheres.
shape make_shape(float radius) {
  shape s = {};
  s.name = "test.shp";
  s.bound_radius = radius;
  return s;
}

// This appends to the track's list and leaves the grid alone, so a test must call object_grid_add
// or object_grid_rebuild afterwards. Indexes follow the order of the calls, from 0.
void add_statue(float x, float z, shape *s) {
  track_statue statue = {};
  statue.x = x;
  statue.z = z;
  statue.shape = s;
  growable_array_append(&track.statues, &statue);
}

// The row comes from z and the column from x, with eight cells to a row.
std::vector<int32_t> cell(int row, int column) {
  const growable_array &list = track.statue_grid[row * 8 + column];
  const int32_t *items = growable_array_items<int32_t>(&list);
  return std::vector<int32_t>(items, items + list.count);
}

// A null list with count 0 becomes an empty vector, so tests can compare the two cases in the same
// way.
std::vector<int32_t> candidates(float x, float z) {
  int32_t count = 0;
  const int32_t *list = object_grid_candidates(x, z, OBJECT_GRID_RIDER_REACH, &count);
  return std::vector<int32_t>(list, list + count);
}

// Each test starts with empty track lists and a terrain that has a size but no heights, which is
// all that placing objects in cells needs.
class ObjectGrid : public ::testing::Test {
 protected:
  void SetUp() override {
    world_terrain = terrain_state();
    world_terrain.field_size = 1024.0f;
    track_objects_create();
  }
  void TearDown() override { track_objects_free(); }
};

}  // namespace

// On a field of 1024 the cells are 96 wide and start at 128, so 510 gives (510 - 128) / 96 = 3.98,
// cell 3, and 514 gives cell 4. Coordinates outside 128..896, infinities included, go to the
// nearest edge cell. NaN, and a size that is zero, negative or not finite, give cell 0.
TEST(ObjectGridCell, IndexesOfCoordinates) {
  const float inf = std::numeric_limits<float>::infinity();
  struct {
    float u, size;
    int32_t cell;
  } cases[] = {
      {510, 1024, 3}, {514, 1024, 4}, {10, 1024, 0},   {-500, 1024, 0}, {1000, 1024, 7},   {128, 1024, 0},
      {224, 1024, 1}, {1e30f, 1024, 7}, {inf, 1024, 7}, {-inf, 1024, 0}, {NAN, 1024, 0},   {512, 0, 0},
      {512, NAN, 0},  {512, -1024, 0}, {512, inf, 0},
  };
  for (const auto &c : cases) EXPECT_EQ(object_grid_cell(c.u, c.size), c.cell) << c.u << " on " << c.size;
}

// Cells 3 and 4 meet at 128 + 4 * 96 = 512. A radius of 2 spans 510..514 in both directions, which
// takes in two rows and two columns.
TEST_F(ObjectGrid, ObjectStraddlingTheMiddleIsInFourCells) {
  shape s = make_shape(2.0f);
  add_statue(512, 512, &s);
  object_grid_add(0);
  for (int row = 0; row < 8; ++row)
    for (int column = 0; column < 8; ++column) {
      bool inside = (row == 3 || row == 4) && (column == 3 || column == 4);
      EXPECT_EQ(cell(row, column), inside ? std::vector<int32_t>{0} : std::vector<int32_t>{})
          << row << "," << column;
    }
}

// x = 10 lies before 128 and so falls in column 0; z = 1010 lies past 896 and so falls in row 7.
TEST_F(ObjectGrid, OutsideTheCoveredSquareGoesToEdgeCells) {
  shape s = make_shape(1.0f);
  add_statue(10, 1010, &s);
  object_grid_add(0);
  EXPECT_EQ(cell(7, 0), std::vector<int32_t>{0});
}

// Index 0 has no shape, 2 is one past the end and -1 is negative. Just the valid index 1 may show
// up.
TEST_F(ObjectGrid, ShapelessAndBadIndexesAreNotAdded) {
  shape s = make_shape(1.0f);
  add_statue(500, 500, nullptr);
  add_statue(500, 500, &s);
  object_grid_add(0);
  object_grid_add(2);
  object_grid_add(-1);
  object_grid_add(1);
  EXPECT_EQ(candidates(500, 500), std::vector<int32_t>{1});
}

TEST_F(ObjectGrid, CandidatesOfOneCellAreThatCellsList) {
  shape s = make_shape(1.0f);
  add_statue(370, 370, &s);  // cell (2, 2): 320..416 in x and z
  add_statue(400, 340, &s);
  add_statue(450, 370, &s);  // cell (2, 3)
  object_grid_rebuild();
  int32_t count = 0;
  const int32_t *list = object_grid_candidates(370, 370, OBJECT_GRID_RIDER_REACH, &count);
  // The pointers are compared, not the contents: when the reach stays inside one cell, the search
  // hands out the grid's own list without merging.
  EXPECT_EQ(list, growable_array_items<int32_t>(&track.statue_grid[2 * 8 + 2]));
  EXPECT_EQ(std::vector<int32_t>(list, list + count), (std::vector<int32_t>{0, 1}));
}

// The big statue at 416 spans 408..424 and is stored in four cells, so a merge that merely joined
// the lists would give index 0 four times. Statue 5 ends at z = 308, inside row 1, and must stay
// out.
TEST_F(ObjectGrid, MergedCandidatesAreAscendingWithoutRepeats) {
  shape big = make_shape(8.0f), small = make_shape(0.5f);
  add_statue(416, 416, &big);    // the four cells around the corner at 416
  add_statue(413, 413, &small);  // row 2, column 2
  add_statue(419, 413, &small);  // row 2, column 3
  add_statue(413, 419, &small);  // row 3, column 2
  add_statue(419, 419, &small);  // row 3, column 3
  add_statue(417, 300, &big);    // row 1
  object_grid_rebuild();
  EXPECT_EQ(candidates(416, 416), (std::vector<int32_t>{0, 1, 2, 3, 4}));
  // From 400 the reach stays short of the cell border at 416, so this is the list of cell (2, 2)
  // alone.
  EXPECT_EQ(candidates(400, 400), (std::vector<int32_t>{0, 1}));
}

TEST_F(ObjectGrid, RebuildFollowsMovedObjects) {
  shape s = make_shape(1.0f);
  add_statue(400, 400, &s);
  object_grid_rebuild();
  EXPECT_EQ(candidates(400, 400), std::vector<int32_t>{0});
  // Moving a statue does not touch the grid. The rebuild has to take it out of column 2 as well as
  // put it into column 5.
  growable_array_items<track_statue>(&track.statues)[0].x = 700;
  object_grid_rebuild();
  EXPECT_EQ(candidates(400, 400), std::vector<int32_t>{});
  EXPECT_EQ(candidates(700, 400), std::vector<int32_t>{0});
}

// object_grid_cell sends NaN to cell 0, and this statue is in cell (0, 0). The search must
// therefore check the position itself, or the statue would turn up as a candidate.
TEST_F(ObjectGrid, PositionThatIsNotANumberHasNoCandidates) {
  shape s = make_shape(1.0f);
  add_statue(100, 100, &s);
  object_grid_rebuild();
  EXPECT_EQ(candidates(NAN, 100), std::vector<int32_t>{});
  EXPECT_EQ(candidates(100, std::numeric_limits<float>::infinity()), std::vector<int32_t>{});
}

// No track lists are created here. The count starts at 5 to show that the search writes the 0, and
// the add at the end just has to return.
TEST(ObjectGridNoTrack, CandidatesWithoutAGridAreEmpty) {
  int32_t count = 5;
  EXPECT_EQ(object_grid_candidates(1, 1, 6, &count), nullptr);
  EXPECT_EQ(count, 0);
  object_grid_add(0);
}

namespace {

struct sloped_terrain {
  std::vector<float> heights;
  // Heights rise by `slope_x` per foot in x and `slope_z` in z.
  sloped_terrain(float slope_x, float slope_z) {
    // This makes 257 samples a side, one more than the 256 cells between them, so the field is 256
    // wide at a spacing of 1.
    const int32_t n = 7, s = 2 * (1 << n) + 1;
    heights.resize(static_cast<size_t>(s) * s);
    for (int32_t j = 0; j < s; ++j)
      for (int32_t i = 0; i < s; ++i) heights[static_cast<size_t>(j) * s + i] = slope_x * i + slope_z * j;
    world_terrain = terrain_state();
    world_terrain.heights = heights.data();
    world_terrain.grid_exponent = n;
    world_terrain.grid_size = s;
    world_terrain.cell_spacing = 1.0f;
    world_terrain.field_size = static_cast<float>(1 << (n + 1));
  }
  // The terrain borrows the vector's storage, so its pointer is cleared before the vector is
  // freed.
  ~sloped_terrain() { world_terrain.heights = nullptr; }
};

void expect_yaw(const float m[3][3], float yaw) {
  const float c = cosf(yaw), s = sinf(yaw);
  const float want[3][3] = {{c, 0, s}, {0, 1, 0}, {-s, 0, c}};
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(m[r][k], want[r][k], 1e-6f) << r << "," << k;
}

}  // namespace

// An angle of 4 turns off both yaw and tilt: the ground slopes here, yet the matrix must be
// exactly the identity.
TEST(ObjectOrient, LargeAngleIsIdentity) {
  sloped_terrain ground(0.5f, 0.25f);
  float m[3][3];
  object_orient_on_terrain(m, 20, 20, 4.0f);
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(m[r][k], r == k ? 1.0f : 0.0f);
}

// The slope is there to show that the tilt is skipped while the yaw still applies.
TEST(ObjectOrient, VeryNegativeAngleIsAnUntiltedYaw) {
  sloped_terrain ground(0.5f, 0.25f);
  float m[3][3];
  object_orient_on_terrain(m, 20, 20, -7.0f);
  expect_yaw(m, -7.0f);
}

// The ground normal points straight up, so tilting changes nothing and the yaw is left. 3.2 is a
// little over half a turn and still counts as a yaw, unlike the 4 above.
TEST(ObjectOrient, FlatGroundGivesThePlainYaw) {
  sloped_terrain ground(0, 0);
  for (float yaw : {-6.0f, -1.0f, 0.0f, 0.7f, 3.0f, 3.2f}) {
    float m[3][3];
    object_orient_on_terrain(m, 20, 20, yaw);
    expect_yaw(m, yaw);
  }
}

// A rise of 0.5 per foot in x has the normal (-0.5, 1, 0) / sqrt(1.25), about (-0.447, 0.894, 0).
// Column 1 of the matrix is the object's up axis and must match it.
TEST(ObjectOrient, SlopeTiltsTheUpAxisToTheGroundNormal) {
  sloped_terrain ground(0.5f, 0.0f);
  float m[3][3];
  object_orient_on_terrain(m, 20.5f, 20.5f, 0.3f);
  const float n[3] = {-0.5f / sqrtf(1.25f), 1.0f / sqrtf(1.25f), 0.0f};
  for (int r = 0; r < 3; ++r) EXPECT_NEAR(m[r][1], n[r], 1e-5f);
  // The columns stay an orthonormal right-handed frame.
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) {
      float d = m[0][a] * m[0][b] + m[1][a] * m[1][b] + m[2][a] * m[2][b];
      EXPECT_NEAR(d, a == b ? 1.0f : 0.0f, 1e-5f);
    }
  // A mirrored frame would pass the dot products too; its determinant would be -1.
  float det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
              m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  EXPECT_NEAR(det, 1.0f, 1e-5f);
}
