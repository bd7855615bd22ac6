// The scene's pure parts: billboard keys, sorting and texture grouping,
// ghost opacity and the online hiding rule, the start and lap boards, the
// flaggers' checkpoints, and the lens flares' projection, depth and fade.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/flare.h"
#include "render/scene.h"
#include "render/track_objects.h"
#include "world/track.h"

namespace {

track_billboard board(float x, float z, uint32_t texture, float height = 2.0f, float aspect = 1.0f) {
  track_billboard b{};
  b.x = x;
  b.z = z;
  b.height = height;
  b.aspect = aspect;
  b.texture = texture;
  b.r = b.g = b.b = b.a = 255;
  return b;
}

const float looking_north[3] = {0, 0, 1};  // back axis +z: the camera looks along -z
const float origin[3] = {0, 0, 0};

std::vector<int32_t> sorted(std::vector<track_billboard> &bb, int32_t particles = 0) {
  std::vector<int32_t> sort(2 * bb.size() + 1);
  const int32_t n = scene_billboards_sort(bb.data(), (int32_t)bb.size(), particles, looking_north, origin, sort.data());
  std::vector<int32_t> out(sort.begin(), sort.begin() + n + 1);
  EXPECT_EQ(out.back(), -1);
  return out;
}

TEST(SceneBillboards, SortedFarthestFirstAndOnlyInFront) {
  std::vector<track_billboard> bb = {board(0, -10, 1), board(0, -300, 1), board(0, 5, 1),  // behind
                                     board(0, -50, 1), board(0, -50.0001f, 2)};
  bb.push_back(board(0, -20, 0));  // no texture
  bb.push_back(board(0, -25, 3));
  bb.back().a = 0;                 // invisible
  const std::vector<int32_t> order = sorted(bb);
  EXPECT_EQ(order, (std::vector<int32_t>{1, 4, 3, 0, -1}));
}

TEST(SceneBillboards, EqualKeysKeepTheirOrderAndParticlesAreLifted) {
  std::vector<track_billboard> bb = {board(0, -10, 1), board(1, -10, 2), board(2, -10, 3)};
  EXPECT_EQ(sorted(bb), (std::vector<int32_t>{0, 1, 2, -1}));
  // A particle's key is lifted by its width (width ratio x height = 4 ft):
  // at z = -10 it sorts as if at z = -6, nearer than a sign at -8.
  std::vector<track_billboard> p = {board(0, -10, 1, 2.0f, 2.0f), board(0, -8, 2)};
  EXPECT_EQ(sorted(p, 1), (std::vector<int32_t>{1, 0, -1}));
  EXPECT_EQ(sorted(p, 0), (std::vector<int32_t>{0, 1, -1}));
}

TEST(SceneBillboards, GroupingJoinsTexturesUnlessAnOverlapForbids) {
  float r[3];
  ASSERT_EQ(scene_billboards_right(looking_north, r), 1);
  // Far to near: A(tex 1) at x -20, B(tex 2) at x +20, C(tex 1) at x -20.
  std::vector<track_billboard> apart = {board(-20, -100, 1), board(20, -90, 2), board(-20, -80, 1)};
  std::vector<int32_t> list = sorted(apart);
  EXPECT_EQ(scene_billboards_binds(list.data(), apart.data()), 3);
  scene_billboards_group(list.data(), apart.data(), r, origin, 8);
  EXPECT_EQ(list, (std::vector<int32_t>{0, 2, 1, -1}));
  EXPECT_EQ(scene_billboards_binds(list.data(), apart.data()), 2);  // one texture change fewer
  // B straight in front of C: the order stays as sorted.
  std::vector<track_billboard> covered = {board(-20, -100, 1), board(-17, -85, 2, 2.0f, 4.0f), board(-20, -80, 1)};
  list = sorted(covered);
  scene_billboards_group(list.data(), covered.data(), r, origin, 8);
  EXPECT_EQ(list, (std::vector<int32_t>{0, 1, 2, -1}));
  // Lookahead 1 (or 0) never reorders.
  for (int32_t lookahead : {0, 1}) {
    list = sorted(apart);
    scene_billboards_group(list.data(), apart.data(), r, origin, lookahead);
    EXPECT_EQ(list, (std::vector<int32_t>{0, 1, 2, -1}));
  }
  // Beyond the lookahead window nothing is found.
  std::vector<track_billboard> long_run = {board(-20, -100, 1), board(20, -95, 2), board(20, -90, 3), board(-20, -80, 1)};
  list = sorted(long_run);
  scene_billboards_group(list.data(), long_run.data(), r, origin, 3);
  EXPECT_EQ(list, (std::vector<int32_t>{0, 1, 2, 3, -1}));
}

TEST(SceneBillboards, StraightDownHasNoRightAxis) {
  float r[3];
  const float down[3] = {0, 1, 0};
  EXPECT_EQ(scene_billboards_right(down, r), 0);
}

TEST(SceneBillboards, KeysSaturateFarAway) {
  const float p[3] = {0, 0, 1e30f};
  EXPECT_EQ(scene_billboards_key(looking_north, p, 0.0f), INT32_MAX);
  const float q[3] = {NAN, 0, 0};
  EXPECT_EQ(scene_billboards_key(looking_north, q, 0.0f), INT32_MIN);
}

TEST(SceneOpacity, GhostFade) {
  struct Case {
    float d, G, opacity;
  } cases[] = {{4, 10, 0}, {7.5f, 10, 0.5f}, {12, 10, 1}, {5, 10, 0}, {0, 0, 1}, {3, 0, 1}, {3, -5, 1}};
  for (const Case &c : cases) {
    const float o = scene_opacity_ghost(c.d, c.G);
    EXPECT_TRUE(std::isfinite(o));
    EXPECT_FLOAT_EQ(o, c.opacity) << c.d << " " << c.G;
  }
}

TEST(SceneOpacity, RemoteRiderHiding) {
  scene_remote_situation base{};
  base.own_slot_has_rider = 1;
  base.order_count = 4;
  base.seconds_since_drop = 30;
  base.off_course_bias = 10;
  base.own_racing = 1;
  struct Case {
    const char *what;
    scene_remote_situation s;
    int32_t hidden;
  } cases[] = {
      {"fresh and racing", base, 0},
      {"stale", [&] { auto s = base; s.seconds_since_state = 1.0f; return s; }(), 1},
      {"own slot stale", [&] { auto s = base; s.seconds_since_state = 5; s.is_own_slot = 1; return s; }(), 0},
      {"out while own races", [&] { auto s = base; s.remote_out = 1; return s; }(), 1},
      {"out, own not racing", [&] { auto s = base; s.remote_out = 1; s.own_racing = 0; return s; }(), 0},
      {"out, before the bias", [&] { auto s = base; s.remote_out = 1; s.seconds_since_drop = 9; return s; }(), 0},
      {"out, alone", [&] { auto s = base; s.remote_out = 1; s.order_count = 1; return s; }(), 0},
      {"no own rider", [&] { auto s = base; s.own_slot_has_rider = 0; s.seconds_since_state = 9; return s; }(), 0},
  };
  for (const Case &c : cases) EXPECT_EQ(scene_opacity_remote_hidden(&c.s), c.hidden) << c.what;
}

TEST(SceneBoards, StartBoardSequence) {
  struct Case {
    float T;
    int32_t texture;
    float moved;
  } cases[] = {{0, 0, 0}, {5.05f, 0, 0}, {5.2f, 1, 0}, {5.5f, 2, 0}, {6.5f, 3, 0.5f}, {7.0f, 4, 1}, {60, 4, 1}};
  for (const Case &c : cases) {
    float f = -1;
    EXPECT_EQ(scene_boards_start_texture(c.T, 5.0f, 1.0f, &f), c.texture) << c.T;
    EXPECT_NEAR(f, c.moved, 1e-5f) << c.T;
  }
  float f = -1;
  EXPECT_EQ(scene_boards_start_texture(6.5f, 5.0f, 0.0f, &f), 4);  // no move time: straight to B
  EXPECT_EQ(f, 1.0f);
}

TEST(SceneBoards, LapBoard) {
  // 3 laps (half-way 2): L0 at 0 and 1, L2 at 2, L3 from 3.
  const int32_t three[] = {0, 0, 2, 3, 3};
  for (int32_t lap = 0; lap < 5; ++lap) EXPECT_EQ(scene_boards_lap_texture(lap, 3, 2), three[lap]) << lap;
  // 5 laps (half-way 3): L0 to 2, L1 at 3, L2 at 4, L3 from 5.
  const int32_t five[] = {0, 0, 0, 1, 2, 3, 3};
  for (int32_t lap = 0; lap < 7; ++lap) EXPECT_EQ(scene_boards_lap_texture(lap, 5, 3), five[lap]) << lap;
  // Leader's lap from gates: F = 3, N = 4.
  const int32_t gates[] = {0, 1, 2, 5, 6, 9, 10};
  const int32_t laps[] = {0, 0, 1, 1, 2, 2, 3};
  for (int k = 0; k < 7; ++k) EXPECT_EQ(scene_boards_leader_lap(gates[k], 3, 4), laps[k]) << gates[k];
  EXPECT_EQ(scene_boards_leader_lap(10, 3, 0), 1);  // no normal-lap gates: no division by 0
}

TEST(SceneFlaggers, NextCheckpointOfARider) {
  // First lap 0, 1, 100002 (a flagged gate 2), normal laps 3, 1.
  const int32_t sequence[] = {0, 1, 100002, 3, 1};
  struct Case {
    int32_t gates, checkpoint;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 1}, {5, 3}, {6, 1}, {-1, -1}};
  for (const Case &c : cases) EXPECT_EQ(track_objects_next_checkpoint(c.gates, 3, 2, sequence), c.checkpoint) << c.gates;
  EXPECT_EQ(track_objects_next_checkpoint(7, 3, 0, sequence), -1);
}

TEST(SceneFlaggers, AlternateTextureWhileACheckpointIsAlerted) {
  track_objects_free();
  track_objects_create();
  track_checkpoint cps[5] = {};
  track.checkpoints = cps;
  track.checkpoint_count = 5;
  const track_billboard sign = board(0, 0, 7);
  growable_array_append(&track.billboards, &sign);
  track_flagger f{0, 7, 8, {3, -1, -1, -1}};
  growable_array_append(&track.flaggers, &f);
  track_objects_flaggers_show();
  EXPECT_EQ(static_cast<track_billboard *>(growable_array_at(&track.billboards, 0))->texture, 7u);
  cps[3].fallen_rider = 1;
  track_objects_flaggers_show();
  EXPECT_EQ(static_cast<track_billboard *>(growable_array_at(&track.billboards, 0))->texture, 8u);
  cps[3].fallen_rider = 0;
  cps[2].fallen_rider = 1;  // not one it watches
  track_objects_flaggers_show();
  EXPECT_EQ(static_cast<track_billboard *>(growable_array_at(&track.billboards, 0))->texture, 7u);
  track.checkpoints = nullptr;
  track.checkpoint_count = 0;
  track_objects_free();
}

TEST(SceneFlares, ProjectionDepthAndEdgeFade) {
  float sx, sy;
  int32_t px, py;
  const float ahead[3] = {0, 0, -10};
  ASSERT_EQ(flare_project(ahead, 1.0f, 0.75f, 640, 480, &sx, &sy, &px, &py), 1);
  EXPECT_EQ(px, 320);
  EXPECT_EQ(py, 240);
  const float behind[3] = {0, 0, 10}, aside[3] = {20, 0, -10}, on_eye[3] = {0, 0, 0};
  EXPECT_EQ(flare_project(behind, 1.0f, 0.75f, 640, 480, &sx, &sy, &px, &py), 0);
  EXPECT_EQ(flare_project(aside, 1.0f, 0.75f, 640, 480, &sx, &sy, &px, &py), 0);
  EXPECT_EQ(flare_project(on_eye, 1.0f, 0.75f, 640, 480, &sx, &sy, &px, &py), 0);
  // The right edge itself maps to pixel = width: off the window.
  const float edge[3] = {10, 0, -10};
  EXPECT_EQ(flare_project(edge, 1.0f, 0.75f, 640, 480, &sx, &sy, &px, &py), 0);

  EXPECT_FLOAT_EQ(flare_linear_depth(1.0f, 1, 2000), 1.0f);
  EXPECT_FLOAT_EQ(flare_linear_depth(0.0f, 1, 2000), 0.0f);
  // Sun behind a hill (nearer than 0.4 of the range) is hidden; open sky shows it.
  EXPECT_EQ(flare_unoccluded(1, 0.3f, 0, 1, 2000), 0);
  EXPECT_EQ(flare_unoccluded(1, 1.0f, 0, 1, 2000), 1);
  // A point 100 ft away with near 1 and far 2000.
  const float own = 99.0f / 1999.0f;
  EXPECT_EQ(flare_unoccluded(0, own, 100, 1, 2000), 1);
  EXPECT_EQ(flare_unoccluded(0, own - 0.001f, 100, 1, 2000), 0);

  const float hw = 1.0f, hh = 0.75f, m = 0.75f / 32;
  EXPECT_FLOAT_EQ(flare_edge_fade(0, 0, hw, hh), 1.0f);
  EXPECT_NEAR(flare_edge_fade(hw - m / 2, 0, hw, hh), 0.5f, 1e-4f);
  EXPECT_NEAR(flare_edge_fade(0, -hh + m / 2, hw, hh), 0.5f, 1e-4f);
  EXPECT_FLOAT_EQ(flare_edge_fade(hw, 0, hw, hh), 0.0f);
}

}  // namespace
