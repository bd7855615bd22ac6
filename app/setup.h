// The bike setup: the player's bike, rider graphics, name and number,
// handling aids, suspension, gearing and rider values, saved as 53 keys
// (in the settings file and in setup files under "@setups/"), the handling
// values derived from the one Stability value, and the push of the whole
// setup into a rider's bike at race start.
#pragma once
#include <cstdint>
#include <vector>

#include "app/config_values.h"
#include "core/vfs.h"

struct rider;

struct setup_record {
  config_choice bike;
  config_text name, number;
  config_choice rider_texture, head_texture, bike_texture, wheel_texture;
  config_number stability;
  // The fifteen handling values Stability derives.
  config_number leveling, roll_damping, roll_limit_angle, roll_limit_factor, steering_damping, steering_strength,
      max_steering_force, direct_steering, slow_damping_speed, slow_damping_factor, land_damping_falloff,
      land_damping_factor, full_lock_speed, restricted_lock_speed, restricted_lock;
  config_choice arcade, front_brake, rear_brake, stop_wheelies, auto_shift, auto_dab, auto_align, sticky_dab,
      reverse_steering, lean_indicator;
  config_number auto_clutch_rpms, brake_torque, rear_brake_torque, max_dab_speed, front_sprocket_adjustment,
      rear_sprocket_adjustment, fork_compression_adjustment, fork_rebound_adjustment, fork_spring_rate_adjustment,
      fork_preload_adjustment, fork_oil_level_adjustment, shock_compression_adjustment, shock_rebound_adjustment,
      shock_spring_rate_adjustment, shock_preload_adjustment, rider_yspring, rider_ydamping, rider_zspring,
      rider_zdamping, rider_mass_distribution;
  // The texture paths behind the four graphics choices (entry 0 null: the
  // model's own texture), parallel to the choices' options.
  std::vector<const char *> rider_texture_paths, head_texture_paths, bike_texture_paths, wheel_texture_paths;
};

extern setup_record setup;

// Every setup value to its default, Stability's derived values included, and
// the graphics lists built from the data files.
void setup_reset();

// The current bike's graphics list into "Bike Graphics", which returns to
// "default".
void setup_rebuild_bike_graphics();

// The 45 bikes in the "Bike" choice's order, and their graphics prefixes.
constexpr int32_t SETUP_BIKE_COUNT = 45;
const char *setup_bike_name(int32_t index);
const char *setup_bike_graphics_prefix(int32_t index);

// Applies key=value when key is one of the 53 setup keys (1), else 0 and
// nothing changes.
int setup_read_key(const char *key, const char *value);
// The 53 keys, one line each, in their fixed order.
void setup_write(vfs_stream *out);
// The same text, for callers that build a whole file first.
void setup_write_text(std::string *text);

// Overwrites the fifteen handling values from the Stability value s;
// returns the table segment used (0..4).
int32_t setup_apply_stability(int32_t s);

// Reads a setup file: only its setup keys apply. 0 when it cannot be opened.
int setup_read_file(const char *path);
// Writes the setup keys as a file, through a temporary name and a rename so
// a failed write keeps the old file. 1 when written.
int setup_write_file(const char *path);

// Exactly the values the bike receives, in setter units.
struct setup_bike_values {
  float leveling, roll_damping, roll_limit_angle, roll_limit_factor, steering_damping, steering_strength,
      max_steering_force;
  int32_t arcade, front_brake_mode, rear_brake_mode, stop_wheelies, auto_shift, auto_dab, auto_align;
  float direct_steering, slow_damping_speed, slow_damping_factor, land_damping_falloff, land_damping_factor,
      full_lock_speed, restricted_lock_speed, restricted_lock;
  float auto_clutch_rpms, front_brake_torque, rear_brake_torque, max_dab_speed;
  float front_sprocket, rear_sprocket;
  float fork[5];
  float shock[4];
  float rider_springs[2], rider_dampings[2];
  float mass_distribution;
};
setup_bike_values setup_bike_values_get(int32_t arcade_disabled);
// Pushes the setup into the rider through its setters.
void setup_apply_to_bike(rider *r);
