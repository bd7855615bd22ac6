#include "sim/rider_place.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "sim/bike.h"
#include "sim/collision_passes.h"
#include "world/terrain.h"

namespace {

// Highest rise a placement tries (1024 ft) before it gives up.
constexpr int32_t PLACE_MAX_STEPS = 4096;

// Height of the grid point at the start of the cell holding (x, z); 0
// without a terrain.
float start_height(float x, float z) {
  const terrain_state &t = world_terrain;
  if (!t.heights || t.grid_size <= 0 || !(t.cell_spacing > 0)) return 0;
  float fi = x / t.cell_spacing, fj = z / t.cell_spacing;
  int32_t S = t.grid_size;
  int32_t i = std::isfinite(fi) ? (fi < 0 ? 0 : (fi >= S ? S - 1 : (int32_t)fi)) : 0;
  int32_t j = std::isfinite(fj) ? (fj < 0 ? 0 : (fj >= S ? S - 1 : (int32_t)fj)) : 0;
  return t.heights[(size_t)j * S + i];
}

}  // namespace

void rider_place_on_ground(rider *r, float x, float z, float heading) {
  float y = start_height(x, z);
  for (int32_t k = 0; k < PLACE_MAX_STEPS; k++) {
    rider_reset(r);
    rider_rotate(r, 0, 1, 0, heading);
    rider_translate(r, x, y, z);
    y += 0.25f;
    if (!rider_collide_terrain(r)) break;
  }
}
