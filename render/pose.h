// The rider's drawable skeleton: shoulders and hips on the rider body, hands
// on the grips, feet on the pegs (or dabbing, or at the crash points),
// elbows and knees by two-bone inverse kinematics, and a head that looks
// ahead with speed. The drawing works on a copy of the bodies' state (see
// pose_view) so that nothing it does can change the simulation.
#pragma once
#include <cstdint>

#include <ode/ode.h>

struct rider;

// One body's state as floats: position, rotation (row-major, columns are the
// body's x, y and z axes in world) and linear velocity.
struct pose_body {
  float position[3];
  float rotation[9];
  float velocity[3];
};

// The seven bodies of a rider (in rider body order) as the drawing sees them.
struct pose_view {
  const rider *r;
  pose_body bodies[7];
};

enum {
  POSE_JOINTS = 8,  // elbows, shoulders, knees, hips (left then right)
  POSE_BONES = 9,   // the joints' bones and the torso
};

// The head point on the rider body, the same for every stock bike.
extern const float pose_head_point[3];

void pose_body_read(dBodyID body, pose_body *out);
void pose_view_read(const rider *r, pose_view *view);
// A body point (body frame) in world, and a body direction in world.
void pose_body_point(const pose_body *b, const float local[3], float out[3]);
void pose_body_vector(const pose_body *b, const float local[3], float out[3]);

// Reach tilt: when the chest comes within 1.25 ft of the bar centre, the
// rider body of the view is tilted back about its left hip. Returns the
// blend k (0 = untouched).
float pose_view_tilt(pose_view *view);

// Pushes the GL model-view matrix and multiplies it by the body's transform;
// gives the position and rotation (row-major). The caller pops.
void pose_push_body_matrix(const pose_body *b, float position[3], float rotation[9]);

// Middle joint of a two-bone chain root-a-joint-b-target bent toward the
// pole; joint may be the pole's storage.
void pose_two_bone_ik(float joint[3], const float root[3], float a, const float target[3], float b,
                      const float pole[3]);

// Head position and rotation (row-major; columns right, up, rear).
void pose_head(const pose_view *view, float position[3], float rotation[9]);
// Points and frames 0..3 (elbows, shoulders; forearms, upper arms).
void pose_arms(const pose_view *view, float points[][3], float frames[][9]);
// Points and frames 4..7 (knees, hips; shins, thighs).
void pose_legs(const pose_view *view, float points[][3], float frames[][9]);
// Bone 8, the torso: the hip centre and its frame.
void pose_torso(const pose_view *view, float point[3], float frame[9]);
// The whole skeleton of nine bones: points, frames, as model drawing takes
// them (rotations in column order are the frames' three vectors).
void pose_skeleton(const pose_view *view, float points[POSE_BONES][3], float frames[POSE_BONES][9]);
