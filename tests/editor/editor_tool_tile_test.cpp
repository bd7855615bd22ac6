// Tile painting on a 32 x 32 tile map with a small tile set: dirt (0),
// grass (1) and a grass variant (2), then the dirt/grass transitions with
// corner masks 1..14 as types 3..16 (type 2 + mask). Painted cells take
// grass or its variant; their neighbours take the transition whose corners
// next to them show grass.
#include <gtest/gtest.h>

#include <set>

#include "editor_fixture.h"
#include "editor/editor_tools.h"

using namespace editor_fixture;

namespace {

constexpr int32_t kTiles = 32;
constexpr int32_t kDirt = 0, kGrass = 1, kGrassVariant = 2;

int32_t transition(int32_t mask) { return 2 + mask; }

struct tiles {
  session s;
  tiles() {
    terrain_state &t = world_terrain;
    t.tile_map = static_cast<uint8_t *>(xcalloc(kTiles * kTiles, 1));
    t.transition_codes[kDirt] = (kDirt << 16) | (kDirt << 8);
    t.transition_codes[kGrass] = (kGrass << 16) | (kGrass << 8);
    t.transition_codes[kGrassVariant] = t.transition_codes[kGrass];
    for (int32_t mask = 1; mask <= 14; ++mask) t.transition_codes[transition(mask)] = (kDirt << 16) | (kGrass << 8) | mask;
    t.ground_type_count = 17;
    editor_state.current_tool = EDITOR_TILEMAP;
    editor_panel.tile.value = kGrass;
  }
  ~tiles() {
    free(world_terrain.tile_map);
    world_terrain.tile_map = nullptr;
  }
};

uint8_t &tile(int32_t tx, int32_t tz) { return world_terrain.tile_map[tz * kTiles + tx]; }
// World centre of a tile: grid point (2 tx + 1, 2 tz + 1).
float centre(int32_t t) { return kCell * static_cast<float>(2 * t + 1); }

bool is_grass(int32_t type) { return type == kGrass || type == kGrassVariant; }

void paint_dot(int32_t tx, int32_t tz) { editor_tile_paint(centre(tx), centre(tz), centre(tx), centre(tz), 1.0f); }

struct cell_type {
  int32_t dx, dz, type;
};

void expect_around(int32_t tx, int32_t tz, std::initializer_list<cell_type> cells) {
  for (const cell_type &c : cells)
    EXPECT_EQ(tile(tx + c.dx, tz + c.dz), c.type) << "cell " << tx + c.dx << " " << tz + c.dz;
}

}  // namespace

TEST(EditorToolTile, ADotPaintsOneCellAndCornerMatchesItsNeighbours) {
  tiles t;
  paint_dot(10, 10);
  EXPECT_TRUE(is_grass(tile(10, 10)));
  // Each neighbour's corners that touch the painted cell show grass.
  expect_around(10, 10, {{-1, -1, transition(1)}, {0, -1, transition(3)}, {1, -1, transition(2)},
                         {-1, 0, transition(5)}, {1, 0, transition(10)}, {-1, 1, transition(4)},
                         {0, 1, transition(12)}, {1, 1, transition(8)}});
  EXPECT_EQ(tile(12, 10), kDirt);
  EXPECT_EQ(tile(10, 8), kDirt);
  EXPECT_EQ(world_terrain.edited, 1);
}

TEST(EditorToolTile, APaintedNeighbourMergesCornersAndKeepsWhatAlreadyShows) {
  tiles t;
  paint_dot(10, 10);
  paint_dot(11, 10);
  EXPECT_TRUE(is_grass(tile(10, 10)));
  EXPECT_TRUE(is_grass(tile(11, 10)));
  expect_around(11, 10, {
                            {-1, -1, transition(3)},   // its bottom-right corner showed grass already
                            {0, -1, transition(3)},    // bottom-left joined by bottom-right
                            {1, -1, transition(2)},
                            {1, 0, transition(10)},
                            {-1, 1, transition(12)},   // unchanged
                            {0, 1, transition(12)},    // top-left joined by top-right
                            {1, 1, transition(8)},
                        });
}

TEST(EditorToolTile, AMissingTransitionLeavesAHardEdge) {
  tiles t;
  world_terrain.transition_codes[transition(5)] = world_terrain.transition_codes[kDirt] | 15;  // no mask-5 type now
  paint_dot(10, 10);
  EXPECT_EQ(tile(9, 10), kDirt);
  EXPECT_EQ(tile(11, 10), transition(10));
}

TEST(EditorToolTile, NoCellCentreWithinTheRadiusPaintsNothing) {
  tiles t;
  // Grid point (20, 20) is a tile corner: every centre is 2.83 ft away.
  editor_tile_paint(40, 40, 40, 40, 2.5f);
  for (int32_t i = 0; i < kTiles * kTiles; ++i) ASSERT_EQ(world_terrain.tile_map[i], kDirt) << i;
  editor_tile_paint(40, 40, 40, 40, 2.9f);  // now the four around it
  EXPECT_TRUE(is_grass(tile(9, 9)) && is_grass(tile(10, 9)) && is_grass(tile(9, 10)) && is_grass(tile(10, 10)));
}

TEST(EditorToolTile, AStrokePaintsTheCellsAlongItsSegment) {
  tiles t;
  editor_tile_paint(centre(4), centre(20), centre(14), centre(20), 1.0f);
  for (int32_t x = 4; x <= 14; ++x) EXPECT_TRUE(is_grass(tile(x, 20))) << x;
  EXPECT_EQ(tile(3, 20), transition(5));
  EXPECT_EQ(tile(15, 20), transition(10));
  for (int32_t x = 4; x <= 14; ++x) EXPECT_EQ(tile(x, 19), transition(3)) << x;
}

TEST(EditorToolTile, TheMapsEdgeClipsStrokesAndNeighbours) {
  tiles t;
  editor_tile_paint(-50, -50, centre(0), centre(0), 1.0f);
  EXPECT_TRUE(is_grass(tile(0, 0)));
  EXPECT_EQ(tile(1, 0), transition(10));
  EXPECT_EQ(tile(0, 1), transition(12));
  EXPECT_EQ(tile(1, 1), transition(8));
  paint_dot(31, 31);  // the last row and column can be painted too
  EXPECT_TRUE(is_grass(tile(31, 31)));
  EXPECT_EQ(tile(30, 30), transition(1));
  // Far outside the field nothing is painted, and nothing breaks.
  editor_tile_paint(1000, 1000, 2000, 2000, 5.0f);
  editor_tile_paint(NAN, 0, 10, 10, 5.0f);
  EXPECT_EQ(tile(16, 16), kDirt);
}

TEST(EditorToolTile, PaintingAVariedTypeMixesItsVariants) {
  tiles t;
  editor_tile_paint(centre(4), centre(16), centre(27), centre(16), 9.0f);
  std::set<int32_t> seen;
  for (int32_t z = 14; z <= 18; ++z)
    for (int32_t x = 5; x <= 26; ++x) seen.insert(tile(x, z));
  EXPECT_EQ(seen, (std::set<int32_t>{kGrass, kGrassVariant}));
}

TEST(EditorToolTile, PaintsAtThePressAndEvery32Updates) {
  tiles t;
  editor_panel.radius.value = 4;  // half a foot at this zoom
  point_at(centre(12), centre(12));
  editor_key(VELK_CODE_MOUSE_LEFT, 1);
  std::vector<int32_t> painted_at;
  for (int32_t u = 0; u < 70; ++u) {
    tile(12, 12) = kDirt;
    editor_tool_update();
    if (tile(12, 12) != kDirt) painted_at.push_back(u);
  }
  editor_key(VELK_CODE_MOUSE_LEFT, 0);
  EXPECT_EQ(painted_at, (std::vector<int32_t>{0, 32, 64}));
  EXPECT_LT(editor_state.locked_point[0], 0);  // the release clears it
}

TEST(EditorToolTile, ALockedPointGivesAStraightStroke) {
  tiles t;
  editor_panel.radius.value = 4;
  point_at(centre(4), centre(8));
  EXPECT_EQ(type('l'), 1);
  point_at(centre(12), centre(8));
  editor_key(VELK_CODE_MOUSE_LEFT, 1);
  editor_tool_update();
  editor_key(VELK_CODE_MOUSE_LEFT, 0);
  for (int32_t x = 4; x <= 12; ++x) EXPECT_TRUE(is_grass(tile(x, 8))) << x;
}

TEST(EditorToolTile, ALockedTerrainIsNotPainted) {
  tiles t;
  world_terrain.editing_locked = 1;
  paint_dot(10, 10);
  editor_tile_corner_set(5, 5, kGrass, 15);
  for (int32_t i = 0; i < kTiles * kTiles; ++i) ASSERT_EQ(world_terrain.tile_map[i], kDirt) << i;
  EXPECT_EQ(world_terrain.edited, 0);
}

TEST(EditorToolTile, ATileSetWithoutPlainTypesStillPaintsTypeZero) {
  tiles t;
  for (int32_t i = 0; i < kTiles * kTiles; ++i) world_terrain.tile_map[i] = 5;
  world_terrain.transition_codes[0] = (3 << 16) | (4 << 8) | 6;  // type 0 is a transition
  editor_panel.tile.value = 0;
  paint_dot(10, 10);
  EXPECT_EQ(tile(10, 10), 0);
}

// "Tile" kept from a track with more ground types: the next track's open
// brings it into range, and painting never writes a type the track lacks.
TEST(EditorToolTile, TheTileNumberIsHeldToTheTracksTypes) {
  tiles t;
  editor_panel.tile.value = 16;
  editor_close();
  world_terrain.ground_type_count = 1;
  editor_open(nullptr, &world_terrain);
  EXPECT_EQ(editor_panel.tile.value, 0);
  editor_state.current_tool = EDITOR_TILEMAP;
  editor_panel.tile.value = 1;  // the slider's range is at least 0..1
  tile(10, 10) = 3;
  paint_dot(10, 10);
  EXPECT_EQ(tile(10, 10), 0);
  EXPECT_EQ(editor_tile_type(), 0);

  world_terrain.ground_type_count = 17;
  editor_panel.tile.value = 200;
  EXPECT_EQ(editor_tile_type(), 16);
  editor_panel.tile.value = -3;
  EXPECT_EQ(editor_tile_type(), 0);
}
