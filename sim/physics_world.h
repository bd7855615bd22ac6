// The one physics world (gravity 32 ft/s^2 down) and its contact joint
// group, which the race tick empties after every world step.
#pragma once
#include <ode/ode.h>

#include "sim/sim_step.h"

extern dWorldID physics_world;
extern dJointGroupID physics_contact_group;

// The fixed simulation step in single precision.
constexpr float PHYSICS_STEP = (float)SIM_DT;

// Initialises ODE and creates the world and the contact group (once).
void physics_world_open();
// Destroys the group and the world and closes ODE.
void physics_world_close();
