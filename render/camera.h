// Camera arithmetic shared by the views: the terrain's average height over
// a disc (cameras stay above the ground around them), the rider view's eye
// point and downward tilt, the chase camera's direction, place and
// rotation, and the turn of statues that face the camera. No GL here.
#pragma once
#include <cstdint>

struct terrain_state;
struct track_statue;

// Weighted average height around (x, z): weight 1 inside the radius,
// falling linearly to 0 one cell beyond it; points beyond the edge repeat
// the edge's heights.
float camera_average_ground_height(const terrain_state *terrain, float x, float z, float radius);

// The eye in the rider body's coordinates: low + t (high - low), t 0..1.
void camera_rider_eye_point(float t, float eye[3]);
// Turns a camera rotation (row by row, columns right/up/back) about its own
// right axis so that it looks down by the angle (degrees).
void camera_tilt_down(float rotation[9], float degrees);

// The chase camera's horizontal direction from the bike's forward axis and
// its velocity: the heading below 10 ft/s, the direction of travel from
// 30 ft/s, blended between; the heading alone when rigid.
void camera_chase_direction(const float forward[3], const float velocity[3], int32_t rigid, float d[3]);
// x and z of a camera at distance along d from the target (sign -1: behind,
// +1: in front); a zero d leaves the camera on the target.
void camera_chase_offset(const float target[3], const float d[3], float distance, float sign, float camera[3]);
// The rotation of a camera at eye looking at target (columns right, up,
// back). A camera straight above or on its target keeps a finite rotation.
void camera_look_at(const float eye[3], const float target[3], float rotation[9]);

// Turns a face-camera statue (face distance D > 0) towards the camera when
// (D - bias)^2 < (|d| scale)^2, else leaves its last orientation; a camera
// straight above it leaves the orientation as it was. 1 when rewritten.
int32_t camera_face_statue(track_statue *statue, const float camera[3], float lod_bias, float lod_scale);
