// The one physics world (gravity 32 ft/s^2 down) and its contact joint
// group, which the race tick empties after every world step.
#pragma once
#include <ode/ode.h>

extern dWorldID physics_world;
extern dJointGroupID physics_contact_group;

// The fixed simulation step, 1/128 s.
constexpr float PHYSICS_STEP = 1.0f / 128.0f;

// Initialises ODE and creates the world and the contact group (once).
void physics_world_open();
// Destroys the group and the world and closes ODE.
void physics_world_close();
