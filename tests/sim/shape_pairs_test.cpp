// Shape against shape skips the spheres of one shape that lie too far from
// the other to meet any of its spheres: whatever it skips must be a sphere
// the overlap test finds apart from each of them, also right at the edge,
// far from the origin (coarse single-precision steps) and under a rotation
// that is not a true rotation.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "lcg.h"
#include "sim/contacts.h"
#include "sim/shape.h"

TEST(ShapePairs, SkippedSpheresAreOnlyOnesThatMeetNoSphereOfTheOtherShape) {
  lcg rng{11};
  int hits = 0, misses = 0;
  for (int i = 0; i < 20000; i++) {
    // Shape 2: six spheres round its body, one of them perhaps of radius 0
    // (or, now and then, negative or not a number: then nothing is skipped).
    shape_sphere proto2[6], own2[6];
    for (auto &s : proto2) s = {{rng.next(-2, 2), rng.next(-2, 2), rng.next(-2, 2)}, rng.next(0, 0.8f), 1, 20000, 300};
    if (i % 9 == 0) proto2[1].radius = 0;
    if (i % 97 == 0) proto2[2].radius = -0.5f;
    if (i % 101 == 0) proto2[3].radius = std::numeric_limits<float>::quiet_NaN();
    shape s2proto = {"two", 6, proto2, nullptr, 1e6f};
    shape s2 = {"two", 6, own2, &s2proto, 1e6f};
    contact_pose p2;
    const float far = i % 3 == 0 ? 0.0f : 3000.0f;
    for (int k = 0; k < 3; k++) p2.position[k] = far + rng.next(-50, 50);
    const float a = rng.next(0, 6.3f), c = std::cos(a), sn = std::sin(a);
    // Every fourth pose is scaled a little: not a true rotation.
    const float g = i % 4 == 0 ? rng.next(0.95f, 1.05f) : 1.0f;
    const float R[9] = {g * c, 0, g * sn, 0, g, 0, -g * sn, 0, g * c};
    for (int k = 0; k < 9; k++) p2.rotation[k] = R[k];
    for (int k = 0; k < 6; k++) {
      const float *l = proto2[k].centre;
      for (int r = 0; r < 3; r++)
        own2[k].centre[r] = R[r * 3] * l[0] + R[r * 3 + 1] * l[1] + R[r * 3 + 2] * l[2] + p2.position[r];
      own2[k].radius = proto2[k].radius;
    }
    // Shape 1: one sphere, placed right at the edge of one of shape 2's
    // spheres (within a few single-precision steps either way): every
    // other time the sphere farthest out, straight outward, where the
    // sphere is only just not skipped.
    int t = (int)rng.next(0, 5.99f);
    double out = -1;
    for (int k = 0; k < 6; k++) {
      double x = own2[k].centre[0] - p2.position[0], y = own2[k].centre[1] - p2.position[1],
             z = own2[k].centre[2] - p2.position[2];
      const double w = std::sqrt(x * x + y * y + z * z) + own2[k].radius;
      if (i % 2 == 0 && w > out) out = w, t = k;
    }
    const shape_sphere &target = own2[t];
    float dir[3] = {rng.next(-1, 1), rng.next(-1, 1), rng.next(-1, 1)};
    if (i % 2 == 0)
      for (int k = 0; k < 3; k++) dir[k] = target.centre[k] - p2.position[k];
    const float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    const float r1 = i % 11 == 0 ? 0.0f : rng.next(0, 1);
    const float edge = (std::isfinite(target.radius) ? std::fabs(target.radius) : 0.5f) + r1;
    shape_sphere proto1[1] = {{{0, 0, 0}, r1, 1, 20000, 300}}, own1[1] = {proto1[0]};
    shape s1proto = {"one", 1, proto1, nullptr, 1e6f};
    shape s1 = {"one", 1, own1, &s1proto, 1e6f};
    contact_pose p1 = p2;
    for (int k = 0; k < 3; k++) {
      float v = target.centre[k] + dir[k] / len * edge;
      for (int steps = (int)rng.next(-3, 3.99f); steps != 0; steps += steps > 0 ? -1 : 1)
        v = std::nextafter(v, steps > 0 ? HUGE_VALF : -HUGE_VALF);
      p1.position[k] = v;
    }
    const int got = contact_shape_shape(&s1, nullptr, &p1, &s2, nullptr, &p2, CONTACT_TEST_ONLY);
    int want = 0;
    for (const shape_sphere &b : own2) {
      float point[3], normal[3], depth;
      want |= contact_sphere_pair_geometry(own1[0].centre, own1[0].radius, b.centre, b.radius, point, normal, &depth);
    }
    ASSERT_EQ(got, want) << "case " << i;
    (want ? hits : misses)++;
  }
  EXPECT_GT(hits, 2000);
  EXPECT_GT(misses, 2000);
}
