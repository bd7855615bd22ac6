// The spectator's cameras without GL: the angle and quaternion matrices, the
// keyframe path's order and interpolation, the aim step (tracking, snapping,
// auto field of view, manual turning) and the per-step switching and flight.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "race/race_state.h"
#include "render/keyframe.h"
#include "render/track_camera.h"
#include "world/track.h"

namespace {

constexpr float pi = 3.14159265358979323846f;
constexpr float dt = 1.0f / 128.0f;
const float no_channels[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
const float still[3] = {0, 0, 0};

struct fresh {
  fresh() {
    track_camera_reset();
    keyframe_reset();
    race_state.tick = 0;
  }
};

void column(const float R[9], int c, float v[3]) {
  for (int r = 0; r < 3; ++r) v[r] = R[r * 3 + c];
}
float dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void cross(const float a[3], const float b[3], float o[3]) {
  o[0] = a[1] * b[2] - a[2] * b[1];
  o[1] = a[2] * b[0] - a[0] * b[2];
  o[2] = a[0] * b[1] - a[1] * b[0];
}

void expect_matrix_near(const float A[9], const float B[9], float tolerance) {
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(A[i], B[i], tolerance) << "element " << i;
}

track_camera camera_at(float x, float y, float z, float yaw = 0, float pitch = 0) {
  track_camera c{};
  c.position[0] = x;
  c.position[1] = y;
  c.position[2] = z;
  c.yaw = yaw;
  c.pitch = pitch;
  c.fov = 90;
  return c;
}

camera_keyframe keyframe(float x, float y, float z, float yaw, float pitch, float fov, int32_t tick) {
  camera_keyframe k{};
  k.position[0] = x;
  k.position[1] = y;
  k.position[2] = z;
  camera_keyframe_quat(yaw, pitch, k.rotation);
  k.fov = fov;
  k.tick = tick;
  return k;
}

std::vector<int32_t> keyframe_ticks() {
  std::vector<int32_t> t;
  for (int32_t i = 0; i < camera_keyframes.count; ++i)
    t.push_back(static_cast<camera_keyframe *>(growable_array_at(&camera_keyframes, i))->tick);
  return t;
}

}  // namespace

TEST(CameraMatrix, AnglesGiveAnOrthonormalRightHandedFrameLookingAlongTheAngles) {
  std::mt19937 random(25);
  std::uniform_real_distribution<float> yaw(-pi, pi), pitch(-pi / 2, pi / 2);
  for (int n = 0; n < 500; ++n) {
    const float y = yaw(random), p = pitch(random);
    float R[9], right[3], up[3], back[3], c[3];
    camera_matrix_from_angles(R, p, y);
    column(R, 0, right);
    column(R, 1, up);
    column(R, 2, back);
    EXPECT_NEAR(dot(right, right), 1, 1e-5f);
    EXPECT_NEAR(dot(up, up), 1, 1e-5f);
    EXPECT_NEAR(dot(back, back), 1, 1e-5f);
    EXPECT_NEAR(dot(right, up), 0, 1e-5f);
    EXPECT_NEAR(dot(right, back), 0, 1e-5f);
    EXPECT_NEAR(dot(up, back), 0, 1e-5f);
    cross(right, up, c);  // right-handed: right x up = back
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(c[k], back[k], 1e-5f);
    // The view direction is the negated back axis.
    EXPECT_NEAR(-back[0], std::sin(y) * std::cos(p), 1e-5f);
    EXPECT_NEAR(-back[1], std::sin(p), 1e-5f);
    EXPECT_NEAR(-back[2], std::cos(y) * std::cos(p), 1e-5f);
    EXPECT_GE(up[1], -1e-6f);  // never upside down
    // A keyframe recorded at these angles plays back the same view.
    float q[4], K[9];
    camera_keyframe_quat(y, p, q);
    camera_keyframe_rotation(q, K);
    expect_matrix_near(K, R, 2e-5f);
  }
  float R[9];
  camera_matrix_from_angles(R, 0, 0);
  const float straight[9] = {-1, 0, 0, 0, 1, 0, 0, 0, -1};  // looks along +z, right is -x
  expect_matrix_near(R, straight, 0);
}

TEST(CameraMatrix, QuaternionMatrixIsTheRotation) {
  // A quarter turn about +y takes +z to +x.
  const float h = std::sqrt(0.5f);
  float R[9];
  camera_matrix_from_quat(R, h, 0, h, 0);
  const float quarter[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
  expect_matrix_near(R, quarter, 1e-6f);
  camera_matrix_from_quat(R, 1, 0, 0, 0);
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  expect_matrix_near(R, identity, 0);
}

TEST(CameraKeyframes, InsertedByTickAfterEqualTicksAndRemoved) {
  fresh f;
  for (int32_t t : {300, 100, 200, 100, 50, 300, 0}) {
    camera_keyframe k = keyframe(0, 0, 0, 0, 0, 90, t);
    k.fov = (float)camera_keyframes.count;  // the insertion number
    camera_keyframe_insert(&k);
  }
  EXPECT_EQ(keyframe_ticks(), (std::vector<int32_t>{0, 50, 100, 100, 200, 300, 300}));
  const camera_keyframe *k = static_cast<camera_keyframe *>(camera_keyframes.data);
  EXPECT_EQ(k[2].fov, 1);  // the first 100 stays before the second
  EXPECT_EQ(k[3].fov, 3);
  EXPECT_EQ(k[5].fov, 0);
  EXPECT_EQ(k[6].fov, 5);
  EXPECT_EQ(camera_keyframe_after(100), 4);
  EXPECT_EQ(camera_keyframe_after(-1), 0);
  EXPECT_EQ(camera_keyframe_after(300), 7);
  camera_keyframe_remove(2);
  camera_keyframe_remove(-1);
  camera_keyframe_remove(6);  // out of range now
  EXPECT_EQ(keyframe_ticks(), (std::vector<int32_t>{0, 50, 100, 200, 300, 300}));
  EXPECT_EQ(k[2].fov, 3);
  camera_keyframes_clear();
  EXPECT_EQ(camera_keyframes.count, 0);
  float p[3], R[9], fov = -1;
  EXPECT_EQ(camera_keyframe_view(0, p, R, &fov), 0);
  EXPECT_EQ(fov, -1);  // nothing written without keyframes
}

TEST(CameraKeyframes, AddRecordsTheFreeCameraAtTheRaceTick) {
  fresh f;
  free_camera = camera_at(3, 4, 5, 0.5f, -0.25f);
  keyframe_fov_setting = 70;
  race_state.tick = 640;
  camera_add_keyframe();
  race_state.tick = 128;
  free_camera.position[0] = 9;
  camera_add_keyframe();
  ASSERT_EQ(keyframe_ticks(), (std::vector<int32_t>{128, 640}));
  const camera_keyframe &k = *static_cast<camera_keyframe *>(growable_array_at(&camera_keyframes, 1));
  EXPECT_EQ(k.position[0], 3);
  EXPECT_EQ(k.position[1], 4);
  EXPECT_EQ(k.position[2], 5);
  EXPECT_EQ(k.fov, 70);
  float q[4];
  camera_keyframe_quat(0.5f, -0.25f, q);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(k.rotation[c], q[c]);
}

TEST(CameraKeyframes, PathInterpolationTable) {
  fresh f;
  camera_keyframe a = keyframe(0, 10, 0, 0, 0, 90, 128), b = keyframe(100, 30, -50, pi / 2, 0, 40, 384);
  camera_keyframe_insert(&b);
  camera_keyframe_insert(&a);
  struct row {
    int32_t tick;
    float x, y, z, yaw, fov;
  } rows[] = {
      {0, 0, 10, 0, 0, 90},                   // before the first: the first unchanged
      {128, 0, 10, 0, 0, 90},
      {192, 25, 15, -12.5f, pi / 8, 77.5f},   // a quarter of the way
      {256, 50, 20, -25, pi / 4, 65},         // the midpoint
      {383, 100 * 255 / 256.0f, 30 - 20 / 256.0f, -50 * 255 / 256.0f, NAN, 40 + 50 / 256.0f},
      {384, 100, 30, -50, pi / 2, 40},        // from the last on: the last unchanged
      {100000, 100, 30, -50, pi / 2, 40},
  };
  for (const row &r : rows) {
    float p[3], R[9], fov;
    ASSERT_EQ(camera_keyframe_view(r.tick, p, R, &fov), 1);
    EXPECT_NEAR(p[0], r.x, 1e-4f) << r.tick;
    EXPECT_NEAR(p[1], r.y, 1e-4f) << r.tick;
    EXPECT_NEAR(p[2], r.z, 1e-4f) << r.tick;
    EXPECT_NEAR(fov, r.fov, 1e-4f) << r.tick;
    if (std::isnan(r.yaw)) continue;
    // The rotation stays a rotation; at the ends and the midpoint of a turn
    // about one axis the normalised blend is the turn by the blended angle.
    float want[9];
    camera_matrix_from_angles(want, 0, r.yaw);
    if (r.tick == 192) {
      float look[3];
      column(R, 2, look);
      EXPECT_GT(-look[0], 0.0f);  // turned part of the way toward +x
      EXPECT_LT(-look[0], std::sin(pi / 4));
    } else {
      expect_matrix_near(R, want, 1e-5f);
    }
  }
}

TEST(CameraKeyframes, BlendTakesTheShortWayAndEqualTicksDoNotDivide) {
  fresh f;
  camera_keyframe a = keyframe(0, 0, 0, 0, 0, 90, 0), b = keyframe(0, 0, 0, pi / 2, 0, 90, 256);
  for (float &c : b.rotation) c = -c;  // the same rotation written the other way
  camera_keyframe_insert(&a);
  camera_keyframe_insert(&b);
  float p[3], R[9], want[9], fov;
  camera_keyframe_view(128, p, R, &fov);
  camera_matrix_from_angles(want, 0, pi / 4);
  expect_matrix_near(R, want, 1e-5f);

  // Two keyframes at one tick, then a later one: between 100 and 200 the
  // second of the equal pair is the start.
  camera_keyframes_clear();
  camera_keyframe k0 = keyframe(0, 0, 0, 0, 0, 90, 100), k1 = keyframe(8, 0, 0, 0, 0, 60, 100),
                  k2 = keyframe(16, 0, 0, 0, 0, 30, 200);
  for (camera_keyframe *k : {&k0, &k1, &k2}) camera_keyframe_insert(k);
  camera_keyframe_view(150, p, R, &fov);
  EXPECT_FLOAT_EQ(p[0], 12);
  EXPECT_FLOAT_EQ(fov, 45);
  camera_keyframe_view(100, p, R, &fov);
  EXPECT_FLOAT_EQ(p[0], 8);
}

TEST(CameraAim, TrackingStepTable) {
  fresh f;
  camera_tracking = 1;
  struct row {
    const char *what;
    float target[3];
    float yaw;          // the camera's yaw before the step
    float yaw_after;    // NAN: not checked
    float rate_after;
  } rows[] = {
      {"straight ahead, still", {0, 0, 100}, 0, 0, 0},
      // 90 degrees to the side: the wanted rate is clamped to pi/2 and the
      // rate grows toward it by pi/128 per step.
      {"to the left", {100, 0, 0}, 0, pi * dt * dt, pi * dt},
      {"to the right", {-100, 0, 0}, 0, -pi * dt * dt, -pi * dt},
      // Target just across the line behind the camera: the short way round,
      // through +pi (wrapping to -pi), not a full circle back.
      {"across the back", {-std::sin(0.05f) * 100, 0, -std::cos(0.05f) * 100}, pi - 0.05f, NAN, pi * dt},
  };
  for (const row &r : rows) {
    track_camera c = camera_at(0, 0, 0, r.yaw);
    camera_aim_update(&c, no_channels, r.target, still, 0);
    if (!std::isnan(r.yaw_after)) {
      EXPECT_NEAR(c.yaw, r.yaw_after, 1e-7f) << r.what;
    }
    EXPECT_NEAR(c.yaw_rate, r.rate_after, 1e-6f) << r.what;
    EXPECT_EQ(c.pitch, 0) << r.what;
  }
  // The rate keeps growing by pi/128 per step up to the clamp.
  track_camera c = camera_at(0, 0, 0);
  const float side[3] = {100, 0, 0};
  float last = 0;
  for (int n = 0; n < 40; ++n) {
    camera_aim_update(&c, no_channels, side, still, 0);
    EXPECT_NEAR(c.yaw_rate - last, pi * dt, 1e-5f) << n;
    last = c.yaw_rate;
  }
}

TEST(CameraAim, SnapPointsAtTheRiderWithAutoFov) {
  fresh f;
  camera_tracking = 1;
  track_camera c = camera_at(0, 0, 0, 2.5f, 1.0f);
  c.auto_fov_size = 10;
  const float target[3] = {60, 0, 80};  // 100 ft away
  camera_aim_update(&c, no_channels, target, still, 1);
  EXPECT_NEAR(c.yaw, std::atan2(60.0f, 80.0f), 1e-6f);
  EXPECT_NEAR(c.pitch, 0, 1e-6f);
  EXPECT_NEAR(c.yaw_rate, 0, 1e-6f);  // the wanted rate for a still target on the line
  EXPECT_NEAR(c.fov, 2 * std::atan(0.1f) * 180 / pi, 1e-4f);
  EXPECT_NEAR(c.fov, 11.42f, 0.005f);

  // Without snapping the field of view closes in at (2|d| + 1) degrees per second.
  track_camera g = camera_at(0, 0, 0, std::atan2(60.0f, 80.0f));
  g.auto_fov_size = 10;
  camera_aim_update(&g, no_channels, target, still, 0);
  const float wanted = 2 * std::atan(0.1f) * 180 / pi, d = 90 - wanted;
  EXPECT_NEAR(g.fov, wanted + d - dt * (2 * d + 1), 1e-3f);
  for (int n = 0; n < 128 * 5; ++n) camera_aim_update(&g, no_channels, target, still, 0);
  EXPECT_NEAR(g.fov, wanted, 1e-3f);
  // A fixed field of view is left alone.
  track_camera h = camera_at(0, 0, 0);
  camera_aim_update(&h, no_channels, target, still, 0);
  EXPECT_EQ(h.fov, 90);
}

TEST(CameraAim, FollowsAMovingRiderWithinTheTurnRateAndSettles) {
  fresh f;
  camera_tracking = 1;
  track_camera c = camera_at(0, 10, 0, -1.0f, 0.3f);
  // A rider riding past the camera 60 ft away at 40 ft/s, on a slope.
  const float velocity[3] = {40, 2, 0};
  float prev_yaw_rate = c.yaw_rate, prev_pitch_rate = c.pitch_rate;
  float bearing = 0, elevation = 0;
  for (int n = 0; n < 128 * 8; ++n) {
    const float t = n * dt;
    const float target[3] = {-160 + velocity[0] * t, velocity[1] * t, 60};
    camera_aim_update(&c, no_channels, target, velocity, 0);
    ASSERT_LE(std::fabs(c.yaw_rate - prev_yaw_rate), pi * dt * 1.0001f) << n;
    ASSERT_LE(std::fabs(c.pitch_rate - prev_pitch_rate), pi * dt * 1.0001f) << n;
    ASSERT_GE(c.yaw, -pi);
    ASSERT_LE(c.yaw, pi);
    prev_yaw_rate = c.yaw_rate;
    prev_pitch_rate = c.pitch_rate;
    const float d[3] = {target[0] - c.position[0], target[1] - c.position[1], target[2] - c.position[2]};
    bearing = std::atan2(d[0], d[2]);
    elevation = std::atan2(d[1], std::sqrt(d[0] * d[0] + d[2] * d[2]));
  }
  // After 8 s (the rider long past, moving slowly across the view) the camera is on it.
  EXPECT_NEAR(c.yaw, bearing, 0.02f);
  EXPECT_NEAR(c.pitch, elevation, 0.02f);
}

TEST(CameraAim, ManualTurnsByTheControls) {
  fresh f;
  track_camera c = camera_at(0, 0, 0);
  float channels[9] = {1, 0, 0, 0, 0, 0, 0, 0, 0};  // full left
  const float far[3] = {1000, 1000, 1000};
  for (int n = 0; n < 48; ++n) camera_aim_update(&c, channels, far, still, 1);  // no tracking: no snap
  EXPECT_NEAR(c.yaw_rate, 3 * pi / 8, 1e-5f);  // reached after 0.375 s
  camera_aim_update(&c, channels, far, still, 0);
  EXPECT_NEAR(c.yaw_rate, 3 * pi / 8, 1e-5f);
  EXPECT_EQ(c.pitch_rate, 0);
  // Shift turns the pitch, which stops at straight up.
  channels[0] = 0;
  channels[4] = 1;
  for (int n = 0; n < 128 * 10; ++n) camera_aim_update(&c, channels, far, still, 0);
  EXPECT_NEAR(c.yaw_rate, 0, 1e-6f);
  EXPECT_NEAR(c.pitch_rate, pi / 4, 1e-5f);
  EXPECT_FLOAT_EQ(c.pitch, pi / 2);
}

TEST(SpectatorStep, GatesSwitchAndSnapTheSelectedCamera) {
  fresh f;
  std::vector<track_camera> cams = {camera_at(0, 0, 0), camera_at(50, 0, 0), camera_at(100, 0, 0)};
  track.cameras = growable_array{cams.data(), 3, 3, (int32_t)sizeof(track_camera)};
  int32_t sequence[] = {4, 100005, 6, 4, 100005, 6};  // F = 3, N = 3
  track.gate_sequence = sequence;
  track.first_lap_count = 3;
  track.normal_lap_count = 3;
  for (int32_t &g : track.gate_camera) g = -1;
  track.gate_camera[5] = 2;
  track.gate_camera[6] = 1;
  auto ground = [](float, float) { return 0.0f; };

  EXPECT_EQ(track_camera_for_passes(1), 2);   // a flagged entry
  EXPECT_EQ(track_camera_for_passes(2), 1);
  EXPECT_EQ(track_camera_for_passes(0), -1);
  EXPECT_EQ(track_camera_for_passes(7), 2);   // 3 + (7 - 3) mod 3 = 4
  EXPECT_EQ(track_camera_for_passes(-1), -1);

  float ch[9] = {0, 0, 0, 0, 0, 0, 1, 0, 0};  // Sit/Dab rises: tracking on
  const float target[3] = {50, 0, 80};
  selected_camera = 0;
  track_camera_spectator_step(ch, target, still, 1, 75, ground);
  EXPECT_EQ(camera_tracking, 1);
  EXPECT_EQ(selected_camera, 2);
  EXPECT_NEAR(cams[2].yaw, std::atan2(-50.0f, 80.0f), 1e-6f);  // snapped
  EXPECT_EQ(cams[0].yaw, 0);
  track_camera_spectator_step(ch, target, still, 1, 75, ground);  // held: no second flip
  EXPECT_EQ(camera_tracking, 1);
  EXPECT_EQ(free_camera.fov, 75);

  // The free camera is never switched away from by a gate.
  selected_camera = -1;
  track_camera_spectator_step(ch, target, still, 2, 75, ground);
  EXPECT_EQ(selected_camera, -1);
  // A stale index aims the free camera.
  selected_camera = 7;
  EXPECT_EQ(track_camera_current(), &free_camera);
  const float before = free_camera.yaw;
  track_camera_spectator_step(ch, target, still, 0, 75, ground);
  EXPECT_NE(free_camera.yaw, before);
  EXPECT_EQ(selected_camera, 7);

  track.cameras = growable_array{nullptr, 0, 0, (int32_t)sizeof(track_camera)};
  track.gate_sequence = nullptr;
}

TEST(SpectatorStep, FreeCameraFliesAndKeepsAboveTheGround) {
  fresh f;
  float ch[9] = {0, 1, 0, 0, 0, 0, 0, 0, 0};  // throttle
  auto ground = [](float, float z) { return z * 0.5f; };  // rising ahead
  for (int n = 0; n < 256; ++n) track_camera_spectator_step(ch, still, still, -1, 90, ground);
  // Speed grows by (80 - 60) ft/s per second net.
  EXPECT_NEAR(free_camera_speed, 40, 1e-3f);
  EXPECT_GT(free_camera.position[2], 30);
  EXPECT_NEAR(free_camera.position[1], free_camera.position[2] * 0.5f + 2, 1e-3f);
  EXPECT_NEAR(free_camera.position[0], 0, 1e-6f);
  // Let go: friction stops it.
  ch[1] = 0;
  for (int n = 0; n < 128; ++n) track_camera_spectator_step(ch, still, still, -1, 90, ground);
  EXPECT_EQ(free_camera_speed, 0);
  // The brake flies backward, at most 100 ft/s.
  ch[2] = 1;
  for (int n = 0; n < 128 * 20; ++n) track_camera_spectator_step(ch, still, still, -1, 90, ground);
  EXPECT_NEAR(free_camera_speed, -100 + 60 * dt, 1e-3f);
}
