// The rider: a skinned body of nine bones (forearms, upper arms, shins,
// thighs, torso) built standing in the rest pose the bike table's skin
// points describe (arms straight out to the sides at shoulder height, legs
// straight down, facing -z), the same limbs without the torso for the
// first-person view, the number plate on the back, and the helmeted head
// (drawn at the head point, facing -z).
#include <cmath>

#include "modelgen.h"
#include "shapes.h"
#include "sim/bike_info.h"

namespace {

const float pi = 3.14159265f;

// The values are cell numbers in a 4 by 4 sheet, counted along the rows from the top: KIT_GLOVE is
// 4, the first cell of the second row. Reordering the names would move the parts to other cells.
enum { KIT_JERSEY, KIT_SLEEVE, KIT_PANTS, KIT_KNEE, KIT_GLOVE, KIT_BOOT, KIT_SOLE, KIT_COLLAR };
enum { HELMET_SHELL, HELMET_CHIN, HELMET_PEAK, HELMET_LENS, HELMET_STRAP };

// Smoothstep from 0 at a to 1 at b, flat at both ends. It also runs downwards when a > b, which
// the leg weights rely on; a and b must differ, as their difference is the divisor.
float blend(float a, float b, float x) {
  float t = (x - a) / (b - a);
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  return t * t * (3 - 2 * t);
}

// Picks the joints out of skin_points in left/right pairs: 0-1 elbows, 2-3 shoulders, 4-5 knees,
// 6-7 hips, with index 0 on the -x side. Grips and feet are not in the table and follow from the
// bone lengths. The two heights come from index 0 alone, so both sides are taken to be level.
struct rest_pose {
  v3 shoulder[2], elbow[2], hip[2], knee[2], grip[2], foot[2];
  float shoulder_y, hip_y;
  rest_pose(const bike_info &b) {
    const float(*p)[3] = b.skin_points;
    for (int s = 0; s < 2; ++s) {
      elbow[s] = {p[0 + s][0], p[0 + s][1], p[0 + s][2]};
      shoulder[s] = {p[2 + s][0], p[2 + s][1], p[2 + s][2]};
      knee[s] = {p[4 + s][0], p[4 + s][1], p[4 + s][2]};
      hip[s] = {p[6 + s][0], p[6 + s][1], p[6 + s][2]};
      const float out = s == 0 ? -1.0f : 1.0f;
      grip[s] = elbow[s] + v3{out * b.forearm, 0, 0};
      foot[s] = knee[s] - v3{0, b.shin, 0};
    }
    shoulder_y = shoulder[0].y;
    hip_y = hip[0].y;
  }
};

// Weights by rest position: the torso, blending into the upper arms round
// the shoulders and into the thighs round the hips; the elbows and knees
// blend their two bones.
weight_fn rider_weights(const rest_pose &r) {
  // The pose is captured by value because the returned function outlives the caller's rest_pose
  // reference. Whichever branch runs, the weights add up to 1, since (1 - t) + t(1 - e) + te = 1.
  return [r](v3 p, float w[JM_MAX_BONES]) {
    for (int k = 0; k < JM_MAX_BONES; ++k) w[k] = 0;
    const int left = p.x < 0;
    const float ax = std::fabs(p.x);
    const float shoulder_x = std::fabs(r.shoulder[1].x), elbow_x = std::fabs(r.elbow[1].x);
    // Arms are tested before legs. At the inner edge of this region t is 0, so a sleeve point
    // there is all torso, just like the fall-through at the end, and the cloth does not tear.
    if (p.y > r.shoulder_y - 0.43f && ax > shoulder_x - 0.15f) {
      const int upper = left ? RIDER_BONE_UPPER_ARM_L : RIDER_BONE_UPPER_ARM_R;
      const int fore = left ? RIDER_BONE_FOREARM_L : RIDER_BONE_FOREARM_R;
      // At the shoulder joint itself t is 0.5, half torso and half arm; at the elbow e is 0.5,
      // which splits the arm's share evenly between its two bones.
      const float t = blend(shoulder_x - 0.15f, shoulder_x + 0.15f, ax), e = blend(elbow_x - 0.12f, elbow_x + 0.12f, ax);
      w[RIDER_BONE_TORSO] = 1 - t;
      w[upper] = t * (1 - e);
      w[fore] = t * e;
      return;
    }
    const float knee_y = r.knee[1].y;
    if (p.y < r.hip_y + 0.26f) {
      const int shin = left ? RIDER_BONE_SHIN_L : RIDER_BONE_SHIN_R;
      // Both blends run downwards, from the higher y to the lower. At hip_y + 0.26 t is still 0,
      // which joins the all-torso region above without a step; at hip_y - 0.07 the torso has let
      // go completely.
      const float t = blend(r.hip_y + 0.26f, r.hip_y - 0.07f, p.y), e = blend(knee_y + 0.13f, knee_y - 0.13f, p.y);
      // Across the crotch the two thighs share the cloth.
      const float right = blend(-0.12f, 0.12f, p.x);
      w[RIDER_BONE_TORSO] = 1 - t;
      w[RIDER_BONE_THIGH_L] = t * (1 - e) * (1 - right);
      w[RIDER_BONE_THIGH_R] = t * (1 - e) * right;
      w[shin] = t * e;
      return;
    }
    w[RIDER_BONE_TORSO] = 1;
  };
}

// Gathers a rider's parts into two meshes, one for each material. Set weights before calling on(),
// which copies them into the target; a target made earlier would write vertices without bones.
struct kit {
  jm_mesh cloth = jm_mesh_lit(10, 0.15f, 0.15f, 0.15f);
  jm_mesh hard = jm_mesh_lit(40, 0.45f, 0.45f, 0.45f);  // boots, knee guards
  weight_fn weights;
  shape_target on(jm_mesh *m, int cell) {
    shape_target t{m};
    t.cell = atlas_grid_cell(cell, 4);
    t.weights = weights;
    return t;
  }
};

// Builds both arms and legs from overlapping pieces, so that bent joints show no gaps. With
// whole_arms the sleeve starts 0.14 inside the shoulder, to sink into the jersey; without it, it
// starts 0.06 outside, as there is no torso to hide the end.
void build_limbs(kit *k, const rest_pose &r, bool whole_arms) {
  for (int s = 0; s < 2; ++s) {
    const float x = s == 0 ? -1.0f : 1.0f, y = r.shoulder[s].y, z = r.shoulder[s].z;
    const float sx = std::fabs(r.shoulder[s].x), ex = std::fabs(r.elbow[s].x), gx = std::fabs(r.grip[s].x);
    shape_target sleeve = k->on(&k->cloth, KIT_SLEEVE);
    std::vector<tube_ring> upper;
    if (whole_arms) upper.push_back({{x * (sx - 0.14f), y, z}, 0.21f, 0.21f});
    upper.push_back({{x * (sx + 0.06f), y, z}, 0.20f, 0.20f});
    upper.push_back({{x * (sx + 0.40f), y, z}, 0.165f, 0.165f});
    upper.push_back({{x * (ex - 0.15f), y, z}, 0.15f, 0.15f});
    upper.push_back({{x * (ex + 0.05f), y, z}, 0.15f, 0.15f});
    shape_tube(&sleeve, upper, 14, 2, {0, 1, 0});
    // The forearm starts 0.05 before the elbow and the upper sleeve ends 0.05 after it. Both tubes
    // take their weights from position, so the shared 0.10 bends together.
    shape_tube(&sleeve,
               {{{x * (ex - 0.05f), y, z}, 0.145f, 0.145f},
                {{x * (ex + 0.15f), y, z}, 0.15f, 0.14f},
                {{x * (ex + 0.55f), y, z}, 0.13f, 0.12f},
                {{x * (gx - 0.30f), y, z}, 0.11f, 0.10f},
                {{x * (gx - 0.16f), y, z}, 0.11f, 0.10f}},
               14, 2, {0, 1, 0});
    shape_target glove = k->on(&k->cloth, KIT_GLOVE);
    // The cuff, radius 0.125, swallows the sleeve's last stretch of 0.11 by 0.10 and reaches 0.04
    // past its end, into the hand.
    shape_rod(&glove, {x * (gx - 0.30f), y, z}, {x * (gx - 0.12f), y, z}, 0.125f, 0.125f, 12);
    shape_blob(&glove, {x * (gx - 0.01f), y, z}, {0.16f, 0.14f, 0.13f}, 2.4f, 12, 8);

    // The leg hangs straight down from the hip: x and z come from the hip, and the knee and foot
    // supply heights only.
    const float hx = r.hip[s].x, hy = r.hip[s].y, ky = r.knee[s].y, fy = r.foot[s].y, lz = r.hip[s].z;
    shape_target pants = k->on(&k->cloth, KIT_PANTS);
    shape_tube(&pants,
               {{{hx, hy + 0.16f, lz + 0.02f}, 0.25f, 0.27f},
                {{hx, hy - 0.12f, lz + 0.02f}, 0.26f, 0.27f},
                {{hx, hy - 0.62f, lz}, 0.22f, 0.23f},
                {{hx, ky + 0.21f, lz}, 0.18f, 0.19f},
                {{hx, ky - 0.09f, lz}, 0.17f, 0.18f}},
               14, 2.2f, {0, 0, 1});
    shape_target guard = k->on(&k->hard, KIT_KNEE);
    shape_blob(&guard, {hx, ky - 0.02f, lz - 0.11f}, {0.17f, 0.21f, 0.12f}, 2.3f, 12, 8);
    shape_target boot = k->on(&k->hard, KIT_BOOT);
    // The boot top is narrower than the trouser leg (0.15 against 0.17) and starts 0.04 above its
    // end, so the opening stays hidden inside the cloth.
    shape_tube(&boot,
               {{{hx, ky - 0.05f, lz}, 0.15f, 0.15f},
                {{hx, ky - 0.35f, lz}, 0.19f, 0.19f},
                {{hx, ky - 0.80f, lz}, 0.17f, 0.17f},
                {{hx, fy + 0.40f, lz}, 0.155f, 0.16f},
                {{hx, fy + 0.10f, lz}, 0.15f, 0.16f}},
               14, 2.2f, {0, 0, 1});
    shape_blob(&boot, {hx, fy + 0.07f, lz - 0.18f}, {0.15f, 0.11f, 0.42f}, 3, 14, 8);
    shape_target sole = k->on(&k->hard, KIT_SOLE);
    shape_box(&sole, {hx, fy - 0.02f, lz - 0.18f}, {0.155f, 0.035f, 0.43f});
  }
}

modelgen_model rider_body(const bike_info &b) {
  const rest_pose r(b);
  kit k;
  k.weights = rider_weights(r);
  const float hy = r.hip_y, sy = r.shoulder_y, z = 0.01f;
  shape_target pants = k.on(&k.cloth, KIT_PANTS);
  shape_tube(&pants,
             {{{0, hy - 0.14f, z}, 0.38f, 0.26f},
              {{0, hy - 0.02f, z}, 0.42f, 0.28f},
              {{0, hy + 0.18f, z}, 0.41f, 0.28f},
              {{0, hy + 0.38f, z}, 0.40f, 0.27f}},
             20, 2.4f, {0, 0, 1});
  shape_target jersey = k.on(&k.cloth, KIT_JERSEY);
  // The jersey hangs over the waistband: it starts 0.10 below the top of the trousers and is wider
  // there. Lower rings are measured from the hips and upper ones from the shoulders, so the
  // shoulders must be more than 1.41 above the hips or the tube folds back on itself.
  shape_tube(&jersey,
             {{{0, hy + 0.28f, z}, 0.43f, 0.30f},
              {{0, hy + 0.58f, z}, 0.42f, 0.29f},
              {{0, hy + 0.98f, z}, 0.45f, 0.31f},
              {{0, sy - 0.43f, z}, 0.52f, 0.32f},
              {{0, sy - 0.13f, z}, 0.58f, 0.30f},
              {{0, sy + 0.07f, z}, 0.50f, 0.25f},
              {{0, sy + 0.17f, z}, 0.30f, 0.20f},
              {{0, sy + 0.22f, z}, 0.17f, 0.16f}},
             22, 2.4f, {0, 0, 1});
  shape_target collar = k.on(&k.cloth, KIT_COLLAR);
  shape_rod(&collar, {0, sy + 0.12f, z}, {0, sy + 0.42f, z}, 0.15f, 0.14f, 12);
  build_limbs(&k, r, true);
  // The + 1 skips the first character of the file name, so the name must not be empty.
  return {b.rider_model_file + 1, {k.cloth, k.hard}, RIDER_BONES};
}

// Uses the same weights as the full body, so the arms move alike in both views. The first sleeve
// ring, 0.06 outside the shoulder, still follows the torso bone by about 0.22, although no torso
// is drawn.
modelgen_model rider_first_person(const bike_info &b) {
  const rest_pose r(b);
  kit k;
  k.weights = rider_weights(r);
  build_limbs(&k, r, false);
  return {b.rider_fp_model_file + 1, {k.cloth, k.hard}, RIDER_BONES};
}

modelgen_model rider_plate(const bike_info &b) {
  const rest_pose r(b);
  jm_mesh plate = jm_mesh_lit(10, 0.15f, 0.15f, 0.15f);
  shape_target t{&plate};
  t.weights = rider_weights(r);
  const float top = r.shoulder_y - 0.25f;
  // Seen from behind the rider's right is on the right of the number.
  shape_decal(&t, 1, 4,
              [top](float u, float v) {
                // u from 0 to 1 becomes -1 to 1 across the back. The plate curves round it: z is
                // 0.36 in the middle and 0.31 at the edges, just behind the jersey's 0.33 at chest
                // height.
                const float across = 2 * u - 1;
                return v3{0.30f * across, top - 0.50f * v, 0.36f - 0.05f * across * across};
              },
              {0, top - 0.25f, 0});
  return {b.rider_plate_model_file + 1, {plate}, RIDER_BONES};
}

// Built round its own origin and not in the rest pose. The targets have no weight function, so the
// vertices' weights stay zero and the model is returned with 0 bones.
modelgen_model rider_head(const bike_info &b) {
  jm_mesh shell = jm_mesh_lit(60, 0.7f, 0.7f, 0.7f), soft = jm_mesh_lit(8, 0.1f, 0.1f, 0.1f);
  auto on = [](jm_mesh *m, int cell) {
    shape_target t{m};
    t.cell = atlas_grid_cell(cell, 4);
    return t;
  };
  shape_target helmet = on(&shell, HELMET_SHELL);
  shape_blob(&helmet, {0, 0.36f, 0.03f}, {0.39f, 0.40f, 0.45f}, 2.3f, 24, 14);
  shape_target chin = on(&shell, HELMET_CHIN);
  shape_blob(&chin, {0, 0.13f, -0.32f}, {0.25f, 0.14f, 0.21f}, 2.5f, 16, 8);
  shape_target peak = on(&shell, HELMET_PEAK);
  // v runs forward from the brow, while the peak narrows from 0.36 to 0.27 either side and droops
  // 0.06 at its edges. The inside point lies below, so the second sheet goes underneath.
  shape_panel(&peak, 2, 8,
              [](float u, float v) {
                const float across = 2 * u - 1;
                return v3{across * 0.36f * (1 - 0.25f * v), 0.60f + 0.05f * v - 0.06f * across * across,
                          -0.28f - 0.42f * v};
              },
              {0, 0.2f, -0.5f}, 0.015f);
  shape_target lens = on(&shell, HELMET_LENS);
  // The lens reaches z = -0.48 and the shell -0.42, so it stands 0.06 proud.
  shape_blob(&lens, {0, 0.36f, -0.41f}, {0.26f, 0.09f, 0.07f}, 3, 14, 6);
  shape_target strap = on(&soft, HELMET_STRAP);
  std::vector<v3> band;
  // An ellipse 0.015 outside the shell at the front, back and sides. The first point is not
  // repeated at the end, since shape_loop joins the last to it.
  for (int k = 0; k < 28; ++k) {
    const float a = 2 * pi * k / 28;
    band.push_back({0.405f * std::cos(a), 0.36f, 0.03f + 0.465f * std::sin(a)});
  }
  shape_loop(&strap, band, {0, 1, 0}, 0.02f, 0.05f, 6, 3);
  return {b.head_model_file + 1, {shell, soft}, 0};
}

}  // namespace

std::vector<modelgen_model> modelgen_rider_models(const bike_info &b) {
  return {rider_body(b), rider_first_person(b), rider_plate(b), rider_head(b)};
}
