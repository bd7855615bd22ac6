/*
 * Maps a rider's running pass index onto the track's gate sequence and keeps the tick of each
 * pass. The sequence holds the first lap's F entries, then N entries that repeat for every later
 * lap; lap numbers, lap ends and timed-gate counts all follow from that split. A tick of -1 means
 * the pass was not recorded.
 */
#include "race/gates.h"

#include "race/race_state.h"
#include "sim/rider.h"
#include "sim/sim_step.h"
#include "world/track.h"

int32_t gate_time(const rider *r, int32_t i) {
  if (i < 0 || i >= r->gate_ticks.count) return -1;
  return growable_array_items<int32_t>(&r->gate_ticks)[i];
}

void gate_set_time(rider *r, int32_t i, int32_t tick) {
  if (i < 0 || i > RACE_GATE_PASS_LIMIT) return;
  // Skipped passes are padded with -1, so the index always equals the pass number.
  const int32_t missing = -1;
  while (r->gate_ticks.count <= i) growable_array_append(&r->gate_ticks, &missing);
  growable_array_items<int32_t>(&r->gate_ticks)[i] = tick;
}

void gate_truncate_times(rider *r, int32_t i) {
  if (i < 0) i = 0;
  if (i > RACE_GATE_PASS_LIMIT) i = RACE_GATE_PASS_LIMIT;
  // Compared before gates_passed is overwritten; a rider not moved back keeps the finish.
  if (r->gates_passed > i) r->finished = 0;
  if (r->gate_ticks.count > i) r->gate_ticks.count = i;
  r->gates_passed = i;
  r->incident_flag = 0;
}

int32_t gate_count_passed(const rider *r) { return r->gates_passed; }

int32_t gate_passes_bounded(const rider *r) {
  int32_t n = r->gates_passed;
  if (n < 0) return 0;
  return n > RACE_GATE_PASS_LIMIT ? RACE_GATE_PASS_LIMIT : n;
}

int32_t gate_sequence_entry(int32_t g) {
  const int32_t F = track.first_lap_count, N = track.normal_lap_count;
  if (!track.gate_sequence || g < 0) return -1;
  if (g < F) return track.gate_sequence[g];
  if (N <= 0) return -1;
  // With F = 10 and N = 8, pass 20 reads entry 10 + 10 % 8 = 12.
  return track.gate_sequence[F + (g - F) % N];
}

int gate_is_timed(int32_t g) {
  int32_t e = gate_sequence_entry(g);
  return e >= 0 && e < TRACK_UNTIMED_GATE;
}

int gate_closes_lap(int32_t g) {
  const int32_t F = track.first_lap_count, N = track.normal_lap_count;
  // With F = 10 and N = 8, passes 9, 17 and 25 close laps.
  int32_t k = g + 1 - F;
  if (k < 0) return 0;
  if (k == 0) return 1;
  return N > 0 && k % N == 0;
}

int32_t gate_count_timed(int32_t k) {
  const int32_t F = track.first_lap_count, N = track.normal_lap_count;
  if (k <= 0 || !track.gate_sequence) return 0;
  int32_t n = 0;
  if (k < F) {
    for (int32_t i = 0; i < k; i++) n += track.gate_sequence[i] < TRACK_UNTIMED_GATE;
    return n;
  }
  if (N <= 0) return track.first_lap_timed;
  // Whole laps use the stored counts, so only the started lap is scanned: k = 29 gives two full
  // laps and three entries.
  int32_t rest = (k - F) % N;
  for (int32_t i = 0; i < rest; i++) n += track.gate_sequence[F + i] < TRACK_UNTIMED_GATE;
  return track.first_lap_timed + ((k - F) / N) * track.normal_lap_timed + n;
}

int32_t laps_of_passes(int32_t gates) {
  const int32_t F = track.first_lap_count, N = track.normal_lap_count;
  if (track.checkpoint_count <= 0 || gates < F || F <= 0) return 0;
  if (N <= 0) return 1;
  // With F = 10 and N = 8, 17 passes make one lap and 18 make two.
  return (gates - F) / N + 1;
}

int32_t lap_and_gate(const rider *r) { return laps_of_passes(r->gates_passed); }

int32_t lap_end_pass(int32_t lap) {
  const int32_t F = track.first_lap_count, N = track.normal_lap_count;
  return F - 1 + (lap - 1) * N;
}

float lap_time(const rider *r, int32_t n) {
  if (track.checkpoint_count <= 0) return 0.0f;
  int32_t done = lap_and_gate(r);
  // A negative n asks for the last completed lap; with none done it becomes 0 and returns 0.
  if (n < 0) n = done;
  if (n == 0 || n > done) return 0.0f;
  // Lap 1 runs from the drop, later laps from the pass that closed the lap before.
  int32_t start = n == 1 ? race_state.drop_tick : gate_time(r, lap_end_pass(n - 1));
  int32_t end = gate_time(r, lap_end_pass(n));
  if (start < 0 || end < 0) return 0.0f;
  return (float)((double)(end - start) * SIM_DT);
}
