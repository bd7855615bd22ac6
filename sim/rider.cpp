/*
 * Reads a rider record and stores clamped controls, option bits, handling values and bike setup
 * into it. Setters change plain fields that the simulation reads later, except the mass
 * distribution, which rewrites the masses of the ODE bodies at once. Setup values are derived from
 * the record's own copy of the bike model, so that copy must be filled in first; repeated calls
 * start again from the model's values and do not compound. A positive crash timer forces some
 * controls to zero and blocks gear changes.
 */
#include "sim/rider.h"

#include <cmath>
#include <cstring>

#include "platform/velk_log.h"
#include "sim/sim_math.h"
#include "world/world_services.h"

const char *const rider_personality_names[RIDER_PERSONALITY_COUNT] = {"empty", "olen", "dorvan", "tovik", "tester"};

namespace {

const float kPi = 3.14159265358979323846f;

float lerp(float a, float b, float t) { return a + t * (b - a); }

// Tested at the moment a control is set, so this check does not itself clear a value stored before
// the crash began.
bool crashed(const rider *r) { return r->crash_timer > 0; }

}  // namespace

// A finished rider reports no incident even while the flag is still set.
int rider_has_incident(const rider *r) { return r->incident_flag != 0 && !r->finished; }
float rider_get_clutch(const rider *r) { return r->clutch; }
float rider_get_throttle(const rider *r) { return r->throttle; }
int32_t rider_get_gear(const rider *r) { return r->gear; }
dBodyID rider_get_frame_body(const rider *r) { return r->bodies[body_frame]; }
dBodyID rider_get_rider_body(const rider *r) { return r->bodies[body_rider]; }
const char *rider_get_bike_name(const rider *r) { return r->bike.name; }
const char *rider_get_bike_class(const rider *r) { return r->bike.bike_class; }
const char *rider_get_number(const rider *r) { return r->number; }
const char *rider_get_rider_texture_name(const rider *r) { return world_services.texture_name(r->rider_texture); }
const char *rider_get_head_texture_name(const rider *r) { return world_services.texture_name(r->head_texture); }
const char *rider_get_bike_texture_name(const rider *r) { return world_services.texture_name(r->bike_texture); }
const char *rider_get_wheel_texture_name(const rider *r) { return world_services.texture_name(r->wheels_texture); }

// Clutch, brakes and steering still take new values during a crash; throttle is one of the
// controls held at 0.
void rider_set_throttle(rider *r, float value) { r->throttle = crashed(r) ? 0.0f : sim_clampf(value, 0, 1); }
void rider_set_clutch(rider *r, float value) { r->clutch = sim_clampf(value, 0, 1); }
void rider_set_front_brake(rider *r, float value) { r->front_brake = sim_clampf(value, 0, 1); }
void rider_set_rear_brake(rider *r, float value) { r->rear_brake = sim_clampf(value, 0, 1); }
void rider_set_steer(rider *r, float value) { r->steer = sim_clampf(value, -1, 1); }
void rider_set_sit_dab(rider *r, float value) { r->sit_dab = crashed(r) ? 0.0f : sim_clampf(value, 0, 1); }
void rider_set_back_up(rider *r, float value) { r->back_up = crashed(r) ? 0.0f : sim_clampf(value, 0, 1); }
void rider_set_lean(rider *r, float value) { r->lean = crashed(r) ? 0.0f : sim_clampf(value, -1, 1); }

// Edge-triggered: last_shift remembers the input, so only a change of input acts. From gear 2,
// inputs 1, 1, 0, 1 end in gear 4 if the model has those gears. Going straight from 1 to -1 also
// shifts, with no release between. While crashed it returns before last_shift is touched, so a
// release made then is not recorded.
void rider_shift(rider *r, int32_t input) {
  if (crashed(r) || input == r->last_shift || input < -1 || input > 1) return;
  r->last_shift = input;
  // An input of 0 passes through here too: it re-arms the next shift and leaves a valid gear
  // unchanged.
  int32_t gear = r->gear + input;
  if (gear < 0) gear = 0;
  // Keeps the index inside gear_ratios before the loop below reads it. Gear 0 ends that loop
  // without its ratio being looked at, so an upshift past a model's last gear drops back to that
  // gear.
  if (gear > BIKE_GEARS - 1) gear = BIKE_GEARS - 1;
  // Gears exist from first upward; fall back from one the model lacks.
  while (gear > 0 && !(r->bike.gear_ratios[gear] > 0.0f)) gear--;
  r->gear = gear;
}

namespace {
// The complement is computed as an int, so the result is cast back to the byte; the other option
// bits survive.
void set_option(rider *r, uint8_t bit, int32_t on) { r->options = (uint8_t)(on ? (r->options | bit) : (r->options & ~bit)); }
}  // namespace

// Stores a two-bit value in one go: 1 sets the torque bit, 2 the brake bit, 3 both and 0 neither.
// Masking with 3 keeps larger values from spilling into the antilock bits.
void rider_set_stop_wheelies(rider *r, int32_t value) {
  r->options = (uint8_t)((r->options & ~RIDER_STOP_WHEELIES_MASK) | ((value & 3) << RIDER_STOP_WHEELIES_SHIFT));
}
// This setter and the other switches look only at the lowest bit of value, so 2 switches the
// option off.
void rider_set_front_brake_mode(rider *r, int32_t value) { set_option(r, RIDER_FRONT_ANTILOCK, value & 1); }
void rider_set_rear_brake_mode(rider *r, int32_t value) { set_option(r, RIDER_REAR_ANTILOCK, value & 1); }
void rider_set_auto_shift(rider *r, int32_t value) { set_option(r, RIDER_AUTO_SHIFT, value & 1); }
void rider_set_auto_dab(rider *r, int32_t value) { set_option(r, RIDER_AUTO_DAB, value & 1); }
void rider_set_auto_align(rider *r, int32_t value) { set_option(r, RIDER_AUTO_ALIGN, value & 1); }
// Lives in options2 because its bit value, 0x01, is already used in the first byte.
void rider_set_arcade(rider *r, int32_t value) {
  r->options2 = (uint8_t)((value & 1) ? (r->options2 | RIDER_ARCADE) : (r->options2 & ~RIDER_ARCADE));
}

void rider_set_roll_damping(rider *r, float value) { r->roll_damping = sim_clampf(value, 0, 100); }
void rider_set_leveling(rider *r, float value) { r->leveling = sim_clampf(value, 0, 100); }
void rider_set_roll_limit_factor(rider *r, float value) { r->roll_limit_factor = sim_clampf(value, 0, 64); }
// The dab push also reads this angle, as the lean below which it holds back at moderate speed.
void rider_set_roll_limit_angle(rider *r, float value) { r->roll_limit_angle = sim_clampf(value, 0, kPi); }
void rider_set_steering_damping(rider *r, float value) { r->steering_damping = sim_clampf(value, 0, 100); }
void rider_set_steering_strength(rider *r, float value) { r->steering_strength = sim_clampf(value, 0, 100); }
void rider_set_max_steering_force(rider *r, float value) { r->max_steering_force = sim_clampf(value, 0, 1000); }
void rider_set_direct_steering(rider *r, float value) { r->direct_steering = sim_clampf(value, 0, 1); }
void rider_set_slow_damping_speed(rider *r, float value) { r->slow_damping_speed = sim_clampf(value, 0, 100); }
void rider_set_slow_damping_factor(rider *r, float value) { r->slow_damping_factor = sim_clampf(value, 1, 10); }
void rider_set_land_damping_falloff(rider *r, float value) { r->land_damping_falloff = sim_clampf(value, 0, 0.5f); }
void rider_set_land_damping_factor(rider *r, float value) { r->land_damping_factor = sim_clampf(value, 1, 3); }
void rider_set_full_lock_speed(rider *r, float value) { r->full_lock_speed = sim_clampf(value, 1, 100); }
void rider_set_restricted_lock_speed(rider *r, float value) { r->restricted_lock_speed = sim_clampf(value, 1, 100); }
void rider_set_restricted_lock(rider *r, float value) { r->restricted_lock = sim_clampf(value, 0, kPi / 4); }
void rider_set_auto_clutch_rpms(rider *r, float value) { r->auto_clutch_rpms = sim_clampf(value, 0, 5000); }
void rider_set_front_brake_torque(rider *r, float value) { r->brake_torque = sim_clampf(value, 0, 500); }
void rider_set_rear_brake_torque(rider *r, float value) { r->rear_brake_torque = sim_clampf(value, 0, 500); }
// The lower bound matters: rider_attach_auto_dab divides by this speed, so it must stay above
// zero.
void rider_set_max_dab_speed(rider *r, float value) { r->max_dab_speed = sim_clampf(value, 7, 100); }

// Whole teeth only: the adjusted counts are rounded down, so 13 + 0.5 stays 13. With 13 and 50
// teeth, adjustments of 1 and -1 give 49 / 14 = 3.5.
void rider_set_sprockets(rider *r, float front_adjust, float rear_adjust) {
  float front = std::floor(r->bike.front_sprocket + sim_clampf(front_adjust, -2, 2));
  float rear = std::floor(r->bike.rear_sprocket + sim_clampf(rear_adjust, -2, 2));
  // Written as a negated comparison so that NaN also ends up as 3; the floor of 3 keeps the
  // division below away from zero.
  if (!(front >= 3)) front = 3;
  if (!(rear >= 3)) rear = 3;
  r->final_drive = rear / front;
}

// Damping is a multiple of the model's value, while the other settings slide between the model's
// limits. With a spring range of 40 to 80, a setting of 0.25 gives 50.
void rider_set_fork(rider *r, float compression, float rebound, float spring, float preload, float oil_level) {
  const bike_info &b = r->bike;
  r->fork_compression = sim_clampf(compression, 0.5f, 2) * b.fork_compression;
  r->fork_rebound = sim_clampf(rebound, 0.5f, 2) * b.fork_rebound;
  r->fork_spring = lerp(b.fork_spring_min, b.fork_spring_max, sim_clampf(spring, 0, 1));
  r->fork_preload = lerp(b.fork_preload_min, b.fork_preload_max, sim_clampf(preload, 0, 1));
  r->fork_oil_level = lerp(b.fork_oil_level_min, b.fork_oil_level_max, sim_clampf(oil_level, 0, 1));
}

// Same scheme as the fork, without an oil level.
void rider_set_shock(rider *r, float compression, float rebound, float spring, float preload) {
  const bike_info &b = r->bike;
  r->shock_compression = sim_clampf(compression, 0.5f, 2) * b.shock_compression;
  r->shock_rebound = sim_clampf(rebound, 0.5f, 2) * b.shock_rebound;
  r->shock_spring = lerp(b.shock_spring_min, b.shock_spring_max, sim_clampf(spring, 0, 1));
  r->shock_preload = lerp(b.shock_preload_min, b.shock_preload_max, sim_clampf(preload, 0, 1));
}

// Kept as 0..1 fractions; rider_attach_vertical_row and rider_attach_forward_row turn them into
// spring gains.
void rider_set_rider_springs(rider *r, float vertical, float forward) {
  r->rider_vertical_spring = sim_clampf(vertical, 0, 1);
  r->rider_forward_spring = sim_clampf(forward, 0, 1);
}

// The vertical value becomes damping in the vertical row, while the forward one sets the softness
// of the rider hinge through rider_attach_hinge_cfm.
void rider_set_rider_dampings(rider *r, float vertical, float forward) {
  r->rider_vertical_damping = sim_clampf(vertical, 0, 1);
  r->rider_forward_damping = sim_clampf(forward, 0, 1);
}

// The two shares add up to the rider's whole mass: a rider of 6 at d = 0.4 puts 2.4 on the rider
// body and 3.6 on the frame. The share itself is not stored, so bodies created later need another
// call; a null body is skipped.
void rider_set_mass_distribution(rider *r, float d) {
  d = sim_clampf(d, 0.33f, 0.5f);
  const bike_info &b = r->bike;
  if (r->bodies[body_frame]) {
    dMass m;
    // The frame's inertia is rebuilt as a solid box from its new total mass, so the two always
    // change together.
    dMassSetBoxTotal(&m, b.frame_mass + (1.0f - d) * b.rider_mass, b.frame_box[0], b.frame_box[1], b.frame_box[2]);
    dBodySetMass(r->bodies[body_frame], &m);
  }
  if (r->bodies[body_rider]) {
    dMass m;
    dMassSetSphereTotal(&m, d * b.rider_mass, 1.0);
    dBodySetMass(r->bodies[body_rider], &m);
  }
}

void rider_set_personality(rider *r, const char *name) {
  // Starts at 1 so that "empty" cannot be chosen by name; a null name matches nothing and takes
  // the fallback below.
  for (int i = 1; i < RIDER_PERSONALITY_COUNT; i++) {
    if (name && std::strcmp(rider_personality_names[i], name) == 0) {
      r->personality = i;
      return;
    }
  }
  velk_log("auto pilot personality '%.64s' not found\n", name ? name : "");
  r->personality = 1;
}

int rider_wheel_touching(const rider *r, int front) {
  return (front ? r->front_contact : r->rear_contact).depth > 0.0f;
}

// Compares squared speed with 2 squared to avoid a root. It reads the stored contact velocity
// without looking at the depth, which rider_wheel_touching reports separately.
int rider_wheel_skidding(const rider *r, int front) {
  const float *v = (front ? r->front_contact : r->rear_contact).point_velocity;
  return v[0] * v[0] + v[1] * v[1] + v[2] * v[2] > 4.0f;
}

// Needs the frame body to exist.
float rider_frame_speed(const rider *r) {
  const dReal *v = dBodyGetLinearVel(r->bodies[body_frame]);
  float x = (float)v[0], y = (float)v[1], z = (float)v[2];
  return std::sqrt(x * x + y * y + z * z);
}
