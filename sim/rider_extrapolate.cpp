/*
 * Shows a rider some ticks ahead by moving all its bodies by one offset, the frame's velocity
 * times the time; since positions are set from base_positions, repeated calls do not add up.
 */
#include "sim/bike.h"
#include "sim/physics_world.h"
#include "world/terrain.h"

void rider_extrapolate_over(rider *r, int32_t ticks, const terrain_state *terrain) {
  const dReal *v = dBodyGetLinearVel(r->bodies[body_frame]);
  const float seconds = (float)ticks * PHYSICS_STEP;
  float offset[3] = {(float)v[0] * seconds, (float)v[1] * seconds, (float)v[2] * seconds};
  // Keep the predicted rear wheel out of the ground.
  dVector3 down;
  dBodyVectorToWorld(r->bodies[body_frame], 0, -r->rear_contact.rim_radius, 0, down);
  const float *rear = r->base_positions[body_rear_wheel];
  const float px = rear[0] + offset[0] + (float)down[0];
  const float py = rear[1] + offset[1] + (float)down[1];
  const float pz = rear[2] + offset[2] + (float)down[2];
  const float ground = terrain_height_at(terrain, px, pz);
  // A rim bottom predicted at 9.5 over ground at 10 lifts every body by 0.5, which keeps the
  // bike's shape.
  if (py < ground) offset[1] += ground - py;
  for (int i = 0; i < RIDER_BODIES; i++) {
    const float *base = r->base_positions[i];
    dBodySetPosition(r->bodies[i], base[0] + offset[0], base[1] + offset[1], base[2] + offset[2]);
  }
}

void rider_extrapolate(rider *r, int32_t ticks) { rider_extrapolate_over(r, ticks, &world_terrain); }
