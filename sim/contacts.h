// Contact response between the wheels, the collision shapes and the terrain:
// soft contact joints (ERP and CFM from a spring and a damper), the wheel's
// penetration-dependent stiffness, ground friction and rolling resistance
// from the ground type's curves, and the walk over the terrain cells under
// a wheel or sphere.
#pragma once
#include <cstdint>

#include "world/ground_types.h"

struct terrain_state;

// Soft contact conversion for one step: cfm = 1 / (dt kp + kd) and
// erp = dt kp cfm. 0 (and both outputs 0) when the spring and damper give
// no usable constraint (dt kp + kd not above 0, or not finite).
int contact_soft_erp_cfm(double kp, double kd, double *erp, double *cfm);

// Penetration ratio of a wheel, min(depth / tube radius, 1) (1 for a zero
// tube), and the wheel's spring and damper at that ratio.
float contact_wheel_penetration(float depth, float tube_radius);
float contact_wheel_spring(float m);  // 1000 + 24000 m^3
float contact_wheel_damper(float m);  // 200 + 2300 m^3

// Friction coefficient of a curve at squared sliding speed v2 (linear in
// speed squared between points).
float contact_friction_at(const friction_curve *curve, float v2);
// Both rolling-resistance values of a curve at speed s (linear in speed).
void contact_roll_resist_at(const roll_resist_curve *curve, float s, float out[2]);
// Rolling-resistance force on a wheel centre moving with velocity vel over
// ground of unit normal n: the part of vel along the ground, u, is opposed
// with F = first + (second - first) m, fading linearly below 1 ft/s.
void contact_roll_resist_force(float force[3], const float values[2], float m, const float vel[3],
                               const float normal[3]);

// Cells [lo, hi) covering centre c +- reach e along one axis of a grid of
// spacing 1/inv_g. 0 (a contact cannot exist) when the range is not finite,
// lies beyond +-2^24 cells or spans more than CONTACT_MAX_CELL_SPAN cells.
enum { CONTACT_MAX_CELL_SPAN = 256 };
int contact_cell_range(float c, float e, float inv_g, int32_t *lo, int32_t *hi);
// The k-th cell of [lo, hi) visited from the middle outward.
int32_t contact_cell_visit(int32_t lo, int32_t hi, int32_t k);

// Makes a terrain contact normal point up or sideways, never down, and unit
// length.
void contact_condition_normal(float n[3]);

// The ground type of the tile under world (x, z).
int contact_ground_type_at(const terrain_state *terrain, float x, float z);

// The two triangles of terrain cell (i, j), A then B, with the vertex order
// the triangle tests expect; heights beyond the grid repeat the edge.
void contact_cell_triangles(const terrain_state *terrain, int32_t i, int32_t j, float tri_a[3][3],
                            float tri_b[3][3]);

// Overlap of two spheres: 1 with the contact point in the middle of the
// overlap, the unit normal from sphere 1 toward sphere 2 and the depth; 0
// when they do not overlap (touching exactly is no overlap). Coincident
// centres get the normal (0, 1, 0).
int contact_sphere_pair_geometry(const float c1[3], float r1, const float c2[3], float r2, float point[3],
                                 float normal[3], float *depth);
