// The default track's statues: a hay bale (with its twine) and the
// commentary tower (legs, braces, ladder, cabin with windows, roof, and an
// unlit sign), each with two coarser variants ("_lod" + n: used from 2^n
// feet on).
#include <cmath>

#include "modelgen.h"
#include "shapes.h"

namespace {

const float pi = 3.14159265f;

// Hay cells are looked up in a 2 by 2 sheet and tower cells in a 4 by 4 one, so HAY_TWINE = 2 is
// the lower left quarter. The grid passed to in_cell has to fit the sheet.
enum { HAY_STRAW, HAY_END, HAY_TWINE };
enum { TOWER_WOOD, TOWER_DARK_WOOD, TOWER_GLASS, TOWER_ROOF, TOWER_SIGN };

// The target points at the mesh, so the mesh must stay in place until the last shape has been
// added.
shape_target in_cell(jm_mesh *m, int cell, int grid) {
  shape_target t{m};
  t.cell = atlas_grid_cell(cell, grid);
  return t;
}

// detail 0 full, 1 and 2 coarser.
std::vector<jm_mesh> hay(int detail) {
  jm_mesh straw = jm_mesh_lit(3, 0.05f, 0.05f, 0.04f);
  shape_target side = in_cell(&straw, HAY_STRAW, 2);
  // Centred on x and z with its middle at half_y, so the bale rests on y = 0 and is 4 by 2 by 1.5.
  const float half_x = 2, half_z = 1, half_y = 0.75f;
  std::vector<tube_ring> rings;
  if (detail == 0) {
    // Flakes of straw bulge a little along the bale.
    rings.push_back({{-half_x, half_y, 0}, half_z * 0.88f, half_y * 0.88f});
    rings.push_back({{-half_x + 0.04f, half_y, 0}, half_z * 0.97f, half_y * 0.97f});
    for (int k = 0; k <= 12; ++k) {
      // Thirteen rings from x = -1.88 to 1.88, about 0.31 apart. Odd ones are 1.5% larger; the
      // first and last are even, so the bulges stop short of the tapered ends.
      const float x = -half_x + 0.12f + (2 * half_x - 0.24f) * k / 12, s = k % 2 ? 1.015f : 1.0f;
      rings.push_back({{x, half_y, 0}, half_z * s, half_y * s});
    }
    rings.push_back({{half_x - 0.04f, half_y, 0}, half_z * 0.97f, half_y * 0.97f});
    rings.push_back({{half_x, half_y, 0}, half_z * 0.88f, half_y * 0.88f});
    shape_tube(&side, rings, 28, 5, {0, 1, 0});
    jm_mesh twine = jm_mesh_lit(3, 0.05f, 0.05f, 0.04f);
    shape_target string = in_cell(&twine, HAY_TWINE, 2);
    for (float x : {-1.0f, 1.0f}) {
      std::vector<v3> loop;
      for (int k = 0; k < 40; ++k) {
        const float a = 2 * pi * k / 40, c = std::cos(a), s = std::sin(a);
        // The power 0.4 is 2 / 5, the same curve that shape_tube draws for exponent 5, so the
        // twine follows the bale's squared section 0.01 outside its nominal size. Change both
        // together.
        const float fc = std::pow(std::fabs(c), 0.4f), fs = std::pow(std::fabs(s), 0.4f);
        loop.push_back({x, half_y + (half_y + 0.01f) * (s < 0 ? -fs : fs), (half_z + 0.01f) * (c < 0 ? -fc : fc)});
      }
      shape_loop(&string, loop, {1, 0, 0}, 0.02f, 0.03f, 4, 2);
    }
    return {straw, twine};
  }
  if (detail == 1) {
    rings = {{{-half_x, half_y, 0}, half_z * 0.9f, half_y * 0.9f},
             {{-half_x + 0.08f, half_y, 0}, half_z, half_y},
             {{half_x - 0.08f, half_y, 0}, half_z, half_y},
             {{half_x, half_y, 0}, half_z * 0.9f, half_y * 0.9f}};
    shape_tube(&side, rings, 16, 5, {0, 1, 0});
  } else {
    // Eight samples are enough for a box-like section: those at 45 degrees land at 0.87 of the
    // half sizes, close to the corners.
    rings = {{{-half_x, half_y, 0}, half_z, half_y}, {{half_x, half_y, 0}, half_z, half_y}};
    shape_tube(&side, rings, 8, 5, {0, 1, 0});
  }
  return {straw};
}

// The tower stands on legs at (0, 0) to (6, 6) with its cabin from 12 ft.
std::vector<jm_mesh> tower(int detail) {
  jm_mesh wood = jm_mesh_lit(6, 0.1f, 0.1f, 0.1f), sign = jm_mesh_unlit(1.0f, 0.92f, 0.7f, 1);
  shape_target legs = in_cell(&wood, TOWER_WOOD, 4);
  // The legs end at 12.2, in the middle of the floor slab, which hides their tops.
  for (float x : {0.0f, 6.0f})
    for (float z : {0.0f, 6.0f})
      shape_tube(&legs, {{{x, 0, z}, 0.27f, 0.27f}, {{x, 12.2f, z}, 0.25f, 0.25f}}, detail < 2 ? 8 : 4, 6, {0, 0, 1});
  shape_target dark = in_cell(&wood, TOWER_DARK_WOOD, 4);
  if (detail == 0) {
    // X braces on every side, in two storeys.
    const v3 corners[4] = {{0, 0, 0}, {6, 0, 0}, {6, 0, 6}, {0, 0, 6}};
    for (int side = 0; side < 4; ++side) {
      const v3 a = corners[side], b = corners[(side + 1) % 4];
      // The storeys run from 1 to 6 ft and from 6.5 to 11.5 ft, below the slab's underside at 12.
      for (float y0 : {1.0f, 6.5f}) {
        shape_rod(&dark, a + v3{0, y0, 0}, b + v3{0, y0 + 5, 0}, 0.1f, 0.1f, 6);
        shape_rod(&dark, b + v3{0, y0, 0}, a + v3{0, y0 + 5, 0}, 0.1f, 0.1f, 6);
      }
    }
    // Ladder up the back (+z side).
    for (float x : {2.4f, 3.6f}) shape_rod(&dark, {x, 0, 6.5f}, {x, 12.2f, 6.5f}, 0.08f, 0.08f, 6);
    for (int k = 1; k <= 12; ++k) shape_rod(&dark, {2.4f, k * 1.0f, 6.5f}, {3.6f, k * 1.0f, 6.5f}, 0.05f, 0.05f, 6);
    // Railing round the platform.
    for (float y : {13.2f, 13.9f})
      for (int side = 0; side < 4; ++side) {
        const v3 c[4] = {{-0.5f, y, -0.5f}, {6.5f, y, -0.5f}, {6.5f, y, 6.5f}, {-0.5f, y, 6.5f}};
        shape_rod(&dark, c[side], c[(side + 1) % 4], 0.06f, 0.06f, 5);
      }
  }
  // The boxes stack by their half heights: the slab spans 12.0 to 12.4, the cabin 12.4 to 18.8 and
  // the roof 18.8 to 19.6. Moving one means moving those above it.
  shape_box(&dark, {3, 12.2f, 3}, {3.6f, 0.2f, 3.6f});
  shape_target walls = in_cell(&wood, TOWER_WOOD, 4);
  shape_box(&walls, {3, 15.6f, 3}, {3.1f, 3.2f, 3.1f});
  shape_target roof = in_cell(&wood, TOWER_ROOF, 4);
  shape_box(&roof, {3, 19.2f, 3}, {3.9f, 0.4f, 3.9f});
  // With four samples round, the blob is a low pyramid with its corners on its own axes. Turning
  // the axes by 45 degrees puts those corners over the cabin's corners instead of over the middles
  // of its walls.
  if (detail < 2) shape_blob(&roof, {3, 19.9f, 3}, {3.2f, 0.6f, 3.2f}, 2.2f, 4, 3, {0.7071f, 0, 0.7071f}, {0, 1, 0}, {-0.7071f, 0, 0.7071f});
  // Windows on all four sides, and the sign over the two broad ones.
  shape_target glass = in_cell(&wood, TOWER_GLASS, 4);
  shape_target board{&sign};
  board.cell = atlas_grid_cell(TOWER_SIGN, 4);
  for (int side = 0; side < 4; ++side) {
    // Side 0 faces -z, 1 faces +x, 2 faces +z and 3 faces -x. The face lies 3.13 from the centre,
    // 0.03 outside the wall, so the glass does not flicker against it; the sign goes another 0.02
    // out. Passing face - out as the inside point turns both outwards.
    const float a = side * pi / 2;
    const v3 out{std::sin(a), 0, -std::cos(a)}, across{std::cos(a), 0, std::sin(a)};
    const v3 face = v3{3, 0, 3} + out * 3.13f;
    shape_decal(&glass, 1, 1, [=](float u, float v) { return face + across * (2.6f * (2 * u - 1)) + v3{0, 17.6f - 3.0f * v, 0}; },
                face - out);
    if (side % 2 == 0)
      shape_decal(&board, 1, 2,
                  [=](float u, float v) { return face + out * 0.02f + across * (2.4f * (2 * u - 1)) + v3{0, 18.6f - 0.75f * v, 0}; },
                  face - out);
  }
  return {wood, sign};
}

}  // namespace

// The number in a file name is the distance step, not the detail argument: hay(1) becomes
// hay_lod2, for 4 feet on, and tower(1) becomes tower_lod5, for 32 feet on.
std::vector<modelgen_model> modelgen_statue_models(const std::string &folder) {
  const std::string f = folder + "/";
  return {{f + "hay.jm", hay(0), 0},         {f + "hay_lod2.jm", hay(1), 0},     {f + "hay_lod4.jm", hay(2), 0},
          {f + "tower.jm", tower(0), 0},     {f + "tower_lod5.jm", tower(1), 0}, {f + "tower_lod7.jm", tower(2), 0}};
}
