// One fixed step (1/128 s) of the whole race: collisions, the world step,
// robot control, the false-start rule and each rider's dynamics, gate
// passes, the starting gates, demo rows and the time-trial laps.
#pragma once
#include <cstdint>

void race_tick();
// The collision list of the last step (riders in the order they were
// collided), for tests and tools.
int32_t race_tick_collision_count();
// Rider pairs of the last step close enough to be tested part by part.
int64_t race_tick_pairs_tested();
// Of the ticks run so far, those whose rider steps ran on several threads,
// the riders' steps in them that went on in turn after their first part
// (robot work, a finish question or a gate pass waiting for the shared state),
// and the ticks stepped one rider after another because a rider's check
// asked for it (a rider to be reset or put back, or near the finish).
struct race_tick_step_counts {
  int64_t threaded_ticks;
  int64_t waited_steps;
  int64_t asked_in_turn_ticks;
};
race_tick_step_counts race_tick_step_counters();
// The collision order of n riders (at most RACE_SLOTS) with these frame
// speeds, fastest first, as heap_sort orders them by race_compare_speed's
// answers: order[i] is the index of the i-th (for tests).
void race_tick_speed_order(const float *speeds, int32_t n, int32_t *order);

// Wall time spent in the phases of the race tick, summed over the ticks run
// while the phase clock is on (for benchmarks; off by default, when the tick
// reads no clock). Contacts: every collision pass; world: ODE's world step;
// the rest is the whole tick less those two.
// Pairs: the rider-against-rider part of contacts; ground: the passes against
// the terrain and the statues (with the passes on threads also the
// collision order and the near-pair list, found meanwhile). Steps: the riders' own steps after the world
// step (robot control, dynamics, line learning) and emptying the world
// step's contact group; with the steps on threads also the particles' move,
// made meanwhile.
struct race_tick_phase_seconds {
  double contacts;
  double pairs;
  double ground;
  double steps;
  double world;
  double total;
  int64_t ticks;
};
// Switches the phase clock on or off; either way the sums start again at 0.
void race_tick_time_phases(bool on);
race_tick_phase_seconds race_tick_phase_times();
