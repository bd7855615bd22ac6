// The track-object grid: 8 x 8 cells over the middle of the terrain, each
// listing (ascending) the statues whose bounding circle reaches into it, so
// a rider is only tested against the objects near it. The cell lists are
// the track record's `statue_grid` (row * 8 + column); track load creates
// them and track unload frees them.
#pragma once
#include <cstdint>

struct rider;
struct growable_array;

enum {
  OBJECT_GRID_SIDE = 8,
  // Half the side of the square around a rider's frame whose cells are searched.
  OBJECT_GRID_RIDER_REACH = 6,
};

// Cell index (0..7) of a world coordinate on a terrain of size S feet. The
// grid covers S/8 .. 7S/8; positions outside it fall into the edge cells.
// A coordinate or size that is not a number, and a size that is not
// positive, give cell 0.
int32_t object_grid_cell(float u, float terrain_size);

// Adds statue i to every cell its shape's bounding circle overlaps. Statues
// without a shape and indexes outside the statue list are not added.
void object_grid_add(int32_t index);
// Empties all 64 cells and adds every statue again in index order.
void object_grid_rebuild();

// The ascending, repeat-free list of the statues listed in the cells within
// reach of (x, z). A single cell's list is handed out directly; several are
// merged into one of the calling thread's two scratch lists (each pool
// thread has its own). The list stays valid until the thread's next call or
// a grid change. Count 0 (and a null list) for a position that
// is not a number or when no grid exists.
const int32_t *object_grid_candidates(float x, float z, float reach, int32_t *count);

// Makes every thread's two scratch lists (room for 16 each) unless they
// exist (start-up; a thread's first merging query makes its own otherwise).
void object_grid_scratch_create();
// Frees the scratch lists (program end).
void object_grid_scratch_free();

// One rider's collision pass: the terrain, then every nearby statue with a
// shape. A statue the rider touches gets the race tick as its last contact
// tick.
void rider_collide_world(rider *r);
// rider_collide_world for each of `count` riders, with the same results as
// calling it for each in turn: the riders' passes share out over the step
// threads (rider_passes_share_threads), each into its own contact batch,
// and the batches are replayed in list order. On the pool each rider's part
// shapes are also placed (rider_place_parts) after its pass: returns 1 when
// they were, for rider_collide_pairs, 0 when everything ran on this thread.
// `after` (when not null) is called with each rider's place in the list
// once its pass is done, on the thread that ran the pass: it may read that
// rider (a pass changes no other rider) and write only what is its own.
// With `replay_later` set and 1 returned, the batches' joints and statue
// marks are left for rider_collide_world_replay, which must come before any
// other joint is made (the guard's resets are done already, so the riders'
// bodies and shapes are final).
// `meanwhile` (when not null, and only when the passes go to the pool) runs
// meanwhile(meanwhile_context) on this thread while the pool runs them: it
// may read the riders' bodies (a pass adds forces but moves none, and no
// reset is made before the pool is done) and nothing a pass writes.
int rider_collide_world_all(rider *const *riders, int32_t count, void (*after)(void *context, int32_t k) = nullptr,
                            void *context = nullptr, int replay_later = 0, void (*meanwhile)(void *) = nullptr,
                            void *meanwhile_context = nullptr);
// The joints and marks rider_collide_world_all left (nothing when none).
void rider_collide_world_replay();

// Orientation of an object standing at (x, z) with yaw `yaw` (radians):
// columns are the object's axes in the world (out[row][column]). A yaw of
// 3.25 or more gives the identity; -2 pi or less an untilted yaw; otherwise
// the yawed x axis tilted to the terrain's slope under the point.
void object_orient_on_terrain(float out[3][3], float x, float z, float yaw);
