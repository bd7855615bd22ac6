// The one physics world (gravity 32 ft/s^2 down) and its contact joint
// group, which the race tick empties after every world step.
#pragma once
#include <ode/ode.h>

#include "sim/sim_step.h"

extern dWorldID physics_world;
extern dJointGroupID physics_contact_group;

// The fixed simulation step in single precision.
constexpr float PHYSICS_STEP = (float)SIM_DT;
// Riders per stepping thread below which a step uses fewer threads. With
// one join per collision pass a second thread already pays at 8 riders.
constexpr int PHYSICS_ISLANDS_PER_THREAD = 8;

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
struct rider;
// One simulation step of the open world. `islands` is about how many
// independent groups of bodies it holds (the riders in play): the step uses
// one thread per physics_world_islands_per_thread() of them, at least one
// and at most physics_world_threads(), since a thread woken for less work
// costs more than it saves. The results are the same on any count.
// `riders` (count entries, null ones skipped) are the world's riders: their
// bodies and joints are fetched toward this thread's cache before ODE walks
// them one by one (a hint only; nothing is read or changed).
void physics_world_step(int islands, rider *const *riders = nullptr, int count = 0);
// The thread count that rule gives for `islands` (1 without a pool). The
// race tick's collision passes and rider steps take twice as many threads
// per rider (rider_passes_share_threads, sim/collision_passes.h).
int physics_world_share_threads(int islands);
// 0 = every thread on every step, whatever the world holds.
void physics_world_set_islands_per_thread(int islands);
int physics_world_islands_per_thread();
