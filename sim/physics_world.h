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
// Destroys the group and the world (and the stepping threads) and closes ODE.
void physics_world_close();
// Steps the open world's islands on `count` threads (held to 1..8; each
// island wholly on one thread, so the results are the same on any count).
// A newly opened world steps on one; the game asks for
// step_threads_default_count() (sim/step_threads.h).
void physics_world_set_threads(int count);
int physics_world_threads();
