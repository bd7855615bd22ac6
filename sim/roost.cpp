// Roost emission from the wheels into the particle pool.
#include "sim/roost.h"

#include <ode/ode.h>

#include <cmath>

#include "core/mt19937.h"
#include "sim/contacts.h"
#include "sim/particles.h"
#include "sim/rider.h"
#include "sim/sim_step.h"
#include "world/ground_types.h"
#include "world/terrain.h"

int32_t roost_frequency = 1000;

// A value in [0, 1] from 24 bits of one draw, and one in [0, 1) from 31.
static float roost_u24() { return static_cast<float>(mt_next() & 0xFFFFFFu) * 5.960465e-8f; }
static float roost_u31() { return static_cast<float>(mt_next() & 0x7FFFFFFFu) * 4.656612873077393e-10f; }

// The draw is made even when the frequency is a multiple of 100, so each call uses one number. A
// frequency of 250 gives 2, and 3 when r % 100 is below 50, about every second call.
int32_t roost_budget(int32_t frequency) {
  if (frequency < 0) frequency = 0;
  uint32_t r = mt_next();
  return frequency / 100 + (static_cast<int32_t>(r % 100u) < frequency % 100 ? 1 : 0);
}

int32_t roost_particle_count(float count, int32_t budget) {
  float whole = std::floor(count);
  // Drawn before the count is checked, so a bad count uses up a number just as a good one does.
  float u = roost_u31();
  // NaN and negative counts fail the first test; infinity passes it and is stopped by the second.
  if (!(whole >= 0.0f) || !std::isfinite(count)) return 0;
  // Capped before the cast, since a float too large for int32_t has no defined conversion. A count
  // of 2.25 then gives 2, or 3 when u is below 0.25, before the budget limits it.
  int32_t n = whole < 1000000.0f ? static_cast<int32_t>(whole) : 1000000;
  if (u < count - whole) ++n;
  return n < budget ? n : budget;
}

static void vec_from(float out[3], const dReal *v) {
  for (int k = 0; k < 3; ++k) out[k] = static_cast<float>(v[k]);
}

static float dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// All three components are worked out before any is stored, so out may be the same array as a or
// b.
static void cross3(float out[3], const float a[3], const float b[3]) {
  float x = a[1] * b[2] - a[2] * b[1], y = a[2] * b[0] - a[0] * b[2], z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

static void point_velocity(dBodyID body, const float p[3], float out[3]) {
  dVector3 v;
  dBodyGetPointVel(body, p[0], p[1], p[2], v);
  vec_from(out, v);
}

// Noise of three draws (x, y, z in that order) scaled by `randomize`.
static void roost_noise(float out[3], float randomize) {
  for (int k = 0; k < 3; ++k) out[k] = randomize * (roost_u24() - 0.5f);
}

// Takes the body's velocity along the ground and throws to both sides of it, halfway between the
// normal and sideways. For a unit normal (0, 1, 0) and a speed of 10 along z, d1 is about (7.07,
// 7.07, 0) and d2 (-7.07, 7.07, 0), so each keeps the length L.
static void roost_splash(const wheel_contact *contact, const tileinfo_roost *type, int32_t n) {
  float v[3];
  vec_from(v, dBodyGetLinearVel(contact->body));
  const float *normal = contact->normal;
  float along = dot3(v, normal);
  float t[3] = {v[0] - along * normal[0], v[1] - along * normal[1], v[2] - along * normal[2]};
  float L = std::sqrt(dot3(t, t));
  // Without a speed along the ground there is no throw direction.
  if (!(L > 0.0f) || !std::isfinite(L)) return;
  float th[3] = {t[0] / L, t[1] / L, t[2] / L};
  float s[3];
  cross3(s, normal, th);
  const float scale = L / std::sqrt(2.0f);
  float d1[3], d2[3];
  for (int k = 0; k < 3; ++k) {
    d1[k] = (normal[k] + s[k]) * scale;
    d2[k] = (normal[k] - s[k]) * scale;
  }
  const float step = static_cast<float>(SIM_DT);
  for (int32_t j = 0; j < n; ++j) {
    // Particles alternate between the sides, and the tick swaps which side comes first. With n = 1
    // the single particle goes to d1 on even ticks and d2 on odd ones, instead of to one side for
    // good.
    const float *d = ((j ^ sim_tick) & 1) == 0 ? d1 : d2;
    // Spreads the particles over the step so they don't leave in one clump: n = 4 gives leads of
    // 0, 1/4, 1/2 and 3/4 of a step.
    float lead = static_cast<float>(j) * step / static_cast<float>(n);
    float position[3], velocity[3], noise[3];
    for (int k = 0; k < 3; ++k) position[k] = contact->point[k] + d[k] * lead;
    roost_noise(noise, type->randomize);
    // The fourth draw of each particle, after the three of the noise; changing the order changes
    // the spray a given seed produces.
    float throw_scale = type->vscale * roost_u31();
    for (int k = 0; k < 3; ++k) velocity[k] = (d[k] + noise[k]) * throw_scale;
    particle_emit(position, velocity, type);
  }
}

// Share of the way from a slow to a fast value, 0..1; equal limits make it
// a step at that value.
static float roost_blend(float value, float slow, float fast) {
  float span = fast - slow;
  float s = span != 0.0f ? (value - slow) / span : (value >= fast ? 1.0f : 0.0f);
  // Written as a negated test so that NaN also ends as 0.
  if (!(s > 0.0f)) return 0.0f;
  return s < 1.0f ? s : 1.0f;
}

// Starts each particle at the contact point turned back about the axle by a random part of the
// angle c, with the velocity the body has at that place. Nothing is thrown while the contact point
// moves slower than slip_threshold; squares are compared to spare a root.
static void roost_throw(const wheel_contact *contact, const tileinfo_roost *type, int32_t n, float max_angle) {
  const float *pv = contact->point_velocity;
  if (type->slip_threshold * type->slip_threshold > dot3(pv, pv)) return;
  dBodyID body = contact->body;
  float v[3];
  vec_from(v, dBodyGetLinearVel(body));
  float c = 0.049087387f;
  if (!(dot3(pv, v) >= 0.0f)) {
    float w[3];
    vec_from(w, dBodyGetAngularVel(body));
    // The blend runs on squared spin. With limits of 10 and 30, a spin of 20 gives (400 - 100) /
    // (900 - 100) = 0.375, not one half.
    float s = roost_blend(dot3(w, w), type->slow_speed * type->slow_speed, type->fast_speed * type->fast_speed);
    float angle = type->slow_angle + s * (type->fast_angle - type->slow_angle);
    c = angle < max_angle ? angle : max_angle;
  }
  float centre[3], axle[3];
  vec_from(centre, dBodyGetPosition(body));
  dVector3 a;
  dBodyVectorToWorld(body, contact->axle[0], contact->axle[1], contact->axle[2], a);
  vec_from(axle, a);
  float axle_length = std::sqrt(dot3(axle, axle));
  // The rotation in the loop needs a unit axis; an axle of zero length is left alone rather than
  // divided by zero.
  if (axle_length > 0.0f)
    for (float &k : axle) k /= axle_length;
  const float step = static_cast<float>(SIM_DT);
  float r[3];
  for (int k = 0; k < 3; ++k) r[k] = contact->point[k] - centre[k];
  for (int32_t j = 0; j < n; ++j) {
    // The contact point turned back about the axle through -theta.
    float phi = -c * roost_u24();
    float cs = std::cos(phi), sn = std::sin(phi);
    float axr[3];
    cross3(axr, axle, r);
    float ar = dot3(axle, r);
    float origin[3], velocity[3], noise[3], position[3];
    // Rotation of r about the unit axle by phi: the part along the axle stays, the rest turns, so
    // the distance from the centre is kept. With phi = 0 the result is the contact point itself.
    for (int k = 0; k < 3; ++k) origin[k] = centre[k] + r[k] * cs + axr[k] * sn + axle[k] * ar * (1.0f - cs);
    point_velocity(body, origin, velocity);
    float lead = static_cast<float>(j) * step / static_cast<float>(n);
    // Must come before the velocity is changed below: the lead follows the body's own motion,
    // without noise or vscale.
    for (int k = 0; k < 3; ++k) position[k] = origin[k] + velocity[k] * lead;
    roost_noise(noise, type->randomize);
    for (int k = 0; k < 3; ++k) velocity[k] = (velocity[k] + noise[k]) * type->vscale;
    particle_emit(position, velocity, type);
  }
}

// With use_stored_contact 0 the terrain test overwrites the contact's stored values first. A miss
// sets the depth to 0, which then ends the call at the depth test.
void roost_emit_wheel(wheel_contact *contact, int use_stored_contact, int32_t budget, float max_angle) {
  if (!contact->body) return;
  if (!use_stored_contact) {
    float depth = 0.0f;
    if (world_terrain.heights &&
        contact_wheel_touch(&world_terrain, contact, contact->point, contact->normal, &depth)) {
      contact->depth = depth;
      point_velocity(contact->body, contact->point, contact->point_velocity);
    } else {
      contact->depth = 0.0f;
    }
  }
  if (!(contact->depth > 0.0f)) return;
  int type = contact_ground_type_at(&world_terrain, contact->point[0], contact->point[2]);
  if (type < 0 || type >= GROUND_TYPE_MAX) return;
  // The sets are a list ended by the first unused one, so sets after a gap are not reached. The
  // budget holds for each set separately and is not used up by the ones before.
  for (int k = 0; k < GROUND_ROOST_SETS; ++k) {
    const tileinfo_roost *roost = &world_terrain.roost_sets[type][k];
    if (roost->mode == ROOST_MODE_UNUSED) break;
    int32_t n = roost_particle_count(roost->count, budget);
    if (n <= 0) continue;
    if (roost->mode == ROOST_MODE_SPLASH)
      roost_splash(contact, roost, n);
    else if (roost->mode == ROOST_MODE_ROOST)
      roost_throw(contact, roost, n, max_angle);
  }
}

void roost_emit(rider *r, int use_stored_contact) {
  int32_t budget = roost_budget(roost_frequency);
  // A budget of 0 skips both wheels, their terrain tests and their draws included. A frequency of
  // 50 does this on about half the steps.
  if (budget <= 0) return;
  // Both wheels get the same budget from the one draw above. The angle limit holds the front
  // wheel's spray to an eighth of pi behind the contact, while the rear may use a full turn.
  roost_emit_wheel(&r->front_contact, use_stored_contact, budget, SIM_PI / 8.0f);
  roost_emit_wheel(&r->rear_contact, use_stored_contact, budget, 2.0f * SIM_PI);
}
