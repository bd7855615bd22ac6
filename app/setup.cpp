/*
 * Holds the player's bike setup in one global record and turns it into text and into the numbers a
 * rider's bike takes. setup_reset comes first, since it builds the option lists and ranges the
 * rest works on. Text comes in one key at a time through setup_read_key and goes out through
 * setup_write_text, both walking the same key table. Reading the bike rebuilds its graphics list
 * and reading Stability overwrites fifteen other values, so the order of keys matters.
 * setup_bike_values_get converts units without touching the record, and setup_apply_to_bike hands
 * the result to the rider's setters.
 */
#include "app/setup.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/menu_lists.h"
#include "app/settings_file.h"
#include "net/net.h"
#include "sim/rider.h"

setup_record setup;

namespace {

// The name is both the option text and what a settings line is matched against; the prefix selects
// the graphics files for the bike's variant list.
struct bike_entry {
  const char *name;
  const char *prefix;
};

// The position here is the index of the "Bike" choice, so the order is the menu's order. Files
// hold the name, not the index, so renaming an entry needs a line in old_bike_names to keep older
// files readable. Prefixes may repeat: both rmz450 entries use "rmz450-" and so offer the same
// graphics, and rs50cr shares those of cr125.
const bike_entry bikes[SETUP_BIKE_COUNT] = {
    {"450sxf(2013)", "450sxfv2013-"}, {"crf450(2013)", "crf450v2013-"}, {"kx450f(2013)", "kx450f-"},
    {"rmz450(2013)", "rmz450-"},      {"yz450f(2013)", "yz450f-"},      {"350sxf(2013)", "350sxfv2013-"},
    {"450sxf(2011)", "450sxf-"},      {"crf450(2011)", "crf450-"},      {"kx450f(2011)", "kx450f-"},
    {"rmz450(2011)", "rmz450-"},      {"yz450f(2011)", "yz450f-"},      {"350sxf(2011)", "350sxf-"},
    {"250sx(2012)", "250sx-"},        {"cr250(2007)", "cr250-"},        {"kx250(2006)", "kx250-"},
    {"rm250(2008)", "rm250-"},        {"yz250(2012)", "yz250-"},        {"250sxf(2013)", "250sxfv2013-"},
    {"crf250(2013)", "crf250v2010-"}, {"kx250f(2013)", "kx250fv2013-"}, {"rmz250(2013)", "rmz250v2010-"},
    {"yz250f(2013)", "yz250fv2010-"}, {"250sxf(2009)", "250sxf-"},      {"crf250(2009)", "crf250-"},
    {"kx250f(2009)", "kx250f-"},      {"rmz250(2009)", "rmz250-"},      {"yz250f(2009)", "yz250f-"},
    {"crf250(2008)", "crf250-"},      {"kx250f(2008)", "kx250f-"},      {"rmz250(2008)", "rmz250-"},
    {"yz250f(2008)", "yz250f-"},      {"crf250(2007)", "crf250-"},      {"kx250f(2007)", "kx250f-"},
    {"rmz250(2007)", "rmz250-"},      {"yz250f(2007)", "yz250f-"},      {"yz250f_se(2006)", "yz250f_se-"},
    {"125sx", "125sx-"},              {"cr125", "cr125-"},              {"kx125", "kx125-"},
    {"rm125", "rm125-"},              {"yz125", "yz125-"},              {"rs50cr", "cr125-"},
    {"rs50kx", "kx125-"},             {"rs50rm", "rm125-"},             {"rs50yz", "yz125-"},
};

// Names older setups used, read as the bikes they meant.
const char *const old_bike_names[4][2] = {
    {"crf250", "crf250(2008)"}, {"kx250f", "kx250f(2008)"}, {"rmz250", "rmz250(2008)"}, {"yz250f", "yz250f(2008)"}};

// The handling values at Stability 0, 20, 40, 60, 80 and 100.
struct stability_row {
  // A pointer to member, so one loop can write each row's field of the global setup.
  config_number setup_record::*value;
  double points[6];
};
// A row with six equal points is still written: any change of Stability puts leveling back to 20,
// whatever it was set to by hand. The last column must agree with the defaults in setup_reset,
// where Stability starts at 100.
const stability_row stability_rows[15] = {
    {&setup_record::leveling, {20, 20, 20, 20, 20, 20}},
    {&setup_record::roll_damping, {40, 50, 60, 70, 75, 80}},
    {&setup_record::roll_limit_angle, {90, 45, 45, 40, 35, 35}},
    {&setup_record::roll_limit_factor, {0, 5, 10, 32, 32, 32}},
    {&setup_record::steering_damping, {45, 45, 45, 45, 45, 45}},
    {&setup_record::steering_strength, {75, 75, 75, 75, 75, 75}},
    {&setup_record::max_steering_force, {400, 400, 400, 400, 400, 400}},
    {&setup_record::direct_steering, {1, 1, 1, 1, 1, 0}},
    {&setup_record::slow_damping_speed, {40, 40, 40, 40, 40, 40}},
    {&setup_record::slow_damping_factor, {1, 1, 1.5, 2, 2, 2}},
    {&setup_record::land_damping_falloff, {0, 0.125, 0.25, 0.25, 0.25, 0.25}},
    {&setup_record::land_damping_factor, {1, 1.5, 2, 2, 2, 2}},
    {&setup_record::full_lock_speed, {10, 10, 10, 10, 10, 10}},
    {&setup_record::restricted_lock_speed, {50, 50, 50, 50, 50, 50}},
    {&setup_record::restricted_lock, {45, 15, 10, 5, 5, 5}},
};

// Tells which of the three member pointers in a setup_key is set, and so how its value is parsed
// and printed.
enum key_kind { KIND_NUMBER, KIND_CHOICE, KIND_TEXT };

// Exactly one of number, choice and text is non-null, the one that kind names. The code goes by
// kind before following a pointer, since following a null member pointer is undefined.
struct setup_key {
  const char *key;
  key_kind kind;
  config_number setup_record::*number;
  config_choice setup_record::*choice;
  config_text setup_record::*text;
};

// #k makes the field's own name the key in the file, so renaming a field in setup_record also
// changes the saved format, and lines under the old name no longer match.
#define NUM(k) {#k, KIND_NUMBER, &setup_record::k, nullptr, nullptr}
#define CHO(k) {#k, KIND_CHOICE, nullptr, &setup_record::k, nullptr}
#define TXT(k) {#k, KIND_TEXT, nullptr, nullptr, &setup_record::k}
// The 53 keys in file order: "bike" before "bike_texture" and "stability"
// before the values it derives, so reading back what was written restores
// every value.
const setup_key setup_keys[53] = {
    CHO(bike),
    TXT(name),
    TXT(number),
    CHO(rider_texture),
    CHO(head_texture),
    CHO(bike_texture),
    CHO(wheel_texture),
    NUM(stability),
    NUM(leveling),
    NUM(roll_damping),
    NUM(roll_limit_angle),
    NUM(roll_limit_factor),
    NUM(steering_damping),
    NUM(steering_strength),
    NUM(max_steering_force),
    NUM(direct_steering),
    NUM(slow_damping_speed),
    NUM(slow_damping_factor),
    NUM(land_damping_falloff),
    NUM(land_damping_factor),
    NUM(full_lock_speed),
    NUM(restricted_lock_speed),
    NUM(restricted_lock),
    CHO(arcade),
    CHO(front_brake),
    CHO(rear_brake),
    CHO(stop_wheelies),
    CHO(auto_shift),
    CHO(auto_dab),
    CHO(auto_align),
    CHO(sticky_dab),
    CHO(reverse_steering),
    CHO(lean_indicator),
    NUM(auto_clutch_rpms),
    NUM(brake_torque),
    NUM(rear_brake_torque),
    NUM(max_dab_speed),
    NUM(front_sprocket_adjustment),
    NUM(rear_sprocket_adjustment),
    NUM(fork_compression_adjustment),
    NUM(fork_rebound_adjustment),
    NUM(fork_spring_rate_adjustment),
    NUM(fork_preload_adjustment),
    NUM(fork_oil_level_adjustment),
    NUM(shock_compression_adjustment),
    NUM(shock_rebound_adjustment),
    NUM(shock_spring_rate_adjustment),
    NUM(shock_preload_adjustment),
    NUM(rider_yspring),
    NUM(rider_ydamping),
    NUM(rider_zspring),
    NUM(rider_zdamping),
    NUM(rider_mass_distribution),
};
#undef NUM
#undef CHO
#undef TXT

// Replaces the whole config_number, range and step included, unlike setup_apply_stability, which
// writes the value alone.
config_number number(double value, double min, double max, double step) { return {value, min, max, step}; }

// The order matters: setup_bike_values_get passes the index on as the flag, so "No" must stay 0
// and "Yes" 1.
const std::vector<const char *> no_yes = {"No", "Yes"};
// Here too the index is the mode handed to the rider: 0 for "Normal", 1 for "Antilock".
const std::vector<const char *> brakes = {"Normal", "Antilock"};

}  // namespace

// The current bike's graphics list into "Bike Graphics", which returns to
// "default".
void setup_rebuild_bike_graphics() {
  // An index outside the table falls back to the first bike's prefix; setup.bike itself is left as
  // it is.
  int32_t bike = setup.bike.index;
  if (bike < 0 || bike >= SETUP_BIKE_COUNT) bike = 0;
  menu_build_variant_list(&setup.bike_texture_paths, &setup.bike_texture.options, bikes[bike].prefix);
  // The old index counted entries of the previous bike's list and could name another texture, or
  // lie past the end of a shorter list.
  setup.bike_texture.index = 0;
}


// An index outside the table gives an empty string, never null, so the result can be printed or
// compared directly.
const char *setup_bike_name(int32_t index) {
  return index >= 0 && index < SETUP_BIKE_COUNT ? bikes[index].name : "";
}
const char *setup_bike_graphics_prefix(int32_t index) {
  return index >= 0 && index < SETUP_BIKE_COUNT ? bikes[index].prefix : "";
}

void setup_reset() {
  std::vector<const char *> names;
  for (const bike_entry &b : bikes) names.push_back(b.name);
  // The bike has to be set before setup_rebuild_bike_graphics below, which takes its prefix from
  // the bike's index.
  setup.bike = config_values_choice(names, "450sxf(2013)");
  setup.name = {"Joe Motocross", 63};
  setup.number = {"999", 3};
  menu_build_variant_list(&setup.rider_texture_paths, &setup.rider_texture.options, "rider_body-");
  menu_build_variant_list(&setup.head_texture_paths, &setup.head_texture.options, "rider_head-");
  menu_build_variant_list(&setup.wheel_texture_paths, &setup.wheel_texture.options, "wheels-");
  setup.rider_texture.index = setup.head_texture.index = setup.wheel_texture.index = 0;
  setup_rebuild_bike_graphics();
  setup.stability = number(100, 0, 100, 1);
  setup.leveling = number(20, 0, 100, 1);
  setup.roll_damping = number(80, 0, 100, 1);
  setup.roll_limit_angle = number(35, 0, 180, 1);
  setup.roll_limit_factor = number(32, 0, 64, 1);
  setup.steering_damping = number(45, 0, 100, 1);
  setup.steering_strength = number(75, 0, 100, 1);
  setup.max_steering_force = number(400, 0, 1000, 5);
  setup.direct_steering = number(0, 0, 1, 0.125);
  setup.slow_damping_speed = number(40, 0, 100, 1);
  setup.slow_damping_factor = number(2, 1, 10, 0.25);
  setup.land_damping_falloff = number(0.25, 0, 0.5, 0.0625);
  setup.land_damping_factor = number(2, 1, 3, 0.25);
  setup.full_lock_speed = number(10, 1, 100, 1);
  setup.restricted_lock_speed = number(50, 1, 100, 1);
  setup.restricted_lock = number(5, 0, 45, 0.125);
  // At 100 this gives the same fifteen values as just set. It must come after the number() calls,
  // which would otherwise overwrite its results.
  setup_apply_stability(100);
  setup.arcade = config_values_choice(no_yes, "Yes");
  setup.front_brake = config_values_choice(brakes, "Antilock");
  setup.rear_brake = config_values_choice(brakes, "Normal");
  setup.stop_wheelies = config_values_choice({"No", "Yes", "Front Only"}, "No");
  setup.auto_shift = config_values_choice(no_yes, "Yes");
  setup.auto_dab = config_values_choice(no_yes, "Yes");
  setup.auto_align = config_values_choice(no_yes, "Yes");
  setup.sticky_dab = config_values_choice(no_yes, "No");
  setup.reverse_steering = config_values_choice(no_yes, "Yes");
  setup.lean_indicator = config_values_choice(no_yes, "Yes");
  setup.auto_clutch_rpms = number(5000, 0, 5000, 100);
  setup.brake_torque = number(250, 0, 500, 10);
  setup.rear_brake_torque = number(250, 0, 500, 10);
  setup.max_dab_speed = number(20, 5, 60, 1);
  setup.front_sprocket_adjustment = number(0, -2, 2, 1);
  setup.rear_sprocket_adjustment = number(0, -2, 2, 1);
  // These thirteen start in the middle of their range: setup_bike_values_get turns 50 into a
  // damping multiplier of 1, and into 0.5 for the values it passes as shares.
  for (config_number *n : {&setup.fork_compression_adjustment, &setup.fork_rebound_adjustment,
                           &setup.fork_spring_rate_adjustment, &setup.fork_preload_adjustment,
                           &setup.fork_oil_level_adjustment, &setup.shock_compression_adjustment,
                           &setup.shock_rebound_adjustment, &setup.shock_spring_rate_adjustment,
                           &setup.shock_preload_adjustment, &setup.rider_yspring, &setup.rider_ydamping,
                           &setup.rider_zspring, &setup.rider_zdamping})
    *n = number(50, 0, 100, 1);
  setup.rider_mass_distribution = number(0.33, 0.33, 0.5, 0.01);
}

// Interpolates linearly between two neighbouring columns of each row. For s = 50, x is 2.5, so i
// is 2 and f is 0.5, and roll_damping becomes 60 + (70 - 60) * 0.5 = 65. setup.stability itself is
// not changed; that is left to the caller.
int32_t setup_apply_stability(int32_t s) {
  float x = static_cast<float>(s * 5 * 0.01);
  // Values of s outside 0 to 100 are held to the ends, so -10 acts as 0 and 120 as 100; a negative
  // x would index before the first column.
  if (x < 0.0f) x = 0.0f;
  if (x > 5.0f) x = 5.0f;
  int32_t i = static_cast<int32_t>(std::floor(x));
  // At s = 100, x is 5 and i + 1 would reach past the six points. With i held at 4, f is 1 and the
  // result is the last column, 80 for roll_damping.
  if (i > 4) i = 4;
  const double f = static_cast<double>(x) - i;
  for (const stability_row &row : stability_rows)
    (setup.*row.value).value = row.points[i] + (row.points[i + 1] - row.points[i]) * f;
  return i;
}

// The 1 means that the key is known, not that the value was accepted: the results of the choice,
// text and plain number setters are not passed on.
int setup_read_key(const char *key, const char *value) {
  for (const setup_key &k : setup_keys) {
    if (strcmp(k.key, key) != 0) continue;
    // Bike and Stability are told apart by their member pointers because setting them also changes
    // other fields.
    if (k.choice == &setup_record::bike) {
      for (const auto &old : old_bike_names)
        if (strcmp(value, old[0]) == 0) value = old[1];
      // The rebuild returns the graphics to entry 0, so a bike_texture line takes effect only when
      // it comes after the bike line.
      config_values_choice_set(&setup.bike, value);
      setup_rebuild_bike_graphics();
    } else if (k.number == &setup_record::stability) {
      // The fifteen values change only when the number was set. The cast drops a fraction, so 50.9
      // derives the values for 50.
      if (config_values_number_set(&setup.stability, value))
        setup_apply_stability(static_cast<int32_t>(setup.stability.value));
    } else if (k.kind == KIND_NUMBER) {
      // The fifteen handling keys come through here as well, which lets a later line override a
      // derived value: "stability=50" makes roll_damping 65, then "roll_damping=70" leaves it at
      // 70.
      config_values_number_set(&(setup.*k.number), value);
    } else if (k.kind == KIND_CHOICE) {
      config_values_choice_set(&(setup.*k.choice), value);
    } else {
      config_values_text_set(&(setup.*k.text), value);
    }
    return 1;
  }
  return 0;
}

// Appends to *text without clearing it, so a caller can put other lines before the setup keys.
void setup_write_text(std::string *text) {
  char line[1200];
  for (const setup_key &k : setup_keys) {
    // "%f" prints six decimals, enough for the finest step used here: 0.0625 is written as
    // 0.062500.
    if (k.kind == KIND_NUMBER)
      snprintf(line, sizeof line, "%s=%f\n", k.key, (setup.*k.number).value);
    else if (k.kind == KIND_CHOICE)
      snprintf(line, sizeof line, "%s=%s\n", k.key, config_values_choice_text(setup.*k.choice));
    else
      snprintf(line, sizeof line, "%s=%s\n", k.key, (setup.*k.text).text.c_str());
    *text += line;
  }
}

// Writes at the stream's current position and leaves it open, so the caller can add more and has
// to close it.
void setup_write(vfs_stream *out) {
  std::string text;
  setup_write_text(&text);
  vfs_write(out, text.data(), text.size());
}

// Lines apply one by one in file order, on top of the current setup. Keys absent from the file
// keep their values, unless a bike or stability line changes them. The lambda captures nothing, as
// it must to convert to the plain function pointer.
int setup_read_file(const char *path) {
  return settings_file_read_lines(path, [](const char *key, const char *value) { setup_read_key(key, value); });
}

// The new file holds the setup keys alone; unlike settings_file_write, this keeps no other lines
// of an existing file.
int setup_write_file(const char *path) {
  std::string text;
  setup_write_text(&text);
  return settings_file_replace(path, text);
}

// A nonzero arcade_disabled forces arcade to 0 in the result and leaves the player's choice in
// setup as it was. sticky_dab, reverse_steering and lean_indicator are saved with the setup but
// have no place in the result.
setup_bike_values setup_bike_values_get(int32_t arcade_disabled) {
  const setup_record &s = setup;
  auto f = [](const config_number &n) { return static_cast<float>(n.value); };
  // An exponential scale around 50: 0 gives 0.5, 50 gives 1 and 100 gives 2, so equal steps change
  // the damping by equal ratios.
  auto damping = [](const config_number &n) { return static_cast<float>(std::pow(2.0, 0.02 * n.value - 1.0)); };
  // Percent to a fraction: 50 becomes 0.5.
  auto share = [](const config_number &n) { return static_cast<float>(0.01 * n.value); };
  // Pi / 180. The two angles are kept in degrees in the setup and passed in radians, so a roll
  // limit of 35 becomes about 0.611.
  const double degrees = 0.017453292519943295;
  setup_bike_values v{};
  v.leveling = f(s.leveling);
  v.roll_damping = f(s.roll_damping);
  v.roll_limit_angle = static_cast<float>(s.roll_limit_angle.value * degrees);
  v.roll_limit_factor = f(s.roll_limit_factor);
  v.steering_damping = f(s.steering_damping);
  v.steering_strength = f(s.steering_strength);
  v.max_steering_force = f(s.max_steering_force);
  v.arcade = arcade_disabled ? 0 : s.arcade.index;
  v.front_brake_mode = s.front_brake.index;
  v.rear_brake_mode = s.rear_brake.index;
  // The rider's mode numbers differ from the option order, so the index can't be passed straight
  // through; an index outside the three options counts as "No".
  static const int32_t wheelie_modes[3] = {0, 3, 2};  // No, Yes, Front Only
  v.stop_wheelies = s.stop_wheelies.index >= 0 && s.stop_wheelies.index < 3 ? wheelie_modes[s.stop_wheelies.index] : 0;
  v.auto_shift = s.auto_shift.index;
  v.auto_dab = s.auto_dab.index;
  v.auto_align = s.auto_align.index;
  v.direct_steering = f(s.direct_steering);
  v.slow_damping_speed = f(s.slow_damping_speed);
  v.slow_damping_factor = f(s.slow_damping_factor);
  v.land_damping_falloff = f(s.land_damping_falloff);
  v.land_damping_factor = f(s.land_damping_factor);
  v.full_lock_speed = f(s.full_lock_speed);
  v.restricted_lock_speed = f(s.restricted_lock_speed);
  v.restricted_lock = static_cast<float>(s.restricted_lock.value * degrees);
  v.auto_clutch_rpms = f(s.auto_clutch_rpms);
  // The key "brake_torque" is the front brake's torque; the rear has a key of its own.
  v.front_brake_torque = f(s.brake_torque);
  v.rear_brake_torque = f(s.rear_brake_torque);
  // The default of 20 becomes about 29.33.
  v.max_dab_speed = static_cast<float>(s.max_dab_speed.value * 22.0 / 15.0);  // mph to feet per second
  v.front_sprocket = f(s.front_sprocket_adjustment);
  v.rear_sprocket = f(s.rear_sprocket_adjustment);
  // The slots of fork and shock follow the argument order of rider_set_fork and rider_set_shock in
  // setup_apply_to_bike: the two dampings first, then the shares. The fork has a fifth, the oil
  // level.
  v.fork[0] = damping(s.fork_compression_adjustment);
  v.fork[1] = damping(s.fork_rebound_adjustment);
  v.fork[2] = share(s.fork_spring_rate_adjustment);
  v.fork[3] = share(s.fork_preload_adjustment);
  v.fork[4] = share(s.fork_oil_level_adjustment);
  v.shock[0] = damping(s.shock_compression_adjustment);
  v.shock[1] = damping(s.shock_rebound_adjustment);
  v.shock[2] = share(s.shock_spring_rate_adjustment);
  v.shock[3] = share(s.shock_preload_adjustment);
  // Slot 0 is y and slot 1 is z, in the springs and the dampings alike.
  v.rider_springs[0] = share(s.rider_yspring);
  v.rider_springs[1] = share(s.rider_zspring);
  v.rider_dampings[0] = share(s.rider_ydamping);
  v.rider_dampings[1] = share(s.rider_zdamping);
  v.mass_distribution = f(s.rider_mass_distribution);
  return v;
}

// Gathers all values before the first setter runs, asking net_arcade_disabled at that moment. A
// value added to setup_bike_values also needs a setter call here to reach the rider.
void setup_apply_to_bike(rider *r) {
  const setup_bike_values v = setup_bike_values_get(net_arcade_disabled());
  rider_set_leveling(r, v.leveling);
  rider_set_roll_damping(r, v.roll_damping);
  rider_set_roll_limit_angle(r, v.roll_limit_angle);
  rider_set_roll_limit_factor(r, v.roll_limit_factor);
  rider_set_steering_damping(r, v.steering_damping);
  rider_set_steering_strength(r, v.steering_strength);
  rider_set_max_steering_force(r, v.max_steering_force);
  rider_set_arcade(r, v.arcade);
  rider_set_front_brake_mode(r, v.front_brake_mode);
  rider_set_rear_brake_mode(r, v.rear_brake_mode);
  rider_set_stop_wheelies(r, v.stop_wheelies);
  rider_set_auto_shift(r, v.auto_shift);
  rider_set_auto_dab(r, v.auto_dab);
  rider_set_auto_align(r, v.auto_align);
  rider_set_direct_steering(r, v.direct_steering);
  rider_set_slow_damping_speed(r, v.slow_damping_speed);
  rider_set_slow_damping_factor(r, v.slow_damping_factor);
  rider_set_land_damping_falloff(r, v.land_damping_falloff);
  rider_set_land_damping_factor(r, v.land_damping_factor);
  rider_set_full_lock_speed(r, v.full_lock_speed);
  rider_set_restricted_lock_speed(r, v.restricted_lock_speed);
  rider_set_restricted_lock(r, v.restricted_lock);
  rider_set_auto_clutch_rpms(r, v.auto_clutch_rpms);
  rider_set_front_brake_torque(r, v.front_brake_torque);
  rider_set_rear_brake_torque(r, v.rear_brake_torque);
  rider_set_max_dab_speed(r, v.max_dab_speed);
  rider_set_sprockets(r, v.front_sprocket, v.rear_sprocket);
  rider_set_fork(r, v.fork[0], v.fork[1], v.fork[2], v.fork[3], v.fork[4]);
  rider_set_shock(r, v.shock[0], v.shock[1], v.shock[2], v.shock[3]);
  rider_set_rider_springs(r, v.rider_springs[0], v.rider_springs[1]);
  rider_set_rider_dampings(r, v.rider_dampings[0], v.rider_dampings[1]);
  rider_set_mass_distribution(r, v.mass_distribution);
}
