// A wheel against one terrain triangle: the rim circle (centre, axle
// direction, rim radius) swept by the tyre's tube radius. Pure functions in
// single precision; the triangle as in sim/collide_primitives.h.
#pragma once

// Depth of the torus in the triangle (above 0 = contact), with contact point
// and normal. The normal is unit length except from the edge-distance stage,
// which may leave it unnormalised. The stages in order: the face under the
// lowest rim point, an edge cutting the wheel's disc, a wheel sunk below
// the plane, and last the exact distance to the edges and vertices.
float contact_torus_triangle(float point[3], float normal[3], const float centre[3], const float axle[3],
                             float rim_radius, float tube_radius, const float tri[3][3]);

// The same where only a depth above min_depth matters: wherever the result
// would be min_depth or less, min_depth may come back instead with point
// and normal untouched (cheap floors under the edge distances show where
// the last stage, or one edge of it, cannot go deeper, and that work is
// skipped). Otherwise the same value, point and normal to the bit.
float contact_torus_triangle_deeper(float point[3], float normal[3], const float centre[3], const float axle[3],
                                    float rim_radius, float tube_radius, const float tri[3][3], float min_depth);

// The same test without the last stage: 0 wherever that stage would run.
float contact_torus_triangle_b(float point[3], float normal[3], const float centre[3], const float axle[3],
                               float rim_radius, float tube_radius, const float tri[3][3]);

// The smallest distance between the rim circle (or, for a vertex, the
// wheel's filled disc) and the triangle's edges and vertices, with the
// point and normal of that feature. face_normal is the triangle's n.
float contact_torus_triangle_edges(float point[3], float normal[3], const float centre[3], const float axle[3],
                                   float rim_radius, float tube_radius, const float tri[3][3],
                                   const float face_normal[3]);
