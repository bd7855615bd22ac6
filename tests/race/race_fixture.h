// Hand-built tracks and riders for the race tests: a gate sequence over
// checkpoints laid out by the test, and bare rider records that carry only
// what gate passes, results and line learning read (number, bike name, gate
// passes and, when asked, a frame and a front-wheel body).
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/xmalloc.h"
#include "race/gates.h"
#include "race/line_store.h"
#include "race/race_install.h"
#include "race/race_net.h"
#include "race/race_services.h"
#include "race/race_state.h"
#include "sim/physics_world.h"
#include "sim/rider.h"
#include "world/track.h"

namespace race_fixture {

struct gate {
  float x, z, dx, dz, radius;
};

// Installs a track with the checkpoints and the two lap sequences (entries
// of 100000 and up are untimed) and makes its racing-line tables.
inline void hand_track(const std::vector<gate> &gates, const std::vector<int32_t> &first,
                       const std::vector<int32_t> &normal, const char *folder = "handtrack") {
  track_timing_gates_free();
  lines_tables_free();
  snprintf(track.folder_name, sizeof track.folder_name, "%s", folder);
  track.checkpoint_count = (int32_t)gates.size();
  track.checkpoints = static_cast<track_checkpoint *>(xcalloc(gates.size() + 1, sizeof(track_checkpoint)));
  for (size_t i = 0; i < gates.size(); i++) {
    track_checkpoint &c = track.checkpoints[i];
    c.centre[0] = gates[i].x;
    c.centre[2] = gates[i].z;
    c.direction[0] = gates[i].dx;
    c.direction[2] = gates[i].dz;
    c.radius = gates[i].radius;
  }
  track.first_lap_count = (int32_t)first.size();
  track.normal_lap_count = (int32_t)normal.size();
  track.gate_sequence = static_cast<int32_t *>(xcalloc(first.size() + normal.size() + 1, sizeof(int32_t)));
  int32_t ft = 0, nt = 0;
  for (size_t i = 0; i < first.size(); i++) {
    track.gate_sequence[i] = first[i];
    ft += first[i] < TRACK_UNTIMED_GATE;
  }
  for (size_t i = 0; i < normal.size(); i++) {
    track.gate_sequence[first.size() + i] = normal[i];
    nt += normal[i] < TRACK_UNTIMED_GATE;
  }
  track.first_lap_timed = ft;
  track.normal_lap_timed = nt;
  lines_tables_make(ft, nt);
}

// Three timed gates a lap, first lap = normal lap.
inline void three_gate_track() {
  hand_track({{0, 0, 1, 0, 10}, {100, 0, 1, 0, 10}, {200, 0, 1, 0, 10}}, {0, 1, 2}, {0, 1, 2});
}

// A rider record without physics (bodies: only when `bodies` is set, a
// frame and a front wheel in the physics world).
inline rider *bare_rider(int32_t slot, const char *number = "7", const char *bike = "crf450(2013)",
                         bool bodies = false) {
  rider *r = static_cast<rider *>(xcalloc(1, sizeof(rider)));
  growable_array_create(&r->gate_ticks, 4, 4);
  growable_array_create(&r->learn_runs[0], LINES_SAMPLE_BYTES, 4);
  growable_array_create(&r->learn_runs[1], LINES_SAMPLE_BYTES, 4);
  growable_array_create(&r->robot_path, LINES_SAMPLE_BYTES, 4);
  snprintf(r->number, sizeof r->number, "%s", number);
  snprintf(r->bike.name, sizeof r->bike.name, "%s", bike);
  r->slot = slot;
  if (bodies) {
    physics_world_open();
    r->bodies[body_frame] = dBodyCreate(physics_world);
    r->bodies[body_front_wheel] = dBodyCreate(physics_world);
  }
  return r;
}

inline void bare_rider_free(rider *r) {
  if (!r) return;
  for (int b = 0; b < RIDER_BODIES; b++)
    if (r->bodies[b]) dBodyDestroy(r->bodies[b]);
  growable_array_free(&r->gate_ticks);
  growable_array_free(&r->learn_runs[0]);
  growable_array_free(&r->learn_runs[1]);
  growable_array_free(&r->robot_path);
  free(r);
}

// Sets the rider's passes: one tick per pass, -1 for a missing time.
inline void set_passes(rider *r, const std::vector<int32_t> &ticks) {
  r->gate_ticks.count = 0;
  for (size_t i = 0; i < ticks.size(); i++) gate_set_time(r, (int32_t)i, ticks[i]);
  r->gates_passed = (int32_t)ticks.size();
}

// Puts a frame and its front wheel at (x, z).
inline void put_at(rider *r, float x, float z) {
  dBodySetPosition(r->bodies[body_frame], x - 2, 1, z);
  dBodySetPosition(r->bodies[body_front_wheel], x, 1, z);
}

// A fresh race over the slots (riders placed in race_slots by the caller).
inline void fresh_race(int32_t laps = 3, int32_t race_ticks = 0) {
  for (int s = 0; s < RACE_SLOTS; s++) {
    race_slots[s] = nullptr;
    race_slot_kind[s] = RACE_KIND_FRAMES;
  }
  race_state.tick = 0;
  race_state.drop_tick = 0;
  race_state.race_ticks = race_ticks;
  race_state.laps = laps;
  race_state.running_count = 0;
  race_state.results_final = 0;
  if (race_ticks > 0)
    race_state.halfway_lap = race_state.final_lap = RACE_NOT_KNOWN;
  else {
    race_state.halfway_lap = (laps + 1) / 2;
    race_state.final_lap = laps;
  }
  race_services_reset();
  race_net_reset();
}

struct race_scope {
  std::vector<rider *> riders;
  rider *add(int32_t slot, const char *number = "7", const char *bike = "crf450(2013)", bool bodies = false) {
    rider *r = bare_rider(slot, number, bike, bodies);
    race_slots[slot] = r;
    race_slot_kind[slot] = RACE_KIND_LOCAL;
    riders.push_back(r);
    return r;
  }
  ~race_scope() {
    for (rider *r : riders) {
      if (r->slot >= 0 && r->slot < RACE_SLOTS && race_slots[r->slot] == r) race_slots[r->slot] = nullptr;
      bare_rider_free(r);
    }
    lines_tables_free();
    track_timing_gates_free();
    physics_world_close();
  }
};

}  // namespace race_fixture
