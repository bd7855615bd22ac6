/*
 * Checks how a rider record takes its controls, tuning values, option bits and personality, all
 * without a physics world. Each test gets a fresh zeroed record from make_rider with the bike
 * model copied in, calls the setters on it, and reads the resulting fields directly. The setters
 * work on that record alone, so what a test sees depends on the fields it set before, such as
 * crash_timer or last_shift. The personality test also sends the log to a file of its own and
 * reads it back.
 */
#include "sim/rider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/velk_log.h"
#include "support/kv_test.h"

namespace {

// Single precision, like the fields, so the limits kPi and kPi / 4 can be compared with exact
// equality.
const float kPi = 3.14159265358979323846f;

// The record comes from calloc, so it has to go back through free; a plain unique_ptr would call
// delete on it.
struct rider_deleter {
  void operator()(rider *r) const { std::free(r); }
};
using rider_ptr = std::unique_ptr<rider, rider_deleter>;

// A bare record on a model, without bodies.
rider_ptr make_rider(const char *model) {
  // Tests lean on the zero fill: gear 0, no crash running, no options set, and last_shift 0, which
  // lets the very first shift through.
  rider *r = static_cast<rider *>(std::calloc(1, sizeof(rider)));
  // The lookup result is dereferenced at once, so the model must be a name it knows. The bike data
  // is copied into the record, which lets a test alter r->bike for itself.
  r->bike = *bike_info_find(model);
  return rider_ptr(r);
}

}  // namespace

// One table pairs each setter with the field it writes, so four probes cover them all: below the
// range, above it, inside it, and NaN.
TEST(Rider, EverySetterClampsIntoItsRange) {
  struct setter_case {
    const char *name;
    void (*set)(rider *, float);
    float rider::*field;
    float lo, hi;
  };
  const setter_case cases[] = {
      {"throttle", rider_set_throttle, &rider::throttle, 0, 1},
      {"clutch", rider_set_clutch, &rider::clutch, 0, 1},
      {"front_brake", rider_set_front_brake, &rider::front_brake, 0, 1},
      {"rear_brake", rider_set_rear_brake, &rider::rear_brake, 0, 1},
      {"steer", rider_set_steer, &rider::steer, -1, 1},
      {"sit_dab", rider_set_sit_dab, &rider::sit_dab, 0, 1},
      {"back_up", rider_set_back_up, &rider::back_up, 0, 1},
      {"lean", rider_set_lean, &rider::lean, -1, 1},
      {"roll_damping", rider_set_roll_damping, &rider::roll_damping, 0, 100},
      {"leveling", rider_set_leveling, &rider::leveling, 0, 100},
      {"roll_limit_factor", rider_set_roll_limit_factor, &rider::roll_limit_factor, 0, 64},
      {"roll_limit_angle", rider_set_roll_limit_angle, &rider::roll_limit_angle, 0, kPi},
      {"steering_damping", rider_set_steering_damping, &rider::steering_damping, 0, 100},
      {"steering_strength", rider_set_steering_strength, &rider::steering_strength, 0, 100},
      {"max_steering_force", rider_set_max_steering_force, &rider::max_steering_force, 0, 1000},
      {"direct_steering", rider_set_direct_steering, &rider::direct_steering, 0, 1},
      {"slow_damping_speed", rider_set_slow_damping_speed, &rider::slow_damping_speed, 0, 100},
      {"slow_damping_factor", rider_set_slow_damping_factor, &rider::slow_damping_factor, 1, 10},
      {"land_damping_falloff", rider_set_land_damping_falloff, &rider::land_damping_falloff, 0, 0.5f},
      {"land_damping_factor", rider_set_land_damping_factor, &rider::land_damping_factor, 1, 3},
      {"full_lock_speed", rider_set_full_lock_speed, &rider::full_lock_speed, 1, 100},
      {"restricted_lock_speed", rider_set_restricted_lock_speed, &rider::restricted_lock_speed, 1, 100},
      {"restricted_lock", rider_set_restricted_lock, &rider::restricted_lock, 0, kPi / 4},
      {"auto_clutch_rpms", rider_set_auto_clutch_rpms, &rider::auto_clutch_rpms, 0, 5000},
      {"brake_torque", rider_set_front_brake_torque, &rider::brake_torque, 0, 500},
      {"rear_brake_torque", rider_set_rear_brake_torque, &rider::rear_brake_torque, 0, 500},
      {"max_dab_speed", rider_set_max_dab_speed, &rider::max_dab_speed, 7, 100},
  };
  rider_ptr r = make_rider("crf450(2013)");
  for (const setter_case &c : cases) {
    // The probes scale with the range, and the extra 1 takes them clearly outside. For steer, -1
    // to 1, the span is 2, so the setter gets -3, then 3, then -0.25, which must be stored
    // unchanged.
    const float span = c.hi - c.lo;
    c.set(r.get(), c.lo - 0.5f * span - 1);
    EXPECT_EQ(r.get()->*c.field, c.lo) << c.name;
    c.set(r.get(), c.hi + 0.5f * span + 1);
    EXPECT_EQ(r.get()->*c.field, c.hi) << c.name;
    const float inside = c.lo + 0.375f * span;
    c.set(r.get(), inside);
    EXPECT_EQ(r.get()->*c.field, inside) << c.name;
    // NaN fails every ordered comparison, so a carelessly ordered clamp would let it through. It
    // must land on the lower limit, which is not always zero: max_dab_speed becomes 7.
    c.set(r.get(), NAN);
    EXPECT_EQ(r.get()->*c.field, c.lo) << c.name;
  }
}

TEST(Rider, CrashHoldsControlsAtZero) {
  rider_ptr r = make_rider("crf450(2013)");
  // One remaining tick is enough to hold the controls. The nonzero inputs below would show up in
  // the fields if a setter ignored the timer.
  r->crash_timer = 1;
  rider_set_throttle(r.get(), 0.7f);
  rider_set_sit_dab(r.get(), 0.7f);
  rider_set_back_up(r.get(), 0.7f);
  rider_set_lean(r.get(), -0.7f);
  rider_set_clutch(r.get(), 0.7f);
  EXPECT_EQ(r->throttle, 0.0f);
  EXPECT_EQ(r->sit_dab, 0.0f);
  EXPECT_EQ(r->back_up, 0.0f);
  EXPECT_EQ(r->lean, 0.0f);
  EXPECT_EQ(r->clutch, 0.7f);  // not held
  // The refused shift is not remembered either: last_shift stays 0.
  rider_shift(r.get(), 1);
  EXPECT_EQ(r->gear, 0);
  EXPECT_EQ(r->last_shift, 0);
}

// A press counts only when it differs from the last one. In the table the second 1 is ignored, 0
// releases, and the next 1 gives gear 2. Going straight from 1 to -1 does shift down, but a
// repeated -1 does not. An input of 2 acts as a release: the gear stays and last_shift becomes 0.
TEST(Rider, ShiftingNeedsAReleaseAndStopsAtTheTopGear) {
  rider_ptr r = make_rider("crf450(2013)");  // five gears
  const int32_t inputs[] = {1, 1, 0, 1, -1, -1, 0, 2, 1};
  const int32_t gears[] = {1, 1, 1, 2, 1, 1, 1, 1, 2};
  const int32_t last[] = {1, 1, 0, 1, -1, -1, 0, 0, 1};
  for (size_t i = 0; i < sizeof inputs / sizeof inputs[0]; i++) {
    rider_shift(r.get(), inputs[i]);
    EXPECT_EQ(r->gear, gears[i]) << i;
    EXPECT_EQ(r->last_shift, last[i]) << i;
  }
  // The 0 before each press is the release; without it only the first of the ten would count. Ten
  // presses are more than there are gears, so the loop runs into the end stop.
  for (int i = 0; i < 10; i++) {
    rider_shift(r.get(), 0);
    rider_shift(r.get(), 1);
  }
  EXPECT_EQ(r->gear, 4);  // fifth; the missing sixth is never selected
  for (int i = 0; i < 10; i++) {
    rider_shift(r.get(), 0);
    rider_shift(r.get(), -1);
  }
  EXPECT_EQ(r->gear, 0);
  rider_ptr six = make_rider("kx125");
  for (int i = 0; i < 10; i++) {
    rider_shift(six.get(), 0);
    rider_shift(six.get(), 1);
  }
  EXPECT_EQ(six->gear, 5);
}

// The arguments are changes in teeth, kept within two of the stock sprockets here: -5 and 9 turn
// 13 / 48 into 11 / 50. The sums 14.5 and 46.5 come out as 14 and 46 whole teeth, and NaN counts
// as the lowest change.
TEST(Rider, SprocketsAdjustTheFinalDrive) {
  rider_ptr r = make_rider("crf450(2013)");  // 13 / 48
  struct {
    float front, rear;
    float teeth_front, teeth_rear;
  } cases[] = {{0, 0, 13, 48}, {-2, 0, 11, 48}, {-5, 9, 11, 50}, {1.5f, -1.5f, 14, 46}, {NAN, 0, 11, 48}};
  for (const auto &c : cases) {
    rider_set_sprockets(r.get(), c.front, c.rear);
    EXPECT_EQ(r->final_drive, c.teeth_rear / c.teeth_front) << c.front << " " << c.rear;
  }
  // With 4 teeth a change of -2 would leave 2, but the front sprocket stops at 3, so the ratio is
  // 48 / 3 = 16.
  r->bike.front_sprocket = 4;
  rider_set_sprockets(r.get(), -2, 0);
  EXPECT_EQ(r->final_drive, 48.0f / 3.0f);
}

TEST(Rider, ForkAndShockInterpolateTheModelRanges) {
  rider_ptr r = make_rider("cr250(2007)");
  const bike_info &b = r->bike;
  // Damping arguments are multiples of the model's value, held between 0.5 and 2, so 3 gives 2 and
  // 0.25 gives 0.5. Spring, preload and oil level are positions from 0 to 1 between the model's
  // minimum and maximum, so a preload of 1.5 means the maximum.
  rider_set_fork(r.get(), 3, 0.25f, 0.5f, 1.5f, 0);
  EXPECT_EQ(r->fork_compression, 2 * b.fork_compression);
  EXPECT_EQ(r->fork_rebound, 0.5f * b.fork_rebound);
  EXPECT_FLOAT_EQ(r->fork_spring, (b.fork_spring_min + b.fork_spring_max) / 2);
  EXPECT_EQ(r->fork_preload, b.fork_preload_max);
  EXPECT_EQ(r->fork_oil_level, b.fork_oil_level_min);
  rider_set_fork(r.get(), 1, 1, 0, 0, 1);
  EXPECT_EQ(r->fork_spring, b.fork_spring_min);
  EXPECT_EQ(r->fork_oil_level, b.fork_oil_level_max);  // the smallest air gap
  rider_set_shock(r.get(), 0.75f, 9, 0.25f, -1);
  EXPECT_EQ(r->shock_compression, 0.75f * b.shock_compression);
  EXPECT_EQ(r->shock_rebound, 2 * b.shock_rebound);
  EXPECT_FLOAT_EQ(r->shock_spring, b.shock_spring_min + 0.25f * (b.shock_spring_max - b.shock_spring_min));
  EXPECT_EQ(r->shock_preload, b.shock_preload_min);
  // These four are stored as plain fractions from 0 to 1, not scaled by the bike model.
  rider_set_rider_springs(r.get(), -1, 0.25f);
  rider_set_rider_dampings(r.get(), 2, 0.75f);
  EXPECT_EQ(r->rider_vertical_spring, 0.0f);
  EXPECT_EQ(r->rider_forward_spring, 0.25f);
  EXPECT_EQ(r->rider_vertical_damping, 1.0f);
  EXPECT_EQ(r->rider_forward_damping, 0.75f);
}

TEST(Rider, OptionBitsKeepToTheirBits) {
  rider_ptr r = make_rider("crf450(2013)");
  // In 0x8d the two stop-wheelies bits (0x06) hold 2, and bits around them are set, so a setter
  // that spills over its own bits changes the total.
  r->options = 0x8d;
  rider_set_stop_wheelies(r.get(), 6);
  EXPECT_EQ(r->options, 0x8d);  // 6 & 3 = 2, as before
  rider_set_stop_wheelies(r.get(), 3);
  EXPECT_EQ(r->options, 0x8f);
  rider_set_stop_wheelies(r.get(), 0);
  EXPECT_EQ(r->options, 0x89);
  // Only the lowest bit of the mode counts: 2 clears 0x08. The next three setters together add
  // 0x70, and auto align 2 clears 0x80.
  rider_set_front_brake_mode(r.get(), 2);
  EXPECT_EQ(r->options, 0x81);
  rider_set_rear_brake_mode(r.get(), 1);
  rider_set_auto_shift(r.get(), 3);
  rider_set_auto_dab(r.get(), 1);
  EXPECT_EQ(r->options, 0xf1);
  rider_set_auto_align(r.get(), 2);
  EXPECT_EQ(r->options, 0x71);
  rider_set_arcade(r.get(), 5);
  EXPECT_EQ(r->options2, 1);
  rider_set_arcade(r.get(), 4);
  EXPECT_EQ(r->options2, 0);
  EXPECT_EQ(r->options, 0x71);
}

TEST(Rider, PersonalityByExactNameElseFirstWithALogLine) {
  const std::string log = kv_test_home() + "/personality.log";
  setenv("VELK_LOGFILE", log.c_str(), 1);
  rider_ptr r = make_rider("crf450(2013)");
  rider_set_personality(r.get(), "tovik");
  EXPECT_EQ(r->personality, 3);
  rider_set_personality(r.get(), "tester");
  EXPECT_EQ(r->personality, 4);
  rider_set_personality(r.get(), "empty");
  // A failed lookup does not keep the 4 chosen just before; it moves the rider to personality 1.
  EXPECT_EQ(r->personality, 1);
  rider_set_personality(r.get(), "Olen");
  // The number was already 1, so only the log text below shows that this lookup failed as well.
  EXPECT_EQ(r->personality, 1);
  // A long name from a server is cut in the log line.
  rider_set_personality(r.get(), std::string(5000, 'x').c_str());
  velk_log(nullptr);
  const std::string text = kv_test_read_file(log);
  EXPECT_NE(text.find("auto pilot personality 'empty' not found\n"), std::string::npos);
  EXPECT_NE(text.find("auto pilot personality 'Olen' not found\n"), std::string::npos);
  // No run of 200 survives but 64 stand right before the closing quote, so the cut must keep the
  // end of the message intact.
  EXPECT_EQ(text.find(std::string(200, 'x')), std::string::npos);
  EXPECT_NE(text.find(std::string(64, 'x') + "' not found"), std::string::npos);
}

TEST(Rider, IncidentOnlyUntilFinished) {
  rider_ptr r = make_rider("crf450(2013)");
  EXPECT_FALSE(rider_has_incident(r.get()));
  // A value other than 1 shows that the query does not compare the flag with 1. Finishing then
  // hides the incident while the flag itself stays set.
  r->incident_flag = 2;
  EXPECT_TRUE(rider_has_incident(r.get()));
  r->finished = 1;
  EXPECT_FALSE(rider_has_incident(r.get()));
}
