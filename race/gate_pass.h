// Per-tick gate passage of a rider: detects the next timing gate, records
// its tick and the finish, samples human runs and offers each finished
// section to the racing-line store, and credits or fails the lines robots
// rode.
#pragma once
#include <cstdint>

struct rider;

void autopilot_learn(rider *r);
// 1 when this tick's autopilot_learn would touch what the riders share (a
// gate passed: times, lines, results; a robot's incident charged to its
// lines); 0 when it would touch only the rider itself.
int autopilot_learn_waits(const rider *r);
// 1 when the front wheel is through the checkpoint of pass index g.
int gate_pass_through(const rider *r, int32_t g);
// Charges a failure to the line the robot picked for absolute section s.
void gate_pass_charge_failure(rider *r, int32_t s);
