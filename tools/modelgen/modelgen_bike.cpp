// The bikes: frame (with engine, tank, seat, plastics and exhaust), fork
// upper (clamps, outer tubes, handlebar, front fender), fork lower
// (stanchions, lugs, guards, caliper; the stanchions also get a reflective
// coat), swing arm (arms, chain), the plates, and the two shared wheels.
// Each part is designed in the bike's rest frame (feet, x right, y up, the
// bike facing -z) and written relative to the position of the body it is
// drawn at. Four-strokes and two-strokes differ in cylinder and exhaust;
// the engine's size follows the class.
#include <cmath>
#include <cstring>

#include "modelgen.h"
#include "shapes.h"
#include "sim/bike_info.h"

namespace {

const float pi = 3.14159265f;

v3 vec(const float f[3]) { return {f[0], f[1], f[2]}; }

// Atlas cells of a bike texture (4 x 4).
enum {
  // The values are cell numbers handed to atlas_grid_cell, so their order has to agree with the
  // painted texture. Sixteen names fill the 4 x 4 grid: inserting one shifts the cells of those
  // after it, and there is no cell left for a seventeenth.
  BIKE_PLASTIC,
  BIKE_FENDER,
  BIKE_GRAPHIC,
  BIKE_BLACK_PLASTIC,
  BIKE_FRAME,
  BIKE_ENGINE,
  BIKE_COVER,
  BIKE_SEAT,
  BIKE_RADIATOR,
  BIKE_PIPE,
  BIKE_SILENCER,
  BIKE_DARK_METAL,
  BIKE_FORK_TUBE,
  BIKE_STANCHION,
  BIKE_SPRING,
  BIKE_RUBBER,
};

// Atlas cells of the wheel texture (4 x 4).
enum { WHEEL_TREAD, WHEEL_SIDEWALL, WHEEL_RIM, WHEEL_HUB, WHEEL_SPOKE, WHEEL_DISC, WHEEL_SPROCKET, WHEEL_DARK };

// Gathers one part's geometry in three meshes, one per material. The targets it hands out write
// into these members through a pointer, so a builder has to stay where it is, uncopied, while its
// targets are in use.
struct part_builder {
  jm_mesh plastic = jm_mesh_lit(48, 0.55f, 0.55f, 0.55f);
  jm_mesh metal = jm_mesh_lit(20, 0.45f, 0.45f, 0.45f);
  jm_mesh soft = jm_mesh_lit(4, 0.08f, 0.08f, 0.08f);
  v3 origin;
  explicit part_builder(v3 o) : origin(o) {}
  // Gives every target the builder's origin, so that the shape calls can take points in the bike's
  // rest frame while the part is stored relative to its body.
  shape_target on(jm_mesh *m, int cell) {
    shape_target t{m};
    t.cell = atlas_grid_cell(cell, 4);
    t.origin = origin;
    return t;
  }
  shape_target plastic_cell(int cell) { return on(&plastic, cell); }
  shape_target metal_cell(int cell) { return on(&metal, cell); }
  shape_target soft_cell(int cell) { return on(&soft, cell); }
  // Returns copies in the fixed order plastic, metal, soft, leaving out a mesh that got no
  // triangles. Call it after the last shape call, since later drawing would not reach the copies.
  std::vector<jm_mesh> meshes() {
    std::vector<jm_mesh> out;
    for (jm_mesh *m : {&plastic, &metal, &soft})
      if (!m->triangles.empty()) out.push_back(*m);
    return out;
  }
};

// Tube through control points with a radius at each (smoothed in between).
void smooth_tube(shape_target *t, const std::vector<v3> &controls, const std::vector<float> &radii, int per_span,
                 int segments, v3 up_hint = {0, 1, 0}, float exponent = 2, float squash = 1) {
  // Needs one radius for each control point and at least two of them, because the radii are looked
  // up by the span a path point falls in.
  const std::vector<v3> path = shape_smooth_path(controls, per_span);
  std::vector<tube_ring> rings;
  const int n = static_cast<int>(path.size());
  for (int k = 0; k < n; ++k) {
    const float f = static_cast<float>(k) / per_span;
    // f counts spans: with per_span 4, point 6 gives f = 1.5 and a radius halfway between radii[1]
    // and radii[2]. The cap is for the last point: with three radii, point 8 gives f = 2, i stays
    // 1 and the blend ends on radii[2] instead of reading past the end.
    const int i = std::min(static_cast<int>(f), static_cast<int>(radii.size()) - 2);
    const float r = radii[i] + (radii[i + 1] - radii[i]) * (f - i);
    rings.push_back({path[k], r, r * squash});
  }
  shape_tube(t, rings, segments, exponent, up_hint);
}

// Rises from 0 at a to 1 at b with level ends and stays constant outside; a and b must differ. For
// a = 0.6, b = 1 and x = 0.7, t is 0.25 and the result about 0.156.
float smoothstep(float a, float b, float x) {
  float t = (x - a) / (b - a);
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  return t * t * (3 - 2 * t);
}

// Collects the rest positions the part functions share and derives the fork's own directions from
// them, so that whatever is placed along axis and forward follows the steering angle of the bike
// in the table.
struct bike_geometry {
  v3 head, fork_lower, front_axle, rear_axle, pivot, frame, swingarm;
  v3 axis, forward;  // fork axis (up along the fork) and forward across it
  float fork_half_width;
  bike_geometry(const bike_info &b) {
    head = vec(b.steering_head);
    fork_lower = vec(b.fork_lower_pos);
    front_axle = vec(b.front_axle);
    rear_axle = vec(b.rear_axle);
    pivot = vec(b.swingarm_pivot);
    frame = vec(b.frame_pos);
    swingarm = vec(b.swingarm_pos);
    axis = normalised(head - fork_lower);
    // Takes straight ahead (-z) and removes its share along the axis, which leaves the direction
    // square to the fork. An axis of (0, 0.8, 0.6) gives (0, 0.48, -0.64) and, at unit length, (0,
    // 0.6, -0.8). This needs an axis that is not parallel to z, or nothing would be left to
    // normalise.
    forward = normalised(v3{0, 0, -1} - axis * dot(axis, v3{0, 0, -1}));
    fork_half_width = b.fork_width / 2;
  }
};

// The class text must match exactly; any class not listed here gets the full size. At 0.88 the
// cylinder's rise of 0.78 ft becomes about 0.69 ft.
float engine_scale(const bike_info &b) {
  if (std::strcmp(b.bike_class, "250f") == 0) return 0.93f;
  if (std::strcmp(b.bike_class, "125") == 0 || std::strcmp(b.bike_class, "50") == 0) return 0.88f;
  return 1.0f;
}

// The size scales the engine's own dimensions, but the crankcase centre and the foot of the
// cylinder are fixed points. A smaller engine therefore shrinks in place inside the same frame,
// and the pipes keep their route apart from the end at the cylinder.
void build_engine(part_builder *p, const bike_info &b, int four_stroke, float size) {
  // Crankcase: a rounded block across the frame, between the pegs.
  shape_target cases = p->metal_cell(BIKE_ENGINE);
  const v3 c{0, 1.50f, 3.40f};
  std::vector<tube_ring> rings;
  // The sections run from left to right across the bike; the outer ones shrink to 0.95 and 0.75 of
  // the full section, which rounds off the ends of the block.
  const float xs[6] = {-0.30f, -0.27f, -0.20f, 0.20f, 0.27f, 0.30f}, ks[6] = {0.75f, 0.95f, 1, 1, 0.95f, 0.75f};
  for (int i = 0; i < 6; ++i) rings.push_back({c + v3{xs[i] * size, 0, 0}, 0.50f * ks[i] * size, 0.36f * ks[i] * size});
  shape_tube(&cases, rings, 20, 3.5f, {0, 1, 0});
  shape_target cover = p->metal_cell(BIKE_COVER);
  shape_blob(&cover, {0.31f * size, 1.45f, 3.45f}, {0.06f, 0.26f * size, 0.30f * size}, 2.5f, 16, 8);
  shape_blob(&cover, {-0.31f * size, 1.62f, 3.55f}, {0.05f, 0.20f * size, 0.20f * size}, 2.5f, 14, 6);

  // Cylinder and head, leaning forward.
  const v3 base{0, 1.80f, 3.22f}, top{0, 1.80f + 0.78f * size, 3.22f - 0.22f * size};
  shape_target barrel = p->metal_cell(four_stroke ? BIKE_ENGINE : BIKE_COVER);
  // The vector still holds the crankcase sections; without clearing it the cylinder's tube would
  // start with them.
  rings.clear();
  if (four_stroke) {
    // ts are fractions of the way from base to top and hs the half widths there. The jump from
    // 0.21 to 0.26 between 0.55 and 0.6 is the step from the cylinder to the wider head.
    const float ts[6] = {0, 0.55f, 0.6f, 0.88f, 0.96f, 1}, hs[6] = {0.20f, 0.21f, 0.26f, 0.26f, 0.23f, 0.16f};
    for (int i = 0; i < 6; ++i) rings.push_back({lerp(base, top, ts[i]), hs[i] * size, hs[i] * size * 1.05f});
    shape_tube(&barrel, rings, 16, 3.5f, {0, 0, -1});
  } else {
    // Cooling fins: ridges up the barrel, then a small head.
    for (int i = 0; i <= 16; ++i) {
      const float t = 0.85f * i / 16;
      // Odd sections are wide and even ones narrow, so sections 0 to 16 make eight fins that begin
      // and end on a narrow one. They cover the lower 85 per cent; the two sections added after
      // the loop close in to the head.
      const float h = (i % 2 ? 0.235f : 0.195f) * size;
      rings.push_back({lerp(base, top, t), h, h});
    }
    rings.push_back({lerp(base, top, 0.9f), 0.17f * size, 0.17f * size});
    rings.push_back({lerp(base, top, 1.0f), 0.12f * size, 0.12f * size});
    shape_tube(&barrel, rings, 16, 3, {0, 0, -1});
  }

  // Exhaust on the right: a header into a high silencer (four-stroke), or
  // an expansion chamber swelling under the engine (two-stroke).
  shape_target pipe = p->metal_cell(BIKE_PIPE);
  shape_target silencer = p->metal_cell(BIKE_SILENCER);
  shape_target tip = p->metal_cell(BIKE_DARK_METAL);
  // The exhaust leaves at 45 per cent of the cylinder's height, moved toward the front. At size 1
  // the point on the cylinder line is (0, 2.151, 3.121) and the port (0, 2.151, 2.921). Both kinds
  // of pipe start here, so they stay attached when the engine is scaled.
  const v3 port = lerp(base, top, 0.45f) + v3{0, 0, -0.2f * size};
  if (four_stroke) {
    // Six control points and six radii, which have to stay paired. The last point, at z 4.75, lies
    // beyond the silencer's first section at 4.70, so the two overlap and show no gap.
    smooth_tube(&pipe,
                {port, {0.12f, 2.12f, 2.62f}, {0.30f, 1.85f, 2.70f}, {0.40f, 1.80f, 3.25f}, {0.42f, 2.15f, 4.05f},
                 {0.44f, 2.62f, 4.75f}},
                {0.07f, 0.07f, 0.07f, 0.07f, 0.075f, 0.08f}, 6, 10);
    shape_tube(&silencer,
               {{{0.45f, 2.60f, 4.70f}, 0.10f, 0.10f},
                {{0.46f, 2.72f, 4.95f}, 0.17f, 0.17f},
                {{0.46f, 3.12f, 6.00f}, 0.17f, 0.17f},
                {{0.46f, 3.18f, 6.20f}, 0.12f, 0.12f}},
               16, 2, {0, 1, 0});
    shape_rod(&tip, {0.46f, 3.17f, 6.15f}, {0.46f, 3.21f, 6.32f}, 0.05f, 0.05f, 10);
  } else {
    smooth_tube(&pipe,
                {port, {0.08f, 1.95f, 2.62f}, {0.22f, 1.62f, 2.52f}, {0.36f, 1.35f, 2.85f}, {0.42f, 1.38f, 3.45f},
                 {0.44f, 1.72f, 4.00f}, {0.44f, 2.20f, 4.50f}},
                {0.075f, 0.09f, 0.13f, 0.17f, 0.18f, 0.14f, 0.07f}, 5, 14);
    shape_tube(&silencer,
               {{{0.45f, 2.28f, 4.65f}, 0.08f, 0.08f},
                {{0.46f, 2.45f, 4.95f}, 0.14f, 0.14f},
                {{0.46f, 2.95f, 6.00f}, 0.14f, 0.14f},
                {{0.46f, 3.00f, 6.15f}, 0.09f, 0.09f}},
               16, 2, {0, 1, 0});
    shape_rod(&tip, {0.46f, 2.99f, 6.10f}, {0.46f, 3.02f, 6.26f}, 0.04f, 0.04f, 10);
  }
  (void)b;
}

// Builds everything that is fixed to the frame body. The points are absolute rest positions and
// come mostly from constants; the steering head and the foot pegs come from the table, so a bike
// with other measures moves only those ends and the rest has to be checked against it.
modelgen_model frame_model(const bike_info &b, const std::string &stem, int four_stroke) {
  const bike_geometry g(b);
  part_builder p(g.frame);
  // Head tube and the twin spars to the swing-arm pivot.
  shape_target frame = p.metal_cell(BIKE_FRAME);
  shape_rod(&frame, g.head - g.axis * 0.38f, g.head + g.axis * 0.28f, 0.115f, 0.115f, 14);
  // Each pass builds one side: x is -1 for the left and 1 for the right and multiplies the
  // sideways coordinates, which keeps the two halves mirror images.
  for (int s = -1; s <= 1; s += 2) {
    const float x = static_cast<float>(s);
    std::vector<v3> spar = shape_smooth_path({{x * 0.10f, 2.92f, 2.30f},
                                              {x * 0.33f, 2.80f, 2.85f},
                                              {x * 0.40f, 2.55f, 3.55f},
                                              {x * 0.40f, 2.15f, 4.05f},
                                              {x * 0.38f, 1.70f, 4.17f},
                                              {x * 0.33f, 1.25f, 4.05f}},
                                             3);
    std::vector<tube_ring> rings;
    for (size_t k = 0; k < spar.size(); ++k) {
      const float t = static_cast<float>(k) / (spar.size() - 1);
      // t runs from 0 at the steering head to 1 at the pivot end, so the spar's second half size
      // tapers from 0.15 to 0.10.
      rings.push_back({spar[k], 0.055f, 0.15f - 0.05f * t});
    }
    shape_tube(&frame, rings, 8, 4, {0, 1, 0});
    // Cradle under the engine and the subframe under the seat.
    smooth_tube(&frame, {{0, 1.45f, 2.50f}, {x * 0.16f, 1.05f, 2.85f}, {x * 0.18f, 0.92f, 3.50f}, {x * 0.26f, 1.05f, 3.95f},
                         {x * 0.33f, 1.25f, 4.05f}},
                {0.055f, 0.05f, 0.05f, 0.05f, 0.05f}, 4, 8);
    smooth_tube(&frame, {{x * 0.36f, 2.70f, 3.95f}, {x * 0.26f, 3.22f, 5.40f}, {x * 0.22f, 3.35f, 6.30f}},
                {0.045f, 0.04f, 0.035f}, 4, 8);
    shape_rod(&frame, {x * 0.37f, 1.95f, 4.22f}, {x * 0.25f, 3.15f, 5.75f}, 0.035f, 0.03f, 8);
  }
  smooth_tube(&frame, {g.head - g.axis * 0.30f, {0, 2.00f, 2.25f}, {0, 1.45f, 2.50f}}, {0.065f, 0.06f, 0.055f}, 5, 10);

  build_engine(&p, b, four_stroke, engine_scale(b));

  // Radiators either side of the down tube, under the shrouds.
  shape_target radiator = p.metal_cell(BIKE_RADIATOR);
  for (int s = -1; s <= 1; s += 2) shape_box(&radiator, {s * 0.40f, 2.40f, 2.72f}, {0.07f, 0.36f, 0.24f});

  // Tank, shrouds, side panels, rear fender: the plastics.
  shape_target tank = p.plastic_cell(BIKE_PLASTIC);
  shape_blob(&tank, {0, 3.28f, 3.05f}, {0.36f, 0.30f, 0.62f}, 2.6f, 20, 10);
  shape_target shroud = p.plastic_cell(BIKE_GRAPHIC);
  shape_target panel = p.plastic_cell(BIKE_PLASTIC);
  for (int s = -1; s <= 1; s += 2) {
    const float x = static_cast<float>(s);
    // u runs from front to back on both shrouds, but seen from outside the front is on opposite
    // hands, so the flag is set for one side only.
    shroud.flip_u = s < 0;
    shape_panel(&shroud, 6, 8,
                [x](float u, float v) {
                  // u goes from front to back and v from top to bottom. The top edge spans z 2.40
                  // to 3.50 and the lower edge 2.65 to 3.40, so the shroud narrows downward. The
                  // product of sines in x bulges the middle by 0.06 and is zero on all four edges,
                  // which leaves the outline as given.
                  const float z = (2.40f + 0.25f * v) + ((3.50f - 0.10f * v) - (2.40f + 0.25f * v)) * u;
                  const float y = 3.35f - 1.25f * v;
                  return v3{x * (0.47f + 0.05f * v + 0.06f * std::sin(pi * u) * std::sin(pi * v)), y, z};
                },
                {0, 2.7f, 3.0f});
    shape_panel(&panel, 4, 6,
                [x](float u, float v) {
                  const float z = 4.45f + 1.30f * u - 0.15f * v * u;
                  const float y = 3.45f - 0.75f * v + 0.10f * u * v;
                  return v3{x * (0.33f + 0.03f * std::sin(pi * u) * std::sin(pi * v)), y, z};
                },
                {0, 3.1f, 5.0f});
  }
  shape_target fender = p.plastic_cell(BIKE_FENDER);
  shape_panel(&fender, 5, 6,
              [](float u, float v) {
                // across runs from -1 to 1 over the width, and its square lowers both edges by
                // 0.08 below the middle. Toward the rear end at z 7.15 the fender rises by 0.25
                // and its half width falls from 0.30 to 0.24.
                const float across = 2 * u - 1;
                const float z = 5.50f + 1.65f * v;
                const float y = 3.40f + 0.25f * std::pow(v, 1.3f) - 0.08f * across * across;
                return v3{across * (0.30f - 0.06f * v), y, z};
              },
              {0, 2.0f, 6.0f});

  // Seat.
  shape_target seat = p.soft_cell(BIKE_SEAT);
  shape_tube(&seat,
             {{{0, 3.55f, 3.40f}, 0.20f, 0.06f},
              {{0, 3.60f, 3.60f}, 0.26f, 0.12f},
              {{0, 3.61f, 4.20f}, 0.28f, 0.14f},
              {{0, 3.62f, 5.00f}, 0.27f, 0.14f},
              {{0, 3.64f, 5.90f}, 0.22f, 0.12f},
              {{0, 3.66f, 6.25f}, 0.18f, 0.08f}},
             16, 3, {0, 1, 0});

  // Foot pegs, levers, rear shock with its spring.
  shape_target dark = p.metal_cell(BIKE_DARK_METAL);
  for (int side = 0; side < 2; ++side) {
    // The table gives the pegs relative to the frame body, so its position is added. Height and
    // depth are taken from there, while the sideways extent is fixed at 0.28 to 0.74.
    const v3 peg = g.frame + vec(b.pegs[side]);
    const float x = side == 0 ? -1.0f : 1.0f;
    shape_tube(&dark, {{{x * 0.28f, peg.y, peg.z}, 0.09f, 0.035f}, {{x * 0.74f, peg.y, peg.z}, 0.09f, 0.035f}}, 10,
               5, {0, 1, 0});
  }
  shape_rod(&dark, {0.35f, 1.42f, 4.05f}, {0.42f, 1.38f, 3.55f}, 0.03f, 0.03f, 6);
  shape_rod(&dark, {-0.36f, 1.62f, 3.75f}, {-0.52f, 1.52f, 3.40f}, 0.03f, 0.03f, 6);
  shape_target shock = p.metal_cell(BIKE_COVER);
  const v3 s0{0, 2.72f, 4.30f}, s1{0, 1.55f, 4.52f};
  shape_rod(&shock, s0, s1, 0.07f, 0.06f, 12);
  shape_rod(&shock, {0.15f, 2.62f, 4.33f}, {0.15f, 2.22f, 4.43f}, 0.05f, 0.05f, 10);
  shape_target spring = p.metal_cell(BIKE_SPRING);
  {
    const v3 a0 = lerp(s0, s1, 0.12f), a1 = lerp(s0, s1, 0.80f);
    // e1 and e2 are unit vectors square to the shock's direction d and to each other, the plane in
    // which the coil circles. The shock leans only in y and z, so the cross product with the x
    // axis cannot vanish.
    const v3 d = normalised(a1 - a0), e1 = normalised(cross(d, v3{1, 0, 0})), e2 = cross(d, e1);
    std::vector<tube_ring> coil;
    const int turns = 6, per_turn = 10;
    for (int k = 0; k <= turns * per_turn; ++k) {
      const float t = static_cast<float>(k) / (turns * per_turn), a = 2 * pi * turns * t;
      // One step of ten sections is a full turn: k = 10 gives t = 1/6 and a = 2 pi. Sixty-one
      // sections thus wind six turns of radius 0.115 around the shock while moving from a0 to a1.
      coil.push_back({lerp(a0, a1, t) + e1 * (0.115f * std::cos(a)) + e2 * (0.115f * std::sin(a)), 0.022f, 0.022f});
    }
    shape_tube(&spring, coil, 4, 2, d);
  }
  (void)stem;
  return {b.frame_model_file + 1, p.meshes(), 0};
}

// Everything here turns with the handlebar, so the part's origin is the steering head. Tubes,
// clamps and plate holder are placed by distances along the fork axis, and the handlebar by the
// grip positions of the table.
modelgen_model fork_upper_model(const bike_info &b) {
  const bike_geometry g(b);
  part_builder p(g.head);
  const v3 H = g.head, a = g.axis, f = g.forward;
  shape_target tube = p.metal_cell(BIKE_FORK_TUBE);
  shape_target clamp = p.metal_cell(BIKE_COVER);
  for (int s = -1; s <= 1; s += 2) {
    const v3 x{s * g.fork_half_width, 0, 0};
    shape_rod(&tube, H + x + a * 0.36f, H + x - a * 0.95f, 0.105f, 0.105f, 16);
    shape_ring(&clamp, H + x - a * 0.93f, a, 0.105f, 0.02f, 0.03f, 2, 16, 6);
  }
  // Triple clamps across both tubes.
  for (float t : {0.30f, -0.42f})
    shape_tube(&clamp, {{H + a * t + v3{-0.55f, 0, 0}, 0.15f, 0.05f + (t < 0 ? 0.02f : 0)},
                        {H + a * t + v3{0.55f, 0, 0}, 0.15f, 0.05f + (t < 0 ? 0.02f : 0)}},
               14, 4, a);
  // Handlebar through the grips, on risers.
  const v3 g_left = H + vec(b.grips[0]), g_right = H + vec(b.grips[1]);
  const v3 centre = H + v3{0, 0.58f, 0.34f};
  // Each half is laid out as fractions of the way from its grip to the centre, with small lifts
  // for the bend, so the bar passes through the table's grips whatever their position. The end
  // points reach 0.15 beyond the grips.
  std::vector<v3> bar = {g_left + v3{-0.15f, 0.01f, 0.02f},
                         g_left,
                         lerp(g_left, centre, 0.27f) + v3{0, 0.06f, 0},
                         lerp(g_left, centre, 0.55f) + v3{0, 0.03f, 0},
                         lerp(g_left, centre, 0.80f),
                         centre,
                         lerp(g_right, centre, 0.80f),
                         lerp(g_right, centre, 0.55f) + v3{0, 0.03f, 0},
                         lerp(g_right, centre, 0.27f) + v3{0, 0.06f, 0},
                         g_right,
                         g_right + v3{0.15f, 0.01f, 0.02f}};
  // The radius list is sized from the bar, so a control point added above keeps its matching
  // radius.
  smooth_tube(&clamp, bar, std::vector<float>(bar.size(), 0.045f), 4, 10);
  for (int s = -1; s <= 1; s += 2) {
    shape_rod(&clamp, H + a * 0.30f + v3{s * 0.18f, 0, 0}, centre + v3{s * 0.18f, 0.02f, 0},
              0.055f, 0.05f, 10);
  }
  shape_target pad = p.plastic_cell(BIKE_PLASTIC);
  shape_blob(&pad, centre + v3{0, 0.10f, 0.02f}, {0.30f, 0.07f, 0.07f}, 2, 14, 6);
  shape_target grip = p.soft_cell(BIKE_RUBBER);
  shape_target lever = p.metal_cell(BIKE_DARK_METAL);
  for (int side = 0; side < 2; ++side) {
    const float s = side == 0 ? -1.0f : 1.0f;
    const v3 g0 = side == 0 ? g_left : g_right;
    // Points from the grip toward the middle of the bar, so adding it moves inboard on either
    // side, and the grip and lever code needs no case for left and right.
    const v3 inward = normalised(centre - g0);
    shape_rod(&grip, g0 + inward * 0.25f, g0 - inward * 0.16f + v3{0, 0.01f, 0.02f}, 0.06f, 0.06f, 12);
    shape_rod(&lever, g0 + inward * 0.30f + v3{0, -0.02f, -0.08f}, g0 - inward * 0.12f + v3{0, -0.05f, -0.24f}, 0.025f,
              0.02f, 6);
    shape_blob(&lever, g0 + inward * 0.32f + v3{0, 0, -0.04f}, {0.06f, 0.05f, 0.06f}, 2, 8, 4);
    (void)s;
  }
  // The number-plate holder ahead of the bar (the number itself is the
  // front plate model, laid on it).
  shape_target holder = p.plastic_cell(BIKE_FENDER);
  // The front plate model computes the same centre; the two expressions must change together or
  // the number would leave its holder.
  const v3 plate_centre = H + a * 0.55f + f * 0.42f;
  shape_panel(&holder, 1, 4,
              [plate_centre, a, f](float u, float v) {
                const float across = 1 - 2 * u;
                // The same curve as the front plate's, but 0.015 further back and slightly larger,
                // 0.50 against 0.48 in half width and 0.43 against 0.40 in half height. The plate
                // therefore lies in front of the holder and a narrow rim stays visible.
                return plate_centre + v3{across * 0.50f, 0, 0} + a * (0.43f - 0.86f * v) +
                       f * (0.05f * (1 - across * across) - 0.015f);
              },
              plate_centre - f, 0.02f);
  // Front fender over the wheel, mounted under the bottom clamp.
  shape_target fender = p.plastic_cell(BIKE_FENDER);
  const v3 axle = g.front_axle;
  shape_panel(&fender, 14, 6,
              [axle](float u, float v) {
                // The angle is measured about the axle, from straight ahead over the top: u = 0
                // gives 8 degrees, just above the level of the axle in front, and u = 1 gives 122
                // degrees, behind the top.
                const float theta = (8 + 114 * u) * pi / 180;
                const float across = 2 * v - 1;
                // The radius stays at 1.30 in the middle of the width up to u = 0.6 and then opens
                // to 1.60 at the rear end. Over the first fifth of the length the half width grows
                // from 0.21 to 0.27, which tapers the tip.
                const float r = 1.30f + 0.30f * smoothstep(0.6f, 1, u) - 0.08f * across * across;
                const float half = 0.27f - 0.06f * (u < 0.2f ? (0.2f - u) / 0.2f : 0);
                return axle + v3{across * half, r * std::sin(theta), -r * std::cos(theta)};
              },
              axle);
  return {b.fork_upper_model_file + 1, p.meshes(), 0};
}

// Builds the sliding half of the fork about the lower fork body. The legs follow the fork axis,
// while the lugs end at the table's front axle, which need not lie on that axis.
modelgen_model fork_lower_model(const bike_info &b) {
  const bike_geometry g(b);
  part_builder p(g.fork_lower);
  const v3 F = g.fork_lower, a = g.axis, f = g.forward;
  shape_target stanchion = p.metal_cell(BIKE_STANCHION);
  shape_target lug = p.metal_cell(BIKE_COVER);
  shape_target guard = p.plastic_cell(BIKE_BLACK_PLASTIC);
  jm_mesh coat = jm_mesh_reflective(0.45f, 1, 1, 1);
  shape_target shine{&coat};
  shine.cell = atlas_grid_cell(BIKE_STANCHION, 4);
  // The coat is not one of the builder's meshes, so its cell and origin are set by hand. The
  // origin has to equal the builder's, or the coat would be shifted off the legs.
  shine.origin = g.fork_lower;
  const v3 axle = g.front_axle;
  for (int s = -1; s <= 1; s += 2) {
    const v3 x{s * g.fork_half_width, 0, 0};
    shape_rod(&stanchion, F + x + a * 0.62f, F + x - a * 0.62f, 0.082f, 0.082f, 16);
    // The radius is 0.0015 larger than the stanchion's, so the reflective surface lies just
    // outside it rather than in the same place, where the two would compete for the same depth.
    shape_rod(&shine, F + x + a * 0.40f, F + x - a * 0.60f, 0.0835f, 0.0835f, 16, false);
    // The lug carries the axle a little ahead of the leg.
    const v3 axle_side = v3{x.x, axle.y, axle.z};
    shape_tube(&lug, {{F + x - a * 0.55f, 0.095f, 0.095f}, {F + x - a * 0.70f, 0.105f, 0.11f}, {axle_side - a * 0.08f, 0.10f, 0.12f}},
               14, 3, f);
    // The x axis, a and -f form a right-handed set, since x cross a is -f; with f itself the set
    // would be mirrored.
    shape_blob(&lug, axle_side, {0.08f, 0.13f, 0.12f}, 2.5f, 12, 6, {1, 0, 0}, a, f * -1.0f);
    const v3 leg = F + x;
    shape_panel(&guard, 1, 6,
                [leg, a, f, s](float u, float v) {
                  // Angle 0 points forward and the guard reaches 100 degrees to either side, so it
                  // wraps slightly behind the leg. side carries the sign of s, so u runs from the
                  // inner to the outer edge on both legs. Its radius of 0.125 clears the
                  // stanchion's 0.082.
                  const float ang = (-100 + 200 * u) * pi / 180;
                  const v3 side{static_cast<float>(s), 0, 0};
                  return leg + a * (0.05f - 0.70f * v) + f * (0.125f * std::cos(ang)) + side * (0.125f * std::sin(ang));
                },
                leg - a * 0.3f);
  }
  shape_target dark = p.metal_cell(BIKE_DARK_METAL);
  shape_rod(&dark, axle + v3{-0.50f, 0, 0}, axle + v3{0.50f, 0, 0}, 0.04f, 0.04f, 8);
  shape_blob(&lug, axle + v3{-0.27f, 0.28f, 0.22f}, {0.05f, 0.13f, 0.09f}, 2.5f, 10, 6);
  std::vector<jm_mesh> meshes = p.meshes();
  meshes.push_back(coat);  // reflective meshes last
  return {b.fork_lower_model_file + 1, meshes, 0};
}

modelgen_model swingarm_model(const bike_info &b) {
  const bike_geometry g(b);
  part_builder p(g.swingarm);
  // d is the unit direction from pivot to rear axle, so the offsets along it are in feet and the
  // arm follows the table's geometry. The last arm section lies 0.18 past the axle, leaving
  // material behind it.
  const v3 P = g.pivot, R = g.rear_axle, d = normalised(R - P);
  shape_target arm = p.metal_cell(BIKE_FRAME);
  for (int s = -1; s <= 1; s += 2) {
    const float x = static_cast<float>(s);
    shape_tube(&arm,
               {{v3{x * 0.36f, P.y, P.z}, 0.06f, 0.14f},
                {v3{x * 0.41f, P.y, P.z} + d * 0.5f, 0.06f, 0.13f},
                {v3{x * 0.42f, R.y, R.z} + d * 0.18f, 0.05f, 0.075f}},
               10, 4, {0, 1, 0});
  }
  shape_target metal = p.metal_cell(BIKE_COVER);
  shape_rod(&metal, {-0.44f, P.y, P.z}, {0.44f, P.y, P.z}, 0.085f, 0.085f, 14);
  shape_tube(&metal, {{v3{-0.38f, P.y, P.z} + d * 0.42f, 0.12f, 0.08f}, {v3{0.38f, P.y, P.z} + d * 0.42f, 0.12f, 0.08f}}, 10,
             4, {0, 1, 0});
  for (int s = -1; s <= 1; s += 2) shape_box(&metal, {s * 0.42f, R.y, R.z}, {0.05f, 0.06f, 0.10f});
  shape_blob(&metal, R + v3{0.27f, 0.20f, -0.30f}, {0.05f, 0.09f, 0.10f}, 2.5f, 10, 6);
  shape_target dark = p.metal_cell(BIKE_DARK_METAL);
  shape_rod(&dark, {0, 1.38f, 4.60f}, {0, 1.15f, 4.30f}, 0.05f, 0.05f, 8);
  // Chain round the countershaft sprocket and the wheel's sprocket.
  const float x = -0.31f, r1 = 0.10f, r2 = 0.34f;
  const v3 c1{x, P.y + 0.04f, P.z - 0.19f}, c2{x, R.y, R.z};
  const float D = length(c2 - c1);
  const v3 e = (c2 - c1) * (1 / D), n = normalised(cross(v3{1, 0, 0}, e));
  // The straight runs of the chain touch both circles, so with unequal radii they tilt by this
  // angle against the line of centres. With D = 2 it is asin(0.12), about 0.12 radians or 7
  // degrees. D must exceed the difference of the radii, 0.24. Both arcs add the same 0.02, so the
  // difference, and with it the angle, still holds.
  const float beta = std::asin((r2 - r1) / D);
  std::vector<v3> loop;
  auto arc = [&](v3 c, float r, float from, float to, int steps) {
    for (int k = 0; k < steps; ++k) {
      const float phi = from + (to - from) * k / steps;
      loop.push_back(c + e * (r * std::cos(phi)) + n * (r * std::sin(phi)));
    }
  };
  // Angles are measured from e, which points to the rear. This arc passes through 0, round the
  // back of the wheel's sprocket; the next one passes through pi, round the front of the small
  // one. Its start, 1.5 pi - beta, is the same direction as this arc's end one full turn on, so
  // the path keeps its sense of travel.
  arc(c2, r2 + 0.02f, pi / 2 + beta, -(pi / 2 + beta), 12);
  arc(c1, r1 + 0.02f, 1.5f * pi - beta, pi / 2 + beta, 8);
  shape_loop(&dark, loop, {1, 0, 0}, 0.035f, 0.015f, 4, 4);
  return {b.swingarm_model_file + 1, p.meshes(), 0};
}

// Holds nothing but the number's surface, in a mesh of its own, built about the steering head like
// the upper fork so that both move together.
modelgen_model front_plate_model(const bike_info &b) {
  const bike_geometry g(b);
  jm_mesh plate = jm_mesh_lit(24, 0.3f, 0.3f, 0.3f);
  const v3 centre = g.head + g.axis * 0.55f + g.forward * 0.42f, a = g.axis, f = g.forward;
  shape_target front{&plate};
  front.origin = g.head;
  // Seen from ahead the bike's right is on the left of the number.
  shape_decal(&front, 1, 4,
              [centre, a, f](float u, float v) {
                const float across = 1 - 2 * u;
                return centre + v3{across * 0.48f, 0, 0} + a * (0.40f - 0.80f * v) + f * (0.05f * (1 - across * across));
              },
              centre - f);
  return {b.front_plate_model_file + 1, {plate}, 0};
}

modelgen_model side_plates_model(const bike_info &b) {
  const bike_geometry g(b);
  jm_mesh plate = jm_mesh_lit(24, 0.3f, 0.3f, 0.3f);
  for (int s = -1; s <= 1; s += 2) {
    // A new target for each side, but on the same mesh, so both plates end up in one mesh of the
    // file.
    shape_target t{&plate};
    t.origin = g.frame;
    const float x = static_cast<float>(s);
    // Read from the side: front on the left for the left plate, on the
    // right for the right one.
    shape_decal(&t, 3, 4,
                [x](float u, float v) {
                  // along is 0 at the front and 1 at the back on both sides. On the right plate u
                  // = 0 therefore lies at the back, z 5.55 at the top edge, and on the left plate
                  // at the front, z 4.55.
                  const float along = x < 0 ? u : 1 - u;
                  const float z = 4.55f + 1.0f * along - 0.1f * v * along;
                  const float y = 3.40f - 0.62f * v + 0.08f * along * v;
                  // The plate starts 0.37 from the middle, while the side panel below it bulges to
                  // 0.36 at most, so the panel cannot poke through the number.
                  return v3{x * (0.37f + 0.02f * std::sin(pi * along) * std::sin(pi * v)), y, z};
                },
                {0, 3.1f, 5.0f});
  }
  return {b.side_plates_model_file + 1, {plate}, 0};
}

// Modelled about its own centre with the axle along x, so no origin is set. Only the radii come
// from the table; the widths, hub, spokes and brake are constants chosen by front or rear.
modelgen_model wheel_model(const bike_info &b, int front) {
  const float outer = front ? b.front_rim_radius + b.front_tube_radius : b.rear_rim_radius + b.rear_tube_radius;
  // A 21 inch front and 19 inch rear rim under tyres of about 3.5 inches.
  const float radial = 0.15f, axial = front ? 0.155f : 0.20f, knob = 0.035f;
  // Working inward from the outer radius makes the knob tops, not the tyre body, end at the
  // table's size. An outer radius of 1.15 gives major 0.965, since 0.965 + 0.15 + 0.035 = 1.15,
  // and a rim at 0.825, which is 0.01 inside the tyre's inner edge.
  const float major = outer - radial - knob, rim = major - radial + 0.01f;
  jm_mesh rubber = jm_mesh_lit(6, 0.12f, 0.12f, 0.12f), metal = jm_mesh_lit(30, 0.6f, 0.6f, 0.6f);
  shape_target tyre{&rubber};
  tyre.cell = atlas_grid_cell(WHEEL_TREAD, 4);
  // Knobs: every other row of the tread stands proud.
  shape_ring(&tyre, {0, 0, 0}, {1, 0, 0}, major, radial, axial, 2.3f, 64, 10, [knob](float phi, float psi) {
    // The pattern repeats 32 times over 64 segments, so rows fall at fractions 0.25 and 0.75 in
    // turn. The added 0.25 keeps them away from 0 and 0.5, where rounding could flip a row. The
    // test on psi then leaves the sides of the section smooth.
    const float k = std::fmod(phi * 32 / (2 * pi) + 0.25f, 1.0f) < 0.5f ? knob : 0.0f;
    return std::fabs(std::sin(psi)) < 0.8f ? k : 0.0f;
  });
  shape_target rim_t{&metal};
  rim_t.cell = atlas_grid_cell(WHEEL_RIM, 4);
  // The rim's outer side, within 60 degrees of its outermost point, lies
  // inside the tyre (at the full six-sided section only).
  shape_ring(&rim_t, {0, 0, 0}, {1, 0, 0}, rim, 0.035f, front ? 0.095f : 0.12f, 5, 36, 6, nullptr, pi / 3);
  shape_target hub{&metal};
  hub.cell = atlas_grid_cell(WHEEL_HUB, 4);
  std::vector<tube_ring> rings;
  const float xs[8] = {-0.22f, -0.19f, -0.15f, -0.13f, 0.13f, 0.15f, 0.19f, 0.22f},
              rs[8] = {0.05f, 0.14f, 0.14f, 0.09f, 0.09f, 0.14f, 0.14f, 0.05f};
  // The four sections of radius 0.14 form two flanges, at 0.15 to 0.19 on either side; the spokes
  // start at 0.17, in the middle of them.
  for (int i = 0; i < 8; ++i) rings.push_back({{xs[i], 0, 0}, rs[i], rs[i]});
  shape_tube(&hub, rings, 12, 2, {0, 1, 0});
  shape_target spoke{&metal};
  spoke.cell = atlas_grid_cell(WHEEL_SPOKE, 4);
  for (int i = 0; i < 36; ++i) {
    // Even spokes start on the left flange and odd ones on the right. Pairs lean by 0.45 radians
    // in turn, so spokes 0 and 2, both on the left, lean opposite ways and cross, as do 1 and 3 on
    // the right. The spoke count should stay a multiple of four to keep this even.
    const float s = i % 2 ? 1.0f : -1.0f, th = 2 * pi * i / 36, tr = th + (i % 4 < 2 ? 0.45f : -0.45f);
    shape_rod(&spoke, {s * 0.17f, 0.13f * std::cos(th), 0.13f * std::sin(th)},
              {s * 0.05f, (rim - 0.03f) * std::cos(tr), (rim - 0.03f) * std::sin(tr)}, 0.012f, 0.012f, 4, false);
  }
  shape_target disc{&metal};
  disc.cell = atlas_grid_cell(WHEEL_DISC, 4);
  // The front disc sits on the left, the side of the caliper in the lower fork; the rear one sits
  // on the right, opposite the sprocket.
  const float disc_x = front ? -0.235f : 0.235f;
  shape_ring(&disc, {disc_x, 0, 0}, {1, 0, 0}, front ? 0.34f : 0.27f, front ? 0.09f : 0.06f, 0.012f, 6, front ? 26 : 22, 4);
  for (int k = 0; k < 5; ++k) {
    // The arms begin inside the hub flange, 0.12 against 0.14, and end just past the disc's inner
    // edge, 0.26 against 0.25 in front and 0.22 against 0.21 behind, so they join both.
    const float th = 2 * pi * k / 5, r0 = 0.12f, r1 = front ? 0.26f : 0.22f;
    shape_rod(&disc, {disc_x, r0 * std::cos(th), r0 * std::sin(th)}, {disc_x, r1 * std::cos(th), r1 * std::sin(th)},
              0.02f, 0.02f, 4);
  }
  if (!front) {
    shape_target sprocket{&metal};
    sprocket.cell = atlas_grid_cell(WHEEL_SPROCKET, 4);
    shape_ring(&sprocket, {-0.27f, 0, 0}, {1, 0, 0}, 0.30f, 0.05f, 0.015f, 6, 64, 4,
               [](float phi, float) { return std::fmod(phi * 32 / (2 * pi), 1.0f) < 0.5f ? 0.03f : 0.0f; });
  }
  return {front ? b.front_wheel_model_file + 1 : b.rear_wheel_model_file + 1, {rubber, metal}, 0};
}

}  // namespace

// Walks the table up to the entry with an empty name. The first entry whose frame file is exactly
// "@", the stem and "_frame.jm" decides; a stem found nowhere counts as a four-stroke.
int modelgen_four_stroke(const char *stem) {
  for (const bike_info *b = bike_info_table(); b->name[0]; ++b) {
    const std::string own = std::string(b->frame_model_file);
    if (own == std::string("@") + stem + "_frame.jm")
      return std::strcmp(b->bike_class, "450f") == 0 || std::strcmp(b->bike_class, "250f") == 0;
  }
  return 1;
}

std::vector<std::string> modelgen_stems() {
  std::vector<std::string> stems;
  for (const bike_info *b = bike_info_table(); b->name[0]; ++b) {
    std::string frame = b->frame_model_file + 1;  // without "@"
    // Cuts the ending off, so "abc_frame.jm" gives "abc". Every frame file in the table has to end
    // this way: the ending itself is not checked, and with a name shorter than its nine characters
    // the length would wrap around and the whole name would be kept.
    const std::string stem = frame.substr(0, frame.size() - std::strlen("_frame.jm"));
    bool seen = false;
    for (const std::string &s : stems) seen |= s == stem;
    if (!seen) stems.push_back(stem);
  }
  return stems;
}

// The entry supplies the measurements and the output file names, while the stem serves to choose
// the engine type. Pass an entry that uses this stem, or the engine could be of the wrong kind for
// the files written.
std::vector<modelgen_model> modelgen_bike_models(const bike_info &b, const std::string &stem) {
  const int four = modelgen_four_stroke(stem.c_str());
  return {frame_model(b, stem, four), fork_upper_model(b), fork_lower_model(b), swingarm_model(b),
          front_plate_model(b), side_plates_model(b)};
}

std::vector<modelgen_model> modelgen_wheel_models(const bike_info &b) { return {wheel_model(b, 1), wheel_model(b, 0)}; }
