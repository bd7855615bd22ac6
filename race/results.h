// The running order, the half-way and final laps, the finished state, and
// once every rider is classified the final order with the cutting-track
// penalty and the results file "@results.txt".
#pragma once
#include <cstdint>

struct rider;
struct results_entry;

// 1 when the rider is finished (latching its flag once the leader has
// crossed the line of the final lap and the rider its next line).
int race_check_finished(rider *r);
// heap_sort comparator over results_entry: more gates, then earlier last
// pass, then lower slot.
int32_t results_compare(const void *a, const void *b);
// Rebuilds the running order and, once, the final results.
void results_update();
// Cutting-track penalty in ticks of a rider (before laps are taken off).
int64_t results_cut_penalty(const rider *r);
// Best lap among laps 2.. of the rider's completed laps; 0 with fewer than two.
int32_t results_best_lap(const rider *r);
// Writes the results file for the final order; 0 when it could not be written.
int results_write(const char *path);
