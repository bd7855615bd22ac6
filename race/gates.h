// Gate passes of a rider turned into laps and lap times. Pass index n stands
// for entry n of the first-lap sequence while n < F, then for the normal-lap
// entries over and over; pass F-1 is the finish line of the first lap and
// lap L >= 2 ends at pass F - 1 + (L - 1) N.
#pragma once
#include <cstdint>

struct rider;

// Tick of pass i; -1 for i < 0, beyond the array, or a missing time.
int32_t gate_time(const rider *r, int32_t i);
// Stores the tick at pass i, growing the array with -1 entries; gates_passed
// is not changed. An index outside 0..RACE_GATE_PASS_LIMIT is not stored.
void gate_set_time(rider *r, int32_t i, int32_t tick);
// Forgets passes from index i on (and un-finishes the rider when it had
// more); may also raise the count, leaving the new passes without times.
void gate_truncate_times(rider *r, int32_t i);
int32_t gate_count_passed(const rider *r);
// gates_passed bounded to 0..RACE_GATE_PASS_LIMIT, for loops over passes.
int32_t gate_passes_bounded(const rider *r);
// Timed entries among the first k passes.
int32_t gate_count_timed(int32_t k);
// Sequence entry of pass index g (entry >= 100000: an untimed gate); -1
// when the track has no sequence.
int32_t gate_sequence_entry(int32_t g);
// 1 when the gate of pass g is timed.
int gate_is_timed(int32_t g);
// 1 when pass g closes a lap.
int gate_closes_lap(int32_t g);
// Completed laps (0 without timing gates or before the first line).
int32_t lap_and_gate(const rider *r);
// Completed laps of a pass count.
int32_t laps_of_passes(int32_t gates);
// Pass index that ends lap `lap` (lap >= 1).
int32_t lap_end_pass(int32_t lap);
// Seconds of lap n (n < 0: the last completed one); 0 when unknown.
float lap_time(const rider *r, int32_t n);
