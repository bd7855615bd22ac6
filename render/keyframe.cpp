/*
 * Keeps a list of camera views in race tick order and blends neighbouring ones into the view for a
 * tick between them. A new view takes the free camera's yaw and pitch as a quaternion and is
 * placed by the same search that playback uses to find the pair around a tick. That search relies
 * on the tick order, which insertion and removal both keep. Playback mixes the stored quaternions
 * and turns the result into a matrix.
 */
#include "render/keyframe.h"

#include <cmath>
#include <cstring>

#include "race/race_state.h"
#include "render/track_camera.h"

growable_array camera_keyframes{nullptr, 0, 0, (int32_t)sizeof(camera_keyframe)};
int32_t keyframe_playback = 0;
float keyframe_fov_setting = 90.0f;

namespace {

camera_keyframe *items() { return growable_array_items<camera_keyframe>(&camera_keyframes); }

}  // namespace

void camera_keyframe_quat(float yaw, float pitch, float q[4]) {
  const float h = yaw * 0.5f, g = pitch * 0.5f;
  const float ch = std::cos(h), sh = std::sin(h), cg = std::cos(g), sg = std::sin(g);
  q[0] = ch * sg;
  q[1] = sh * cg;
  q[2] = -sh * sg;
  q[3] = ch * cg;
}

void camera_keyframe_rotation(const float q[4], float R[9]) {
  camera_matrix_from_quat(R, q[3], q[0], q[1], q[2]);
  // diag(-1, 1, -1) from the left: the camera's right and back axes point
  // the other way round from the quaternion's x and z.
  for (int c = 0; c < 3; ++c) {
    R[c] = -R[c];
    R[6 + c] = -R[6 + c];
  }
}

int32_t camera_keyframe_after(int32_t tick) {
  const camera_keyframe *k = items();
  // Equal ticks count as passed: with ticks 10, 20, 20, 30, asking for 20 gives 3, asking for 5
  // gives 0 and asking for 30 gives 4, the count.
  int32_t i = 0;
  while (i < camera_keyframes.count && k[i].tick <= tick) ++i;
  return i;
}

void camera_keyframe_insert(const camera_keyframe *keyframe) {
  const int32_t at = camera_keyframe_after(keyframe->tick);
  growable_array_append(&camera_keyframes, keyframe);  // grows; the copy is moved below
  camera_keyframe *k = items();
  const int32_t last = camera_keyframes.count - 1;
  // With ticks 10, 20, 30 and a new 20, at is 2 and last is 3, so the 30 moves up one place and
  // the new record lands behind the old 20. When at equals last, the append has already put it in
  // place.
  if (at < last) {
    memmove(k + at + 1, k + at, sizeof(camera_keyframe) * (size_t)(last - at));
    k[at] = *keyframe;
  }
}

void camera_add_keyframe() {
  camera_keyframe k{};
  for (int c = 0; c < 3; ++c) k.position[c] = free_camera.position[c];
  camera_keyframe_quat(free_camera.yaw, free_camera.pitch, k.rotation);
  k.fov = keyframe_fov_setting;
  k.tick = race_state.tick;
  camera_keyframe_insert(&k);
}

void camera_keyframe_remove(int32_t index) {
  if (index < 0 || index >= camera_keyframes.count) return;
  camera_keyframe *k = items();
  memmove(k + index, k + index + 1, sizeof(camera_keyframe) * (size_t)(camera_keyframes.count - index - 1));
  camera_keyframes.count--;
}

void camera_keyframes_clear() { camera_keyframes.count = 0; }

int camera_keyframe_view(int32_t tick, float position[3], float R[9], float *fov) {
  const int32_t n = camera_keyframes.count;
  if (n <= 0) return 0;
  const camera_keyframe *k = items();
  const int32_t i = camera_keyframe_after(tick);
  if (i == 0 || i == n) {
    const camera_keyframe &only = k[i == 0 ? 0 : n - 1];
    for (int c = 0; c < 3; ++c) position[c] = only.position[c];
    camera_keyframe_rotation(only.rotation, R);
    *fov = only.fov;
    return 1;
  }
  const camera_keyframe &a = k[i - 1], &b = k[i];
  float t = 0.0f;
  if (a.tick != b.tick) {
    // For keyframes at ticks 100 and 300, tick 150 gives t = 0.25. The subtraction is done in
    // double because a difference of two int32 ticks could overflow.
    t = (float)((double)tick - a.tick) / (float)((double)b.tick - a.tick);
    t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
  }
  for (int c = 0; c < 3; ++c) position[c] = a.position[c] + t * (b.position[c] - a.position[c]);
  // The shorter way round: q and -q are the same rotation.
  float qa[4];
  float dot = 0.0f;
  for (int c = 0; c < 4; ++c) dot += a.rotation[c] * b.rotation[c];
  for (int c = 0; c < 4; ++c) qa[c] = dot < 0.0f ? -a.rotation[c] : a.rotation[c];
  float q[4], length = 0.0f;
  for (int c = 0; c < 4; ++c) {
    q[c] = qa[c] + t * (b.rotation[c] - qa[c]);
    length += q[c] * q[c];
  }
  // A straight mix of two unit quaternions comes out shorter than 1, so it is rescaled before it
  // can serve as a rotation.
  length = std::sqrt(length);
  if (length > 0.0f && std::isfinite(length)) {
    for (float &v : q) v /= length;
  } else {
    q[0] = q[1] = q[2] = 0.0f;  // opposite or broken keyframes: no turn
    q[3] = 1.0f;
  }
  camera_keyframe_rotation(q, R);
  *fov = a.fov + t * (b.fov - a.fov);
  return 1;
}

void keyframe_reset() {
  camera_keyframes.count = 0;
  camera_keyframes.element_size = (int32_t)sizeof(camera_keyframe);
  keyframe_playback = 0;
  keyframe_fov_setting = 90.0f;
}
