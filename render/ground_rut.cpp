// Rut digging with reshading.
#include "render/ground_rut.h"

#include <cmath>

#include "sim/ruts.h"
#include "world/ground_shade.h"
#include "world/terrain.h"
#include "world/track.h"

// Digs first and reshades after, since the new normals come from the changed heights. Zero amounts
// and unusable numbers return before anything changes.
void ground_rut_deform(terrain_state *terrain, float x, float z, float radius, float amount) {
  if (!terrain->heights || amount == 0.0f || !(radius > 0.0f) || !(terrain->cell_spacing > 0.0f)) return;
  if (!std::isfinite(x) || !std::isfinite(z) || !std::isfinite(radius) || !std::isfinite(amount)) return;
  rut_deform_heights(terrain, x, z, radius, amount);
  // The dig reaches the grid points within radius; their normals and those
  // of their neighbours change.
  const float g = terrain->cell_spacing, limit = static_cast<float>(terrain->grid_size);
  // Bounded as a float, because a far-off position would not fit an int.
  auto bound = [&](float v) { return static_cast<int>(v < -1.0f ? -1.0f : v > limit ? limit : v); };
  // With spacing 2, x 10 and radius 3 the dig spans 3.5 to 6.5, so points 2 to 8 are reshaded.
  const int gx0 = bound(std::floor((x - radius) / g)) - 1, gx1 = bound(std::ceil((x + radius) / g)) + 1;
  const int gz0 = bound(std::floor((z - radius) / g)) - 1, gz1 = bound(std::ceil((z + radius) / g)) + 1;
  ground_reshade(terrain, &track.lighting, gx0, gz0, gx1, gz1);
  ++terrain->edit_generation;
}
