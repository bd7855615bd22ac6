/*
 * Tears down the running race and builds the next one in a fixed order. race_reset shuffles the
 * robots, puts the old lines away, frees the riders, draws the gate drop, gets the track,
 * normalises a copy of the lineup, loads and analyses lines, creates the riders and ranks them.
 * The steps share race_state, and the random stream seeded for the shuffle also supplies the drop
 * time. A track that cannot be loaded ends the reset early, with the slots already empty.
 */
#include "race/race_reset.h"

#include <cmath>
#include <cstring>

#include "core/message_log.h"
#include "core/mt19937.h"
#include "core/vfs.h"
#include "core/working_set.h"
#include "platform/velk_log.h"
#include "race/autopilot.h"
#include "race/gates.h"
#include "race/line_store.h"
#include "race/lineup.h"
#include "race/race_net.h"
#include "race/race_services.h"
#include "race/race_state.h"
#include "race/results.h"
#include "sim/bike.h"
#include "sim/particles.h"
#include "sim/physics_world.h"
#include "sim/rider.h"
#include "sim/rider_attach.h"
#include "sim/sim_step.h"
#include "world/terrain.h"
#include "world/world_services.h"
#include "world/track.h"

namespace {

void show(const char *text) { race_services.show_loading(text); }

void clear_demo_state() {
  race_services.demo_record_stop();
  race_services.demo_play_close();
  race_state.play_file = nullptr;
  race_state.play_riders = 0;
}

bool load_track(const char *name, bool server) {
  // Refused before anything is unloaded. The length test keeps the copy below from being cut short
  // into a different name.
  if (!name || !vfs_name_is_safe(name) || strlen(name) >= sizeof track.folder_name) {
    velk_log("Track name refused: \"%.200s\"\n", name ? name : "");
    return false;
  }
  bool loaded = race_services.track_is_loaded();
  bool reload = !loaded || strcmp(track.folder_name, name) != 0 || race_state.force_reload ||
                (server && world_terrain.edited);
  if (!reload) {
    if (server) world_terrain.editing_locked = 1;
    return true;
  }
  race_state.force_reload = 0;
  if (loaded) race_services.track_unload();
  lines_tables_free();
  texture_generation++;
  model_generation++;
  // The texture count is the renderer's: it counts what is loaded, and the
  // purge after the load takes off what the old track used.
  // Copy first: the name may point into the track record itself.
  char wanted[sizeof track.folder_name];
  snprintf(wanted, sizeof wanted, "%s", name);
  if (!race_services.track_load(wanted)) return false;
  if (server) world_terrain.editing_locked = 1;
  return true;
}

}  // namespace

void race_shuffle_roster() {
  for (int32_t i = 0; i < RACE_ROSTER_SIZE; i++) race_state.race_shuffle[i] = i;
  mt_seed((uint32_t)race_state.tick);
  for (int32_t i = RACE_ROSTER_SIZE - 1; i >= 1; i--) {
    // j is below i, so two different positions are swapped and the result is one single cycle: no
    // robot keeps its own index. The same tick gives the same order.
    int32_t j = (int32_t)((mt_next() >> 16) % (uint32_t)i);
    int32_t t = race_state.race_shuffle[i];
    race_state.race_shuffle[i] = race_state.race_shuffle[j];
    race_state.race_shuffle[j] = t;
  }
}

void race_reset(const race_lineup *lineup, int playback, int record, int32_t race_ticks, int32_t laps,
                int32_t skill) {
  const bool server = lineup && lineup == &race_net.lineup;
  velk_log("%s", "\x13" "FLUSH");
  race_services.series_record_event();
  show("Resetting...");
  // Must precede the tick reset below: the old race's tick is the seed, which would otherwise be 0
  // after each reset.
  race_shuffle_roster();

  show("Remembering lines...");
  if (race_services.track_is_loaded()) {
    // The lines are put away while their track is still loaded; load_track may free the tables.
    lines_unload();
    race_services.demo_play_close();
  }
  clear_demo_state();

  show("Cleaning up...");
  velk_log("Deallocating bikes\n");
  for (int32_t s = 0; s < RACE_SLOTS; s++) {
    lineup_clear_slot(s);
    race_slot_kind[s] = RACE_KIND_FRAMES;
  }
  velk_log("Finished deallocating bikes\n");
  race_state.running_count = 0;
  race_state.contacts_to_empty = 0;

  race_state.tick = 0;
  race_state.race_ticks = race_ticks < 0 ? 0 : race_ticks;
  race_state.laps = laps;
  race_state.five_second_ticks = RACE_FIVE_SECOND_TICKS;
  double u = (double)(mt_next() & 0x7fffffffu) / 2147483648.0;
  // u runs from 0 up to but not including 1, so the drop falls 13 to 15 seconds in: u = 0.5 gives
  // 14 / SIM_DT ticks. A server race replaces it with the server's value.
  race_state.drop_tick = (int32_t)((13.0 + 2.0 * u) / SIM_DT);
  if (server) race_state.drop_tick = race_net.drop_tick < 0 ? 0 : race_net.drop_tick;
  race_state.time_trial = lineup == nullptr;

  const char *name = race_settings.chosen_track;
  // Opening the demo fills play_track, so it comes before the name is settled; a failed open falls
  // through to the server's or the chosen track.
  if (playback && race_services.demo_play_open())
    name = race_state.play_track;
  else if (server)
    name = race_net.track;
  if (!load_track(name, server)) return;

  // Normalising works on this copy, which leaves the caller's lineup, possibly race_net.lineup,
  // unchanged.
  race_lineup entries{};
  if (!lineup) {
    race_state.last_lap_ticks = race_state.best_lap_ticks = 0;
    entries.entries[0] = LINEUP_HUMAN;
    race_state.tick = RACE_TIME_TRIAL_TICK;
  } else {
    entries = *lineup;
  }
  int32_t first = -1;
  for (int32_t s = 0; s < RACE_SLOTS && first < 0; s++)
    if (entries.entries[s] != 0) first = s;
  if (first >= 0) {
    race_state.watched_slot = first;
  } else if (race_state.play_riders > 0 && race_state.play_roster) {
    race_state.watched_slot = 0;
  } else {
    // Without entries or playback riders, one robot is added so that the race has somebody to
    // watch.
    entries.entries[0] = LINEUP_ROBOT;
    race_state.watched_slot = 0;
  }
  bool human = false;
  // One local player at most: for robot, human, human, slot 1 is kept and watched while slot 2 is
  // emptied.
  for (int32_t s = 0; s < RACE_SLOTS; s++) {
    if (entries.entries[s] != LINEUP_HUMAN) continue;
    if (human) {
      entries.entries[s] = LINEUP_EMPTY;
    } else {
      human = true;
      race_state.watched_slot = s;
    }
  }

  lines_load(skill);
  show("Analyzing lines...");
  lines_prune();
  race_services.lines_analyze();

  show("Loading bikes...");
  sim_tick = race_state.tick;
  sim_drop_tick = race_state.drop_tick;
  lineup_create_riders(&entries, server);
  autopilot_forget_neighbours();
  if (record) race_services.demo_record_start();
  particle_pool_reset();
  lines_reset_picks();
  msg_printf("%d MB texture memory used\n", (int)(texture_memory_bytes >> 20));
  world_services.texture_purge();
  world_services.model_purge();

  if (race_state.race_ticks > 0) {
    race_state.halfway_lap = race_state.final_lap = RACE_NOT_KNOWN;
  } else {
    // Rounds up: 5 laps give halfway lap 3. A timed race leaves both values unknown at this point.
    race_state.halfway_lap = (race_state.laps + 1) / 2;
    race_state.final_lap = race_state.laps;
  }
  for (int32_t i = 0; i < track.slots.count && i < TRACK_MAX_START_SLOTS; i++) track.slots.gate_drop[i] = 1.0f;

  if (race_state.time_trial) race_place_player_at_start();
  if (race_state.record_file) {
    if (race_networked())
      race_services.demo_write_delayed_frames();
    else
      race_services.demo_write_row();
  }
  if (race_state.play_file) race_services.demo_read_row();
  race_state.results_final = 0;
  results_update();

  // running_count was zeroed above, so this fallback depends on results_update having ranked the
  // new riders first.
  if (!race_slot_rider(race_state.watched_slot) && race_state.running_count > 0)
    race_state.watched_slot = race_state.running_order[0].slot;
  if (physics_contact_group) dJointGroupEmpty(physics_contact_group);
  rider *w = race_slot_rider(race_state.watched_slot);
  if (w && race_slot_kind[race_state.watched_slot] == RACE_KIND_LOCAL) race_services.setup_apply_to_bike(w);
  if (w) {
    const dReal *p = dBodyGetPosition(w->bodies[body_frame]);
    float camera[3] = {(float)p[0], (float)p[1] + 5.0f, (float)p[2]};
    race_services.free_camera_set(camera);
  }
  sim_tick = race_state.tick;
  sim_drop_tick = race_state.drop_tick;
  mem_set_working_set();
  velk_log("%s", "\x13" "NOFLUSH");
}

void race_shutdown() {
  if (race_services.track_is_loaded()) lines_unload();
  for (int32_t s = 0; s < RACE_SLOTS; s++) {
    lineup_clear_slot(s);
    race_slot_kind[s] = RACE_KIND_FRAMES;
  }
  race_state.running_count = 0;
}

void race_place_player_at_start() {
  race_services.demo_play_close();
  clear_demo_state();
  for (int32_t s = 1; s < RACE_SLOTS; s++) {
    lineup_clear_slot(s);
    race_slot_kind[s] = RACE_KIND_FRAMES;
  }
  rider *player = race_slots[0];
  if (!player || track.checkpoint_count <= 0) return;
  // Passes count from 0, so with a first lap of 10 passes the last is 9 and b is 8, the gate
  // before it.
  int32_t b = track.first_lap_count - 2;
  if (b < 0) b = 0;
  int32_t e = gate_sequence_entry(b);
  if (e >= TRACK_UNTIMED_GATE) e -= TRACK_UNTIMED_GATE;
  if (e < 0 || e >= track.checkpoint_count) return;
  const track_checkpoint &c = track.checkpoints[e];
  // Same heading convention as the grid: a gate direction of (0, 0, -1) gives heading 0, and (1,
  // 0, 0) gives minus a quarter turn.
  float h = std::atan2(-c.direction[0], -c.direction[2]);
  race_place_rider(player, c.centre[0], c.centre[2], h);
  if (physics_contact_group) dJointGroupEmpty(physics_contact_group);
  // Uses the same b as the position, so the recorded progress matches where the player now stands.
  gate_truncate_times(player, b);
  race_state.last_lap_ticks = 0;
  results_update();
}
