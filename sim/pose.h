// Pose helpers shared by the physics, the robot controller and the rider
// drawing: the lean of a body about its heading, a horizontal push toward a
// target velocity, and (with the rider record) the feet positions. No GL.
#pragma once
#include <ode/ode.h>

// Lean (roll) of a body about its heading, radians: 0 upright, positive
// leaning to its left. The body must not point straight up or down.
float pose_lean_angle(dBodyID body);

// Adds a horizontal force of at most max_force driving the body's velocity
// toward target; nothing within 0.25 ft/s, full strength from 1.5 ft/s.
void pose_steer_velocity(dBodyID body, float max_force, const float target[3]);

struct rider;

// World positions of the rider's feet as the rider drawing poses them: on
// the pegs, a dabbing foot on the ground, drawn toward the loose crash
// points while crashed. Each weight (how much that foot stands on the
// ground) may be null.
void pose_feet_positions(const rider *r, float left[3], float *left_weight, float right[3], float *right_weight);
