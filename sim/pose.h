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
