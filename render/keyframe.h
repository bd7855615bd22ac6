// The keyframed camera path: views recorded from the free camera at race
// ticks and played back by the spectator view, interpolated between the
// keyframes. The list lives for the whole run (it is not tied to a track);
// the console edits it. No GL here.
#pragma once
#include <cstdint>

#include "core/growable_array.h"

struct camera_keyframe {
  float position[3];  // feet
  float rotation[4];  // quaternion x, y, z, w
  float fov;          // degrees
  int32_t tick;       // race ticks (1/128 s)
};

// camera_keyframe records sorted by tick, equal ticks in insertion order.
extern growable_array camera_keyframes;
// 1: the spectator view flies the keyframe path (when it has keyframes).
extern int32_t keyframe_playback;
// The fov setting as the keyframes record it (kept by the controls).
extern float keyframe_fov_setting;

// The quaternion (x, y, z, w) of a free camera's yaw and pitch: the yaw
// rotation about +y times the pitch rotation about +x.
void camera_keyframe_quat(float yaw, float pitch, float q[4]);
// Rotation (row by row; columns right, up, back) of a keyframe's
// quaternion; for a quaternion from camera_keyframe_quat it equals
// camera_matrix_from_angles of the same pitch and yaw.
void camera_keyframe_rotation(const float q[4], float rotation[9]);

// Inserts after every keyframe whose tick is not greater than the new one's.
void camera_keyframe_insert(const camera_keyframe *keyframe);
// Adds a keyframe from the free camera's position and angles, the fov
// setting and the current race tick.
void camera_add_keyframe();
// Index of the first keyframe whose tick is greater than tick (the count
// when there is none).
int32_t camera_keyframe_after(int32_t tick);
// Removes keyframe index (nothing when out of range), keeping the order.
void camera_keyframe_remove(int32_t index);
// Empties the list (its storage stays).
void camera_keyframes_clear();

// The path's view at a race tick: the first keyframe before it, the last
// after it, else position, quaternion and fov interpolated between the
// two keyframes around it. 0 (nothing written) when there are no keyframes.
int camera_keyframe_view(int32_t tick, float position[3], float rotation[9], float *fov);

// No keyframes, playback off.
void keyframe_reset();
