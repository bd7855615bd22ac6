// The field the race benchmarks ride: the default track "rabbithill" from
// the generated game data, the simulation and race service tables, the
// physics world, and either the game's robot riders on the recorded racing
// lines or a simple gate follower. A race's roster draw and start are
// seeded with the tick it is reset at: reset at tick 0 for the same field
// every time.
#pragma once
#include <cstdint>

#include "race/race_state.h"

struct rider;

// Once per program: points KV_HOME at the generated data, installs the sim
// and race tables, runs `before_world` (when given), sets the robots'
// autopilot (when given), opens the physics world and loads the track
// through an empty race. True when the track loaded (later calls return the
// first answer).
bool bench_field_open(void (*autopilot)(rider *r) = nullptr, void (*before_world)() = nullptr);
// A lineup of `robots` robots in the first slots, the rest empty.
race_lineup bench_field_robots(int32_t robots);
// Rides toward the next gate at up to 30 ft/s, steering only above 12 ft/s,
// throttle shut until the drop. It sets no riding aids: a bike it rides
// needs the half lean-following steering (0.5), auto shift and auto dab
// set after every placing, or it falls over standing at the gate.
void bench_field_follow_gates(rider *r);
// Those aids, for a rider the follower rides (after every placing).
void bench_field_follower_aids(rider *r);
// The bunched start, once a race of `riders` robots is reset: each rider
// given the follower's aids, the generated gate panels (standing in their
// rest pose) lowered out of the way, and the clock set 64 ticks before the
// drop, so that the ticks that follow ride.
void bench_field_bunched_start(int32_t riders);
