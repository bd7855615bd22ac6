// The spectator's cameras: the trackside cameras the track defines (in
// track.cameras), the free camera the spectator flies, which one is
// selected and whether it follows the watched rider. The aim step turns a
// camera with a limited angular acceleration, leads a moving target and
// widens or narrows the field of view to keep the rider's size. No GL here.
#pragma once
#include <cstdint>

#include "world/track.h"

// Starts at the origin looking along +z, fov 90, fixed field of view; its
// fov follows the fov setting every spectator step.
extern track_camera free_camera;
// Index into track.cameras; -1 (or any stale index) means the free camera.
extern int32_t selected_camera;
// 1: the aim follows the watched rider and gates switch cameras; 0: the
// controls turn the camera.
extern int32_t camera_tracking;
// The free camera's speed along its view (ft/s, -100..100).
extern float free_camera_speed;

// Rotation (row by row; columns right, up, back) of a camera with the
// angles: it looks along (sin yaw cos pitch, sin pitch, cos yaw cos pitch);
// yaw 0, pitch 0 looks along +z with right = -x.
void camera_matrix_from_angles(float rotation[9], float pitch, float yaw);
// The rotation matrix of the unit quaternion (w, x, y, z), row by row.
void camera_matrix_from_quat(float rotation[9], float w, float x, float y, float z);

// One step (1/128 s) of a camera's aim: toward the target (with its
// velocity, for the lead) when camera_tracking is set, pointing straight
// at it at once when snap is set; by the steer (channel 0) and shift
// (channel 4) controls otherwise.
void camera_aim_update(track_camera *camera, const float channels[9], const float target[3],
                       const float velocity[3], int32_t snap);

// The camera the spectator view draws from: the selected trackside camera,
// or the free camera when the index is not one of the track's.
track_camera *track_camera_current();
// The trackside camera that shows a rider after `passes` gate passes
// (mapped into the gate sequence, the first lap then the normal laps
// over and over); -1 when that gate switches no camera.
int32_t track_camera_for_passes(int32_t passes);
// The spectator step of the cameras for a watched rider at target with
// velocity (both zero while paused) and its gate passes (negative: no
// rider, no switching): tracking flipped by a rise of channel 6, the gate
// switch, the selected camera's aim, the free camera's flight by throttle
// and brake (kept 2 ft above the average ground by ground_around), and the
// free camera's fov := fov.
void track_camera_spectator_step(const float channels[9], const float target[3], const float velocity[3],
                                 int32_t passes, float fov, float (*ground_around)(float x, float z));

// Free camera, selection and tracking back to their start.
void track_camera_reset();
