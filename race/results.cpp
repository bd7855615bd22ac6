/*
 * Sorts the riders by gate passes, fixes the final lap and, once nobody holds the race up any
 * longer, closes the classification. results_update drives this: it rebuilds
 * race_state.running_order, whose first entry race_check_finished takes as the leader, so the sort
 * has to come before the finish questions. After the wait it builds final_order, turns cutting
 * penalties into lost laps and ticks, and sorts again. The results_final flag makes later calls
 * return at once.
 */
#include "race/results.h"

#include "core/heap_sort.h"
#include "core/vfs.h"
#include "core/vfs_stream.h"
#include "race/gates.h"
#include "race/race_net.h"
#include "race/race_services.h"
#include "race/race_rules.h"
#include "race/race_state.h"
#include "sim/rider.h"
#include "sim/sim_step.h"
#include "world/track.h"

namespace {

// No passes, or a last pass without a time, both give tick 0, so the sort key is not negative.
int32_t last_pass_tick(const rider *r) {
  if (r->gates_passed <= 0) return 0;
  int32_t t = gate_time(r, r->gates_passed - 1);
  return t < 0 ? 0 : t;
}

// Fills out in slot order, skipping empty slots; out needs room for RACE_SLOTS entries.
int32_t build_entries(results_entry *out) {
  int32_t n = 0;
  for (int32_t s = 0; s < RACE_SLOTS; s++) {
    const rider *r = race_slots[s];
    if (!r) continue;
    out[n++] = {s, r->gates_passed, last_pass_tick(r)};
  }
  return n;
}

// Uses the order left by the last results_update, so passes made since then are not yet reflected;
// null while no rider is listed.
const rider *leader() {
  if (race_state.running_count <= 0) return nullptr;
  return race_slot_rider(race_state.running_order[0].slot);
}

// A rider that no longer holds up the classification of a network race.
bool no_longer_counts(int32_t slot) {
  // Offline nobody is excused, so the classification waits for each listed rider to finish.
  if (!race_networked()) return false;
  if (race_slot_kind[slot] == RACE_KIND_LOCAL) return race_spectating();
  if (slot == race_net_local_slot()) return false;
  // At 128 ticks a second, a remote rider stops counting 128 ticks after its last_rx_tick.
  return (double)(race_state.tick - race_net.last_rx_tick[slot]) * SIM_DT >= 1.0;
}

// Saturates instead of wrapping, so a huge penalty cannot turn into a negative tick and sort
// first.
int32_t clamp_ticks(int64_t t) {
  if (t > INT32_MAX) return INT32_MAX;
  if (t < INT32_MIN) return INT32_MIN;
  return (int32_t)t;
}

}  // namespace

int race_check_finished(rider *r) {
  if (r->finished) return 1;
  const int32_t F = track.first_lap_count, N = track.normal_lap_count;
  // X is the index of the pass that ends the final lap. With F = 5, N = 4 and final_lap = 3 it is
  // 5 + 2 * 4 - 1 = 12, so the leader needs at least 13 passes.
  int32_t X = race_state.final_lap == 0 ? 0 : F + (race_state.final_lap - 1) * N - 1;
  const rider *l = leader();
  if (!l || l->gates_passed <= X) return 0;
  int32_t tL = gate_time(l, X);
  if (tL < 0) return 0;
  int32_t n = r->gates_passed;
  // ref is the rider's own latest line crossing, which lets a lapped rider finish without riding
  // the missing laps. With F = 5 and N = 4, 10 passes give 5 + 1 * 4 - 1 = 8, and the rider is
  // finished if pass 8 came no earlier than the leader's tL.
  int32_t ref = (n < F || N <= 0) ? 0 : F + ((n - F) / N) * N - 1;
  int32_t t = gate_time(r, ref);
  if (t >= 0 && t >= tL) {
    r->finished = 1;
    return 1;
  }
  return 0;
}

int32_t results_compare(const void *pa, const void *pb) {
  const results_entry *a = static_cast<const results_entry *>(pa);
  const results_entry *b = static_cast<const results_entry *>(pb);
  if (a->gates != b->gates) return a->gates > b->gates ? -1 : 1;
  if (a->tick != b->tick) return a->tick < b->tick ? -1 : 1;
  // A heap sort does not keep equal elements in place, so the slot breaks ties and makes the order
  // repeatable.
  if (a->slot != b->slot) return a->slot < b->slot ? -1 : 1;
  return 0;
}

// Charges a run of missed passes only when a timed pass follows it; missed passes at the very end
// add nothing.
int64_t results_cut_penalty(const rider *r) {
  int64_t penalty = 0;
  int32_t prev = 0, missed = 0;
  int32_t n = gate_passes_bounded(r);
  for (int32_t m = 0; m < n; m++) {
    int32_t t = gate_time(r, m);
    if (t < 0) {
      missed++;
      continue;
    }
    if (missed >= 1) {
      // With pass 3 at tick 1000, passes 4 and 5 missed and pass 6 at tick 1200, m is 6 and missed
      // is 2, so the average runs from pass 3 to 6. If that is 500, allowed is 628, taken is 200
      // and the penalty grows by 428.
      int64_t allowed = (int64_t)race_section_average_time(m - missed - 1, m) + (int64_t)(1.0 / SIM_DT);
      int64_t taken = (int64_t)t - prev;
      if (allowed > taken) penalty += allowed - taken;
    }
    missed = 0;
    prev = t;
  }
  return penalty;
}

int32_t results_best_lap(const rider *r) {
  int32_t done = lap_and_gate(r);
  if (done < 2) return 0;
  int32_t best = 2;
  for (int32_t lap = 3; lap <= done; lap++) {
    float tb = lap_time(r, best), tl = lap_time(r, lap);
    // A lap time of 0 means no time, so it gives way to the next lap and cannot beat a timed one.
    // Times of 0, 62.5 and 61.0 for laps 2 to 4 give lap 4; equal times keep the earlier lap.
    if (tb == 0.0f || (tl != 0.0f && tl < tb)) best = lap;
  }
  return best;
}

namespace {

void print_time(vfs_stream *f, float seconds) {
  // Fractions of a millisecond are cut off. 83.5 s becomes 83500 ms, hence 1 minute, 83 - 60 = 23
  // seconds and 500, printed as 1:23.500.
  int32_t ms = (int32_t)(seconds * 1000.0f);
  vfs_printf(f, "%3d:%02d.%03d", ms / 60000, ms / 1000 - 60 * (ms / 60000), ms % 1000);
}

}  // namespace

int results_write(const char *path) {
  vfs_stream *f = vfs_open(path, "wb");
  if (!f) return 0;
  const int32_t F = track.first_lap_count;
  vfs_printf(f, "Time=%.2f|Laps=%d|Track=%.255s|Date=%ld\r\n", (double)race_state.race_ticks * SIM_DT,
             race_state.laps, track.folder_name, (long)race_services.clock_seconds());
  vfs_printf(f, "%4s | %12s | %4s | %10s | %4s | %10s\r\n", "No.", "Bike", "Laps", "Total Time", "BLap",
             "Best Time");
  for (int32_t e = 0; e < race_state.running_count && e < RACE_SLOTS; e++) {
    const results_entry &entry = race_state.final_order[e];
    rider *r = race_slot_rider(entry.slot);
    if (!r || !race_check_finished(r)) continue;
    vfs_printf(f, "%4.7s | %12.23s | %4d | ", rider_get_number(r), rider_get_bike_name(r), laps_of_passes(entry.gates));
    // The tick already holds the penalty and may be clamped to the int32_t limits, so the
    // subtraction is done in 64 bits. Time counts from drop_tick.
    print_time(f, (float)((double)((int64_t)entry.tick - race_state.drop_tick) * SIM_DT));
    int32_t best = results_best_lap(r);
    vfs_printf(f, " | %4d | ", best);
    print_time(f, best ? lap_time(r, best) : 0.0f);
    vfs_puts(f, "\r\n");
  }
  (void)F;
  // Second part of the file: for the same riders in the same order, the pass count and then the
  // pass times, one text line per lap.
  for (int32_t e = 0; e < race_state.running_count && e < RACE_SLOTS; e++) {
    const results_entry &entry = race_state.final_order[e];
    rider *r = race_slot_rider(entry.slot);
    if (!r || !race_check_finished(r)) continue;
    int32_t n = gate_passes_bounded(r);
    vfs_printf(f, "\r\n%d\r\n", n);
    for (int32_t m = 0; m < n; m++) {
      int32_t t = gate_time(r, m);
      if (t < 0)
        vfs_printf(f, "%8d", -1);
      else
        vfs_printf(f, "%8.3f", (double)(float)((double)(t - race_state.drop_tick) * SIM_DT));
      vfs_puts(f, (m + 1 < n && !gate_closes_lap(m)) ? " " : "\r\n");
    }
  }
  return vfs_close(f);
}

void results_update() {
  if (race_state.results_final) return;
  race_state.running_count = build_entries(race_state.running_order);
  heap_sort(race_state.running_order, race_state.running_count, sizeof(results_entry), results_compare);
  const bool any = race_state.running_count > 0;

  // Set once, at the first update past half the race time with a rider listed: the lap after those
  // the leader has completed.
  if (race_state.halfway_lap == RACE_NOT_KNOWN && race_state.tick >= race_state.race_ticks / 2 && any)
    race_state.halfway_lap = laps_of_passes(race_state.running_order[0].gates) + 1;

  if (race_state.tick >= race_state.race_ticks && any) {
    if (race_state.final_lap == RACE_NOT_KNOWN) {
      // The lap the leader is on when time runs out, plus the extra laps: 6 laps done and laps = 2
      // give 6 + 2 + 1 = 9.
      race_state.final_lap = laps_of_passes(race_state.running_order[0].gates) + race_state.laps + 1;
    } else if (race_state.race_ticks > 0) {
      const int32_t F = track.first_lap_count, N = track.normal_lap_count;
      int32_t k = race_state.final_lap - race_state.laps;
      // Y is the pass ending lap k, the one taken to be in progress at the end of time. A rider
      // whose time for it lies before race_ticks shows that lap was already over, so the final lap
      // moves on, by at most one per call.
      int32_t Y = k == 0 ? 0 : F + (k - 1) * N - 1;
      for (int32_t e = 0; e < race_state.running_count; e++) {
        const rider *r = race_slot_rider(race_state.running_order[e].slot);
        if (!r) continue;
        int32_t t = gate_time(r, Y);
        if (t > 0 && t < race_state.race_ticks) {
          race_state.final_lap++;
          break;
        }
      }
    }
  }

  for (int32_t e = 0; e < race_state.running_count; e++) {
    int32_t slot = race_state.running_order[e].slot;
    rider *r = race_slot_rider(slot);
    if (!r || race_check_finished(r)) continue;
    // One unfinished rider that still counts postpones everything below to a later tick.
    if (!no_longer_counts(slot)) return;
  }

  const int32_t F = track.first_lap_count, N = track.normal_lap_count;
  int32_t count = build_entries(race_state.final_order);
  for (int32_t e = 0; e < count; e++) {
    results_entry &entry = race_state.final_order[e];
    const rider *r = race_slots[entry.slot];
    int64_t penalty = results_cut_penalty(r);
    int32_t best = results_best_lap(r);
    if (best >= 2 && N > 0) {
      int64_t b = (int64_t)gate_time(r, lap_end_pass(best)) - gate_time(r, lap_end_pass(best - 1));
      if (b > 0)
        while (penalty > b && entry.gates > F) {
          entry.gates -= N;
          penalty -= b;
        }
    }
    entry.tick = clamp_ticks((int64_t)entry.tick + penalty);
  }
  heap_sort(race_state.final_order, count, sizeof(results_entry), results_compare);
  if (race_state.running_count > 0) {
    rider *first = race_slot_rider(race_state.final_order[0].slot);
    if (first && race_check_finished(first)) results_write("@results.txt");
  }
  // The flag must be set before the series is told, because series_record_event chooses
  // final_order over running_order by it.
  race_state.results_final = 1;
  race_services.series_record_event();
}
