// Ruts: wheels that push hard into soft ground leave points in the rider's
// rut ring; once the bike is 10 ft away, each point digs the terrain and
// piles the dirt beside it, by the ground type's erosion parameters.
#pragma once
#include <cstdint>

struct rider;
struct wheel_contact;
struct terrain_state;

// The "--erode" scale: ruts are dug only above 0, deeper in proportion.
extern float rut_erode_scale;

// Raises the terrain by amount x (1 - 3t^2 + 2t^3), t = distance / radius,
// at every height-grid point within the radius of (x, z), and widens the
// recorded height range. Ruts dig through sim_services.rut_ground_deform,
// which the renderer replaces with one that also reshades the area.
void rut_deform_heights(terrain_state *terrain, float x, float z, float radius, float amount);

// Queues one wheel's rut point (when it touches and pushes hard enough).
void rut_queue(rider *r, wheel_contact *contact);
// Queues both wheels' points and digs at most four queued points that lie
// at least 10 ft from the frame; nothing while the erosion scale is 0.
void rut_apply(rider *r);
// Points waiting in the ring.
int32_t rut_pending(const rider *r);
