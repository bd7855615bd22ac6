// A rider's collision pass against the terrain and the statues near it.
#include <ode/ode.h>

#include "core/growable_array.h"
#include "sim/collision_passes.h"
#include "sim/object_grid.h"
#include "sim/rider.h"
#include "sim/shape.h"
#include "sim/sim_step.h"
#include "world/track.h"

void rider_collide_world(rider *r) {
  rider_collide_terrain(r);
  const dReal *frame = dBodyGetPosition(r->bodies[body_frame]);
  int32_t count = 0;
  const int32_t *candidates = object_grid_candidates(static_cast<float>(frame[0]), static_cast<float>(frame[2]),
                                                     OBJECT_GRID_RIDER_REACH, &count);
  for (int32_t k = 0; k < count; ++k) {
    int32_t index = candidates[k];
    // The grid is rebuilt after every change of the statue list; an index
    // past its end is skipped all the same.
    if (index < 0 || index >= track.statues.count) continue;
    track_statue *statue = growable_array_items<track_statue>(&track.statues) + index;
    if (!statue->shape) continue;
    contact_pose pose;
    pose.position[0] = statue->x;
    pose.position[1] = statue->y;
    pose.position[2] = statue->z;
    for (int row = 0; row < 3; ++row)
      for (int column = 0; column < 3; ++column)
        pose.rotation[row * 3 + column] =
            statue->face_distance != 0.0f ? (row == column ? 1.0f : 0.0f) : statue->orientation[row][column];
    if (rider_collide_object(r, static_cast<shape *>(statue->shape), nullptr, &pose)) statue->last_contact_tick = sim_tick;
  }
}
