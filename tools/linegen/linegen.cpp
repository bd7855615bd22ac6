// Records the default track's racing lines: a learning race on the track in
// the data folder, four riders without a robot personality driven round the
// gates by a simple controller of this tool, every run the game's learning
// rules accept stored as a line, and the result written as the three
// racing-line files of the track ("lines_novice", "lines_amateur",
// "lines_expert", all the same) into the track's folder.
//
// usage: linegen DATA_DIR TRACK SCRATCH_DIR
// DATA_DIR holds the track and the stock shapes; SCRATCH_DIR becomes the
// user folder during the race. The same data gives the same bytes.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "race/gate_follow.h"
#include "race/gates.h"
#include "race/line_store.h"
#include "race/lineup.h"
#include "race/race_install.h"
#include "race/race_services.h"
#include "race/race_reset.h"
#include "race/race_state.h"
#include "race/race_tick.h"
#include "sim/bike.h"
#include "sim/dynamics.h"
#include "sim/physics_world.h"
#include "sim/rider.h"
#include "world/track.h"
#include "world/track_load.h"

namespace {

constexpr int32_t LEARNERS = 4;
constexpr int32_t LAPS = 3;

int32_t still_ticks[RACE_SLOTS];
int32_t rescues = 0;

void setup(rider *r) {
  gate_follow_setup(r);
  r->personality = 0;  // learnt from, like a human
}

const track_checkpoint *next_checkpoint(const rider *r) {
  int32_t e = gate_sequence_entry(r->gates_passed);
  if (e >= TRACK_UNTIMED_GATE) e -= TRACK_UNTIMED_GATE;
  if (e < 0 || e >= track.checkpoint_count) return nullptr;
  return &track.checkpoints[e];
}

// A bike standing for 3 s after the drop goes back on its wheels 15 ft
// before its next gate; the runs it was riding are spoilt.
void rescue_if_stuck(rider *r, const track_checkpoint &c) {
  int32_t &still = still_ticks[r->slot];
  still = (race_state.tick > race_state.drop_tick && rider_frame_speed(r) < 3.0f) ? still + 1 : 0;
  if (still < 3 * 128) return;
  still = 0;
  rescues++;
  std::vector<int32_t> ticks;
  for (int32_t i = 0; i < r->gate_ticks.count; i++) ticks.push_back(gate_time(r, i));
  int32_t passed = r->gates_passed;
  race_place_rider(r, c.centre[0] - 15 * c.direction[0], c.centre[2] - 15 * c.direction[2],
                   std::atan2(-c.direction[0], -c.direction[2]));
  for (size_t i = 0; i < ticks.size(); i++) gate_set_time(r, (int32_t)i, ticks[i]);
  r->gates_passed = passed;
  r->learn_cancel = 3;
  setup(r);
}

// Toward a point a little past the next gate's centre.
void ride(rider *r) {
  const track_checkpoint *c = next_checkpoint(r);
  if (!c) return;
  if (r->finished) {
    rider_set_throttle(r, 0);
    rider_set_rear_brake(r, 1);
    return;
  }
  rescue_if_stuck(r, *c);
  gate_follow_ride(r, c->centre[0] + 12 * c->direction[0], c->centre[2] + 12 * c->direction[2],
                   race_state.tick < race_state.drop_tick);
}

bool copy_file(const std::string &from, const std::string &to) {
  FILE *in = fopen(from.c_str(), "rb");
  if (!in) return false;
  std::string temp = to + ".new";
  FILE *out = fopen(temp.c_str(), "wb");
  if (!out) {
    fclose(in);
    return false;
  }
  char block[65536];
  size_t n;
  bool ok = true;
  while ((n = fread(block, 1, sizeof block, in)) > 0) ok = ok && fwrite(block, 1, n, out) == n;
  fclose(in);
  ok = (fclose(out) == 0) && ok;
  if (ok) ok = rename(temp.c_str(), to.c_str()) == 0;
  if (!ok) remove(temp.c_str());
  return ok;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: linegen DATA_DIR TRACK SCRATCH_DIR\n");
    return 2;
  }
  const std::string data = argv[1], name = argv[2], scratch = argv[3];
  mkdir(scratch.c_str(), 0755);
  setenv("KV_HOME", data.c_str(), 1);
  setenv("XDG_DATA_HOME", scratch.c_str(), 1);
  setenv("HOME", scratch.c_str(), 1);
  race_install_headless();
  race_settings.chosen_track = argv[2];
  race_services.autopilot_tick = ride;
  physics_world_open();

  race_lineup lineup{};
  lineup.entries[0] = LINEUP_HUMAN;
  for (int32_t s = 1; s < LEARNERS; s++) lineup.entries[s] = LINEUP_ROBOT;
  race_reset(&lineup, 0, 0, 0, LAPS, 0);
  if (!track_is_loaded() || lines_section_count() <= 0) {
    fprintf(stderr, "linegen: track %s has no timing gates or cannot be loaded\n", argv[2]);
    return 1;
  }
  // Start from nothing, whatever lines the data folder already holds.
  for (int32_t p = 0; p < lines_section_count(); p++)
    for (int32_t i = 0; i < LINES_SLOTS; i++) lines_clear_slot(&lines_section(p)[i]);
  for (int32_t s = 0; s < LEARNERS; s++)
    if (race_slots[s]) setup(race_slots[s]);

  const int32_t limit = race_state.drop_tick + 128 * 60 * 20;
  while (race_state.tick < limit && !race_state.results_final) {
    ride(race_slots[0]);
    race_tick();
  }
  int32_t lines = 0;
  for (int32_t p = 0; p < lines_section_count(); p++)
    for (int32_t i = 0; i < LINES_SLOTS; i++) lines += lines_section(p)[i].count > 0;
  printf("linegen: %d lines over %d sections, %d rescues, race %s\n", lines, lines_section_count(), rescues,
         race_state.results_final ? "finished" : "cut short");

  learn_flag = 1;
  for (const char *file : lines_file_names) lines_write(file);
  learn_flag = 0;
  race_shutdown();
  if (track_is_loaded()) track_unload();
  lines_tables_free();
  physics_world_close();

  int rc = 0;
  for (const char *file : lines_file_names) {
    std::string from = scratch + "/Kestrova/" + name + "/" + file;
    std::string to = data + "/" + name + "/" + file;
    if (!copy_file(from, to)) {
      fprintf(stderr, "linegen: cannot write %s\n", to.c_str());
      rc = 1;
    }
  }
  return rc;
}
