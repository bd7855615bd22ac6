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
// The part u of vel along the ground of unit normal n, and its length.
float contact_along_ground(const float vel[3], const float normal[3], float u[3]);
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
// The test contact_sphere_pair_geometry starts with, for loops over many
// sphere pairs to skip the pairs it would reject; d2 gets the squared
// distance between the centres.
inline bool contact_spheres_overlap(const float c1[3], float r1, const float c2[3], float r2, float *d, float *d2) {
  d[0] = c2[0] - c1[0];
  d[1] = c2[1] - c1[1];
  d[2] = c2[2] - c1[2];
  *d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  const float sum = r1 + r2;
  return *d2 < sum * sum;
}

// ---------------------------------------------------------------------------
// Contacts with bodies. Every joint goes into the physics world's contact
// group and lives for one world step.
#include <ode/ode.h>

struct wheel_contact;
struct shape;
struct shape_sphere;

// What a contact found; the same fields as a wheel contact's contact part.
struct contact_report {
  float point[3];
  float point_velocity[3];
  float normal[3];
  float depth;
  dJointFeedback feedback;
};

// How a sphere pair responds: test only, a soft contact joint, or clamped
// penalty forces (any other value).
enum { CONTACT_TEST_ONLY = -1, CONTACT_JOINT = 0, CONTACT_PENALTY = 1 };

// A body pose in single precision: position and the rotation's three rows.
struct contact_pose {
  float position[3];
  float rotation[9];
};
void contact_body_pose(dBodyID body, contact_pose *pose);

// Deepest contact of a wheel's torus with the terrain under it; 1 and the
// conditioned contact, or 0 with the outputs untouched.
int contact_wheel_depth(const terrain_state *terrain, const wheel_contact *wheel, float point[3], float normal[3],
                        float *depth);
// First touching triangle, cells visited from the middle outward, without
// the torus test's last stage.
int contact_wheel_touch(const terrain_state *terrain, const wheel_contact *wheel, float point[3], float normal[3],
                        float *depth);
// The wheel against the ground: updates the wheel contact, makes the ground
// contact joint (feedback into the wheel contact) and applies rolling
// resistance; 0 with depth 0 when the wheel is clear of the ground.
int contact_wheel_terrain(const terrain_state *terrain, wheel_contact *wheel, float grip);
// Deepest contact of a sphere with the terrain.
int contact_sphere_depth(const terrain_state *terrain, const float centre[3], float radius, float point[3],
                         float normal[3], float *depth);
// Moves an instance's sphere centres to world coordinates for a pose.
void contact_shape_to_world(shape *instance, const contact_pose *pose);
// Every sphere of a shape against the terrain; joints only when a body is
// given. 1 when any sphere touches.
int contact_shape_terrain(shape *instance, dBodyID body, const contact_pose *pose, const terrain_state *terrain);
// Two spheres (world centres); either body may be null.
int contact_sphere_pair(const shape_sphere *s1, dBodyID b1, const shape_sphere *s2, dBodyID b2, int response,
                        contact_report *report);
// Every sphere pair of two shapes, after one bounding test.
int contact_shape_shape(shape *i1, dBodyID b1, const contact_pose *p1, shape *i2, dBodyID b2,
                        const contact_pose *p2, int response);
// A shape against a wheel's tube; with the wheel off the ground the deepest
// overlap becomes its contact.
int contact_shape_wheel(shape *instance, dBodyID body, const contact_pose *pose, wheel_contact *wheel,
                        int response);
// Where a wheel is: its centre and its axle's direction in the world (not of
// unit length), in single precision.
struct contact_wheel_place {
  float centre[3], axle[3];
};
void contact_wheel_placed(const wheel_contact *wheel, contact_wheel_place *out);
// contact_shape_wheel with the wheel's place taken since its body last moved
// (a pass against many shapes takes it once).
int contact_shape_wheel_at(shape *instance, dBodyID body, const contact_pose *pose, wheel_contact *wheel,
                           const contact_wheel_place *at, int response);
// Responds to a batch's deferred hits in order as contact_sphere_pair and
// contact_shape_wheel would have (`response` for every hit not found as
// test-only), then empties its hits.
struct contact_batch;
void contact_replay_hits(contact_batch *batch, int response);
// A one-sided rope of length L between point a of body A and point b of
// body B (body coordinates): pulls them together while farther apart.
void contact_add_joint(dBodyID A, const float a[3], dBodyID B, const float b[3], float L);
