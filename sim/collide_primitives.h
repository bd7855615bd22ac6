// Single-precision geometry under the game's own contact generation: the
// nearest point of a wheel rim, point-plane distance, line-plane
// intersection and a sphere against one triangle. Pure functions.
//
// A triangle is three vertices V0, V1, V2; its face normal is
// n = (V1 - V0) x (V2 - V0) (not normalised), edge k runs from Vk to
// V(k+1 mod 3) and its edge normal ek x n points out of the triangle.
#pragma once

// The point of the circle (centre, axis normal to its plane, radius) nearest
// to p. A point on the axis gets the rim point toward the first of the trial
// directions (R,0,0), (0,R,0), (R,R,0), ... whose in-plane part is long
// enough. Never NaN for finite input: a zero axis is treated as no axis (the
// nearest point of the sphere of that radius), a tiny radius ends the trials
// after the last one, and a zero radius gives the centre.
void contact_circle_nearest_point(float out[3], const float centre[3], const float axis[3], float radius,
                                  const float p[3]);

// Unsigned distance of p from the plane through a with normal direction d
// (any length). 0 for a zero direction.
float contact_point_plane_distance(const float a[3], const float d[3], const float p[3]);

// Intersection of the line through p with direction l and the plane through
// q with normal n: 1 and the point, or 0 and out = p when l.n is exactly 0.
int contact_line_plane(float out[3], const float p[3], const float l[3], const float q[3], const float n[3]);

// Sphere against a triangle: the penetration depth (above 0 = contact), the
// contact point (always centre - radius x normal) and unit normal (the face
// normal over the face, else from the nearest edge or vertex toward the
// centre).
float contact_sphere_triangle(float point[3], float normal[3], const float centre[3], float radius,
                              const float tri[3][3]);
