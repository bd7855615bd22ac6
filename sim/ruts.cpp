// Rut points: queued per rider, dug into the height field later.
#include "sim/ruts.h"

#include <ode/ode.h>

#include <cmath>

#include "sim/contacts.h"
#include "sim/rider.h"
#include "sim/sim_services.h"
#include "world/ground_types.h"
#include "world/terrain.h"

float rut_erode_scale = 0.0f;

void rut_deform_heights(terrain_state *terrain, float x, float z, float radius, float amount) {
  if (!terrain->heights || amount == 0.0f || !(radius > 0.0f) || !(terrain->cell_spacing > 0.0f)) return;
  if (!std::isfinite(x) || !std::isfinite(z) || !std::isfinite(radius) || !std::isfinite(amount)) return;
  const int32_t S = terrain->grid_size;
  const float g = terrain->cell_spacing;
  // Grid points from ceil(lo / g) to floor(hi / g), kept inside the grid.
  const float top = static_cast<float>(S - 1);
  // Finds the grid indices within the radius on one axis, false when the range lies wholly off the
  // grid. The limits are compared as floats before the casts, so a huge value is never converted.
  // Centre 10, radius 3 and spacing 2 give 4 to 6. When no grid point lies in between, lo ends
  // above hi and the loops do nothing.
  auto span = [&](float centre, int32_t *lo, int32_t *hi) {
    float a = std::ceil((centre - radius) / g), b = std::floor((centre + radius) / g);
    if (!(a <= top) || !(b >= 0.0f)) return false;
    *lo = a > 0.0f ? static_cast<int32_t>(a) : 0;
    *hi = b < top ? static_cast<int32_t>(b) : S - 1;
    return true;
  };
  int32_t i0, i1, j0, j1;
  if (!span(x, &i0, &i1) || !span(z, &j0, &j1)) return;
  for (int32_t j = j0; j <= j1; ++j)
    for (int32_t i = i0; i <= i1; ++i) {
      float dx = static_cast<float>(i) * g - x, dz = static_cast<float>(j) * g - z;
      float t = std::sqrt(dx * dx + dz * dz) / radius;
      if (t > 1.0f) continue;
      // Rows run along z and columns along x; the index is widened to 64 bits so that j * S cannot
      // overflow on a large grid.
      float &h = terrain->heights[static_cast<int64_t>(j) * S + i];
      // The weight is 1 at the centre, 0.5 at half the radius and 0 at the rim, with no slope at
      // either end, so the edge leaves no step.
      h += amount * (1.0f - 3.0f * t * t + 2.0f * t * t * t);
      if (h > terrain->max_height) terrain->max_height = h;
      if (h < terrain->min_height) terrain->min_height = h;
    }
}

// 0..1 between the two limits; equal limits make a step at that value.
static float rut_blend(float value, float lower, float upper) {
  float span = upper - lower;
  float s = span != 0.0f ? (value - lower) / span : (value >= upper ? 1.0f : 0.0f);
  if (!(s > 0.0f)) return 0.0f;
  return s < 1.0f ? s : 1.0f;
}

// A ground type outside the table falls back to type 0, so callers always get a parameter row.
static const float *rut_erode_params(float x, float z) {
  int type = contact_ground_type_at(&world_terrain, x, z);
  if (type < 0 || type >= GROUND_TYPE_MAX) type = 0;
  return world_terrain.erode_params[type];
}

static int32_t rut_next(int32_t index) { return (index + 1) % RUT_RING_POINTS; }

// Equal indices mean an empty ring, so it holds at most RUT_RING_POINTS - 1 points. The remainder
// is negative once the write index has wrapped: in a ring of 8, write 1 and apply 6 give -5,
// corrected to 3.
int32_t rut_pending(const rider *r) {
  int32_t n = (r->ruts.rut_write_index - r->ruts.rut_apply_index) % RUT_RING_POINTS;
  return n < 0 ? n + RUT_RING_POINTS : n;
}

void rut_queue(rider *r, wheel_contact *contact) {
  rut_ring &ring = r->ruts;
  // An index outside the ring would read or write past the points, so both go back to the empty
  // state.
  if (ring.rut_write_index < 0 || ring.rut_write_index >= RUT_RING_POINTS || ring.rut_apply_index < 0 ||
      ring.rut_apply_index >= RUT_RING_POINTS)
    ring.rut_write_index = ring.rut_apply_index = 0;
  if (!(contact->depth > 0.0f) || !contact->body) return;
  // When the ring is full the new point is dropped and the older ones stay; moving on would make
  // the indices equal and the ring look empty.
  if (rut_next(ring.rut_write_index) == ring.rut_apply_index) return;
  const float *params = rut_erode_params(contact->point[0], contact->point[2]);
  const dReal *v = dBodyGetLinearVel(contact->body);
  float speed = static_cast<float>(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
  // Scales the push from nothing at the off speed to the full contact force at the on speed.
  float f = rut_blend(speed, params[ERODE_OFF_SPEED], params[ERODE_ON_SPEED]);
  // Filled in before it is known to count. The write index moves only if the push is large enough;
  // otherwise the next point overwrites this slot.
  rut_point &point = ring.points[ring.rut_write_index];
  point.x = contact->point[0];
  point.z = contact->point[2];
  point.push_x = f * static_cast<float>(contact->feedback.f1[0]);
  point.push_z = f * static_cast<float>(contact->feedback.f1[2]);
  float push2 = point.push_x * point.push_x + point.push_z * point.push_z;
  float lower = params[ERODE_LOWER];
  // The fixed floor keeps out pushes of 1/32 or less even where the ground's lower limit is 0. NaN
  // fails the comparisons and infinity the last test.
  if (push2 > lower * lower && push2 > 1.0f / 1024.0f && std::isfinite(push2))
    ring.rut_write_index = rut_next(ring.rut_write_index);
}

void rut_apply(rider *r) {
  const float E = rut_erode_scale;
  if (!(E > 0.0f) || !world_terrain.heights) return;
  rut_queue(r, &r->front_contact);
  rut_queue(r, &r->rear_contact);
  rut_ring &ring = r->ruts;
  const dReal *frame = dBodyGetPosition(r->bodies[body_frame]);
  const float fx = static_cast<float>(frame[0]), fz = static_cast<float>(frame[2]);
  // A call queues at most two points and takes up to four, so a backlog can shrink.
  for (int k = 0; k < 4; ++k) {
    if (ring.rut_apply_index == ring.rut_write_index) break;
    const rut_point point = ring.points[ring.rut_apply_index];
    float dx = point.x - fx, dz = point.z - fz;
    // Points come out oldest first, so one still near the frame also holds back those queued after
    // it.
    if (dx * dx + dz * dz < 100.0f) break;
    // Moved on before the tests below, so a point they reject is used up and not tried again.
    ring.rut_apply_index = rut_next(ring.rut_apply_index);
    const float *params = rut_erode_params(point.x, point.z);
    float B = std::sqrt(point.push_x * point.push_x + point.push_z * point.push_z);
    if (!(B > 0.0f)) continue;
    float D = rut_blend(B, params[ERODE_LOWER], params[ERODE_UPPER]) * params[ERODE_DISPLACEMENT];
    // The dirt lands D away from the point, against the push. A push of (3, 4) has B = 5, so D =
    // 0.5 moves the pile by (-0.3, -0.4).
    float px = point.x - point.push_x / B * D, pz = point.z - point.push_z / B * D;
    float rise = terrain_height_at(&world_terrain, px, pz) - terrain_height_at(&world_terrain, point.x, point.z);
    // Where the pile would go too far uphill, the hole is skipped as well. With D = 0.5 and a
    // slope of 0.6, a rise above 0.3 is refused.
    if (rise > D * params[ERODE_MAX_SLOPE]) continue;
    float a = E * (1.0f / 2048.0f) * params[ERODE_DEPTH];
    // The hole and the pile use the same radius and opposite amounts, so dirt is moved rather than
    // made or lost, except where one reaches past the grid's edge.
    sim_services.rut_ground_deform(&world_terrain, point.x, point.z, params[ERODE_RADIUS], -a);
    sim_services.rut_ground_deform(&world_terrain, px, pz, params[ERODE_RADIUS], a);
  }
}
